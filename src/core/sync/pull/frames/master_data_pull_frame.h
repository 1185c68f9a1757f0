#pragma once

// The frame of the master-data pulls: an entity whose pull is only "ask for the list, find each
// row's local row, write it, drop what the server no longer lists, move the cursor" is described in
// core/sync/entities/NAME.sync. The generator turns that into a MasterDataPullSpec and its column
// map (master_data_pulls.cpp, also the EntityPullService member); this frame runs it.
//
// One request per run (the lists are short; for an entity without a list of its own, one POST of
// the unified pull), or, for a pull described with pages, the page loop (EntityPullService::_pageLoop:
// "limit" and "offset" 1, 2, ... until the list ends, at most 50 pages, a page the server sends
// again ending it), each page written in a transaction of its own (or, described so, each row).
// In order:
// - an answer the request expects (403, 404: the tenant has no such module) ends the pull quietly
//   (or with a line the description gives); a failed request ends it with a line when the pull's
//   description says it contains failures, else propagates, as any other failure does unless the
//   description has it printed;
// - an answer that is no JSON object, no list, a list of anything but records, or (unless the
//   description stores empty lists) an empty list stores nothing and leaves the cursor;
// - rows without an id are left out with one line (stored under "null" they would all land on one
//   local row);
// - every row is written in one transaction: the row the cache or the run map knows, else the one
//   the hook's match finds, else a new row (a hook may leave a row out, or hold it back for the next
//   pull: its employee is not here yet); a server id listed twice updates the row it made; a new
//   row whose insert fails ends the run, unless the description holds such rows back: printed, left
//   out, and the cursor (which then follows the rows written) kept below them;
// - on a pull from scratch whose answer is known to hold the whole list (its total says so, or it
//   ends short of the limit; paged: the loop reached the list's end), the rows the server did not
//   list go (rows without a server id stay);
// - the hook's finish, then the cursor, then the summary line. A paged list cut short by a broken
//   page (no JSON object, entries that are not records) has the rows before it written and
//   finished, but leaves the cursor: it says nothing of the rows after it. An empty list (none of
//   its pages held a row with an id) ends the pull unless the description stores empty lists.
//
// Rules of one entity beyond this (the base-currency rule, a parent link, adopting a row made here)
// are its hooks, registered under the pull's name next to nothing else:
//
//     const MasterDataHookRegistration<CostCentersTable> kHooks{"syncCostCenters", {.columns = ...}};

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// One server row on its way to its local row.
struct MasterDataRow {
    EntityPullService &service;
    const Json &row;
    QString serverId;
    QDateTime now; // local time, one for the whole answer
    // Server id → local id as this run knows it: the rows written earlier in the answer too.
    IdCache &map;
    // The local row it is written to; none: a new row.
    std::optional<QString> localId;
    // What the entity's match found beyond the id, for its columns.
    Json note;
};

// What a pull saw, for its hook's finish.
struct MasterDataRun {
    std::shared_ptr<EntityPullService> service;
    QSet<QString> seen;     // the server ids of the answer
    std::vector<Json> rows; // the rows written, in the order listed
    bool fromScratch = false; // the pull began without a cursor
    bool whole = false;       // the answer is known to hold the whole list
    WrittenRows written;      // kept for a cursor that follows the rows written, or an admit hook
    int skipped = 0;          // the rows the admit hook left out
    std::optional<QString> cursor; // the cursor the pull began with
    std::shared_ptr<const IdCache> linkedBefore; // for a purge: the linked rows before the list was asked for
};

// What an entity's admit hook makes of a row it may not write yet.
enum class MasterDataAdmit {
    Write,
    Skip,     // left out
    HoldBack, // left out, and the cursor kept below it so that the next pull asks for it again
};

// The rows a run wrote and left out, across its pages.
struct MasterDataTally {
    WrittenRows written;
    int skipped = 0;
    int heldForLocalWork = 0; // rows whose local row holds unsent work (unsent_local_work.h)
};

enum class MasterDataCursor {
    Newest,      // the newest time among the rows, never back; unchanged when none has one
    NewestOrNow, // the same, but the device's time when no row has one
    // The newest row written; with rows held back (an insert that failed, a row the admit hook
    // held), the newest written below all of them, so the next pull asks for them again.
    // Unchanged when none was written or none of them has a time.
    Written,
    WrittenOrNow, // the same, but the device's time when rows were written and none has one
    None,         // no cursor: the list is read whole every time
};

template <typename Table> struct MasterDataHooks {
    using Companion = typename Table::Companion;
    // A row neither the cache nor the run map knows: the local row it is (a row made here and not
    // linked yet), or none. Runs inside the answer's transaction.
    std::function<QCoro::Task<std::optional<QString>>(Transaction tx, MasterDataRow *row)> match;
    // After the match: whether the row is written now (its employee is here). What it found for the
    // columns goes into the row's note.
    std::function<QCoro::Task<MasterDataAdmit>(Transaction tx, MasterDataRow *row)> admit;
    // After the described columns: the columns only the entity knows how to read.
    std::function<void(const MasterDataRow &row, Companion &c)> columns;
    // After the purge, before the cursor.
    std::function<QCoro::Task<void>(MasterDataRun run)> finish;
};

template <typename Table> QHash<QString, MasterDataHooks<Table>> &masterDataHooks()
{
    static QHash<QString, MasterDataHooks<Table>> hooks;
    return hooks;
}

// A static object of the entity's hook file: the hooks are there before the first pull asks.
template <typename Table> struct MasterDataHookRegistration {
    MasterDataHookRegistration(const char *pullName, MasterDataHooks<Table> hooks)
    {
        masterDataHooks<Table>().insert(QString::fromLatin1(pullName), std::move(hooks));
    }
};

template <typename Table> struct MasterDataPullSpec {
    using Companion = typename Table::Companion;
    const char *pullName;  // "syncPartners": the transactions' owner, the hooks' name
    const char *table;     // "partners"
    const char *cursorKey; // "partners"
    const char *path;      // "/partner/list"
    std::vector<const char *> listKeys; // where the answer carries the rows, tried in turn
    int limit = 0;         // "limit" sent when above 0; an answer this long may be cut
    int pageSize = 0;      // above 0: the list is read page by page, this many rows a page
    bool offset = false;   // "offset" 1 sent
    // Above 0: no list of its own; the unified pull is asked for this entity (the cursor key), this
    // many rows, and its answer's "data" → entity → "items" holds the rows.
    int unifiedPageSize = 0;
    QList<int> expected;   // answers that mean "nothing to pull here"
    const char *containedFailure = nullptr; // a failed request is printed after this, not thrown
    const char *unavailable = nullptr; // an expected answer is printed: "DataSync: " + this + " (404)"
    const char *failures = nullptr;    // any other failure is printed ("DataSyncService: " + this + error), not thrown
    // A JSON text is read too; a list key that holds no list, or entries that are not records,
    // fail the pull; an answer with none of the keys is an empty list.
    bool strictLists = false;
    bool eachRowAlone = false;       // every row written on its own: a failing row leaves those before it
    bool createdAtDefault = false;   // an insert leaves created_at to the column's default
    MasterDataCursor cursor = MasterDataCursor::Newest;
    bool purge = false;          // the unlisted rows go after a pull from scratch of the whole list
    bool purgeEachAlone = false; // each delete a statement of its own, not one transaction
    std::optional<IdCacheKind> cache;     // matched through the service's cache, loaded first
    std::optional<IdCacheKind> alsoCache; // matched through the run map, and the cache filled too
    std::vector<IdCacheKind> needs;       // caches the columns read, filled from their tables when empty
    bool emptyListStores = false; // an empty list still purges and moves the cursor
    // A new row whose insert fails is printed and left for a later pull, not the end of the run.
    bool holdBackFailedInserts = false;
    const char *failedInsert = "insert failed for server_id="; // printed (after the pull's name) before the id
    // "synced {rows} currencies (delta={delta})"; {written}: the rows written, {seen}: the server
    // ids listed
    const char *summary = nullptr;
    bool summaryAlways = false;    // printed also after a list cut short by a broken page
    bool hooked = false;           // hooks are registered under pullName
    void (*columns)(const MasterDataRow &row, Companion &c) = nullptr;
};

// The readers the generated column maps use.
namespace masterData {

// The first of the keys that holds a value, read as EntityPullService::_str (_double) reads it.
std::optional<QString> text(const Json &row, std::initializer_list<const char *> keys);
std::optional<double> real(const Json &row, std::initializer_list<const char *> keys);
std::optional<QDateTime> date(const Json &row, const char *key);
// A JSON number; none when absent or null; anything else fails the pull (a fault of the answer).
std::optional<double> strictReal(const Json &row, const char *key);
// The same for a whole number.
std::optional<qint64> strictInteger(const Json &row, const char *key);
// Any value but null, as JSON text.
std::optional<QString> jsonText(const Json &row, const char *key);
// False only for a "status" that is the number 0.
bool statusActive(const Json &row);
// The local id of the server id the row holds under `key`, else the empty text.
QString refOrEmpty(const IdCache &cache, const Json &row, const char *key);
QString summaryLine(const char *summary, int rows, bool delta, int written = 0, qsizetype seen = 0);
// The records of the unified pull's answer for one entity: none when it does not hold the entity;
// an "items" that is not a list fails the pull.
std::optional<std::vector<Json>> unifiedRows(const Json &body, const char *entity);
// The rows of a strict list (MasterDataPullSpec::strictLists); none: an HTML page, a text that is
// not JSON, a value that is no object.
std::optional<std::vector<Json>> strictRows(const Json &data, const std::vector<const char *> &keys);
// Whether an answer of `kept` rows (after those without an id), `listed` before, is the whole list.
bool wholeList(const Json &body, qsizetype kept, qsizetype listed, int limit);
// A match's answer for a row made here that the server now holds: it enters the run map at once,
// so that a later row of the answer finds it, and the pull prints "reclaimed orphan " + what.
QString adoptedOrphan(MasterDataRow &row, QString localId, const char *pullName, const QString &what);

} // namespace masterData

template <typename Table>
QCoro::Task<void> storeMasterDataRows(Transaction tx, std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec,
                                      const MasterDataHooks<Table> *hooks, std::shared_ptr<AppDatabase> db, std::vector<Json> rows,
                                      std::shared_ptr<IdCache> runMap, QDateTime now, std::shared_ptr<MasterDataTally> tally)
{
    Table *table = &db->template table<Table>();
    IdCache &map = spec->cache ? service->idCache(*spec->cache) : *runMap;
    // Read on the answer's own transaction: a change the user committed since the last answer counts.
    auto unsentRead = UnsentLocalWork::ofTable(tx, QString::fromLatin1(spec->table));
    const QSet<QString> unsent = co_await unsentRead;
    for (const Json &row : rows) {
        MasterDataRow r{*service, row, EntityPullService::_serverIdOf(row), now, map, std::nullopt, Json()};
        if (const auto known = map.constFind(r.serverId); known != map.constEnd())
            r.localId = *known;
        if (!r.localId && hooks && hooks->match) {
            auto match = hooks->match(tx, &r);
            r.localId = co_await match;
        }
        if (r.localId && unsent.contains(*r.localId)) {
            // What the device changed is not on the server yet: the server's copy waits for it.
            UnsentLocalWork::noteHeldBack(QString::fromLatin1(spec->pullName), r.serverId, *r.localId);
            tally->written.holdBackForLocalWork(row);
            ++tally->heldForLocalWork;
            continue;
        }
        if (hooks && hooks->admit) {
            auto admit = hooks->admit(tx, &r);
            const MasterDataAdmit verdict = co_await admit;
            if (verdict != MasterDataAdmit::Write) {
                ++tally->skipped;
                if (verdict == MasterDataAdmit::HoldBack)
                    tally->written.holdBack(row);
                continue;
            }
        }
        typename Table::Companion c;
        spec->columns(r, c);
        if (hooks && hooks->columns)
            hooks->columns(r, c);
        // Also on an update: a row adopted by the match takes its server id here, so it is no
        // orphan for a later row.
        c.serverId = std::optional<QString>(r.serverId);
        // A hook that read the row's own creation time keeps it.
        const bool ownTime = c.createdAt.present() || spec->createdAtDefault;
        const std::optional<QDateTime> createdAt = ownTime ? std::nullopt : std::optional<QDateTime>(now);
        QString localId;
        try {
            auto write = EntityPullService::_writeMirror(tx, table, r.localId, newUuidV4(), r.serverId, c, createdAt);
            localId = co_await write;
        } catch (...) {
            if (r.localId || !spec->holdBackFailedInserts)
                throw;
            debugLog(QString::fromLatin1(spec->pullName), QString::fromUtf8(spec->failedInsert) + r.serverId + QStringLiteral(": ")
                                                              + exceptionText(std::current_exception()));
            tally->written.holdBack(row);
            continue;
        }
        map.insert(r.serverId, localId);
        if (spec->alsoCache)
            service->idCache(*spec->alsoCache).insert(r.serverId, localId);
        tally->written.add(row);
    }
}

template <typename Table> const MasterDataHooks<Table> *masterDataHooksOf(const MasterDataPullSpec<Table> *spec)
{
    if (!spec->hooked)
        return nullptr;
    const auto &all = masterDataHooks<Table>();
    const auto found = all.constFind(QString::fromLatin1(spec->pullName));
    if (found == all.constEnd())
        throw std::logic_error(std::string("no master-data hooks are registered for ") + spec->pullName);
    return &*found;
}

// Every run keeps one: any row may be held back for local work not sent yet.
template <typename Table>
std::shared_ptr<MasterDataTally> masterDataTally(const MasterDataPullSpec<Table> *, const MasterDataHooks<Table> *)
{
    return std::make_shared<MasterDataTally>();
}

// The caches a pull's columns read, and the one it matches through (loaded afresh).
template <typename Table>
QCoro::Task<void> loadMasterDataCaches(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec)
{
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
template <typename Table>
QCoro::Task<std::shared_ptr<IdCache>> readMasterDataRunMap(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec)
{
    auto runMap = std::make_shared<IdCache>();
    if (spec->cache)
        co_return runMap;
    std::shared_ptr<AppDatabase> database = service->db();
    auto mapRead = EntityPullService::_serverIdMap(*database, QString::fromLatin1(spec->table));
    *runMap = co_await mapRead;
    if (spec->alsoCache)
        service->idCache(*spec->alsoCache).insert(*runMap);
    co_return runMap;
}

// After the rows: the purge (on a pull from scratch of the whole list), the hook's finish, and
// (when `moveCursor`) the cursor and the summary line.
template <typename Table>
QCoro::Task<void> finishMasterDataPull(const MasterDataPullSpec<Table> *spec, const MasterDataHooks<Table> *hooks,
                                       std::optional<QString> cursor, MasterDataRun run, std::optional<QString> newest, int rows,
                                       bool moveCursor)
{
    std::shared_ptr<EntityPullService> service = run.service;
    const QSet<QString> seen = run.seen;
    const WrittenRows written = run.written;
    const std::shared_ptr<const IdCache> linkedBefore = run.linkedBefore;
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
            auto whole = database->transaction(owner + QStringLiteral(" purge"),
                                               [](Transaction tx, std::shared_ptr<EntityPullService> s, QString name, QSet<QString> ids,
                                                  std::shared_ptr<const IdCache> before) {
                                                   return s->_purgeUnlisted(tx, name, ids, {}, before);
                                               },
                                               service, table, seen, linkedBefore);
            co_await whole;
        }
    }
    if (hooks && hooks->finish) {
        auto finish = hooks->finish(std::move(run));
        co_await finish;
    }
    const auto summarize = [&] {
        if (spec->summary)
            debugLog(QStringLiteral("DataSync"),
                     masterData::summaryLine(spec->summary, rows, cursor.has_value(), written.count, seen.size()));
    };
    if (!moveCursor) {
        if (spec->summaryAlways)
            summarize();
        co_return;
    }
    if (spec->cursor == MasterDataCursor::None) {
        // The list is read whole every time: no cursor to move.
    } else if (spec->cursor == MasterDataCursor::Written || spec->cursor == MasterDataCursor::WrittenOrNow) {
        if (written.advances() && (written.cursor() || spec->cursor == MasterDataCursor::WrittenOrNow)) {
            auto touch = service->cursors()->touch(cursorKey, written.cursor());
            co_await touch;
        }
    } else if (written.heldBack()) {
        // A row left for a later pull: the cursor stays below it, never going back.
        std::optional<QString> next = written.advances() ? written.cursor() : std::nullopt;
        if (next && (!cursor || *cursor < *next)) {
            auto touch = service->cursors()->touch(cursorKey, next);
            co_await touch;
        }
    } else if (spec->cursor == MasterDataCursor::NewestOrNow) {
        auto touch = service->cursors()->touch(cursorKey, newest);
        co_await touch;
    } else {
        CursorAdvance advance;
        advance.previous = cursor;
        advance.candidate = newest;
        advance.rows = rows;
        auto touch = service->_advanceCursor(cursorKey, advance);
        co_await touch;
    }
    summarize();
}

template <typename Table>
QCoro::Task<void> runPagedMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec,
                                         const MasterDataHooks<Table> *hooks, PullRun call)
{
    auto read = service->cursors()->get(QString::fromLatin1(spec->cursorKey));
    const std::optional<QString> cursor = co_await read;
    std::shared_ptr<AppDatabase> database = service->db();
    auto caches = loadMasterDataCaches(service, spec);
    co_await caches;
    auto mapRead = readMasterDataRunMap(service, spec);
    std::shared_ptr<IdCache> runMap = co_await mapRead;
    std::shared_ptr<const IdCache> linkedBefore;
    if (spec->purge && !cursor) {
        auto linked = service->_linkedRows(*database, QString::fromLatin1(spec->table));
        linkedBefore = co_await linked;
    }

    PageRequest request;
    request.path = QString::fromLatin1(spec->path);
    request.listKey = QString::fromLatin1(spec->listKeys.front());
    for (size_t i = 1; i < spec->listKeys.size(); ++i)
        request.otherListKeys << QString::fromLatin1(spec->listKeys[i]);
    request.pageSize = spec->pageSize;
    request.repeatTest = true;
    request.updatedSince = cursor;
    request.expected = spec->expected;
    const QString owner = QStringLiteral("DataSyncService.") + QString::fromLatin1(spec->pullName);
    // The rows are kept for a finish only.
    auto kept = hooks && hooks->finish ? std::make_shared<std::vector<Json>>() : nullptr;
    auto tally = masterDataTally(spec, hooks);
    auto loop = service->_pageLoop(request, [service, spec, hooks, database, runMap, owner, kept, tally](std::vector<Json> rows) {
        if (kept)
            kept->insert(kept->end(), rows.begin(), rows.end());
        const QDateTime now = service->clock()->now().toLocalTime();
        return database->transaction(owner, &storeMasterDataRows<Table>, service, spec, hooks, database, std::move(rows), runMap, now,
                                     tally);
    }, call);
    PageLoopResult result;
    try {
        result = co_await loop;
    } catch (const HttpException &) {
        if (!spec->containedFailure)
            throw;
        debugLog(QStringLiteral("DataSync"), QString::fromLatin1(spec->containedFailure) + exceptionText(std::current_exception()));
        co_return;
    }
    if (result.expectedStatus || (result.rowsReceived == 0 && !spec->emptyListStores))
        co_return;
    MasterDataRun run{service, result.seenIds, kept ? std::move(*kept) : std::vector<Json>(), !cursor, result.complete,
                      tally ? tally->written : WrittenRows(), tally ? tally->skipped : 0};
    // A broken page: what came before it is written, and the cursor stays below the rows after it.
    const bool broken = result.malformed || result.notAnObject;
    run.cursor = cursor;
    run.linkedBefore = std::move(linkedBefore);
    auto end = finishMasterDataPull(spec, hooks, cursor, std::move(run), result.maxUpdatedAt, result.rowsReceived, !broken);
    co_await end;
}

template <typename Table>
QCoro::Task<void> runOneMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec, PullRun call)
{
    const MasterDataHooks<Table> *hooks = masterDataHooksOf(spec);
    if (spec->pageSize > 0) {
        auto paged = runPagedMasterDataPull(service, spec, hooks, std::move(call));
        co_await paged;
        co_return;
    }
    const QString cursorKey = QString::fromLatin1(spec->cursorKey);
    const QString path = QString::fromLatin1(spec->path);
    const QString owner = QStringLiteral("DataSyncService.") + QString::fromLatin1(spec->pullName);
    std::optional<QString> cursor;
    if (spec->cursor != MasterDataCursor::None) {
        auto read = service->cursors()->get(cursorKey);
        cursor = co_await read;
    }
    std::shared_ptr<AppDatabase> database = service->db();
    auto caches = loadMasterDataCaches(service, spec);
    co_await caches;
    std::shared_ptr<const IdCache> linkedBefore;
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
            const Json since = cursor ? toJson(*cursor) : Json();
            const Json body{{"timestamps", Json{{spec->cursorKey, since}}}, {"page_size", spec->unifiedPageSize}};
            auto send = service->_send(HttpRequest::post(QStringLiteral("/sync/unified-pull"), body), call, spec->expected);
            answer = co_await send;
        } else {
            auto send = service->_get(path, query, call, spec->expected);
            answer = co_await send;
        }
    } catch (const HttpException &) {
        if (!spec->containedFailure)
            throw;
        debugLog(QStringLiteral("DataSync"), QString::fromLatin1(spec->containedFailure) + exceptionText(std::current_exception()));
        co_return;
    }
    if (spec->expected.contains(answer.statusCode)) {
        if (spec->unavailable)
            debugLog(QStringLiteral("DataSync"),
                     QString::fromLatin1(spec->unavailable) + QStringLiteral(" (") + QString::number(answer.statusCode) + QLatin1Char(')'));
        co_return;
    }
    bool malformed = false;
    std::optional<std::vector<Json>> rows;
    if (spec->strictLists) {
        rows = masterData::strictRows(answer.data, spec->listKeys);
    } else if (spec->unifiedPageSize > 0) {
        rows = masterData::unifiedRows(answer.data, spec->cursorKey);
    } else {
        if (!EntityPullService::_answerIsObject(answer, path))
            co_return;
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
    if (!rows || (rows->empty() && !spec->emptyListStores))
        co_return;
    const qsizetype listed = qsizetype(rows->size());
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
    QSet<QString> seen;
    for (const Json &row : *rows)
        seen.insert(EntityPullService::_serverIdOf(row));
    const QDateTime now = service->clock()->now().toLocalTime();
    auto tally = masterDataTally(spec, hooks);
    if (spec->eachRowAlone) {
        for (const Json &row : *rows) {
            auto store = database->transaction(owner, &storeMasterDataRows<Table>, service, spec, hooks, database, std::vector<Json>{row},
                                               runMap, now, tally);
            co_await store;
        }
    } else {
        auto store = database->transaction(owner, &storeMasterDataRows<Table>, service, spec, hooks, database, *rows, runMap, now, tally);
        co_await store;
    }

    const std::optional<QString> newest = EntityPullService::_maxUpdatedAt(*rows);
    const int count = int(rows->size());
    MasterDataRun run{service, std::move(seen), std::move(*rows), !cursor, whole, tally ? tally->written : WrittenRows(),
                      tally ? tally->skipped : 0, cursor, std::move(linkedBefore)};
    auto end = finishMasterDataPull(spec, hooks, cursor, std::move(run), newest, count, true);
    co_await end;
}

template <typename Table>
QCoro::Task<void> runMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec, PullRun call)
{
    if (!spec->failures) {
        auto pull = runOneMasterDataPull(std::move(service), spec, std::move(call));
        co_await pull;
        co_return;
    }
    try {
        auto pull = runOneMasterDataPull(std::move(service), spec, std::move(call));
        co_await pull;
    } catch (...) {
        debugLog(QStringLiteral("DataSyncService"), QString::fromLatin1(spec->failures) + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
