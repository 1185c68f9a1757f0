#pragma once

// What every document pull (sales orders, vouchers, purchase orders, goods receipts, purchase
// invoices, returns, stock takes, transfers, supplier payments, payroll) is built from, on top of
// the frame of the entity pulls (entity_pull_frame.cpp): the run map over the document table, the match
// cascade, the lines of a document, the cursor held back at documents that could not be written
// whole, the purge of unlisted documents with their lines, and the error variants.
//
// A document pull fills in a DocumentPullSpec and hands it to the service; the frame does the rest:
//
//     DocumentPullSpec spec = DocumentPullSpec::of(
//         QStringLiteral("syncOrders"),                         // starts its debug lines
//         QStringLiteral("orders"),                             // the table, "sync_ts_orders", the list "orders"
//         QStringLiteral("order_items"), QStringLiteral("order_id"));  // fixed names, never the server's
//     spec.readWhole(200);                                     // the open loop, then the purge
//     spec.prepare = [](std::shared_ptr<DocumentPullRun> run) { return loadCaches(run); };
//     spec.writeRow = [](Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row) {
//         return writeOrder(tx, run, row);                      // a coroutine taking its arguments by value
//     };
//     auto pull = _runDocumentPull(std::move(spec));
//     co_await pull;
//
// The run, in order: the cursor; the run map (server id → local id of every document row that has
// a server id); `prepare`; the page loop (EntityPullService::_pageLoop), where each page's server ids
// and timestamps are noted before the page is written and every row is written by `writeRow` in the
// page's one transaction; then, after a full pull whose list ended, the purge; then the cursor.
// In `writeRow` a pull calls match() (run map, then orphan reclaim by idempotency key), tries its
// own rules among rows without a server id and link()s a hit, or takes newLocalId() for an insert;
// it resolves references with resolve(), replaces or keeps lines with countLines()/deleteLines(),
// and calls holdBack() for a document it could not write whole, wrote() for every row it wrote.
//
// Local work not sent yet (unsent_local_work.h) is the frame's to guard: a row whose local document
// holds it is not handed to writeRow at all when the run map knows it, and a match that finds such a
// document otherwise (match(), link(), matchUnlinkedByNumber()) throws HeldBackRow, which the frame
// catches; either way nothing of the row is written, the cursor stays below it and the purge spares
// the document. A pull therefore matches before it writes anything of a row.
//
// Hooks that are coroutines must not capture anything: write them as functions taking their
// arguments by value, and wrap them in a lambda that only calls them (as above).

#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class DocumentPullRun;

// The lines a document held before a pull replaced them. The server's lines may not carry every
// field the device keeps of a line (the unit a line was entered in, a batch, the warehouse chosen,
// what is left to receive): such a field is taken from the held line of the same product and
// variant, each held line once, in the order the lines were written, so a pull never rewrites a
// line with less than the device knew of it. Which fields are held is the line kind's description
// (heldLineFields), not the pull's.
class HeldLines {
public:
    // A field kept: its column, and the names of the server's line that carry it ("a.b": the member
    // b of the object a); a server line holding none of them (or only nulls) takes the held line's
    // value.
    struct Field {
        QString column;
        std::vector<const char *> keys;
    };

    HeldLines() = default;
    HeldLines(QString table, std::vector<Field> fields, std::vector<QueryRow> rows)
        : _table(std::move(table)), _fields(std::move(fields)), _rows(std::move(rows)), _used(_rows.size(), false)
    {
    }

    const QString &table() const { return _table; }
    const std::vector<Field> &fields() const { return _fields; }
    // The first held line of the product and variant not taken yet, else, with anyVariant, the
    // first of the product whatever its variant; none when there is none.
    const QueryRow *take(const QString &productId, const std::optional<QString> &variantId, bool anyVariant);

private:
    QString _table;
    std::vector<Field> _fields;
    std::vector<QueryRow> _rows;
    std::vector<bool> _used;
};

// The fields of a line kind ("purchase_order_line") a document pull keeps from the device's line
// when the server's line lacks them: every described field with the names its answers carry it
// under (and those of `carried-by`), but what the pull's own code reads (`pull-hook`, unless
// `held`), what it works out (`not-held`) and what an absent value reads as (`pull-default`).
// Throws std::logic_error for a line kind that is not described.
std::vector<HeldLines::Field> heldLineFields(const QString &lineType);

enum class DocumentCursor {
    // The newest timestamp of every row received, lowered to the oldest held-back one and never
    // below the stored cursor.
    Pinned,
    // The newest "updated_at" (else "created_at") of the rows written, only when some were.
    WrittenRows,
};

struct DocumentPullSpec {
    QString pullName;          // "syncOrders"
    QString cursorKey;         // "orders"
    QString table;             // the document table
    QString lineTable;         // empty: the documents have no lines of their own
    QString lineParentColumn;  // the line table's column holding the document's local id
    PageRequest request;       // path, list key and paging; the frame sets "updated_since"
    // A row's server id; "id" in text form when unset.
    std::function<QString(const Json &row)> serverIdOf;
    // A row's timestamp for the cursor; "updated_at", else "created_at" when unset.
    std::function<std::optional<QString>(const Json &row)> timestampOf;
    DocumentCursor cursor = DocumentCursor::Pinned;
    // After a full pull whose list ended, the documents whose server id was not listed go, with
    // their lines (documents without a server id always stay).
    bool purge = false;
    // Contained pulls: the HTTP client's failures are printed as "DataSync: " + this + the error
    // and the pull ends normally with the cursor where it was. None: every failure propagates.
    std::optional<QString> containedFailure;

    std::function<QCoro::Task<void>(std::shared_ptr<DocumentPullRun> run)> prepare;
    std::function<QCoro::Task<void>(Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row)> writeRow;
    // A document the purge removes, by its local id, before its lines go: what it still holds
    // elsewhere (a voucher's lines in the balances the device keeps) lets go of it.
    std::function<QCoro::Task<void>(QueryExecutor on, QString localId)> beforeRemove;
    // After the cursor: the pull's summary line, when it has one.
    std::function<void(const DocumentPullRun &run)> summary;

    // A pull of the document table `table`, whose cursor and server list are named after it, with
    // its lines in `lineTable` (none when empty); the paging and the hooks are the caller's.
    static DocumentPullSpec of(QString pullName, QString table, QString lineTable = {}, QString lineParentColumn = {});

    // Pages of `pageSize` rows, at most `pageCap` of them, ending at a page whose every row came
    // before (a server that ignores paging); the cursor kept by `cursorRule`; the HTTP client's
    // failures contained under `failure`.
    void pageBy(int pageSize, std::optional<int> pageCap, DocumentCursor cursorRule, QString failure);
    // The whole list in pages of `pageSize` rows, however many (the open loop), the cursor pinned,
    // and once the list has ended the documents it no longer holds purged.
    void readWhole(int pageSize);
    // The summary "synced <rows received> <label> (delta=…)".
    void sumUpAs(QString label);

    // `prepare` and `writeRow` from functions that also take a value of the pull's own (its run's
    // state, the kind of document) after the run.
    template <typename Param, typename Value>
    void prepareWith(QCoro::Task<void> (*prepareRun)(std::shared_ptr<DocumentPullRun>, Param), Value value)
    {
        prepare = [prepareRun, value](std::shared_ptr<DocumentPullRun> run) { return prepareRun(std::move(run), value); };
    }
    template <typename Param, typename Value>
    void writeRowsWith(QCoro::Task<void> (*write)(Transaction, std::shared_ptr<DocumentPullRun>, Param, Json), Value value)
    {
        writeRow = [write, value](Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row) {
            return write(tx, std::move(run), value, std::move(row));
        };
    }
};

// One run of a document pull: lives from the cursor read to the cursor write.
class DocumentPullRun {
public:
    DocumentPullRun(std::shared_ptr<EntityPullService> service, DocumentPullSpec spec, std::optional<QString> storedCursor);

    EntityPullService &service() const { return *_service; }
    const DocumentPullSpec &spec() const { return _spec; }
    const std::optional<QString> &storedCursor() const { return _storedCursor; }
    bool isFullPull() const { return !_storedCursor; }
    QString serverIdOf(const Json &row) const;
    std::optional<QString> timestampOf(const Json &row) const;

    // ---- matching a server row to its local document ----
    // The run map by server id, then the table by server id (a document linked since the map was
    // read), then a local row without server id holding the idempotency key
    // (printed as pullName + ": reclaimed orphan by idempotency_key → server_id=…"). A hit enters
    // the run map; a reclaimed row holding unsent work throws HeldBackRow.
    QCoro::Task<std::optional<QString>> match(QueryExecutor on, QString serverId, std::optional<QString> idempotencyKey);
    // A hit of the pull's own rule. Throws HeldBackRow for a document holding unsent work.
    void link(const QString &serverId, const QString &localId);
    // The id of a row to insert, entered in the run map at once: a record listed twice in one run
    // is written to the same row.
    QString newLocalId(const QString &serverId);
    std::optional<QString> mapped(const QString &serverId) const;
    // Whether the local document held that server id when the run began, before its list was asked
    // for: only such a document can be judged gone by the list's lacking it.
    bool linkedBeforeTheList(const QString &serverId, const QString &localId) const;

    // A local document without server id whose `column` (a fixed name of the calling pull: a
    // document number, a reference) holds the value; the first the table gives. With
    // emptyIsNone, an empty server id counts as none too.
    QCoro::Task<std::optional<QString>> orphanBy(QueryExecutor on, QString column, QString value, bool emptyIsNone = false) const;

    // ---- references ----
    // The local id of a server id through the service's cache of that table; with lookUp, a miss
    // is looked up by server_id (one row) and a hit cached. An empty text or "null" is no reference.
    QCoro::Task<std::optional<QString>> resolve(QueryExecutor on, IdCacheKind kind, QString serverId, bool lookUp);

    // A line's product and variant: "product_id" and "variant_id" through the caches, else looked
    // up by server id. A product the device lacks keeps the server's id ("" when none is sent).
    struct LineReferences {
        QString productId;
        std::optional<QString> variantId;
        // The line names a product or variant the device does not hold yet.
        bool awaited = false;
    };
    QCoro::Task<LineReferences> lineReferences(QueryExecutor on, Json line);

    // ---- dates ----
    // The date the local document `localId` holds in `column` (a fixed name of the calling pull).
    QCoro::Task<std::optional<QDateTime>> heldDate(QueryExecutor on, QString localId, QString column) const;
    // A document's date as the server gives it, against the one the device holds: a server that
    // keeps the date as a day (its midnight) or keeps none leaves the device's, time of day
    // included; another day is the server's.
    static std::optional<QDateTime> dateKeepingHeld(const std::optional<QDateTime> &server, const std::optional<QDateTime> &held);

    // ---- money ----
    // The base currency's decimal places as the table holds them (two when none is set), read once
    // a run on `on`.
    QCoro::Task<int> baseMoneyScale(QueryExecutor on);
    // A server's amount at the places: a server that works a share out (a day's pay, a prorated
    // tax) may send it unrounded, and the device keeps money at its currency's places.
    static std::optional<double> moneyAt(std::optional<double> amount, int scale);

    // ---- the service's caches ----
    // Fills each cache of `kinds` in turn where it is not filled yet.
    QCoro::Task<void> fillCaches(std::vector<IdCacheKind> kinds);

    // ---- lines ----
    QCoro::Task<qint64> countLines(QueryExecutor on, QString documentId) const;
    QCoro::Task<void> deleteLines(QueryExecutor on, QString documentId) const;
    // The document's lines as they stand, for the fields of the line kind `lineType` (whose table
    // is the pull's line table) the server's lines may lack; read before deleteLines.
    QCoro::Task<HeldLines> holdLines(QueryExecutor on, QString documentId, QString lineType) const;
    // After the line `lineId` of that product and variant was written from the server's `line`:
    // each field of `held` that the server's line does not carry takes the held line's value.
    QCoro::Task<void> keepHeldFields(QueryExecutor on, HeldLines *held, QString lineId, QString productId,
                                     std::optional<QString> variantId, Json line) const;
    // A server document every line of which was left out does not take away the lines the local
    // one holds: true when it holds some, which is said once per document, as "⚠ order 7 pulled
    // with 2 broken details (product_id empty); preserving 3 existing local items." and `after`.
    struct BrokenLines {
        QString warnKey;  // the start of the once-per-document key: "order_broken_details:"
        QString document; // "order"
        QString lines;    // "details"
        QString why;      // "product_id empty"
        QString after;
    };
    QCoro::Task<bool> keepsLocalLines(QueryExecutor on, QString documentId, QString serverId, int skipped, BrokenLines words);

    // Awaits the insert of a document the device did not hold, under the local id `id`, and links
    // it to the server's. One the table refuses is left out and the rest of the page still written:
    // it is said under `component` as `what` and the failure, and held back so that the next pull
    // asks for it again. Whether it was written.
    QCoro::Task<bool> insertedAndLinked(QCoro::Task<qint64> insert, Json row, QString serverId, QString id, QString component,
                                        QString what);

    // ---- the cursor and the counts ----
    // A document that could not be written whole: the next pull asks again from its timestamp.
    void holdBack(const std::optional<QString> &timestamp);
    // A link the row names (`serverRef`, a server id) that resolved to no local record (`local`):
    // the record it names was made after this device's pull of its kind, or comes later in this
    // one. The document is held back so that a later pull reads it again and gives it the link;
    // written now without it, it would keep the gap for good once the cursor moved past it. True
    // when the link is missing. A reference that is absent, empty, "null" or 0 names nothing.
    bool awaitLink(const Json &row, const std::optional<QString> &serverRef, const std::optional<QString> &local);
    // The same for a document whose timestamp the caller holds.
    bool awaitLinkFrom(const std::optional<QString> &timestamp, const std::optional<QString> &serverRef,
                       const std::optional<QString> &local);
    // A row written (the written-rows cursor and the summary count it).
    void wrote(const Json &row);
    // The run ends with the stored cursor, whatever it read: something it skipped can only be
    // asked for again from there.
    void keepCursor() { _keepCursor = true; }
    // Prints the warning about one record only the first time its key is met in the service's life.
    void logBrokenOnce(const QString &key, const QString &message);
    // Says under `component` that the row of `serverId` is skipped: the records it refers to
    // (`named`: each one's word and the server id the row gives, none where it gives none) are not
    // here yet, `what` saying which. A row naming any of them is held back, so that the next pull
    // asks for it again, when they may be here; one naming none never will be stored.
    void skipUntilPulled(const Json &row, const QString &serverId, const QString &component, const QString &what,
                         std::initializer_list<std::pair<QString, std::optional<QString>>> named);

    // Whether the local document holds work the server has not accepted yet (as the current page's
    // transaction read it).
    bool holdsUnsentWork(const QString &localId) const { return _unsent.contains(localId); }
    // The rows held back for unsent local work in this run.
    int rowsHeldForLocalWork() const { return _heldForLocalWork; }
    // The frame's page writer: the documents holding unsent work as the page's transaction reads
    // them, and a row not written because its document holds some.
    void _setUnsentWork(QSet<QString> ids) { _unsent = std::move(ids); }
    void _holdBackForLocalWork(const Json &row, const QString &localId);

    const QSet<QString> &seenIds() const { return _seenIds; }
    int rowsReceived() const { return _received; }
    int rowsWritten() const { return _written; }
    bool listFinished() const { return _finished; }
    // The page cap ended the run while the server had more to send.
    bool capped() const { return _capped; }
    const std::optional<QString> &newest() const { return _newest; }
    const std::optional<QString> &heldBack() const { return _heldBack; }

    // The cursor the run ends with (none: keep the stored one), and whether the device's time is
    // stored instead.
    struct CursorChoice {
        std::optional<QString> cursor;
        bool stampNow = false;
    };
    CursorChoice cursorChoice() const;

    // The display name of a document line: the nested product's "name", else the first non-empty
    // of the line's own keys, then " - " and the nested variant's "name" when it has one.
    static QString lineDisplayName(const Json &line, std::initializer_list<const char *> lineKeys);
    // ---- readers the document pulls share ----
    // The first of the keys that reads as a text (_str) or a number (_double): absent and null
    // values are passed over.
    static std::optional<QString> firstText(const Json &row, std::initializer_list<const char *> keys);
    static std::optional<double> firstNumber(const Json &row, std::initializer_list<const char *> keys);
    // The first of the keys that parses as a date-time (_parseDate), in local time.
    static std::optional<QDateTime> firstDate(const Json &row, std::initializer_list<const char *> keys);
    // The local id the service's cache of that table holds for a server id, without a query; none
    // for an absent or empty text and for "null".
    std::optional<QString> cached(IdCacheKind kind, const std::optional<QString> &serverId) const;
    // The same through a map of the pull's own.
    static std::optional<QString> lookUp(const IdCache &map, const std::optional<QString> &serverId);

    // "DataSync: synced <counts> <label> (delta=true|false)".
    static void printSummary(const DocumentPullRun &run, const QString &counts, const QString &label);

private:
    friend class EntityPullService;
    void _notePage(const std::vector<Json> &rows);
    void _refuseHeld(const QString &localId) const;
    CursorChoice _cursorOfWhatWasRead() const;

    std::shared_ptr<EntityPullService> _service;
    DocumentPullSpec _spec;
    std::optional<QString> _storedCursor;
    IdCache _runMap;
    std::shared_ptr<const IdCache> _linkedAtStart; // the run map as it was read, before the first page
    QSet<QString> _unsent; // read again at every page
    int _heldForLocalWork = 0;
    QSet<QString> _seenIds;
    std::optional<QString> _newest;
    std::optional<QString> _heldBack;
    std::optional<QString> _newestWritten;
    int _received = 0;
    int _written = 0;
    bool _finished = false;
    bool _capped = false;
    bool _repeated = false; // a server that ignores the page number sent its first page again
    bool _keepCursor = false;
    std::optional<int> _baseScale;
    // The received rows' times in the server's order: whether they never went back, the newest,
    // and the newest one older than it (what a cut-off list may still continue from).
    bool _ascending = true;
    std::optional<QString> _lastTime;
    std::optional<QString> _beforeLastTime;
    // The times of the rows received and written, for the newest one below a held-back document.
    std::vector<QString> _receivedTimes;
    std::vector<QString> _writtenTimes;
};

// HeldLines for a pull outside the frame: the lines of the line kind `lineType` whose
// `parentColumn` (a fixed name of the calling pull) holds the document's local id, and the held
// fields put on a line written.
QCoro::Task<HeldLines> readHeldLines(QueryExecutor on, QString lineType, QString parentColumn, QString documentId);
QCoro::Task<void> keepHeldLineFields(QueryExecutor on, HeldLines *held, QString lineId, QString productId,
                                     std::optional<QString> variantId, Json line);

// A reference the server sends (EntityPullService::_str): none when absent, empty or "null".
std::optional<QString> referenceTextOf(const Json &row, const char *key);

// A line's "version" as the server sends it: a JSON integer, 1 when absent. Anything else present
// is a broken answer and throws, naming the line as `what` ("purchase order line").
qint64 lineVersionOf(const Json &line, const char *what);

// The local document without server id whose number column (a fixed name of the calling pull)
// holds the server's number: one the device made whose push never wrote the server id back. A hit
// enters the run map and, when `printed`, is printed as pullName + ": reclaimed orphan " + column
// + "=" + number + " → server_id=" + serverId. With emptyIsNone, a document whose server id is
// empty counts as unlinked too.
QCoro::Task<std::optional<QString>> matchUnlinkedByNumber(QueryExecutor on, std::shared_ptr<DocumentPullRun> run, QString column,
                                                          QString number, QString serverId, bool printed = true,
                                                          bool emptyIsNone = true);

// The number a server row's document may stand under locally before it is linked, for
// matchDocument (each field as matchUnlinkedByNumber takes it).
struct NumberMatch {
    QString column;
    QString number;
    bool printed = true;
    bool emptyIsNone = true;
};

// The local document of a server row: match() (the run map, the server id, the idempotency key),
// else the unlinked document holding its number.
QCoro::Task<std::optional<QString>> matchDocument(QueryExecutor on, std::shared_ptr<DocumentPullRun> run, QString serverId,
                                                  std::optional<QString> idempotencyKey, NumberMatch byNumber);

// Takes back what a local voucher's lines did to the balances (EntityPullService::
// _reverseLocalVoucherBalances), then deletes it with its lines: a placeholder that the server's
// voucher replaces. Runs on `on`; fails as the database does.
QCoro::Task<void> takeBackLocalVoucher(QueryExecutor on, QString voucherId);

// Ties the local voucher a return booked for itself (kind "sales_return" or "purchase_return") to
// the server's voucher for that return: it takes the server's id, or, when another local voucher
// already holds that id, its booking is taken back and it is deleted. The return pulls run it for
// each return row on their page transaction; a failed lookup is printed, a later failure propagates.
QCoro::Task<void> reconcileReturnPlaceholder(QueryExecutor on, QString kind, QString localReturnId,
                                             std::optional<QString> serverVoucherId);
// The server's voucher id of a pulled return: "voucher_id", else "voucher"."id".
std::optional<QString> returnVoucherServerId(const Json &row);

// Writes a pulled document's header: over the local document `id` when there is one, else as a
// new row with that id, made at `createdAt`.
template <typename Table, typename Companion>
QCoro::Task<void> storeDocumentHeader(Transaction tx, QString id, bool existing, Companion header, QDateTime createdAt)
{
    const Table &table = tableOf<Table>();
    if (existing) {
        auto write = tx.update(table);
        write.where(table.id.equals(id));
        auto written = write.write(header);
        co_await written;
        co_return;
    }
    header.id = id;
    header.createdAt = createdAt;
    auto insert = tx.into(table).insert(header);
    co_await insert;
}

} // namespace velmora
