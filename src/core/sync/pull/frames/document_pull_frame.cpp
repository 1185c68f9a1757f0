// The document pulls' part of the frame: the run, its run map and match cascade, its lines, the
// held-back cursor, the purge of unlisted documents with their lines, and one run of a pull at a
// time.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/entities/sync_entity_registry.h"

#include "core/db/table_schema.h"
#include "core/utils/money.h"
#include "core/sync/pull/service/pull_lists.h"
#include "core/sync/repairs/document_deletion.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "features/vouchers/data/voucher_balance.h"

#include <QObject>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

namespace {

// Runs as the body of one page's transaction. A row is held back in two places: before writeRow
// when the run map already leads to a record with unsent work, and through HeldBackRow when
// writeRow finds such a record itself by server id, idempotency key or number. Any other exception
// leaves the loop and ends the page.
QCoro::Task<void> writeDocumentPage(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::vector<Json> rows)
{
    // Read on the page's own transaction: a change the user committed since the last page counts.
    auto unsent = UnsentLocalWork::ofTable(tx, run->spec().table);
    QSet<QString> ids = co_await unsent;
    run->_setUnsentWork(std::move(ids));
    for (Json &row : rows) {
        if (const std::optional<QString> local = run->mapped(run->serverIdOf(row)); local && run->holdsUnsentWork(*local)) {
            run->_holdBackForLocalWork(row, *local);
            continue;
        }
        std::optional<QString> held;
        try {
            // HeldBackRow is caught inside the page's transaction, so it undoes nothing that
            // writeRow did before it was thrown. A writeRow therefore has to match or link its
            // document before it changes any table.
            auto write = run->spec().writeRow(tx, run, row);
            co_await write;
        } catch (const HeldBackRow &h) {
            held = h.localId;
        }
        if (held)
            run->_holdBackForLocalWork(row, *held);
    }
}

// Document by document: its lines, then the document.
QCoro::Task<int> purgeUnlistedDocuments(Transaction tx, std::shared_ptr<DocumentPullRun> run)
{
    const DocumentPullSpec &spec = run->spec();
    const QString table = quoteIdentifier(spec.table);
    // Documents made here that have no server id yet are left out of the query, since the server's
    // list cannot be expected to name them.
    auto query = tx.customSelect(QStringLiteral("SELECT id, server_id FROM ") + table + QStringLiteral(" WHERE server_id IS NOT NULL"));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // Read again in the purge's own transaction instead of reusing the set of the last page: the
    // user may have changed a document after that page was written.
    auto unsentRead = UnsentLocalWork::ofTable(tx, spec.table);
    const QSet<QString> unsent = co_await unsentRead;
    int removed = 0;
    for (const QueryRow &row : rows) {
        const QString serverId = idText(row.at(1));
        if (run->seenIds().contains(serverId))
            continue;
        const QString id = idText(row.at(0));
        // The server's list lacks it, but what the device did to it is still on its way there.
        if (unsent.contains(id))
            continue;
        // Linked while the list was being read (a sale the server took at the till, a send's
        // answer): the list may predate it, so its absence says nothing.
        if (!run->linkedBeforeTheList(serverId, id))
            continue;
        // The hook runs while the document and its lines are still stored, so it can read from
        // them whatever it has to undo.
        if (spec.beforeRemove) {
            auto release = spec.beforeRemove(tx, id);
            co_await release;
        }
        // The lines are found through the parent's id and go first, so no line is left pointing at
        // a document that is gone.
        auto lines = run->deleteLines(tx, id);
        co_await lines;
        auto remove = tx.customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
                                      TableSet{spec.table});
        removed += co_await remove;
    }
    co_return removed;
}

} // namespace

// ---- the run ----

DocumentPullSpec DocumentPullSpec::of(QString pullName, QString table, QString lineTable, QString lineParentColumn)
{
    // The table name also serves as the cursor key and picks the list to request. Both are taken
    // before the name is moved into the spec; moved earlier, it would leave them with an emptied
    // string.
    DocumentPullSpec spec;
    spec.pullName = std::move(pullName);
    spec.cursorKey = table;
    spec.request.setList(PullLists::named(table));
    spec.table = std::move(table);
    spec.lineTable = std::move(lineTable);
    spec.lineParentColumn = std::move(lineParentColumn);
    return spec;
}

// Sets up a pull in pages and makes its request failures contained: with a failure text set,
// _runDocumentPull logs that text followed by the error instead of passing the HttpException on to
// its caller.
void DocumentPullSpec::pageBy(int pageSize, std::optional<int> pageCap, DocumentCursor cursorRule, QString failure)
{
    request.pageSize = pageSize;
    request.pageCap = pageCap;
    request.repeatTest = true;
    cursor = cursorRule;
    containedFailure = std::move(failure);
}

// Sets up a pull without a page cap that may remove what the server no longer lists. The purge
// flag is a permission and no more: _runDocumentPull still wants a full pull whose list was read
// to its end.
void DocumentPullSpec::readWhole(int pageSize)
{
    request.pageSize = pageSize;
    request.pageCap = std::nullopt;
    cursor = DocumentCursor::Pinned;
    purge = true;
}

// The figure printed is the number of rows received, which includes rows held back or skipped. The
// label is moved into the closure because the summary runs long after this call has returned.
void DocumentPullSpec::sumUpAs(QString label)
{
    summary = [label = std::move(label)](const DocumentPullRun &run) {
        DocumentPullRun::printSummary(run, QString::number(run.rowsReceived()), label);
    };
}

DocumentPullRun::DocumentPullRun(std::shared_ptr<EntityPullService> service, DocumentPullSpec spec,
                                 std::optional<QString> storedCursor)
    : _service(std::move(service))
    , _spec(std::move(spec))
    , _storedCursor(std::move(storedCursor))
{
}

// The same reader from the spec is also handed to the page request, so the page loop and the run
// agree on what identifies a row.
QString DocumentPullRun::serverIdOf(const Json &row) const
{
    return _spec.serverIdOf ? _spec.serverIdOf(row) : EntityPullService::_serverIdOf(row);
}

// The time decides where the cursor may go. A spec with its own reader has the last word, even
// when it finds nothing; otherwise created_at stands in for an updated_at that is absent or empty.
std::optional<QString> DocumentPullRun::timestampOf(const Json &row) const
{
    if (_spec.timestampOf)
        return _spec.timestampOf(row);
    std::optional<QString> time = EntityPullService::_str(row, "updated_at");
    if (!time || time->isEmpty())
        time = EntityPullService::_str(row, "created_at");
    return time && !time->isEmpty() ? time : std::nullopt;
}

// Gathers what cursorChoice needs, before the page is written and whether or not its rows will be.
// Times are compared as text, which gives their true order only while they share one format.
void DocumentPullRun::_notePage(const std::vector<Json> &rows)
{
    for (const Json &row : rows) {
        _seenIds.insert(serverIdOf(row));
        const std::optional<QString> time = timestampOf(row);
        if (!time || time->isEmpty())
            continue;
        _receivedTimes.push_back(*time);
        if (!_newest || *_newest < *time)
            _newest = time;
        // _lastTime is the highest time so far, so one step back anywhere marks the list as
        // unordered for the rest of the run. Equal times are no step back.
        if (_lastTime && *time < *_lastTime)
            _ascending = false;
        // Keeps the two highest distinct times of an ordered list. Times 10, 20, 20 leave
        // _lastTime at 20 and _beforeLastTime at 10; the repeated 20 changes neither.
        if (!_lastTime || *_lastTime < *time) {
            _beforeLastTime = _lastTime;
            _lastTime = time;
        }
    }
    _received += int(rows.size());
}

// Looks for the local record in order of certainty: the run map, the server_id column, then the
// idempotency key of a record not linked yet. No result means the document is new here. A match on
// a record with unsent work leaves as HeldBackRow, because an empty result would make the caller
// insert a second copy.
QCoro::Task<std::optional<QString>> DocumentPullRun::match(QueryExecutor on, QString serverId,
                                                           std::optional<QString> idempotencyKey)
{
    // No check for unsent work is needed on this path: writeDocumentPage has already held back a
    // row whose mapped record has some.
    if (std::optional<QString> known = mapped(serverId))
        co_return known;
    // A document that got its server id after the run map was read (a sale the server took at the
    // till meanwhile) is that record's, not a new one.
    {
        auto query = on.customSelect(QStringLiteral("SELECT id FROM ") + quoteIdentifier(_spec.table)
                                         + QStringLiteral(" WHERE server_id = ? LIMIT 1"),
                                     {serverId});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> linked = co_await read;
        if (linked) {
            const QString localId = idText(linked->at(0));
            _refuseHeld(localId);
            _runMap.insert(serverId, localId);
            co_return localId;
        }
    }
    auto reclaim = _service->_reclaimOrphanByIdempotencyKey(on, _spec.table, idempotencyKey);
    const std::optional<QString> orphan = co_await reclaim;
    if (!orphan)
        co_return std::nullopt;
    // Refused before it is mapped, so a record with unsent work does not enter the run map through
    // this match.
    _refuseHeld(*orphan);
    _runMap.insert(serverId, *orphan);
    debugLog(_spec.pullName, QStringLiteral("reclaimed orphan by idempotency_key → server_id=") + serverId);
    co_return orphan;
}

// Changes the run map alone; storing the server id in the table is left to the code that writes
// the row. Throws HeldBackRow if the record has unsent work, so call it before writing.
void DocumentPullRun::link(const QString &serverId, const QString &localId)
{
    _refuseHeld(localId);
    _runMap.insert(serverId, localId);
}

// The exception passes through writeRow up to writeDocumentPage, which notes the row and goes on
// with the next. _unsent is the set read at the start of the current page.
void DocumentPullRun::_refuseHeld(const QString &localId) const
{
    if (_unsent.contains(localId))
        throw HeldBackRow{localId};
}

void DocumentPullRun::_holdBackForLocalWork(const Json &row, const QString &localId)
{
    ++_heldForLocalWork;
    const std::optional<QString> time = timestampOf(row);
    // A row without a time cannot pin the cursor below it: the run keeps the cursor it began with.
    if (time)
        holdBack(time);
    else
        keepCursor();
    UnsentLocalWork::noteHeldBack(_spec.pullName, serverIdOf(row), localId);
}

// The id is mapped before the record exists, so if the server lists the same document twice in one
// run, the second row finds this id and updates instead of inserting again.
QString DocumentPullRun::newLocalId(const QString &serverId)
{
    const QString id = newUuidV4();
    _runMap.insert(serverId, id);
    return id;
}

// Compares with the links as they stood when the run began. The run map would not do here, since
// it also takes in links made while the list was being read.
bool DocumentPullRun::linkedBeforeTheList(const QString &serverId, const QString &localId) const
{
    return EntityPullService::_linkedBefore(*_linkedAtStart, serverId, localId);
}

std::optional<QString> DocumentPullRun::mapped(const QString &serverId) const
{
    const auto it = _runMap.constFind(serverId);
    if (it == _runMap.constEnd())
        return std::nullopt;
    return *it;
}

// Turns a server id into a local one, from the cache first and, if lookUp is set, from the table.
// A hit in the table is cached; a miss is not, so a record that arrives later in the run is still
// found.
QCoro::Task<std::optional<QString>> DocumentPullRun::resolve(QueryExecutor on, IdCacheKind kind, QString serverId, bool lookUp)
{
    // "null" is tested as text because an absent reference can arrive here already turned into a
    // string.
    if (serverId.isEmpty() || serverId == QLatin1String("null"))
        co_return std::nullopt;
    IdCache &cache = _service->idCache(kind);
    const auto cached = cache.constFind(serverId);
    if (cached != cache.constEnd())
        co_return *cached;
    if (!lookUp)
        co_return std::nullopt;
    // The table name is the cache's own, never the server's.
    auto query = on.customSelect(QStringLiteral("SELECT id FROM ") + quoteIdentifier(EntityPullService::idCacheTable(kind))
                                     + QStringLiteral(" WHERE server_id = ? LIMIT 1"),
                                 {serverId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    const QString local = idText(row->at(0));
    cache.insert(serverId, local);
    co_return local;
}

// Finds a record not linked to the server by the value of one column. The column name is put into
// the statement as a quoted identifier, while the value is bound.
QCoro::Task<std::optional<QString>> DocumentPullRun::orphanBy(QueryExecutor on, QString column, QString value, bool emptyIsNone) const
{
    // The brackets matter: AND binds tighter than OR, so without them a record with a null
    // server_id would match whatever its column holds.
    QString unlinked = emptyIsNone ? QStringLiteral("(server_id IS NULL OR server_id = '')") : QStringLiteral("server_id IS NULL");
    if (EntityPullService::_tracksRejection(_spec.table))
        unlinked += QStringLiteral(" AND rejected_at IS NULL");
    auto query = on.customSelect(QStringLiteral("SELECT id FROM ") + quoteIdentifier(_spec.table) + QStringLiteral(" WHERE ") + unlinked
                                     + QStringLiteral(" AND ") + quoteIdentifier(column) + QStringLiteral(" = ? LIMIT 1"),
                                 {value});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return idText(row->at(0));
}

// Resolves the product and variant of a line and reports whether either was named but is not here.
// With product_id "57" unknown and no variant, the result is "57", none, true: the server's id
// stands in for the product, and the flag tells the caller that the line is incomplete.
QCoro::Task<DocumentPullRun::LineReferences> DocumentPullRun::lineReferences(QueryExecutor on, Json line)
{
    const QString product = EntityPullService::_str(line, "product_id").value_or(QString());
    auto resolveProduct = resolve(on, IdCacheKind::Product, product, true);
    const std::optional<QString> productId = co_await resolveProduct;
    const std::optional<QString> variant = EntityPullService::_str(line, "variant_id");
    auto resolveVariant = resolve(on, IdCacheKind::Variant, variant.value_or(QString()), true);
    const std::optional<QString> variantId = co_await resolveVariant;
    // An empty text, "null" and "0" name nothing, so a line without a variant is not reported as
    // broken.
    const auto names = [](const std::optional<QString> &ref) {
        return ref && !ref->isEmpty() && *ref != QLatin1String("null") && *ref != QLatin1String("0");
    };
    co_return LineReferences{productId.value_or(product), variantId,
                             (!productId && names(product)) || (!variantId && names(variant))};
}

// A document kind without a line table counts as having no lines, which also makes keepsLocalLines
// answer false for it.
QCoro::Task<qint64> DocumentPullRun::countLines(QueryExecutor on, QString documentId) const
{
    if (_spec.lineTable.isEmpty())
        co_return 0;
    auto query = on.customSelect(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(_spec.lineTable)
                                     + QStringLiteral(" WHERE ") + quoteIdentifier(_spec.lineParentColumn) + QStringLiteral(" = ?"),
                                 {documentId});
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return row.at(0).integer();
}

QCoro::Task<void> DocumentPullRun::deleteLines(QueryExecutor on, QString documentId) const
{
    if (_spec.lineTable.isEmpty())
        co_return;
    auto remove = on.customUpdate(QStringLiteral("DELETE FROM ") + quoteIdentifier(_spec.lineTable) + QStringLiteral(" WHERE ")
                                      + quoteIdentifier(_spec.lineParentColumn) + QStringLiteral(" = ?"),
                                  {documentId}, TableSet{_spec.lineTable});
    co_await remove;
}

// No such record and a record with an empty date give the same empty result; dateKeepingHeld then
// takes the server's date in both cases.
QCoro::Task<std::optional<QDateTime>> DocumentPullRun::heldDate(QueryExecutor on, QString localId, QString column) const
{
    auto query = on.customSelect(QStringLiteral("SELECT ") + quoteIdentifier(column) + QStringLiteral(" FROM ") + quoteIdentifier(_spec.table)
                                     + QStringLiteral(" WHERE id = ?"),
                                 {localId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    co_return row ? row->readNullable<QDateTime>(column) : std::nullopt;
}

// Keeps the time of day the device knows. If the server sends midnight and the device holds 14:20
// of the same local day, 14:20 stays; if the server names another day, the server's date wins.
// Without a server date the held one stays.
std::optional<QDateTime> DocumentPullRun::dateKeepingHeld(const std::optional<QDateTime> &server, const std::optional<QDateTime> &held)
{
    if (held && (!server || server->toLocalTime().date() == held->toLocalTime().date()))
        return held;
    return server;
}

// Read once and kept for the rest of the run, so all amounts of a run are rounded alike. If no
// base currency states its decimal places, Money::scaleFor picks the scale.
QCoro::Task<int> DocumentPullRun::baseMoneyScale(QueryExecutor on)
{
    if (!_baseScale) {
        auto query = on.customSelect(QStringLiteral("SELECT decimal_places FROM currencies WHERE is_base = 1 AND decimal_places IS NOT NULL "
                                                    "ORDER BY rowid LIMIT 1"));
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> row = co_await read;
        const std::optional<qint64> places = row ? row->readNullable<qint64>(u"decimal_places") : std::nullopt;
        _baseScale = Money::scaleFor(places ? std::optional<int>(int(*places)) : std::nullopt);
    }
    co_return *_baseScale;
}

// Rounds by passing the amount through Money at the given scale. An amount too large for Money is
// returned unrounded, so one odd figure does not end the pull.
std::optional<double> DocumentPullRun::moneyAt(std::optional<double> amount, int scale)
{
    if (!amount)
        return amount;
    try {
        return Money::fromDouble(*amount, scale).toDouble();
    } catch (const MoneyRangeError &) {
        return amount;
    }
}

namespace {

// Whether the server's line holds a value under one of the names ("a.b": the member b of the
// object a).
bool carries(const Json &line, const std::vector<const char *> &keys)
{
    // One name that leads to a value is enough. Absent and null count as not held, while 0, false
    // and an empty text count as held, so a server that clears a field in that way is obeyed.
    for (const char *key : keys) {
        const Json *holder = &line;
        std::string_view path(key);
        bool found = true;
        while (found) {
            // For "variant.name" the first round looks up "variant" and, if that is an object, the
            // second looks up "name" inside it. Without a dot, substr with npos gives the whole
            // name and the loop ends after one round.
            const size_t dot = path.find('.');
            const auto it = holder->find(std::string(path.substr(0, dot)));
            found = it != holder->end() && !it->is_null();
            if (!found || dot == std::string_view::npos)
                break;
            holder = &*it;
            found = holder->is_object();
            path = path.substr(dot + 1);
        }
        if (found)
            return true;
    }
    return false;
}

QString variantText(const std::optional<QString> &variantId)
{
    // No variant and an empty variant become the same text, so the two match each other in take.
    return variantId.value_or(QString());
}

} // namespace

// Hands out a held line at most once. With held lines (A, red) and (A, blue), two server lines for
// A without a variant get red first, then blue. The exact pass comes first, so a line with the
// very same variant is preferred. The pointer leads into _rows and is good only while this
// HeldLines lives.
const QueryRow *HeldLines::take(const QString &productId, const std::optional<QString> &variantId, bool anyVariant)
{
    for (const bool exact : {true, false}) {
        if (!exact && !anyVariant)
            break;
        for (size_t i = 0; i < _rows.size(); ++i) {
            if (_used[i])
                continue;
            const QueryRow &row = _rows[i];
            if (row.readNullable<QString>(u"product_id").value_or(QString()) != productId)
                continue;
            if (exact && row.readNullable<QString>(u"variant_id").value_or(QString()) != variantText(variantId))
                continue;
            _used[i] = true;
            return &row;
        }
    }
    return nullptr;
}

// Lists the columns whose held value may outlive a pull, with the names under which the server
// could send them. An unknown line kind is a programming error and throws.
std::vector<HeldLines::Field> heldLineFields(const QString &lineType)
{
    const SyncRecordFields *described = SyncEntityRegistry::recordFields(lineType);
    if (!described)
        throw std::logic_error("no description of the line kind " + lineType.toStdString());
    std::vector<HeldLines::Field> fields;
    for (const SyncRecordField &f : described->fields) {
        // A default the pull writes for an absent value, a figure it works out, and what its own
        // code reads (the product and variant a line names) are the pull's, not the held line's.
        if (f.notHeldOnLine || f.pullDefault || (f.pull == SyncRecordField::Hook && !f.heldOnLine))
            continue;
        // Names from both lists are merged without repeats, compared as text since equal names may
        // be different pointers. A column left with no name is never found in a server line, so
        // keepHeldLineFields restores it whenever the device held a value.
        HeldLines::Field field{QString::fromLatin1(f.column), {}};
        for (const std::vector<const char *> *names : {&f.reads, &f.carriedBy}) {
            for (const char *name : *names) {
                if (std::none_of(field.keys.begin(), field.keys.end(), [name](const char *k) { return std::string_view(k) == name; }))
                    field.keys.push_back(name);
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// Has to run before the document's lines are deleted or replaced. Without fields to keep it makes
// no query and returns no rows, so take finds nothing later.
QCoro::Task<HeldLines> readHeldLines(QueryExecutor on, QString lineType, QString parentColumn, QString documentId)
{
    std::vector<HeldLines::Field> fields = heldLineFields(lineType);
    // The pointer needs no test here: heldLineFields has just thrown if the line kind is unknown.
    const QString lineTable = QString::fromLatin1(SyncEntityRegistry::recordFields(lineType)->table);
    if (fields.empty())
        co_return HeldLines(lineTable, std::move(fields), {});
    QString columns = QStringLiteral("product_id, variant_id");
    for (const HeldLines::Field &field : fields)
        columns += QStringLiteral(", ") + quoteIdentifier(field.column);
    // Rows come in rowid order so that take pairs several lines of the same product in the order
    // they were stored.
    auto query = on.customSelect(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoteIdentifier(lineTable)
                                     + QStringLiteral(" WHERE ") + quoteIdentifier(parentColumn) + QStringLiteral(" = ? ORDER BY rowid"),
                                 {documentId});
    auto read = query.get();
    std::vector<QueryRow> rows = co_await read;
    co_return HeldLines(lineTable, std::move(fields), std::move(rows));
}

// Called after the server's line has been written under lineId: it puts back the device's values
// for what the server did not send. Where the server sent a value, the new line is left as it is.
QCoro::Task<void> keepHeldLineFields(QueryExecutor on, HeldLines *held, QString lineId, QString productId,
                                     std::optional<QString> variantId, Json line)
{
    if (!held || held->table().isEmpty())
        co_return;
    const QString lineTable = held->table();
    // A server line that names no variant, of a product the device held on a line with one, is
    // that line: the variant is the device's.
    const bool namesVariant = (variantId && !variantId->isEmpty()) || carries(line, {"variant_id", "variant"});
    // The held line is used up here even if it turns out to have nothing to restore, so that the
    // next line of the same product gets the next held one.
    const QueryRow *kept = held->take(productId, variantId, !namesVariant);
    if (!kept)
        co_return;
    QString sets;
    SqlArgs args;
    if (!namesVariant) {
        const SqlValue &variant = kept->value(u"variant_id");
        if (!variant.isNull() && !(variant.isText() && variant.text().isEmpty())) {
            sets = QStringLiteral("variant_id = ?");
            args.push_back(variant);
        }
    }
    // Each kept field adds one placeholder and one argument in the same order. Two fields give "a
    // = ?, b = ?" with their two values, and the line id follows last for the WHERE.
    for (const HeldLines::Field &field : held->fields()) {
        if (carries(line, field.keys))
            continue;
        const SqlValue &value = kept->value(field.column);
        if (value.isNull())
            continue;
        sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + quoteIdentifier(field.column) + QStringLiteral(" = ?");
        args.push_back(value);
    }
    // An UPDATE with an empty SET list is not valid SQL, so nothing is sent when there is nothing
    // to restore.
    if (sets.isEmpty())
        co_return;
    args.push_back(lineId);
    auto write = on.customUpdate(QStringLiteral("UPDATE ") + quoteIdentifier(lineTable) + QStringLiteral(" SET ") + sets
                                     + QStringLiteral(" WHERE id = ?"),
                                 std::move(args), TableSet{lineTable});
    co_await write;
}

// The described line kind must live in the line table of this pull; otherwise the fields of one
// kind would be read from the table of another.
QCoro::Task<HeldLines> DocumentPullRun::holdLines(QueryExecutor on, QString documentId, QString lineType) const
{
    const SyncRecordFields *described = SyncEntityRegistry::recordFields(lineType);
    if (!described || _spec.lineTable != QLatin1String(described->table))
        throw std::logic_error("the lines of " + _spec.pullName.toStdString() + " are not " + lineType.toStdString());
    return readHeldLines(std::move(on), std::move(lineType), _spec.lineParentColumn, std::move(documentId));
}

// Not a coroutine itself, it passes on the task of keepHeldLineFields. The other arguments are
// handed over by value, but held is a plain pointer and must live until the task has finished.
QCoro::Task<void> DocumentPullRun::keepHeldFields(QueryExecutor on, HeldLines *held, QString lineId, QString productId,
                                                  std::optional<QString> variantId, Json line) const
{
    return keepHeldLineFields(std::move(on), held, std::move(lineId), std::move(productId), std::move(variantId), std::move(line));
}

// Answers whether the stored lines should stay because the server's came broken. Without stored
// lines there is nothing to protect, so it answers false and logs nothing.
QCoro::Task<bool> DocumentPullRun::keepsLocalLines(QueryExecutor on, QString documentId, QString serverId, int skipped,
                                                   BrokenLines words)
{
    auto count = countLines(on, documentId);
    const qint64 local = co_await count;
    if (local <= 0)
        co_return false;
    logBrokenOnce(words.warnKey + serverId, QStringLiteral("⚠ ") + words.document + QLatin1Char(' ') + serverId
                                                + QStringLiteral(" pulled with ") + QString::number(skipped) + QStringLiteral(" broken ")
                                                + words.lines + QStringLiteral(" (") + words.why + QStringLiteral("); preserving ")
                                                + QString::number(local) + QStringLiteral(" existing local items.") + words.after);
    co_return true;
}

// Awaits an insert and contains a database error, so one bad document does not stop the page. The
// failed row holds the cursor back and is listed again; the id is linked after success alone, or
// the run map would lead to a record that does not exist.
QCoro::Task<bool> DocumentPullRun::insertedAndLinked(QCoro::Task<qint64> insert, Json row, QString serverId, QString id,
                                                     QString component, QString what)
{
    std::optional<QString> failure;
    try {
        co_await insert;
    } catch (const DatabaseException &) {
        failure = exceptionText(std::current_exception());
    }
    if (failure) {
        debugLog(component, what + QStringLiteral(": ") + *failure);
        holdBack(timestampOf(row));
        co_return false;
    }
    link(serverId, id);
    co_return true;
}

// Keeps the earliest time reported: 30, then 20, then 25 leaves 20. Without a time there is
// nothing to pin, and the call changes nothing.
void DocumentPullRun::holdBack(const std::optional<QString> &timestamp)
{
    if (timestamp && !timestamp->isEmpty() && (!_heldBack || *timestamp < *_heldBack))
        _heldBack = timestamp;
}

bool DocumentPullRun::awaitLink(const Json &row, const std::optional<QString> &serverRef, const std::optional<QString> &local)
{
    return awaitLinkFrom(timestampOf(row), serverRef, local);
}

// True means the row names a record that is not here yet. The cursor is then held below the row so
// that a later pull can complete the link; whether the row is written without it in the meantime
// is the caller's choice.
bool DocumentPullRun::awaitLinkFrom(const std::optional<QString> &timestamp, const std::optional<QString> &serverRef,
                                    const std::optional<QString> &local)
{
    if (local || !serverRef || serverRef->isEmpty() || *serverRef == QLatin1String("null") || *serverRef == QLatin1String("0"))
        return false;
    holdBack(timestamp);
    return true;
}

// To be called once a row is really stored. A pull whose cursor follows the written rows takes its
// position from these times, so a row not reported here cannot move that cursor.
void DocumentPullRun::wrote(const Json &row)
{
    ++_written;
    if (std::optional<QString> time = EntityPullService::_rowTime(row)) {
        // _newestWritten takes its copy before the text is moved into _writtenTimes; the other way
        // round it would copy an emptied string.
        if (!_newestWritten || *_newestWritten < *time)
            _newestWritten = time;
        _writtenTimes.push_back(std::move(*time));
    }
}

void DocumentPullRun::logBrokenOnce(const QString &key, const QString &message)
{
    if (_service->_warnOnce(key))
        debugLog(QStringLiteral("DataSync"), message);
}

// Holds the cursor back only if the row names at least one id. With "product=57, variant=null"
// waiting makes sense; with both null no later pull could bring what is missing, so the row is
// just logged.
void DocumentPullRun::skipUntilPulled(const Json &row, const QString &serverId, const QString &component, const QString &what,
                                      std::initializer_list<std::pair<QString, std::optional<QString>>> named)
{
    QStringList given;
    bool namesAny = false;
    for (const auto &[word, id] : named) {
        namesAny = namesAny || id.has_value();
        given << word + QLatin1Char('=') + id.value_or(QStringLiteral("null"));
    }
    if (namesAny)
        holdBack(timestampOf(row));
    debugLog(component, QStringLiteral("skip ") + serverId + QStringLiteral(" — ") + what + QStringLiteral(" not yet synced (")
                            + given.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

// An empty choice leaves the stored cursor as it is. A list read to its end, or one that stopped
// on a repeated page, without reaching the cap takes the cursor of what was read; a shortened list
// goes through the stricter steps below.
DocumentPullRun::CursorChoice DocumentPullRun::cursorChoice() const
{
    if (_keepCursor)
        return {};
    CursorChoice choice = _cursorOfWhatWasRead();
    if ((_finished || _repeated) && !_capped)
        return choice;
    // The cap, or a page that held no list, cut the list short: the rows not read must still be
    // asked for. Only a list in the order of its changes says where they are, after the newest
    // time read; rows of that very time may continue on the unread page, so the cursor stops at
    // the time before it.
    choice.stampNow = false;
    if (!choice.cursor)
        return choice;
    // With times 10, 20, 30, 30 the cursor goes to 20, and the next pull reads the rows at 30
    // again. An unordered list, or one with a single distinct time, gives no such point and moves
    // nothing.
    if (!_ascending || !_beforeLastTime)
        return {};
    if (*_beforeLastTime < *choice.cursor)
        choice.cursor = _beforeLastTime;
    // A cursor that would not pass the stored one is dropped, so a shortened read cannot set the
    // pull back.
    if (_storedCursor && !(*_storedCursor < *choice.cursor))
        return {};
    return choice;
}

// Two rules. For WrittenRows the position comes from the rows stored, otherwise from the rows
// received; a held-back row lowers either one.
DocumentPullRun::CursorChoice DocumentPullRun::_cursorOfWhatWasRead() const
{
    CursorAdvance advance;
    advance.previous = _storedCursor;
    CursorChoice choice;
    if (_spec.cursor == DocumentCursor::WrittenRows) {
        advance.candidate = _newestWritten;
        advance.rows = _written;
        // A document left for a later pull keeps the cursor below its time: the server lists only
        // what changed after the cursor.
        if (_heldBack) {
            // With rows written at 10, 20 and 40 and one held back at 30, the candidate is 20, so
            // the row at 40 is listed again along with the held one. With nothing written below 30
            // the cursor stays where it is.
            advance.candidate = EntityPullService::_newestBefore(_writtenTimes, *_heldBack);
            if (!advance.candidate)
                return choice;
        }
        choice.cursor = EntityPullService::_nextCursor(advance);
        // Rows were written but gave no usable time. The flag makes _runDocumentPull touch the
        // cursor without one; a held-back row rules that out.
        choice.stampNow = !choice.cursor && _written > 0 && !_heldBack;
        return choice;
    }
    advance.candidate = _newest;
    advance.pinned = true;
    advance.skipped = _heldBack ? 1 : 0;
    advance.pinnedAt = _heldBack;
    if (_heldBack)
        advance.beforePinned = EntityPullService::_newestBefore(_receivedTimes, *_heldBack);
    advance.rows = _received;
    choice.cursor = EntityPullService::_nextCursor(advance);
    // A held-back row older than the stored cursor must not pull it backwards: stored 20 and
    // computed 15 gives 20.
    if (choice.cursor && _storedCursor && *choice.cursor < *_storedCursor)
        choice.cursor = _storedCursor;
    // A list that brought no time leaves the cursor unset: the device's clock is not the server's,
    // and a device running ahead would make every later delta pull skip the documents made on the
    // server meanwhile. The next pull asks for the whole list again, which costs little while it
    // is empty.
    return choice;
}

// ---- the pull ----

QCoro::Task<void> EntityPullService::_runDocumentPull(DocumentPullSpec spec, PullRun call)
{
    // Keeps the service alive over the awaits below. The steps build on each other: lock, cursor,
    // links, the spec's preparation, pages, purge, then the new cursor.
    auto self = shared_from_this();
    // Copied because spec is moved into the run further down, while the key is still needed to
    // store the cursor.
    const QString key = spec.cursorKey;
    // Two runs of one pull would each build the run map when they start and insert the same new
    // record twice; the second waits for the first.
    std::shared_ptr<SerialLock> &lock = _documentRunLocks[key];
    if (!lock)
        lock = std::make_shared<SerialLock>();
    // Its own share keeps the lock alive while this run waits, whatever happens to the entry in
    // _documentRunLocks. The guard then lives until the coroutine ends.
    std::shared_ptr<SerialLock> held = lock;
    auto enter = held->lock();
    const SerialLock::Guard hold = co_await enter;

    // Read after the lock is held, so a run that had to wait starts from the cursor its
    // predecessor stored.
    auto readCursor = cursors()->get(key);
    std::optional<QString> cursor = co_await readCursor;
    auto run = std::make_shared<DocumentPullRun>(self, std::move(spec), cursor);
    std::shared_ptr<AppDatabase> database = db();
    // Read before the first request. The purge relies on this snapshot to tell a document the
    // server dropped from one linked while the list was on its way, so it must not move below the
    // page loop.
    auto linked = _linkedRows(*database, run->spec().table);
    run->_linkedAtStart = co_await linked;
    // A copy, because the run map grows with the pages while the snapshot has to stay as it was.
    run->_runMap = *run->_linkedAtStart;
    if (run->spec().prepare) {
        auto prepare = run->spec().prepare(run);
        co_await prepare;
    }

    std::optional<QString> containedError;
    bool expectedAnswer = false; // the request's expected answer: nothing to pull, nothing to say
    try {
        PageRequest request = run->spec().request;
        request.updatedSince = cursor;
        request.serverIdOf = run->spec().serverIdOf;
        const QString owner = QStringLiteral("DataSyncService.") + run->spec().pullName;
        auto loop = _pageLoop(request, [run, database, owner](std::vector<Json> rows) {
            // Noted before the rows are moved into the transaction, which leaves the vector empty.
            run->_notePage(rows);
            return database->transaction(owner, &writeDocumentPage, run, std::move(rows));
        }, call);
        const PageLoopResult result = co_await loop;
        expectedAnswer = result.expectedStatus != 0;
        run->_finished = result.complete;
        run->_capped = result.capped;
        run->_repeated = result.repeated;

        // A delta list names just the documents that changed, and a shortened one lacks its tail;
        // absence means deletion solely in a full list read to its end. The purge comes before the
        // cursor, so if it throws, the cursor is not moved past it.
        if (!expectedAnswer && run->spec().purge && run->isFullPull() && run->listFinished()) {
            auto purge = database->transaction(owner + QStringLiteral(" purge"), &purgeUnlistedDocuments, run);
            co_await purge;
        }
        // Stored after the pages have been written. If a page throws, this is skipped, and the
        // next pull asks from the old cursor again and finds the rows already written through
        // their server ids.
        const DocumentPullRun::CursorChoice choice = run->cursorChoice();
        if (!expectedAnswer && (choice.cursor || choice.stampNow)) {
            auto touch = cursors()->touch(key, choice.cursor);
            co_await touch;
        }
    } catch (const HttpException &e) {
        // Only failed requests can be contained; database errors and logic errors leave the pull
        // in any case. Without a failure text the caller gets the exception.
        if (!run->spec().containedFailure)
            throw;
        containedError = e.message();
    }
    // A contained failure is logged in place of the summary, and an expected answer prints
    // neither.
    if (containedError)
        debugLog(QStringLiteral("DataSync"), *run->spec().containedFailure + *containedError);
    else if (!expectedAnswer && run->spec().summary)
        run->spec().summary(*run);
}

// Takes the nested product's name, or else the first non-empty text under lineKeys, and adds the
// variant's name. A product "Shirt" with variant "Red" gives "Shirt - Red".
QString DocumentPullRun::lineDisplayName(const Json &line, std::initializer_list<const char *> lineKeys)
{
    const auto nestedName = [&line](const char *key) {
        const auto nested = line.find(key);
        if (nested == line.end() || !nested->is_object())
            return QString();
        return EntityPullService::_str(*nested, "name").value_or(QString());
    };
    QString name = nestedName("product");
    for (auto key = lineKeys.begin(); name.isEmpty() && key != lineKeys.end(); ++key)
        name = EntityPullService::_str(line, *key).value_or(QString());
    const QString variant = nestedName("variant");
    if (!variant.isEmpty())
        name += QStringLiteral(" - ") + variant;
    return name;
}

// The order of the keys is their priority. The first key that gives a text wins, with no test for
// an empty one; referenceTextOf makes that test.
std::optional<QString> DocumentPullRun::firstText(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> text = EntityPullService::_str(row, key))
            return text;
    }
    return std::nullopt;
}

// Tests whether a number is present, not its value, so a 0 under the first key is taken and the
// later keys are not read.
std::optional<double> DocumentPullRun::firstNumber(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<double> number = EntityPullService::_double(row, key))
            return number;
    }
    return std::nullopt;
}

// A value that cannot be read as a date does not end the search; the next key gets its turn. The
// result is in local time.
std::optional<QDateTime> DocumentPullRun::firstDate(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = row.find(key);
        if (it == row.end())
            continue;
        if (std::optional<QDateTime> date = EntityPullService::_parseDate(*it))
            return date->toLocalTime();
    }
    return std::nullopt;
}

// Looks in the cache alone, unlike resolve, so the cache of this kind has to be filled first, for
// example by fillCaches from the spec's preparation.
std::optional<QString> DocumentPullRun::cached(IdCacheKind kind, const std::optional<QString> &serverId) const
{
    return lookUp(_service->idCache(kind), serverId);
}

std::optional<QString> DocumentPullRun::lookUp(const IdCache &map, const std::optional<QString> &serverId)
{
    if (!serverId || serverId->isEmpty() || *serverId == QLatin1String("null"))
        return std::nullopt;
    const auto local = map.constFind(*serverId);
    return local != map.constEnd() ? std::optional<QString>(*local) : std::nullopt;
}

QCoro::Task<void> DocumentPullRun::fillCaches(std::vector<IdCacheKind> kinds)
{
    for (IdCacheKind kind : kinds) {
        auto fill = _service->_ensureIdCache(kind);
        co_await fill;
    }
}

void DocumentPullRun::printSummary(const DocumentPullRun &run, const QString &counts, const QString &label)
{
    debugLog(QStringLiteral("DataSync"), QStringLiteral("synced ") + counts + QLatin1Char(' ') + label + QStringLiteral(" (delta=")
                                             + (run.isFullPull() ? QStringLiteral("false") : QStringLiteral("true")) + QLatin1Char(')'));
}

// Takes the voucher's effect back out of the account balances, line by line. The amounts come from
// the stored voucher_items, so those must still be there; an empty debit or credit counts as 0.
// Running it twice would reverse the balances twice.
QCoro::Task<void> EntityPullService::_reverseLocalVoucherBalances(QueryExecutor on, QString voucherId)
{
    auto query = on.customSelect(QStringLiteral("SELECT account_id, debit, credit FROM voucher_items WHERE voucher_id = ?"),
                                 {voucherId});
    auto read = query.get();
    const std::vector<QueryRow> lines = co_await read;
    for (const QueryRow &line : lines) {
        auto move = moveAccountBalance(on, line.read<QString>(u"account_id"), line.readNullable<double>(u"debit").value_or(0.0),
                                       line.readNullable<double>(u"credit").value_or(0.0), BalanceDirection::Reverse);
        co_await move;
    }
}

// Folds the forms of a missing reference (absent, empty, the text "null") into one empty result.
// Unlike awaitLinkFrom it lets "0" through as a reference.
std::optional<QString> referenceTextOf(const Json &row, const char *key)
{
    std::optional<QString> text = EntityPullService::_str(row, key);
    if (!text || text->isEmpty() || *text == QLatin1String("null"))
        return std::nullopt;
    return text;
}

// A line without the key counts as version 1. A key that is present must hold an integer: null,
// 2.5 or the text "2" throws, with the offending value in the message.
qint64 lineVersionOf(const Json &line, const char *what)
{
    const auto it = line.find("version");
    if (it == line.end())
        return 1;
    if (!it->is_number_integer() && !it->is_number_unsigned())
        throw std::runtime_error(std::string(what) + " version is not an integer: " + it->dump());
    return it->get<qint64>();
}

// The last resort for a record made here whose server id is unknown: its document number. The link
// is made before the id is returned, so a record with unsent work leaves as HeldBackRow and the
// caller does not get to write it.
QCoro::Task<std::optional<QString>> matchUnlinkedByNumber(QueryExecutor on, std::shared_ptr<DocumentPullRun> run, QString column,
                                                          QString number, QString serverId, bool printed, bool emptyIsNone)
{
    auto find = run->orphanBy(on, column, number, emptyIsNone);
    const std::optional<QString> orphan = co_await find;
    if (!orphan)
        co_return std::nullopt;
    const QString id = *orphan;
    run->link(serverId, id);
    if (printed)
        debugLog(run->spec().pullName, QStringLiteral("reclaimed orphan ") + column + QStringLiteral("=") + number
                                           + QStringLiteral(" → server_id=") + serverId);
    co_return id;
}

// The number is tried only after server id and idempotency key have both failed, as it is the
// weakest sign that two documents are the same.
QCoro::Task<std::optional<QString>> matchDocument(QueryExecutor on, std::shared_ptr<DocumentPullRun> run, QString serverId,
                                                  std::optional<QString> idempotencyKey, NumberMatch byNumber)
{
    auto match = run->match(on, serverId, std::move(idempotencyKey));
    const std::optional<QString> matched = co_await match;
    if (matched)
        co_return matched;
    // The run can be moved here because the match task has finished; that task works on the run
    // object, which must stay alive until then.
    auto reclaim = matchUnlinkedByNumber(on, std::move(run), byNumber.column, byNumber.number, serverId, byNumber.printed,
                                         byNumber.emptyIsNone);
    co_return co_await reclaim;
}

// The balances go first: they are worked out from the voucher's lines, which the deletion removes.
QCoro::Task<void> takeBackLocalVoucher(QueryExecutor on, QString voucherId)
{
    auto reverse = EntityPullService::_reverseLocalVoucherBalances(on, voucherId);
    co_await reverse;
    auto remove = deleteDocumentWithLines(on, DocumentLines::vouchers(), voucherId);
    co_await remove;
}

} // namespace velmora

