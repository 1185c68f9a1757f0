#pragma once

// The pull service: brings the tenant's records down into the local tables. One object per tenant
// client (dataSyncServiceProvider builds it anew at every sign-in change, and with it its id caches).
//
// Where each part lives (under core/sync/pull):
// - service/entity_pull_service.cpp: construction, the full pull (syncAll over the unified and the
//   phased path), the profile pull, the activity-log wrapper, the dependency order and the targeted
//   pull by entity name with its alias table;
// - frames/entity_pull_frame.cpp: what every entity pull is built from: requests, the page loop, the
//   id caches, the row match (cache, orphan reclaim by idempotency key, the entity's own cascade),
//   the purge of unlisted rows and the cursor advance;
// - readers/pull_field_readers.cpp: the tolerant readers of the server's values;
// - deletions/server_deletions.cpp: the deletions feed, the deletion list of a unified answer and
//   the live deletion, all ending in one per-type routine;
// - entities/: one file per entity pull (brand_unit_pull.cpp, ...);
// - frames/master_data_pull_frame.{h,cpp}: the frame of the pulls an entity's description gives
//   (core/sync/entities/NAME.sync, a "pull" block): the generator writes them, with their column
//   maps, into master_data_pulls.cpp; an entity's own rules are hooks in its file under entities/;
// - frames/document_pull_frame.{h,cpp}: what the document pulls (orders, vouchers, purchase
//   documents, returns, transfers, stock takes, payroll, supplier payments) add to the frame: the
//   run map, the match cascade, the lines, the held-back cursor and the purge with lines;
//   entities/order_pull.cpp is the first of them;
// - core/sync/repairs/document_rejection.cpp: marking a document the server refused for good, and
//   its rollback.
//
// Adding an entity pull: its name goes in the "pulls" line of the entity's description, which
// declares syncX() and syncXIn(PullRun) below. A simple entity's pull is a "pull" block of the
// description (at most one hook of C++ beside it); any other is syncXIn written in a file of its
// own under entities/ with the frame's operations, its helpers in that file's anonymous namespace.
//
// Each call carries its run (PullRun: the token that stops it) down to every request and wait it
// makes; nothing of a call is kept on the service.
//
// Everything runs on the UI thread; SQL on the database thread, awaited. Targeted pulls may run
// while a full pull does: they share the id caches, plain maps touched from the one thread.

#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/cancel_token.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/platform/serial_lock.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/engine/sync_state.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "core/sync/pull/unified/unified_pull_service.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// Server id (text) → local id of the row that mirrors it.
using IdCache = QHash<QString, QString>;

// An id column as the caches hold it: a text as it is, anything else as its SQL literal.
QString idText(const SqlValue &value);

// The twelve id caches, by the table they mirror.
enum class IdCacheKind {
    Category,
    Brand,
    Unit,
    Contact,
    Account,
    Product,
    Role,
    SubscriptionType,
    Subscription,
    Currency,
    Warehouse,
    Variant,
};
inline constexpr int kIdCacheCount = 12;

// The pair a localized name gives: English, Arabic.
struct LocalizedNames {
    std::optional<QString> en;
    std::optional<QString> ar;
    bool operator==(const LocalizedNames &) const = default;
};

struct PullList; // pull_lists.h

// One list request of an entity pull, sent once or page by page.
struct PageRequest {
    QString path;               // "/product/list"
    QString listKey;            // the rows' key; "data" is tried after it
    QStringList otherListKeys;  // tried in turn after listKey, before "data"
    int pageSize = 0;           // "limit"; 0 sends none (and a single page counts as the whole list)
    std::optional<int> pageCap = 50; // none: no cap; 1: one request
    bool repeatTest = false;    // stop at a page whose every id came before (a server ignoring paging)
    bool pageNumbers = false;   // also "page" and "per_page", and "last_page" tells whether more follow
    std::optional<QString> updatedSince; // the cursor
    HttpQuery extraQuery;       // further parameters of the entity
    // Answers that mean "nothing to pull here" (403: the user may not see the list): they end the
    // loop as an answer (PageLoopResult::expectedStatus), not as a failure.
    QList<int> expected;
    // A row's server id ("id" in text form when unset); a row without one is left out of the page.
    std::function<QString(const Json &row)> serverIdOf;

    // The path and keys of a list of the pulls' table (pull_lists.h).
    void setList(const PullList &list);
};

// What a page loop saw.
struct PageLoopResult {
    bool complete = false;        // the server's list ended (an empty page, no more rows)
    bool capped = false;          // the page cap ended the loop while the server had more pages
    int pages = 0;                // pages written
    int rowsReceived = 0;         // rows of the pages written
    std::optional<QString> maxUpdatedAt; // the running cursor candidate
    QSet<QString> seenIds;
    bool notAnObject = false;     // an answer that was no JSON object ended the loop
    int expectedStatus = 0;       // an expected answer (PageRequest::expected) ended the loop
    bool malformed = false;       // a list holding entries that are not objects ended the loop
    // The server sent its first page again (it ignores the page number): what it lists was read,
    // though the list is not known to be complete.
    bool repeated = false;
};

// How a server row finds the local row it is written to, after the id cache.
struct RowMatchSteps {
    // The table whose rows may be reclaimed by idempotency key (a fixed name of the calling pull);
    // empty: no reclaim.
    QString reclaimTable;
    // Printed before ": reclaimed orphan by idempotency_key → server_id=…"; empty: no line.
    QString pullName;
    // The entity's own natural-key match (code, name, phone…); runs inside the answer's
    // transaction. None: no cascade.
    std::function<QCoro::Task<std::optional<QString>>(QueryExecutor on, Json row)> cascade;
};

// What the cursor advance weighs at the end of a pull.
struct CursorAdvance {
    std::optional<QString> previous;  // the cursor the pull started with
    std::optional<QString> candidate; // _maxUpdatedAt over the rows the server sent
    bool pinned = false;              // the entity pins its cursor at skipped rows
    int skipped = 0;                  // rows skipped for a missing parent or foreign row
    std::optional<QString> pinnedAt;  // the oldest time among them
    // The newest time among the rows received that is older than pinnedAt: the server lists what
    // changed after the cursor, so a cursor equal to pinnedAt would never bring the skipped rows back.
    std::optional<QString> beforePinned;
    int rows = 0;                     // the rows the entity counts (received or written)
};

// The rows a pull wrote, for the pulls whose cursor follows only those (skipped rows and failed
// inserts do not move it): how many, and the newest "updated_at" (else "created_at") among them.
struct WrittenRows {
    int count = 0;
    std::optional<QString> newest;
    void add(const Json &row);
    // A row left for a later pull (its parent is not here yet, its insert failed): the cursor stays
    // below its time.
    void holdBack(const Json &row);
    // A row whose local row holds work not sent yet: as holdBack, and one without a time keeps the
    // cursor where it was, the only place from which it is listed again.
    void holdBackForLocalWork(const Json &row);
    // Whether a row was held back.
    bool heldBack() const { return _heldBack.has_value() || _keep; }
    // Whether the cursor moves: rows were written, and with rows held back, one older than them.
    bool advances() const;
    // The cursor to store then: the newest written, or, with rows held back, the newest written
    // that is older than all of them (none: the device's time, when no row had one).
    std::optional<QString> cursor() const;

private:
    std::optional<QString> _heldBack;
    bool _keep = false;
    std::vector<QString> _times;
};

// What one call of the service carries through the pulls it runs: the token that stops it. A
// targeted pull that starts while a full pull runs stops with its own token, not the other's.
struct PullRun {
    std::shared_ptr<CancelToken> cancel;

    PullRun() = default;
    PullRun(std::shared_ptr<CancelToken> token) : cancel(std::move(token)) {} // NOLINT: a token is a run
    bool cancelled() const { return cancel && cancel->isCancelled(); }
    void throwIfCancelled() const
    {
        if (cancel)
            cancel->throwIfCancelled();
    }
};

// A column that refers to a currency: leave it, clear it, or write a local currency id.
using CurrencyFkValue = Value<std::optional<QString>>;

struct DocumentPullSpec; // document_pull_frame.h

class EntityPullService : public PullService, public std::enable_shared_from_this<EntityPullService> {
public:
    using PullFn = std::function<QCoro::Task<void>()>;

    struct Services {
        std::shared_ptr<HttpClient> tenantClient;
        // The current database at each use (it is reopened after a restore).
        Reader<std::shared_ptr<AppDatabase>> database;
        std::shared_ptr<SyncTimestamps> cursors;
        std::shared_ptr<Clock> clock;
        // What the provider reference gives: the unified pull and the engine's rate-limit notice.
        // Without a unified pull the full pull takes the phased path; without the notice a 429 is
        // only waited out.
        Reader<std::shared_ptr<UnifiedPullService>> unifiedPull;
        std::function<void()> notifyRateLimited;
        SyncTrace *trace = nullptr; // the program's trace when null
    };

    static constexpr std::chrono::milliseconds kUnifiedEntityPause{200};
    static constexpr std::chrono::milliseconds kPhasedTaskPause{800};
    static constexpr int kMaxRateLimitHits = 3;
    static inline const QString kProfilePhase = QStringLiteral("profile");

    explicit EntityPullService(Services services);
    ~EntityPullService() override;

    // ---- PullService ----
    QCoro::Task<bool> syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state,
                              QString tenantDomain, std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<void> syncEntityByName(QString entity, std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<void> syncDeletions(std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<void> deleteLocalByServerId(QString entityType, QString serverId, std::shared_ptr<CancelToken> cancel) override;

    // The same without a token: nothing stops them.
    QCoro::Task<bool> syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state);
    QCoro::Task<void> syncEntityByName(QString entity);

    // ---- callbacks, set by the provider ----
    std::function<void(Json profile)> onProfileSynced;
    std::function<void(QString label, int count, std::optional<QString> error)> onEntitySynced;
    std::function<void(Json employees)> onEmployeesSynced;
    std::function<void(std::vector<Currency> rows)> onCurrenciesSynced;

    // ---- the full pull's parts ----
    QCoro::Task<void> syncCurrentUserProfile(PullRun run = {});
    QCoro::Task<void> _withLog(QString label, PullFn pull);
    static QStringList _orderByDependencies(const QStringList &names);
    void _clearMaps();
    // The pulls a name runs, in order (empty for a name that is not in the table).
    static std::vector<EntityPull> pullsForEntityName(const QString &name);

    using PhasedTask = SyncPhasedTask;
    using PhasedGroup = SyncPhasedGroup;
    static const std::vector<PhasedGroup> &phasedGroups();

    // Runs one entity pull (or the one put in its place).
    QCoro::Task<void> runPull(EntityPull pull, PullRun run = {});
    // Puts another pull in the place of one (tests drive the full pull with pulls of their own).
    void replacePull(EntityPull pull, PullFn replacement);
    static QString pullName(EntityPull pull); // "syncBrands"

    // ---- deletions ----
    QCoro::Task<void> _applyDeletions(std::vector<Json> deletions, PullRun run = {});
    // Never throws; runs on `on` (the feed's transaction, or the database). True when a row it
    // would remove holds unsent work: nothing is deleted then, and the deletion is kept for
    // _applyHeldDeletions.
    QCoro::Task<bool> _deleteLocalByServerId(QueryExecutor on, QString entityType, QString serverId);
    // Tries the kept deletions again (a full pull and the feed run it first); those applied go.
    QCoro::Task<void> _applyHeldDeletions(PullRun run = {});
    QCoro::Task<void> deleteLocalByServerId(QString entityType, Json entityId);

    // ---- balances (pull/entities/account_pull.cpp) ----
    // Once nothing is left to send, the chart is read again when an account still holds a balance
    // that a pull kept back for local work (the full pull runs it at its end). A failure is only
    // logged; a cancelled run still stops.
    QCoro::Task<void> _settleKeptBalances(PullRun run = {});

    // ---- the entity pulls (one per description's pull, core/sync/entities) ----
    // syncBrands() runs uncancellable; syncBrandsIn(run) stops with the run's token.
#define VELMORA_DECLARE_ENTITY_PULL(enumerator, member)                                                                    \
    QCoro::Task<void> member();                                                                                            \
    QCoro::Task<void> member##In(PullRun run);
    VELMORA_ENTITY_PULLS(VELMORA_DECLARE_ENTITY_PULL)
#undef VELMORA_DECLARE_ENTITY_PULL

    // ---- the frame of every entity pull (pull/frames/entity_pull_frame.cpp) ----

    std::shared_ptr<AppDatabase> db() const { return _services.database(); }
    const std::shared_ptr<HttpClient> &client() const { return _services.tenantClient; }
    const std::shared_ptr<SyncTimestamps> &cursors() const { return _services.cursors; }
    const std::shared_ptr<Clock> &clock() const { return _services.clock; }
    // GET through the tenant client; the run's token stops it. Fails as the client does.
    QCoro::Task<HttpResponse> _get(QString path, HttpQuery query = {}, PullRun run = {});
    // The same, where the request's expected answers (403, 404: "nothing to pull here") come back
    // as an answer with their status instead of a failure.
    QCoro::Task<HttpResponse> _get(QString path, HttpQuery query, PullRun run, QList<int> expected);
    // Any request, the same way.
    QCoro::Task<HttpResponse> _send(HttpRequest request, PullRun run = {}, QList<int> expected = {});
    // Requests the pages and hands each page's rows to `writePage` (which writes them in one
    // transaction). A body that is not an object or holds no list ends the loop, not complete; an
    // expected answer ends it too, with its status in the result.
    QCoro::Task<PageLoopResult> _pageLoop(PageRequest request,
                                          std::function<QCoro::Task<void>(std::vector<Json> rows)> writePage,
                                          PullRun run = {});

    IdCache &idCache(IdCacheKind kind) { return _idCaches[size_t(kind)]; }
    const IdCache &idCache(IdCacheKind kind) const { return _idCaches[size_t(kind)]; }
    // How a described field's link finds its local row: through the id cache of its table, as the
    // pull reading it has filled it; a table without a cache finds none, and the link stays.
    WireRow::LocalOf cachedLinks() const;
    static QString idCacheTable(IdCacheKind kind); // "categories"
    // Every row of the cache's table that has a server id enters the cache (none leaves).
    QCoro::Task<void> _loadIdCache(QueryExecutor on, IdCacheKind kind);
    // The same only when the cache is empty.
    QCoro::Task<void> _ensureIdCache(IdCacheKind kind);
    // Server id → local id of every row of `table` (a fixed name of the calling pull) that has a
    // server id: the run map of a pull that matches by it.
    static QCoro::Task<IdCache> _serverIdMap(QueryExecutor on, QString table);
    // The "id" of the first row a match query (fixed SQL of the calling pull) gives; none without one.
    static QCoro::Task<std::optional<QString>> _firstId(QueryExecutor on, QString sql, SqlArgs args);
    QCoro::Task<void> _ensureCurrencyMap() { return _ensureIdCache(IdCacheKind::Currency); }
    QCoro::Task<void> _ensureWarehouseMap() { return _ensureIdCache(IdCacheKind::Warehouse); }

    // The server id of a row: "id" in text form, "null" when missing.
    static QString _serverIdOf(const Json &row);
    // The local row a server row goes to: the cache, then the orphan reclaim, then the cascade;
    // a hit is entered in the cache. None: the row is new.
    QCoro::Task<std::optional<QString>> _matchLocalRow(QueryExecutor on, IdCacheKind cache, Json row, RowMatchSteps steps);
    // A new local id for a new row, entered in the cache first.
    QString _newLocalId(IdCacheKind cache, const QString &serverId);
    QCoro::Task<std::optional<QString>> _reclaimOrphanByIdempotencyKey(QueryExecutor on, QString table,
                                                                       std::optional<QString> key);
    // The local row that mirrors the server id in the table (a fixed name of the calling pull).
    static QCoro::Task<std::optional<QString>> _localIdByServerId(QueryExecutor on, QString table, QString serverId);
    // Writes a server row's columns: an update of the local row `localId`, or else an insert under
    // `newId` with the server id and, when given, created_at (columns an update leaves as they are).
    // A local id whose row has gone since (a cache entry outliving a deletion here) is inserted
    // anew under that id rather than lost. Yields the local id.
    template <typename Table, typename Companion>
    static QCoro::Task<QString> _writeMirror(QueryExecutor on, Table *table, std::optional<QString> localId, QString newId,
                                             QString serverId, Companion c, std::optional<QDateTime> createdAt)
    {
        if (localId) {
            auto update = on.update(*table);
            update.where(table->id.equals(*localId));
            auto write = update.write(c);
            const int changed = co_await write;
            if (changed > 0)
                co_return *localId;
            newId = *localId;
        }
        c.id = newId;
        c.serverId = std::optional<QString>(serverId);
        if (createdAt)
            c.createdAt = *createdAt;
        auto insert = on.into(*table).insert(c);
        co_await insert;
        co_return newId;
    }
    // On a pull from scratch with the whole list: deletes the rows of the table whose server id
    // the server did not list (rows without one stay, and so do rows holding local work not sent
    // yet, unsent_local_work.h). `andWhere` narrows the rows considered (a
    // fixed condition of the calling pull, "parent_id IS NULL"). With `linkedBefore` (what
    // _linkedRows read before the list was asked for), a row linked since stays: the list may
    // predate it. Yields how many went.
    QCoro::Task<int> _purgeUnlisted(QueryExecutor on, QString table, QSet<QString> seenIds, QString andWhere = {},
                                    std::shared_ptr<const IdCache> linkedBefore = {});
    // The rows of the table holding a server id, by server id.
    QCoro::Task<std::shared_ptr<const IdCache>> _linkedRows(QueryExecutor on, QString table);
    // Whether the local row held that server id in what _linkedRows read.
    static bool _linkedBefore(const IdCache &linked, const QString &serverId, const QString &localId)
    {
        const auto it = linked.constFind(serverId);
        return it != linked.constEnd() && *it == localId;
    }
    // The cursor a pull ends with; none: keep the old one.
    static std::optional<QString> _nextCursor(const CursorAdvance &advance);
    QCoro::Task<void> _advanceCursor(QString cursorKey, CursorAdvance advance);
    CurrencyFkValue _currencyFkValue(const Json &row, const char *key) const;
    // True once per service life for a key: the warning about one record is printed only then.
    bool _warnOnce(const QString &key);
    // How many times, in this service's life and this one included, a record (by a key of the
    // calling pull) was passed over while it waits for a row it needs.
    int _countWait(const QString &key) { return ++_waits[key]; }
    // The values of `column` ("product_id", "variant_id": a fixed name of the caller) on the lines
    // of local orders holding work the server has not accepted yet (UnsentLocalWork): the pulls
    // leave the stock of those rows to the device.
    QCoro::Task<QSet<QString>> _heldByUnsyncedOrders(QueryExecutor on, QString column);

    // The voucher pulls run one at a time.
    SerialLock &voucherLock() { return _voucherLock; }

    // ---- document pulls (document_pull_frame.h) ----
    // One document pull through the document frame; a second run of the same pull (same cursor
    // key) waits until the first has ended.
    QCoro::Task<void> _runDocumentPull(DocumentPullSpec spec, PullRun run = {});
    // Takes back what the lines of a local voucher did to their accounts' balances (the accounts
    // are marked unsynced). Runs on `on`; fails as the database does.
    static QCoro::Task<void> _reverseLocalVoucherBalances(QueryExecutor on, QString voucherId);

    // ---- rejected documents (repairs/document_rejection.cpp) ----
    // The table that carries the rejection columns of an entity type; none for other types.
    static std::optional<QString> _rejectionTableFor(const QString &entityType);
    // Whether a document table (a fixed name) carries the rejection columns: a document refused
    // there is never adopted by a server row.
    static bool _tracksRejection(const QString &table);
    // Stamps rejected_at (milliseconds) and the reason ("HTTP <status>: <reason>" when status > 0)
    // on the document. Never throws: an unknown type or a failed update is printed.
    static QCoro::Task<void> markEntityRejected(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock,
                                                QString entityType, QString localId, QString reason, int status);
    QCoro::Task<void> markEntityRejected(QString entityType, QString localId, QString reason, int status);
    // Removes a rejected document with its lines and its queued entries in one transaction; a sale
    // also gives back its stock (product, variant and warehouse) and takes back its local vouchers,
    // unless it holds a server id; a return takes back the voucher it booked for itself.
    // Any failing step undoes the whole rollback and is rethrown.
    QCoro::Task<void> rollbackRejectedEntity(QString entityType, QString localId);
    // A refund or a return the server refused for good (it gives back more than the sale has
    // left, say) is taken back here in one transaction, as a rollback takes it back, so nothing is
    // half given back on this device: its stock, its local voucher, its rows and its other queued
    // entries go. The refused entry itself stays, parked with the server's reason, to be shown. A
    // refused approval (of a return the server holds as a draft) takes back only the approval's
    // stock and voucher, and the return is a draft again.
    static QCoro::Task<void> undoRefusedGiveBack(std::shared_ptr<AppDatabase> db, QString entityType, QString localId,
                                                 qint64 refusedEntry, bool approval, QDateTime now);
    // Whether a refusal of the type is undone at once (undoRefusedGiveBack) rather than left for
    // the user to roll back.
    static bool _undoesRefusal(const QString &entityType);
    // The sale's part of a rollback, inside the caller's transaction; throws on the first failure.
    static QCoro::Task<void> _rollbackOrder(QueryExecutor on, QString orderId, QDateTime now);
    // The local vouchers that book the sale (vouchers.order_id, without a server id), in the order read.
    static QCoro::Task<QStringList> _vouchersLinkedToOrder(QueryExecutor on, QString orderId);

    // ---- field readers (pull/readers/pull_field_readers.cpp) ----
    // The objects of the list; with `malformed`, whether it held entries that are not objects.
    static std::optional<std::vector<Json>> _extractList(const Json &body, const char *key, bool *malformed = nullptr);
    // The same, the records moved out of the body (which keeps its other keys): a page of a
    // catalogue is not copied record by record only for the body to be freed after.
    static std::optional<std::vector<Json>> _takeList(Json &body, const char *key, bool *malformed = nullptr);
    static std::optional<QString> _str(const Json &row, const char *key);
    static std::optional<double> _double(const Json &row, const char *key);
    static std::optional<QDateTime> _parseDate(const Json &value);
    static LocalizedNames _localizedNames(const Json &row, const char *key);
    // The name most catalogue pulls store: the English form of "name", else "name" itself, else the
    // fallback key's text (units: "unit_type"), else empty; and the Arabic form, else "name_ar".
    static QString _englishName(const Json &row, const LocalizedNames &names, const char *fallbackKey = nullptr);
    static std::optional<QString> _arabicName(const Json &row, const LocalizedNames &names);
    static std::optional<Json> _tryParseJsonMap(const QString &text);
    static std::optional<QString> _maxUpdatedAt(const std::vector<Json> &rows, std::optional<QString> lowerBound = {});
    static std::optional<QString> _minUpdatedAt(const std::vector<Json> &rows);
    // "updated_at", else "created_at", in text form; none when neither holds a non-empty text.
    static std::optional<QString> _rowTime(const Json &row);
    // The newest of the times that is older than `bound`.
    static std::optional<QString> _newestBefore(const std::vector<QString> &times, const QString &bound);
    // An answer that is no JSON object (an HTML page, a body no JSON reader takes) is printed once
    // per pull as "DataSync: <what>: the answer is not JSON (…)"; false for such an answer.
    static bool _answerIsObject(const HttpResponse &answer, const QString &what);
    // Totals and page numbers: an integer, a real truncated, a decimal text; else none.
    static std::optional<qint64> _int(const Json &value);
    // The "version" of a row: its text form as a decimal integer, else 1.
    static qint64 _version(const Json &row);
    // A whole number by its text form (5 and "5"; 5.0 and "5.5" give none); none when absent.
    static std::optional<qint64> _intText(const Json &row, const char *key);
    // The integer reader (_int) on a member; none when it is missing.
    static std::optional<qint64> _intAt(const Json &row, const char *key);
    // _str of a member parsed as a date-time, in local time; none when absent, empty or no date.
    static std::optional<QDateTime> _localDateAt(const Json &row, const char *key);
    // The price, stock and image columns a product and a variant share: 0 and "flat" when absent,
    // "image_fullpath" before "image".
    template <typename Companion> static void _mapItemColumns(Companion &c, const Json &row)
    {
        c.sellingPrice = _double(row, "selling_price").value_or(0.0);
        c.purchasePrice = _double(row, "purchase_price").value_or(0.0);
        c.quantity = _double(row, "quantity").value_or(0.0);
        c.tax = _double(row, "tax").value_or(0.0);
        c.discount = _double(row, "discount").value_or(0.0);
        c.discountType = _str(row, "discount_type").value_or(QStringLiteral("flat"));
        std::optional<QString> image = _str(row, "image_fullpath");
        c.image = image ? image : _str(row, "image");
    }
    // The columns that say a row now holds the server's copy: its version, synced at `now`.
    template <typename Companion> static void _markSynced(Companion &c, const Json &row, const QDateTime &now)
    {
        c.version = _version(row);
        c.synced = true;
        c.lastSynced = std::optional<QDateTime>(now);
        c.updatedAt = now;
    }
    // A flag: true or 1 ("1" too when textOne).
    static bool _flag(const Json &row, const char *key, bool textOne = false);
    // The text form of a JSON value: a text as it is, null as none, anything else encoded.
    static std::optional<QString> _textForm(const Json &value);

    const Services &services() const { return _services; }

private:
    QCoro::Task<bool> _syncAll(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state, PullRun run);
    QCoro::Task<void> _syncEntityByName(QString entity, PullRun run);
    QCoro::Task<bool> _unifiedPath(std::optional<QString> cycleId, std::shared_ptr<SyncStateNotifier> state, PullRun run);
    QCoro::Task<bool> _phasedPath(std::shared_ptr<SyncStateNotifier> state, PullRun run);
    QCoro::Task<bool> _runGroup(const PhasedGroup *group, std::shared_ptr<int> rateLimitHits, PullRun run);
    QCoro::Task<void> _runTask(const PhasedTask *task, PullRun run);
    QCoro::Task<void> _sleep(std::chrono::milliseconds delay, PullRun run);
    static QCoro::Task<void> _syncDeletionsIn(Transaction tx, std::shared_ptr<EntityPullService> self, std::vector<Json> list);
    QDateTime _now() const { return _services.clock->now(); }

    Services _services;
    SyncTrace *_trace;
    std::array<IdCache, kIdCacheCount> _idCaches;
    QSet<QString> _warnedKeys;
    QHash<QString, int> _waits;
    std::array<PullFn, kEntityPullCount> _replaced;
    SerialLock _voucherLock;
    QHash<QString, std::shared_ptr<SerialLock>> _documentRunLocks; // by cursor key
};

// Starts sending nothing until the first call gives a token.
std::shared_ptr<EntityPullService> makeEntityPullService(Ref &ref);

// The name the pull service had before it said its stage; branches begun before still use it.
using DataSyncService = EntityPullService;

} // namespace velmora
