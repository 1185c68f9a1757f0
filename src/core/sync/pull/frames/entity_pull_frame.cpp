// What every entity pull is built from: the request, the page loop, the id caches, the match of a
// server row to its local row, the purge of rows the server no longer lists and the cursor advance.
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/frames/unsent_local_work.h"

#include "core/db/table_schema.h"
#include "core/db/sql_marks.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"

#include <climits>

namespace velmora {

// An id column may hold text or a number. Text is taken raw because an SQL literal of it would
// carry quotes, and the result serves as a map key and is compared with the ids of the server's
// rows.
QString idText(const SqlValue &value)
{
    return value.isText() ? value.text() : value.toSqlLiteral();
}

QCoro::Task<HttpResponse> EntityPullService::_get(QString path, HttpQuery query, PullRun run)
{
    auto send = _send(HttpRequest::get(std::move(path), std::move(query)), std::move(run));
    co_return co_await send;
}

QCoro::Task<HttpResponse> EntityPullService::_get(QString path, HttpQuery query, PullRun run, QList<int> expected)
{
    auto send = _send(HttpRequest::get(std::move(path), std::move(query)), std::move(run), std::move(expected));
    co_return co_await send;
}

// Statuses in `expected` come back as ordinary answers: the response is copied out of the
// exception before the handler ends. A failure with no response, or with a status not listed, is
// rethrown unchanged, so callers still see the client's own exception.
QCoro::Task<HttpResponse> EntityPullService::_send(HttpRequest request, PullRun run, QList<int> expected)
{
    // Keeps the service alive while the coroutine is suspended, even if the caller lets go of it
    // in the meantime.
    auto self = shared_from_this();
    if (run.cancel)
        request.withCancelToken(run.cancel);
    std::shared_ptr<HttpClient> http = _services.tenantClient;
    std::optional<HttpResponse> refused;
    try {
        auto send = http->send(std::move(request));
        co_return co_await send;
    } catch (const HttpException &e) {
        if (!e.hasResponse() || !expected.contains(e.statusCode()))
            throw;
        refused = *e.response();
    }
    co_return *refused;
}

namespace {

// The next page, asked for while the current one is written, so that its answer travels and is
// read while the database works. A loop that ends before it needs the page cancels the request
// rather than leave it running behind a pull that has finished.
struct PageAhead {
    // A token of its own, so that dropping the page ahead does not stop the run it belongs to.
    std::shared_ptr<CancelToken> cancel;
    QCoro::Task<HttpResponse> answer;

    PageAhead(std::shared_ptr<CancelToken> token, QCoro::Task<HttpResponse> task) : cancel(std::move(token)), answer(std::move(task)) {}
    // A copy's destructor would cancel the request the original still waits for. With copying
    // deleted there is no move either, which is why the loop holds it through a unique_ptr.
    PageAhead(const PageAhead &) = delete;
    PageAhead &operator=(const PageAhead &) = delete;
    // Runs on each way out of the page loop, exceptions included. An answer that has already
    // arrived needs no cancelling, so a page that was awaited normally passes through here without
    // effect.
    ~PageAhead()
    {
        if (!answer.isReady())
            cancel->cancel(QStringLiteral("The pull ended before this page was needed"));
    }
};

// A token of the prefetch alone that the run's token still stops.
std::shared_ptr<CancelToken> childToken(const std::shared_ptr<CancelToken> &parent)
{
    auto child = CancelToken::create();
    if (!parent)
        return child;
    // A parent cancelled earlier has already sent its signal, and a connection made now would miss
    // it. The state and the reason are therefore copied at once.
    if (parent->isCancelled()) {
        child->cancel(parent->reason());
        return child;
    }
    CancelToken *from = parent.get();
    // The child is the connection's context object, so the connection ends with the child and the
    // raw `to` pointer is not used after that. Cancellation travels from parent to child and not
    // back.
    QObject::connect(from, &CancelToken::cancelled, child.get(), [to = child.get(), from] { to->cancel(from->reason()); });
    return child;
}

} // namespace

// Fetches page after page and hands the rows of each to `writePage`, one page at a time and in
// order. The result tells the caller how the list ended: `complete` is set only where the server's
// list reached its end, so an expected status, a broken answer, a repeated page or the cap leaves
// it unset. A purge needs that distinction, because rows missing from a partial list prove
// nothing.
QCoro::Task<PageLoopResult> EntityPullService::_pageLoop(PageRequest request,
                                                       std::function<QCoro::Task<void>(std::vector<Json> rows)> writePage,
                                                       PullRun run)
{
    auto self = shared_from_this();
    PageLoopResult result;
    const int cap = request.pageCap.value_or(INT_MAX);
    const std::string listKey = request.listKey.toStdString();
    // Holds `request` by reference, which is valid for the whole loop because the parameter lives
    // in the coroutine's frame.
    auto queryOf = [&request](int page) {
        HttpQuery query;
        if (request.pageSize > 0)
            query.append({QStringLiteral("limit"), QString::number(request.pageSize)});
        // "offset" carries the page number counted from 1, not a number of rows. Page 3 of 200
        // rows asks for limit=200 and offset=3, and with `pageNumbers` also page=3 and
        // per_page=200.
        query.append({QStringLiteral("offset"), QString::number(page)});
        if (request.pageNumbers) {
            query.append({QStringLiteral("page"), QString::number(page)});
            if (request.pageSize > 0)
                query.append({QStringLiteral("per_page"), QString::number(request.pageSize)});
        }
        if (request.updatedSince)
            query.append({QStringLiteral("updated_since"), *request.updatedSince});
        query.append(request.extraQuery);
        return query;
    };
    // Holds at most one request ahead. As a local of the loop it is destroyed on return or on an
    // exception from `writePage`, which cancels a request still under way.
    std::unique_ptr<PageAhead> ahead;
    bool warnedWithoutId = false;
    qint64 listedSoFar = 0;
    for (int page = 1; page <= cap; ++page) {
        HttpResponse answer;
        if (ahead) {
            // Moved out so that `ahead` is free for the page after this one. If the early request
            // failed, its exception surfaces at this await, when the page before it has already
            // been written.
            std::unique_ptr<PageAhead> next = std::move(ahead);
            answer = co_await next->answer;
        } else {
            auto send = _get(request.path, queryOf(page), run, request.expected);
            answer = co_await send;
        }
        if (request.expected.contains(answer.statusCode)) {
            // Ends the loop without `complete`; the caller reads the status and decides what it
            // means.
            result.expectedStatus = answer.statusCode;
            co_return result;
        }
        Json &body = answer.data;
        if (!_answerIsObject(answer, request.path)) {
            result.notAnObject = true;
            co_return result;
        }
        bool malformed = false;
        // The list is looked for under the request's own key, then under the other keys in their
        // order, then under "data". When none of them yields a list the loop ends without
        // `complete`, which is different from an empty list, the regular end.
        std::optional<std::vector<Json>> rows = _takeList(body, listKey.c_str(), &malformed);
        for (const QString &other : request.otherListKeys) {
            if (rows)
                break;
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid during the call.
            rows = _takeList(body, other.toUtf8().constData(), &malformed);
        }
        if (!rows)
            rows = _takeList(body, "data", &malformed);
        if (!rows)
            co_return result;
        // A list of anything but records is no list the server meant: taking it for an empty one
        // would purge every local row the server has.
        if (malformed) {
            debugLog(QStringLiteral("DataSync"), request.path + QStringLiteral(": the list holds entries that are not records (page ")
                                                     + QString::number(page) + QStringLiteral("); the pull stops here"));
            result.malformed = true;
            co_return result;
        }
        if (rows->empty()) {
            result.complete = true;
            co_return result;
        }
        // Counted before rows without an id are dropped, because the paging tests below must see
        // what the server sent. If 3 of 200 rows lack an id, 197 would look like a short last page
        // and end the list too early.
        const int listed = int(rows->size());
        listedSoFar += listed;
        QStringList ids;
        ids.reserve(qsizetype(rows->size()));
        // Stays true for a page whose rows were all dropped, which is why the repeat test also
        // asks for at least one id.
        bool allSeen = true;
        int withoutId = 0;
        for (auto row = rows->begin(); row != rows->end();) {
            const QString id = request.serverIdOf ? request.serverIdOf(*row) : _serverIdOf(*row);
            if (id.isEmpty() || id == QLatin1String("null")) {
                // Stored under "null", every such row would land on one and the same local row.
                ++withoutId;
                row = rows->erase(row);
                continue;
            }
            ids << id;
            allSeen = allSeen && result.seenIds.contains(id);
            ++row;
        }
        if (withoutId > 0 && !warnedWithoutId) {
            warnedWithoutId = true;
            debugLog(QStringLiteral("DataSync"), request.path + QStringLiteral(": ") + QString::number(withoutId)
                                                     + QStringLiteral(" row(s) without an \"id\" skipped"));
        }
        // A server that ignores the page number sends its first page again.
        if (request.repeatTest && allSeen && !ids.isEmpty()) {
            result.repeated = true;
            co_return result;
        }
        // Added only after the repeat test, or each page would count as seen. The ids are noted
        // before the page is written, so they tell what the server listed and not what was stored.
        for (const QString &id : ids)
            result.seenIds.insert(id);
        // The count and the newest timestamp are taken here because the rows are moved into
        // `writePage` further down.
        const int count = int(rows->size());
        result.maxUpdatedAt = _maxUpdatedAt(*rows, result.maxUpdatedAt);

        bool more = false;
        std::optional<qint64> lastPage;
        if (request.pageNumbers) {
            const auto data = body.find("data");
            // The last page may stand inside an object under "data" or at the top level of the
            // answer; the nested one wins.
            if (data != body.end() && data->is_object() && data->contains("last_page"))
                lastPage = _int((*data)["last_page"]);
            if (!lastPage && body.contains("last_page"))
                lastPage = _int(body["last_page"]);
        }
        std::optional<qint64> total;
        // A total is consulted only when no last page was given.
        if (!lastPage && request.pageSize > 0) {
            if (body.contains("total_size"))
                total = _int(body["total_size"]);
            if (!total && body.contains("total"))
                total = _int(body["total"]);
        }
        // The most explicit sign decides: the last page, then the total, then the fullness of the
        // page. With a total of 450 and pages of 200, the rows listed run 200, 400, 450, and the
        // third page ends the list. With neither sign, a page of 200 out of 200 asks for another
        // and one of 199 does not. Without a page size and without a last page, the first page is
        // the whole list.
        if (lastPage)
            more = page < *lastPage;
        else if (total)
            // A server may page by a size of its own, smaller than the one asked for: the rows
            // listed so far, not the pages asked for, tell whether the total is reached.
            more = listedSoFar < *total;
        else
            more = request.pageSize > 0 && listed >= request.pageSize;
        // No request is made past the cap, since its answer would not be used.
        if (more && page < cap) {
            std::shared_ptr<CancelToken> token = childToken(run.cancel);
            // The task starts running when it is created, so the request leaves before the write
            // below begins.
            ahead = std::make_unique<PageAhead>(token, _get(request.path, queryOf(page + 1), token, request.expected));
        }

        auto write = writePage(std::move(*rows));
        co_await write;
        // The counts grow only after the write has returned; a write that throws leaves the loop
        // with its exception. `rowsReceived` leaves out the rows without an id.
        ++result.pages;
        result.rowsReceived += count;
        if (!more) {
            result.complete = true;
            co_return result;
        }
    }
    // Reached only when the server had more to send after the last permitted page. A list that
    // ends exactly on the cap has already returned as complete above.
    result.capped = true; // the list does not count as complete
    co_return result;
}

// ---- id caches ----

QString EntityPullService::idCacheTable(IdCacheKind kind)
{
    // A new kind needs its case here: without one the function returns an empty name, and
    // _loadIdCache would build its query on that.
    switch (kind) {
    case IdCacheKind::Category: return QStringLiteral("categories");
    case IdCacheKind::Brand: return QStringLiteral("brands");
    case IdCacheKind::Unit: return QStringLiteral("units");
    case IdCacheKind::Contact: return QStringLiteral("contacts");
    case IdCacheKind::Account: return QStringLiteral("accounts");
    case IdCacheKind::Product: return QStringLiteral("products");
    case IdCacheKind::Role: return QStringLiteral("admin_roles");
    case IdCacheKind::SubscriptionType: return QStringLiteral("subscription_types");
    case IdCacheKind::Subscription: return QStringLiteral("customer_subscriptions");
    case IdCacheKind::Currency: return QStringLiteral("currencies");
    case IdCacheKind::Warehouse: return QStringLiteral("warehouses");
    case IdCacheKind::Variant: return QStringLiteral("product_variants");
    }
    return {};
}

// Maps server id to local id, the direction in which pulls look up. Both go through idText, so
// numeric and text columns give keys of the same type.
QCoro::Task<IdCache> EntityPullService::_serverIdMap(QueryExecutor on, QString table)
{
    const QString sql = QStringLiteral("SELECT id, server_id FROM ") + quoteIdentifier(table)
                        + QStringLiteral(" WHERE server_id IS NOT NULL");
    auto query = on.customSelect(sql);
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    IdCache map;
    for (const QueryRow &row : rows) {
        map.insert(idText(row.at(1)), idText(row.at(0)));
    }
    co_return map;
}

// The statement must select the id as its first column. The callers here end theirs with LIMIT 1,
// so at most one row comes back.
QCoro::Task<std::optional<QString>> EntityPullService::_firstId(QueryExecutor on, QString sql, SqlArgs args)
{
    auto query = on.customSelect(std::move(sql), std::move(args));
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return idText(row->at(0));
}

QCoro::Task<std::optional<QString>> EntityPullService::_localIdByServerId(QueryExecutor on, QString table, QString serverId)
{
    auto read = _firstId(on, QStringLiteral("SELECT id FROM ") + quoteIdentifier(table) + QStringLiteral(" WHERE server_id = ? LIMIT 1"),
                          {serverId});
    co_return co_await read;
}

// The table's rows are added to what the cache holds; nothing is cleared first.
QCoro::Task<void> EntityPullService::_loadIdCache(QueryExecutor on, IdCacheKind kind)
{
    auto self = shared_from_this();
    auto read = _serverIdMap(on, idCacheTable(kind));
    const IdCache rows = co_await read;
    idCache(kind).insert(rows);
}

QCoro::Task<void> EntityPullService::_ensureIdCache(IdCacheKind kind)
{
    auto self = shared_from_this();
    // Emptiness is the only sign of "not loaded". A table without linked rows is read again at
    // each call, and a cache holding even one entry is taken as it is, so this has to run before
    // _newLocalId or _matchLocalRow adds a first entry.
    if (!idCache(kind).isEmpty())
        co_return;
    std::shared_ptr<AppDatabase> database = db();
    auto load = _loadIdCache(*database, kind);
    co_await load;
}

// ---- the row writer's match ----

QString EntityPullService::_serverIdOf(const Json &row)
{
    // A missing or null id, or a row that is not an object, reads as the text "null", the very
    // value the page loop drops.
    const auto id = row.is_object() ? row.find("id") : row.end();
    if (!row.is_object() || id == row.end() || id->is_null())
        return QStringLiteral("null");
    return _textForm(*id).value_or(QStringLiteral("null"));
}

// The id enters the cache before the row is inserted, so a record listed twice in one run finds
// the same id through _matchLocalRow. The caller must insert its row under the id returned.
QString EntityPullService::_newLocalId(IdCacheKind cache, const QString &serverId)
{
    const QString id = newUuidV4();
    idCache(cache).insert(serverId, id);
    return id;
}

// Tries the cheapest and surest rule first: the cache, then the idempotency key, then the pull's
// own cascade. A hit from the later rules is put in the cache, so the next row with this server id
// needs no query. None means the caller has a new row to insert, for which _newLocalId gives the
// id.
QCoro::Task<std::optional<QString>> EntityPullService::_matchLocalRow(QueryExecutor on, IdCacheKind cache, Json row,
                                                                    RowMatchSteps steps)
{
    auto self = shared_from_this();
    const QString serverId = _serverIdOf(row);
    const auto cached = idCache(cache).constFind(serverId);
    // The iterator is used before the first co_await, since the cache may change while the
    // coroutine is suspended.
    if (cached != idCache(cache).constEnd())
        co_return *cached;
    // An empty table name leaves this rule out, as an unset `cascade` leaves out the next.
    if (!steps.reclaimTable.isEmpty()) {
        auto reclaim = _reclaimOrphanByIdempotencyKey(on, steps.reclaimTable, _str(row, "idempotency_key"));
        const std::optional<QString> orphan = co_await reclaim;
        if (orphan) {
            idCache(cache).insert(serverId, *orphan);
            if (!steps.pullName.isEmpty())
                debugLog(steps.pullName, QStringLiteral("reclaimed orphan by idempotency_key → server_id=") + serverId);
            co_return orphan;
        }
    }
    if (steps.cascade) {
        auto match = steps.cascade(on, row);
        const std::optional<QString> natural = co_await match;
        if (natural) {
            idCache(cache).insert(serverId, *natural);
            co_return natural;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EntityPullService::_reclaimOrphanByIdempotencyKey(QueryExecutor on, QString table,
                                                                                    std::optional<QString> key)
{
    // An empty key identifies nothing: it would match whichever unlinked row also holds an empty
    // one.
    if (!key || key->isEmpty())
        co_return std::nullopt;
    try {
        // The table name comes from the calling pull, never from the server.
        // A document the server refused is never the server's copy of it.
        const QString notRejected = _tracksRejection(table) ? QStringLiteral(" AND rejected_at IS NULL") : QString();
        // Restricted to rows without a server id, so a row already tied to one server record is
        // not taken over by another.
        auto read = _firstId(on, QStringLiteral("SELECT id FROM ") + quoteIdentifier(table)
                                     + QStringLiteral(" WHERE server_id IS NULL AND idempotency_key = ?") + notRejected
                                     + QStringLiteral(" LIMIT 1"),
                             {*key});
        // Awaited inside the try, so that a failing query is caught here. It is then printed and
        // counts as no match, and _matchLocalRow goes on to its next rule.
        co_return co_await read;
    } catch (...) {
        debugLog(QStringLiteral("DataSync"), QStringLiteral("idempotency reclaim query failed on ") + table + QStringLiteral(": ")
                                                 + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

// A fixed copy of the links as they stand at the call. Taken before the list is requested and
// passed to _purgeUnlisted as `linkedBefore`, it lets the purge recognise rows linked later.
QCoro::Task<std::shared_ptr<const IdCache>> EntityPullService::_linkedRows(QueryExecutor on, QString table)
{
    auto read = _serverIdMap(std::move(on), std::move(table));
    co_return std::make_shared<const IdCache>(co_await read);
}

// Deletes the linked rows whose server id is not in `seenIds` and returns how many went. Call it
// only after a list that ended as complete: with a partial or empty set, the rows not mentioned
// would be taken for gone.
QCoro::Task<int> EntityPullService::_purgeUnlisted(QueryExecutor on, QString table, QSet<QString> seenIds, QString andWhere,
                                                   std::shared_ptr<const IdCache> linkedBefore)
{
    const QString name = quoteIdentifier(table);
    // Rows without a server id are not selected at all, so records made on the device and not yet
    // linked stay.
    QString sql = QStringLiteral("SELECT id, server_id FROM ") + name + QStringLiteral(" WHERE server_id IS NOT NULL");
    // The parentheses keep an OR inside the caller's condition from undoing the server_id test: "a
    // OR b" must not let unlinked rows in.
    if (!andWhere.isEmpty())
        sql += QStringLiteral(" AND (") + andWhere + QLatin1Char(')');
    auto query = on.customSelect(sql);
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    auto unsentRead = UnsentLocalWork::ofTable(on, table);
    const QSet<QString> unsent = co_await unsentRead;
    int removed = 0;
    // With ids 1 and 2 listed, local rows linked to 1, 2, 3 and 4, and unsent work on 3, only 4 is
    // deleted, and with `linkedBefore` given only if that snapshot already held its link.
    for (const QueryRow &row : rows) {
        const QString serverId = idText(row.at(1));
        if (seenIds.contains(serverId))
            continue;
        // Unlisted, but what the device did to it is still on its way to the server.
        const QString localId = idText(row.at(0));
        if (unsent.contains(localId))
            continue;
        // Linked while the list was read (a record the server took from this device meanwhile).
        if (linkedBefore && !_linkedBefore(*linkedBefore, serverId, localId))
            continue;
        // The id is bound as it was read, not as its text form, so a numeric id keeps its type in
        // the comparison.
        auto remove = on.customUpdate(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE id = ?"), {row.at(0)},
                                      TableSet{table});
        removed += co_await remove;
    }
    co_return removed;
}

// ---- the cursor ----

void WrittenRows::add(const Json &row)
{
    // A row without a timestamp still counts as written, but gives the cursor nothing to move to.
    ++count;
    std::optional<QString> time = EntityPullService::_rowTime(row);
    if (!time)
        return;
    // Timestamps are compared as text, which follows time only while they share one format.
    if (!newest || *newest < *time)
        newest = time;
    _times.push_back(std::move(*time));
}

// Keeps the oldest time among the rows held back, since the cursor has to stay below all of them.
// A row without a timestamp sets no bound here.
void WrittenRows::holdBack(const Json &row)
{
    const std::optional<QString> time = EntityPullService::_rowTime(row);
    if (time && (!_heldBack || *time < *_heldBack))
        _heldBack = time;
}

void WrittenRows::holdBackForLocalWork(const Json &row)
{
    holdBack(row);
    // Without a timestamp there is no point to stay below, so the whole run keeps its cursor.
    if (!EntityPullService::_rowTime(row))
        _keep = true;
}

// With rows written at 10:00, 11:00 and 12:00 and one held back at 11:30, the cursor may move to
// 11:00. With one held back at 09:00, no written row lies below it and the cursor stays.
bool WrittenRows::advances() const
{
    return count > 0 && !_keep && (!_heldBack || EntityPullService::_newestBefore(_times, *_heldBack));
}

// Does not look at `_keep` or the count, so ask advances() first.
std::optional<QString> WrittenRows::cursor() const
{
    if (!_heldBack)
        return newest;
    return EntityPullService::_newestBefore(_times, *_heldBack);
}

// None means "leave the stored cursor alone", not "clear it". Skipped rows matter only to a pinned
// advance; otherwise the candidate is returned as it is.
std::optional<QString> EntityPullService::_nextCursor(const CursorAdvance &advance)
{
    if (advance.rows <= 0)
        return std::nullopt;
    std::optional<QString> next = advance.candidate;
    if (advance.pinned && advance.skipped > 0) {
        // The next pull asks again for what changed after the cursor: it must stay below the
        // oldest row that could not be written yet, and where no row came before that one it
        // stays where it was.
        if (!advance.pinnedAt || !advance.beforePinned)
            return std::nullopt;
        // Takes the lower of the two. With a candidate of 12:00 and 10:00 as the newest time
        // before the oldest skipped row, the cursor becomes 10:00.
        if (!next || *advance.beforePinned < *next)
            next = advance.beforePinned;
        // The cursor does not move backwards here: if the stored one is 10:30 in that case, 10:30
        // stays.
        if (advance.previous && !(*advance.previous < *next))
            next = advance.previous;
    }
    return next;
}

// When _nextCursor gives none, `touch` is not called at all, so the stored value remains.
QCoro::Task<void> EntityPullService::_advanceCursor(QString cursorKey, CursorAdvance advance)
{
    auto self = shared_from_this();
    const std::optional<QString> next = _nextCursor(advance);
    if (!next)
        co_return;
    auto touch = _services.cursors->touch(cursorKey, next);
    co_await touch;
}

// Tells three cases apart: absent() when the row lacks the key or names a currency the cache does
// not hold, a value without an id when the server sends null or an empty text, and otherwise the
// local id. It reads only the cache and makes no query, so the currency cache must be filled
// beforehand.
CurrencyFkValue EntityPullService::_currencyFkValue(const Json &row, const char *key) const
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end())
        return CurrencyFkValue::absent();
    const std::optional<QString> text = _textForm(*it);
    if (!text || text->isEmpty() || *text == QLatin1String("null"))
        return CurrencyFkValue(std::optional<QString>());
    const IdCache &currencies = idCache(IdCacheKind::Currency);
    const auto local = currencies.constFind(*text);
    if (local != currencies.constEnd())
        return CurrencyFkValue(std::optional<QString>(*local));
    return CurrencyFkValue::absent(); // a currency not pulled yet
}

// The localized name wins, then "name", then the caller's fallback key when it gives one. The
// result is an empty string, not none, when nothing is found.
QString EntityPullService::_englishName(const Json &row, const LocalizedNames &names, const char *fallbackKey)
{
    if (names.en)
        return *names.en;
    if (std::optional<QString> name = _str(row, "name"))
        return *name;
    if (fallbackKey) {
        if (std::optional<QString> other = _str(row, fallbackKey))
            return *other;
    }
    return QString();
}

std::optional<QString> EntityPullService::_arabicName(const Json &row, const LocalizedNames &names)
{
    return names.ar ? names.ar : _str(row, "name_ar");
}

// Collects the distinct values of `column` on the lines of orders that hold unsent work. With no
// such orders the loop does not run and the set is empty.
QCoro::Task<QSet<QString>> EntityPullService::_heldByUnsyncedOrders(QueryExecutor on, QString column)
{
    // The queue says which sales still owe the server their stock, not the synced flag: a refund
    // clears the flag of the sale it refunds, and keeping the sale's products at the device's
    // figure after the refund has gone would leave them there until the sale is pulled again.
    auto unsentRead = UnsentLocalWork::ofTable(on, QStringLiteral("orders"));
    const QSet<QString> unsent = co_await unsentRead;
    const QStringList orders(unsent.cbegin(), unsent.cend());
    QSet<QString> held;
    // With 950 orders this makes three statements of 400, 400 and 150 values. DISTINCT works
    // within one statement only; the set removes repeats between them.
    constexpr qsizetype kChunk = 400; // bound values per statement stay well below SQLite's limit
    for (qsizetype from = 0; from < orders.size(); from += kChunk) {
        const QStringList chunk = orders.mid(from, kChunk);
        SqlArgs ids;
        for (const QString &id : chunk)
            ids.emplace_back(id);
        // The column is a fixed name of the calling pull.
        auto query = on.customSelect(QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" FROM order_items WHERE ") + column
                                         + QStringLiteral(" IS NOT NULL AND ") + column + QStringLiteral(" <> '' AND order_id IN (")
                                         + sqlMarks(chunk.size()) + QLatin1Char(')'),
                                     std::move(ids));
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &row : rows)
            held.insert(idText(row.at(0)));
    }
    co_return held;
}

// Reads an integer sent as a number or as text. The whole text must be a decimal integer that fits
// 64 bits: "12" gives 12, while "12.5", an empty text or a value out of range gives none, not 0.
std::optional<qint64> EntityPullService::_intText(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (!row.is_object() || it == row.end())
        return std::nullopt;
    const std::optional<QString> text = _textForm(*it);
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok, 10) : 0;
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// True the first time a key is met and false from then on, so the caller prints its warning only
// on true. The key is remembered by this call itself, so ask once per warning.
bool EntityPullService::_warnOnce(const QString &key)
{
    if (_warnedKeys.contains(key))
        return false;
    _warnedKeys.insert(key);
    return true;
}

} // namespace velmora
