/*
 * Runs one master-data pull from a settings record and a set of table steps: it reads the cursor,
 * loads caches, requests rows, stores them in transactions, then purges, runs the table's finish
 * and moves the cursor. runMasterDataPullOf is the way in and decides whether failures escape;
 * runOneMasterDataPull handles a single answer and hands paged pulls to runPagedMasterDataPull.
 * Both store through storeMasterDataRows and end in finishMasterDataPull, with one id map and one
 * tally shared by a run's transactions. The cursor moves after the rows, purge and finish, so a
 * pull that fails earlier asks for the same range again.
 */
#include "core/sync/pull/frames/master_data_pull_frame.h"

#include "core/platform/strict_json.h"

#include <stdexcept>

namespace velmora::masterData {

// Tries the keys in order and gives the first value _str accepts, so their order is a ranking.
// With keys "a" and "b" and only "b" readable, the value of "b" is used.
std::optional<QString> text(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> value = EntityPullService::_str(row, key))
            return value;
    }
    return std::nullopt;
}

// Same fallback as text(). The test is on the optional, not on the number, so a 0.0 under the
// first key is a value and ends the search.
std::optional<double> real(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<double> value = EntityPullService::_double(row, key))
            return value;
    }
    return std::nullopt;
}

// A missing key gives none without parsing; any present value, null included, is left to
// _parseDate.
std::optional<QDateTime> date(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : EntityPullService::_parseDate(*it);
}

std::optional<double> strictReal(const Json &row, const char *key)
{
    return strictNumberAt(row, key);
}

std::optional<qint64> strictInteger(const Json &row, const char *key)
{
    return strictIntAt(row, key);
}

// Turns the whole value, nested or not, into JSON text. An absent key and an explicit null both
// give none, so a null does not come out as text.
std::optional<QString> jsonText(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() || it->is_null() ? std::nullopt : std::optional<QString>(toJsonText(*it));
}

// Only a numeric zero counts as inactive: 0 and 0.0 give false, while 1, a missing status, null or
// the string "0" give true.
bool statusActive(const Json &row)
{
    const auto status = row.find("status");
    return status == row.end() || !status->is_number() || status->get<double>() != 0.0;
}

// An empty result covers three cases the caller cannot tell apart: the key is missing, its value
// has no text form, or the cache does not know that server id.
QString refOrEmpty(const IdCache &cache, const Json &row, const char *key)
{
    const auto it = row.find(key);
    if (it == row.end())
        return QString();
    const std::optional<QString> serverId = EntityPullService::_textForm(*it);
    return serverId ? cache.value(*serverId) : QString();
}

// Fills the placeholders of a summary template; one that the template lacks is simply not
// replaced. With rows 5 and written 3, "{written} of {rows}" becomes "3 of 5".
QString summaryLine(const char *summary, int rows, bool delta, int written, qsizetype seen)
{
    QString line = QString::fromUtf8(summary);
    line.replace(QStringLiteral("{rows}"), QString::number(rows));
    line.replace(QStringLiteral("{written}"), QString::number(written));
    line.replace(QStringLiteral("{seen}"), QString::number(seen));
    line.replace(QStringLiteral("{delta}"), delta ? QStringLiteral("true") : QStringLiteral("false"));
    return line;
}

// Reads the list at data, then `entity`, then "items". None means the envelope around the list is
// missing, which ends the pull; an empty list means the entity was answered without items.
std::optional<std::vector<Json>> unifiedRows(const Json &body, const char *entity)
{
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || data == body.end() || !data->is_object())
        return std::nullopt;
    const auto list = data->find(entity);
    if (list == data->end() || !list->is_object())
        return std::nullopt;
    const auto items = list->find("items");
    if (items == list->end() || items->is_null())
        return std::vector<Json>{};
    // A present "items" of another type throws instead of passing for an empty list, which could
    // otherwise lead on to a purge.
    if (!items->is_array())
        throw std::runtime_error(std::string(entity) + ": \"items\" is not a list");
    std::vector<Json> rows;
    // Entries that are not records are passed over: the answer holds one page of one entity.
    for (const Json &item : *items) {
        if (item.is_object())
            rows.push_back(item);
    }
    return rows;
}

// Reads the list under the first key present and refuses anything doubtful: one element that is
// not an object fails the whole answer. None means there is no JSON object to read.
std::optional<std::vector<Json>> strictRows(const Json &data, const std::vector<const char *> &keys)
{
    Json body = data;
    // The body may arrive as a string holding JSON. Text that starts with "<" after trimming is
    // markup, not JSON, and gives none before a parse is tried.
    if (data.is_string()) {
        const QString text = jsonString(data);
        if (text.trimmed().startsWith(QLatin1Char('<')))
            return std::nullopt;
        std::optional<Json> parsed = parseJson(text);
        if (!parsed)
            return std::nullopt;
        body = std::move(*parsed);
    }
    if (!body.is_object())
        return std::nullopt;
    std::vector<Json> rows;
    // The first key present decides, even if its list is empty; later keys are not looked at. When
    // no key is present the result is an empty list, not none.
    for (const char *key : keys) {
        const auto found = body.find(key);
        if (found == body.end())
            continue;
        if (!found->is_array())
            throw std::runtime_error(std::string("\"") + key + "\" is not a list");
        for (const Json &element : *found) {
            if (!element.is_object())
                throw std::runtime_error(std::string("an element of \"") + key + "\" is not an object");
            rows.push_back(element);
        }
        break;
    }
    return rows;
}

// Decides whether a purge may trust the list as complete. `listed` counts the entries as received,
// `kept` those left after rows without an id were dropped.
bool wholeList(const Json &body, qsizetype kept, qsizetype listed, int limit)
{
    // One request brings at most the limit: the list is whole only when it says so or ends short.
    std::optional<qint64> total;
    for (const char *key : {"total", "total_size"}) {
        if (!total && body.contains(key))
            total = EntityPullService::_int(body[key]);
    }
    // The server's total is held against the rows kept. With a total of 50 and 50 entries listed,
    // one of them without an id, 50 <= 49 is false: the list is not whole and the dropped row's
    // local copy is not purged.
    if (total)
        return *total <= qint64(kept);
    // Without a total, a full page may have more behind it: with limit 100, 100 entries are not
    // whole and 99 are. `listed` is used because a dropped row still took up a place on the page.
    // No limit counts as whole.
    return limit <= 0 || listed < limit;
}

// Links an existing local row to the server row. Entering the pair in the map lets a later row
// with the same server id find it without matching again; the local id is handed back unchanged.
QString adoptedOrphan(MasterDataRow &row, QString localId, const char *pullName, const QString &what)
{
    row.map.insert(row.serverId, localId);
    debugLog(QString::fromLatin1(pullName), QStringLiteral("reclaimed orphan ") + what + QStringLiteral(" → server_id=") + row.serverId);
    return localId;
}

} // namespace velmora::masterData

namespace velmora {

namespace {

// Called while a failed request is handled: a pull described as containing such failures prints the
// request's error and ends; any other pull fails with it.
void containFailedRequest(const MasterDataPullSettings *spec)
{
    // Rethrows the exception in flight, so this must be called from inside a catch block; with
    // none in flight, a bare throw terminates the program.
    if (!spec->containedFailure)
        throw;
    debugLog(QStringLiteral("DataSync"), QString::fromLatin1(spec->containedFailure) + exceptionText(std::current_exception()));
}

// Stores a batch inside one transaction. Each row is resolved to a local id, checked against
// unsent local work, put to the admit step and then written. An exception that leaves this
// function ends the batch, while held back and skipped rows only go into the tally.
QCoro::Task<void> storeMasterDataRows(Transaction tx, std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec,
                                      const MasterDataTableSteps *steps, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                                      std::shared_ptr<IdCache> runMap, QDateTime now, std::shared_ptr<MasterDataTally> tally)
{
    // A reference, not a copy: ids added below are seen by the later rows and by the run's later
    // transactions.
    IdCache &map = spec->cache ? service->idCache(*spec->cache) : *runMap;
    // Read on the answer's own transaction: a change the user committed since the last answer counts.
    auto unsentRead = UnsentLocalWork::ofTable(tx, QString::fromLatin1(spec->table));
    const QSet<QString> unsent = co_await unsentRead;
    for (const Json &row : rows) {
        MasterDataRow r{*service, row, EntityPullService::_serverIdOf(row), now, map, std::nullopt, Json()};
        if (const auto known = map.constFind(r.serverId); known != map.constEnd())
            r.localId = *known;
        // The match step is asked only when the map does not know the server id. A local id it
        // finds makes the row an update and puts it under the unsent check below.
        if (!r.localId && steps->match) {
            auto match = (*steps->match)(tx, &r);
            r.localId = co_await match;
        }
        // This comes before admit and write, so neither step sees a row whose local changes are
        // still unsent.
        if (r.localId && unsent.contains(*r.localId)) {
            // What the device changed is not on the server yet: the server's copy waits for it.
            UnsentLocalWork::noteHeldBack(QString::fromLatin1(spec->pullName), r.serverId, *r.localId);
            tally->written.holdBackForLocalWork(row);
            ++tally->heldForLocalWork;
            continue;
        }
        // Skip and HoldBack both leave the row unwritten and count as skipped. Only HoldBack also
        // marks it in `written`, which changes how far the cursor may move.
        if (steps->admit) {
            auto admit = (*steps->admit)(tx, &r);
            const MasterDataAdmit verdict = co_await admit;
            if (verdict != MasterDataAdmit::Write) {
                ++tally->skipped;
                if (verdict == MasterDataAdmit::HoldBack)
                    tally->written.holdBack(row);
                continue;
            }
        }
        // The write step reports a failure through this pointer instead of throwing, so the choice
        // between failing the batch and passing over the row is made here. It must be tested
        // before localId is used.
        std::exception_ptr writeFailure;
        auto write = steps->write(tx, *db, r, now, writeFailure);
        const QString localId = co_await write;
        if (writeFailure) {
            // Only a failed insert can be held back, and only if the settings allow it. A failure
            // on a row that already has a local id is rethrown.
            if (r.localId || !spec->holdBackFailedInserts)
                std::rethrow_exception(writeFailure);
            debugLog(QString::fromLatin1(spec->pullName), QString::fromUtf8(spec->failedInsert) + r.serverId + QStringLiteral(": ")
                                                              + exceptionText(writeFailure));
            tally->written.holdBack(row);
            continue;
        }
        // Recorded at once, so a second row with the same server id in this run updates the row
        // just written instead of inserting another.
        map.insert(r.serverId, localId);
        if (spec->alsoCache)
            service->idCache(*spec->alsoCache).insert(r.serverId, localId);
        tally->written.add(row);
    }
}

// The caches a pull's columns read, and the one it matches through (loaded afresh).
QCoro::Task<void> loadMasterDataCaches(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec)
{
    // Awaited one by one before any row is stored, since the steps look references up in these
    // caches.
    for (const IdCacheKind kind : spec->needs) {
        auto ensure = service->_ensureIdCache(kind);
        co_await ensure;
    }
    if (spec->cache) {
        std::shared_ptr<AppDatabase> database = service->db();
        auto load = service->_loadIdCache(*database, *spec->cache);
        co_await load;
    }
}

// The run map of a pull that matches by it: the table's server ids as the run starts (and the cache
// it also fills). Empty for a pull that matches through a cache.
QCoro::Task<std::shared_ptr<IdCache>> readMasterDataRunMap(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec)
{
    auto runMap = std::make_shared<IdCache>();
    // The empty map is not used for lookups here: storeMasterDataRows takes the service's cache
    // instead.
    if (spec->cache)
        co_return runMap;
    std::shared_ptr<AppDatabase> database = service->db();
    auto mapRead = EntityPullService::_serverIdMap(*database, QString::fromLatin1(spec->table));
    *runMap = co_await mapRead;
    // Merges the table's ids into the extra cache; storeMasterDataRows then adds each row it
    // writes, which keeps the two in step.
    if (spec->alsoCache)
        service->idCache(*spec->alsoCache).insert(*runMap);
    co_return runMap;
}

// After the rows: the purge (on a pull from scratch of the whole list), the hook's finish, and
// (when `moveCursor`) the cursor and the summary line.
QCoro::Task<void> finishMasterDataPull(const MasterDataPullSettings *spec, const MasterDataTableSteps *steps,
                                       std::optional<QString> cursor, MasterDataRun run, std::optional<QString> newest, int rows,
                                       bool moveCursor)
{
    std::shared_ptr<EntityPullService> service = run.service;
    // Copied out because `run` is moved into the finish step below, while the purge, the cursor
    // and the summary still need these values.
    const QSet<QString> seen = run.seen;
    const WrittenRows written = run.written;
    const std::shared_ptr<const IdCache> linkedBefore = run.linkedBefore;
    // Both conditions protect local rows. A pull with a cursor lists only what changed, and a
    // partial list lacks rows that still exist; purging by either would take rows the server still
    // has.
    const bool purge = spec->purge && run.fromScratch && run.whole;
    std::shared_ptr<AppDatabase> database = service->db();
    const QString cursorKey = QString::fromLatin1(spec->cursorKey);
    const QString owner = QStringLiteral("DataSyncService.") + QString::fromLatin1(spec->pullName);
    if (purge) {
        const QString table = QString::fromLatin1(spec->table);
        if (spec->purgeEachAlone) {
            // One that fails ends the pull; the ones before it stay.
            auto each = service->_purgeUnlisted(*database, table, seen, {}, linkedBefore);
            co_await each;
        } else {
            // The whole purge shares one transaction, unlike the branch above, which works on the
            // database directly.
            auto whole = database->transaction(owner + QStringLiteral(" purge"),
                                               [](Transaction tx, std::shared_ptr<EntityPullService> s, QString name, QSet<QString> ids,
                                                  std::shared_ptr<const IdCache> before) {
                                                   return s->_purgeUnlisted(tx, name, ids, {}, before);
                                               },
                                               service, table, seen, linkedBefore);
            co_await whole;
        }
    }
    // Runs after the purge and before the cursor moves. If it throws, the cursor stays and the
    // next pull fetches these rows again.
    if (steps->finish) {
        auto finish = (*steps->finish)(std::move(run));
        co_await finish;
    }
    // "{delta}" comes from the cursor the pull started with, not from the one it leaves behind.
    const auto summarize = [&] {
        if (spec->summary)
            debugLog(QStringLiteral("DataSync"),
                     masterData::summaryLine(spec->summary, rows, cursor.has_value(), written.count, seen.size()));
    };
    // Moving the cursor after a broken page would pass over the rows that were not read. The purge
    // and the finish above have already had their turn.
    if (!moveCursor) {
        if (spec->summaryAlways)
            summarize();
        co_return;
    }
    if (spec->cursor == MasterDataCursor::None) {
        // The list is read whole every time: no cursor to move.
    } else if (spec->cursor == MasterDataCursor::Written || spec->cursor == MasterDataCursor::WrittenOrNow) {
        // Written needs a cursor from the rows that were stored; WrittenOrNow also touches when
        // they give none. Neither moves when `written` reports that it does not advance.
        if (written.advances() && (written.cursor() || spec->cursor == MasterDataCursor::WrittenOrNow)) {
            auto touch = service->cursors()->touch(cursorKey, written.cursor());
            co_await touch;
        }
    } else if (written.heldBack()) {
        // A row left for a later pull: the cursor stays below it, never going back.
        std::optional<QString> next = written.advances() ? written.cursor() : std::nullopt;
        // Cursors are compared as text. If the stored one is "2024-05-02" and the rows allow only
        // "2024-05-01", nothing is touched; with "2024-05-03" the cursor moves there. A first pull
        // without a cursor takes any value.
        if (next && (!cursor || *cursor < *next)) {
            auto touch = service->cursors()->touch(cursorKey, next);
            co_await touch;
        }
    } else if (spec->cursor == MasterDataCursor::NewestOrNow) {
        // The newest value is passed on even when no row had one.
        auto touch = service->cursors()->touch(cursorKey, newest);
        co_await touch;
    } else {
        // _advanceCursor gets the old cursor, the newest value seen and the row count, and settles
        // the move from these.
        CursorAdvance advance;
        advance.previous = cursor;
        advance.candidate = newest;
        advance.rows = rows;
        auto touch = service->_advanceCursor(cursorKey, advance);
        co_await touch;
    }
    summarize();
}

// The paged form of the pull: caches, id map and linked rows are read before the first request,
// and each page is then stored in its own transaction.
QCoro::Task<void> runPagedMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec,
                                         const MasterDataTableSteps *steps, PullRun call)
{
    auto read = service->cursors()->get(QString::fromLatin1(spec->cursorKey));
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> database = service->db();
    auto caches = loadMasterDataCaches(service, spec);
    co_await caches;
    auto mapRead = readMasterDataRunMap(service, spec);
    std::shared_ptr<IdCache> runMap = co_await mapRead;
    std::shared_ptr<const IdCache> linkedBefore;
    // Only a pull from scratch can purge, so the linked rows are read just for that case, and
    // before any page adds to them.
    if (spec->purge && !cursor) {
        auto linked = service->_linkedRows(*database, QString::fromLatin1(spec->table));
        linkedBefore = co_await linked;
    }

    PageRequest request;
    request.path = QString::fromLatin1(spec->path);
    // listKeys must hold at least one key, as front() on an empty list is undefined. The first is
    // the main key and the rest are alternatives.
    request.listKey = QString::fromLatin1(spec->listKeys.front());
    for (size_t i = 1; i < spec->listKeys.size(); ++i)
        request.otherListKeys << QString::fromLatin1(spec->listKeys[i]);
    request.pageSize = spec->pageSize;
    request.repeatTest = true;
    request.updatedSince = cursor;
    request.expected = spec->expected;
    const QString owner = QStringLiteral("DataSyncService.") + QString::fromLatin1(spec->pullName);
    // The rows are kept for a finish only.
    auto kept = steps->finish ? std::make_shared<std::vector<Json>>() : nullptr;
    // One tally for all pages: a row held back on page 1 still limits the cursor after the last
    // page.
    auto tally = std::make_shared<MasterDataTally>();
    // The callback captures by value, with shared pointers for the map, the tally and the kept
    // rows, so every page works on the same ones. Rows are copied into `kept` before they are
    // moved into the transaction.
    auto loop = service->_pageLoop(request, [service, spec, steps, database, runMap, owner, kept, tally](std::vector<Json> rows) {
        if (kept)
            kept->insert(kept->end(), rows.begin(), rows.end());
        const QDateTime now = service->clock()->now().toLocalTime();
        return database->transaction(owner, &storeMasterDataRows, service, spec, steps, database, std::move(rows), runMap, now,
                                     tally);
    }, call);
    PageLoopResult result;
    try {
        result = co_await loop;
    } catch (const HttpException &) {
        containFailedRequest(spec);
        // Leaving here skips the purge, the finish and the cursor, so the next pull starts from
        // the old cursor.
        co_return;
    }
    // Without emptyListStores an empty answer stops here, before a purge could take it to mean
    // that every row is gone.
    if (result.expectedStatus || (result.rowsReceived == 0 && !spec->emptyListStores))
        co_return;
    // The values are matched to fields by position, so their order must follow MasterDataRun. An
    // absent cursor is what marks the run as from scratch.
    MasterDataRun run{service, result.seenIds, kept ? std::move(*kept) : std::vector<Json>(), !cursor, result.complete,
                      tally ? tally->written : WrittenRows(), tally ? tally->skipped : 0};
    // A broken page: what came before it is written, and the cursor stays below the rows after it.
    const bool broken = result.malformed || result.notAnObject;
    run.cursor = cursor;
    run.linkedBefore = std::move(linkedBefore);
    // A broken run still reaches the purge test and the finish; only the cursor is held, through
    // the last argument.
    auto end = finishMasterDataPull(spec, steps, cursor, std::move(run), result.maxUpdatedAt, result.rowsReceived, !broken);
    co_await end;
}

// The single-request form, and the switch to the paged one. `spec` is a plain pointer and must
// outlive the pull.
QCoro::Task<void> runOneMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec,
                                       std::function<MasterDataTableSteps()> stepsOf, PullRun call)
{
    // The steps live in this coroutine's frame and are passed on by pointer. That holds because
    // every coroutine given the pointer is awaited before this one returns.
    const MasterDataTableSteps tableSteps = stepsOf();
    const MasterDataTableSteps *steps = &tableSteps;
    if (spec->pageSize > 0) {
        auto paged = runPagedMasterDataPull(service, spec, steps, std::move(call));
        co_await paged;
        co_return;
    }
    const QString cursorKey = QString::fromLatin1(spec->cursorKey);
    const QString path = QString::fromLatin1(spec->path);
    const QString owner = QStringLiteral("DataSyncService.") + QString::fromLatin1(spec->pullName);
    std::optional<QString> cursor;
    // With no cursor read, `cursor` stays empty and each run counts as from scratch, which also
    // opens the way to a purge.
    if (spec->cursor != MasterDataCursor::None) {
        auto read = service->cursors()->get(cursorKey);
        cursor = co_await read;
    }
    std::shared_ptr<AppDatabase> database = service->db();
    auto caches = loadMasterDataCaches(service, spec);
    co_await caches;
    std::shared_ptr<const IdCache> linkedBefore;
    // Read before the request goes out, so rows linked while it is under way are not in this set.
    if (spec->purge && !cursor) {
        auto linked = service->_linkedRows(*database, QString::fromLatin1(spec->table));
        linkedBefore = co_await linked;
    }

    HttpQuery query;
    if (spec->limit > 0)
        query.append({QStringLiteral("limit"), QString::number(spec->limit)});
    if (spec->offset)
        query.append({QStringLiteral("offset"), QStringLiteral("1")});
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    HttpResponse answer;
    try {
        if (spec->unifiedPageSize > 0) {
            // The unified request sends the cursor under the entity's own key, and a JSON null
            // when there is none. cursorKey is therefore also the entity name that unifiedRows
            // looks for in the answer.
            const Json since = cursor ? toJson(*cursor) : Json();
            const Json body{{"timestamps", Json{{spec->cursorKey, since}}}, {"page_size", spec->unifiedPageSize}};
            auto send = service->_send(HttpRequest::post(QStringLiteral("/sync/unified-pull"), body), call, spec->expected);
            answer = co_await send;
        } else {
            auto send = service->_get(path, query, call, spec->expected);
            answer = co_await send;
        }
    } catch (const HttpException &) {
        containFailedRequest(spec);
        co_return;
    }
    // An expected status is a normal end without rows: nothing is stored or purged and the cursor
    // stays.
    if (spec->expected.contains(answer.statusCode)) {
        if (spec->unavailable)
            debugLog(QStringLiteral("DataSync"),
                     QString::fromLatin1(spec->unavailable) + QStringLiteral(" (") + QString::number(answer.statusCode) + QLatin1Char(')'));
        co_return;
    }
    bool malformed = false;
    std::optional<std::vector<Json>> rows;
    // strictLists takes precedence over the unified form. Only the last branch sets `malformed`;
    // the other two throw or give none by their own rules.
    if (spec->strictLists) {
        rows = masterData::strictRows(answer.data, spec->listKeys);
    } else if (spec->unifiedPageSize > 0) {
        rows = masterData::unifiedRows(answer.data, spec->cursorKey);
    } else {
        if (!EntityPullService::_answerIsObject(answer, path))
            co_return;
        // The first key that yields a list wins, so the order of listKeys matters here too.
        for (const char *key : spec->listKeys) {
            rows = EntityPullService::_extractList(answer.data, key, &malformed);
            if (rows)
                break;
        }
    }
    if (rows && malformed) {
        // A list of anything but records is no list the server meant: taken for a shorter one, it
        // would purge the rows it hides.
        debugLog(QStringLiteral("DataSync"), path + QStringLiteral(": the list holds entries that are not records; nothing stored"));
        co_return;
    }
    // No list at all always ends the pull; an empty one goes on only with emptyListStores, and may
    // then purge.
    if (!rows || (rows->empty() && !spec->emptyListStores))
        co_return;
    // Must be taken before the erase below, as wholeList needs the count the server sent.
    const qsizetype listed = qsizetype(rows->size());
    // A row without an id cannot be matched or purged by id. The text "null" is treated like an
    // empty id, so such rows do not all share one map entry.
    const qsizetype withoutId = std::erase_if(*rows, [](const Json &row) {
        const QString id = EntityPullService::_serverIdOf(row);
        return id.isEmpty() || id == QLatin1String("null");
    });
    if (withoutId > 0)
        debugLog(QStringLiteral("DataSync"), path + QStringLiteral(": ") + QString::number(withoutId)
                                                 + QStringLiteral(" row(s) without an \"id\" skipped"));
    const bool whole = masterData::wholeList(answer.data, qsizetype(rows->size()), listed, spec->limit);

    auto mapRead = readMasterDataRunMap(service, spec);
    std::shared_ptr<IdCache> runMap = co_await mapRead;
    // Filled from every kept row before storing, so a row that is later held back or skipped still
    // counts as listed for the purge.
    QSet<QString> seen;
    for (const Json &row : *rows)
        seen.insert(EntityPullService::_serverIdOf(row));
    // Taken once, so all rows of this answer carry the same time.
    const QDateTime now = service->clock()->now().toLocalTime();
    auto tally = std::make_shared<MasterDataTally>();
    // With a transaction for each row, a failing row ends the pull but the rows before it stay.
    // Otherwise the list is stored as one unit. The shared map and tally carry over between rows
    // either way.
    if (spec->eachRowAlone) {
        for (const Json &row : *rows) {
            auto store = database->transaction(owner, &storeMasterDataRows, service, spec, steps, database, std::vector<Json>{row},
                                               runMap, now, tally);
            co_await store;
        }
    } else {
        // The rows are copied, not moved, because the newest time, the count and the finish step
        // still need them.
        auto store = database->transaction(owner, &storeMasterDataRows, service, spec, steps, database, *rows, runMap, now, tally);
        co_await store;
    }

    // Covers all kept rows, held back ones included, which is why finishMasterDataPull does not
    // use it once a row was held back.
    const std::optional<QString> newest = EntityPullService::_maxUpdatedAt(*rows);
    // Must come before the next statement, which moves the rows away.
    const int count = int(rows->size());
    MasterDataRun run{service, std::move(seen), std::move(*rows), !cursor, whole, tally ? tally->written : WrittenRows(),
                      tally ? tally->skipped : 0, cursor, std::move(linkedBefore)};
    auto end = finishMasterDataPull(spec, steps, cursor, std::move(run), newest, count, true);
    co_await end;
}

} // namespace

// Settles what the caller sees: without a `failures` text every exception reaches it, with one the
// pull ends normally and the error is only logged.
QCoro::Task<void> runMasterDataPullOf(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec,
                                      std::function<MasterDataTableSteps()> stepsOf, PullRun call)
{
    if (!spec->failures) {
        auto pull = runOneMasterDataPull(std::move(service), spec, std::move(stepsOf), std::move(call));
        co_await pull;
        co_return;
    }
    // Catches everything, database errors and the list readers' exceptions included, not just
    // failed requests. Failures already handled by containFailedRequest do not get this far.
    try {
        auto pull = runOneMasterDataPull(std::move(service), spec, std::move(stepsOf), std::move(call));
        co_await pull;
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"), QString::fromLatin1(spec->failures) + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
