// The fix-all with the server as the reference: the plan (every divergence sorted into one action,
// reading the local database only), the run of a confirmed plan in phases, and the three repairs
// only the fix-all makes (a create rebuilt from the local row and queued, a queue entry whose
// references are turned into server ids and revived, a local row deleted with its lines).

#include "features/reconcile/data/divergence_reconciler.h"

#include "core/db/app_database.h"
#include "core/db/ledger_values.h"
#include "core/db/record_payload.h"
#include "core/db/sqlite_session.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/accounts/data/account_repository.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/new_product_record.h"
#include "features/reconcile/data/fix_all_plan.h"
#include "features/reconcile/data/payload_references.h"
#include "features/vouchers/data/voucher_repository.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace velmora {

namespace {

// The status that reviveInTxn gives an entry once its references are server ids. The INSERT that
// brings an entry back from the archive spells the same word inside its SQL text, so a change here
// has to be made there too.
const QString kPending = QStringLiteral("pending");

// ---- fixed tables ----

// References to rows of tables that have no merge route, or that the route leaves out.
const QHash<QString, std::vector<std::pair<QString, QString>>> &extraReferences()
{
    // Each pair is a child table and its column holding the parent's id. _referencesTo adds these
    // to the pairs of the merge route, and both the delete and _isReferredTo rely on that sum: a
    // pair missing from both sources is neither set to NULL nor able to refuse a delete.
    static const QHash<QString, std::vector<std::pair<QString, QString>>> kExtra = {
        {QStringLiteral("employee_salaries"), {{QStringLiteral("payroll_items"), QStringLiteral("employee_salary_id")}}},
        {QStringLiteral("cost_centers"), {{QStringLiteral("voucher_items"), QStringLiteral("cost_center_id")}}},
        {QStringLiteral("tax_configurations"), {{QStringLiteral("vouchers"), QStringLiteral("tax_config_id")}}},
    };
    return kExtra;
}

const QSet<QString> &documentTables()
{
    // Tables whose rows the plan never deletes for want of a queue entry. A voucher without one is
    // looked at more closely by _planOrphanVoucher; a row of the other tables here goes to a
    // person, because its create cannot be rebuilt from the row.
    static const QSet<QString> kTables = {
        QStringLiteral("orders"),          QStringLiteral("vouchers"),          QStringLiteral("purchase_orders"),
        QStringLiteral("purchase_invoices"), QStringLiteral("goods_received_notes"), QStringLiteral("sales_returns"),
        QStringLiteral("purchase_returns"), QStringLiteral("supplier_payments"), QStringLiteral("stock_takes"),
        QStringLiteral("payrolls"),        QStringLiteral("stock_transfers"),
    };
    return kTables;
}

const QSet<QString> &referredMasterTables()
{
    // Without a queue entry, a row of these tables is queued again when other local rows point at
    // it, and is a candidate for deletion otherwise. Each table named here needs its branch in
    // _rebuildCreatePayload, or the planned reEnqueue would fail in the run.
    static const QSet<QString> kTables = {QStringLiteral("contacts"), QStringLiteral("products"), QStringLiteral("accounts")};
    return kTables;
}

// ---- texts ----

const QString kNoLocalIdToDelete = QStringLiteral("لا يوجد معرّف محلي لهذا الصف — يتعذّر الحذف الآمن.");
const QString kNoLocalId = QStringLiteral("لا يوجد معرّف محلي لهذا الصف.");
const QString kDocumentWithoutEntry = QStringLiteral(
    "لا يوجد طلب رفع محفوظ لهذا المستند ويتعذّر إعادة بناء حمولته تلقائياً — افتح المستند من شاشته الأصلية وأعد حفظه "
    "ليُعاد رفعه للخادم. لن يُحذف أي مستند محلي.");
const QString kVoucherGone = QStringLiteral("صف السند المحلي لم يعد موجوداً — أعد المسح.");
const QString kVoucherOfOrder = QStringLiteral(
    "سند مرتبط بطلب نقطة البيع — الخادم يُنشئه تلقائياً عند رفع الطلب ولا يُرفع مستقلاً (منع القيد المزدوج).");
const QString kVoucherLocalOnPurpose = QStringLiteral(
    "سند محلي مقصود (الخادم يُنشئ نظيره تلقائياً من المستند الأصل) — لا يُرفع مستقلاً لمنع القيد المزدوج.");
const QString kVoucherWithoutLines =
    QStringLiteral("تعذّر إعادة بناء حمولة الرفع — بنود السند مفقودة محلياً. أعد إنشاء السند من شاشة السندات.");
// A row is deleted under the server's authority only when the scan saw the server's whole list.
const QString kIncompleteScan =
    QStringLiteral("الفحص غير مكتمل لهذا الكيان — لن يُحذف أي صف محلي. أعد المسح بعد استقرار الشبكة.");
const QString kArabicComma = QStringLiteral("، ");

// The labels come in the order in which the payload was walked, so a person can find each one in
// the document.
QString unresolvedReason(const QStringList &labels)
{
    return QStringLiteral("المرجع الأب (") + labels.join(kArabicComma)
           + QStringLiteral(") غير موجود محلياً أو لم يُرفع للخادم بعد — أنشئ المرجع أو صحّحه ثم أعد المسح.");
}

// ---- values ----

// A column's value as text: empty for NULL.
QString fxText(const SqlValue &value)
{
    if (value.isInteger())
        return QString::number(value.integer());
    // Fifteen significant digits with trailing zeros dropped: a real 12.0 reads "12", the same
    // text as the integer 12, so an id compares equal whichever way the column stored it.
    if (value.isReal())
        return QString::number(value.real(), 'g', 15);
    if (value.isText())
        return value.text();
    if (value.isBlob())
        return QString::fromUtf8(value.blob());
    return {};
}

// Present: a text that is neither empty nor "null".
bool fxPresent(const SqlValue &value)
{
    // The word "null" counts as absent, so a server_id stored as that text does not pass for an
    // uploaded row. Other text is present, including "0" from an integer zero.
    const QString text = fxText(value);
    return !text.isEmpty() && text != QLatin1String("null");
}

// The unit separator keeps the three parts apart: without it, "ab" with "c" and "a" with "bc"
// would give one key. A missing localUuid and an empty one do give the same key, and the category
// is left out, so the batch phase compares whole divergences after the lookup.
QString keyOf(const Divergence &d)
{
    return d.entity + QChar(0x1f) + d.id + QChar(0x1f) + d.localUuid.value_or(QString());
}

// ---- the queue as the plan reads it ----

// The tables a payload's references point into, each read once for all the ids named in it.
constexpr int kReferredTableCount = 9;
// The position of a name here is the table's index in PlanRead::ids, in the result of
// resolveServerIds and in referredTableOfKey. The count above must match the list, and the index
// just past the last table is taken by the parents.
const char *const kReferredTables[kReferredTableCount] = {
    "contacts", "accounts", "products", "product_variants", "units", "categories", "brands", "cost_centers", "warehouses",
};

// Throws for an unlisted table instead of returning -1, since -1 already means "parent, table not
// yet known" in referredTableOfKey. A reference key added with a new table therefore needs that
// table in kReferredTables as well.
int referredTableIndex(const char *table)
{
    for (int t = 0; t < kReferredTableCount; ++t) {
        if (std::strcmp(kReferredTables[t], table) == 0)
            return t;
    }
    throw std::logic_error("a reference into a table the plan does not read");
}

// The table of each reference key ("parent_id" apart).
const std::array<int, PayloadReferenceKeys::kCount> &referredTableOfKey()
{
    // Built once, on first use. "parent_id" gets -1 because its table depends on the entity type;
    // code that indexes by this value must deal with the parent key first, as the take callback of
    // readPlanEntries does.
    static const std::array<int, PayloadReferenceKeys::kCount> kTableOf = [] {
        std::array<int, PayloadReferenceKeys::kCount> out{};
        for (int k = 0; k < PayloadReferenceKeys::kCount; ++k)
            out[size_t(k)] = k == PayloadReferenceKeys::kParent ? -1 : referredTableIndex(PayloadReferenceKeys::table(k));
        return out;
    }();
    return kTableOf;
}

// The first queue entry of one record, else its first archived one, with what its payload names.
struct PlanEntry {
    // Stays false when neither the queue nor the archive holds the record, which sends the
    // divergence to the branch for records without an entry.
    bool found = false;
    // An archived entry is planned as fkRetry even when all its references resolve, because the
    // revival is the repair that moves it back into the queue.
    bool fromArchive = false;
    bool decodes = true; // an absent or empty payload names nothing
    int parent = -1;     // the place of its "parent_id" among the parents named, -1 for none
    quint32 first = 0;   // its references: PlanRead::references[first, first + count)
    quint32 count = 0;
};

// A reference of a payload by its id's place among the distinct ids named in its table.
struct PlanReference {
    qint16 key = 0;
    // The index of the line within "items", or -1 for a key of the payload itself. Besides the
    // label, it tells planFixAll when the walk passes from the top level to the lines.
    qint32 item = -1;
    qint32 place = 0;
};

// What the plan needs of the queue and the archive; small beside the rows themselves.
struct PlanRead {
    // Indexed from 0, while the slots in the hash handed to readPlanEntries count from 1.
    std::vector<PlanEntry> entries; // by the record's slot
    std::vector<PlanReference> references;
    // Per table the distinct ids named in it (UTF-8) -> their places; then the parents, whose table
    // is known only with the divergence's entity type.
    std::array<QHash<QByteArray, int>, kReferredTableCount + 1> ids;
    static constexpr int kParents = kReferredTableCount;
};

// Read on the database thread, each row only for the columns the plan needs, each payload walked
// as it is read and given up at once: a record is looked for in the archive only when the queue
// has no entry of it.
QCoro::Task<std::shared_ptr<PlanRead>> readPlanEntries(std::shared_ptr<AppDatabase> db,
                                                       std::shared_ptr<const QHash<QString, int>> wanted)
{
    auto read = std::make_shared<PlanRead>();
    read->entries.resize(size_t(wanted->size()));
    // With no record to look for, neither table is read.
    if (wanted->isEmpty())
        co_return read;
    // The payload as the file holds it: decoding it into a QString only to encode it again for the
    // walk cost as much as reading the row.
    const QString queueSql = QStringLiteral("SELECT entity_id, CAST(payload AS BLOB) FROM sync_queue ORDER BY id");
    const QString archiveSql = QStringLiteral("SELECT entity_id, CAST(payload AS BLOB) FROM sync_archive ORDER BY id");
    const detail::ExecutorHandle handle = db->handle();
    // The job owns shares of both the wanted records and the result, so they live as long as it
    // runs. The reader, the current entry and the callbacks are locals of the job and are used
    // only while it goes through the rows.
    auto job = detail::runJob<bool>(handle.connection, detail::queryJob(handle, queueSql), [wanted, read, queueSql, archiveSql](SqliteSession &session) {
        const std::array<int, PayloadReferenceKeys::kCount> &tableOfKey = referredTableOfKey();
        PayloadReferenceReader reader;
        PlanEntry *entry = nullptr;
        const PayloadReferenceTake take = [&read, &entry, &tableOfKey](int key, int item, std::string_view id) {
            const bool parent = key == PayloadReferenceKeys::kParent;
            QHash<QByteArray, int> &named = read->ids[size_t(parent ? PlanRead::kParents : tableOfKey[size_t(key)])];
            // The lookup wraps the id's bytes without copying them, which is enough for an id
            // already known. A new id is inserted as a deep copy, because the view points into the
            // payload text, which does not outlive the row.
            const auto known = named.constFind(QByteArray::fromRawData(id.data(), qsizetype(id.size())));
            // Places are dense and follow first sight: ids A, B, A in one table get 0, 1, 0, and
            // the next new id gets 2. resolveServerIds depends on this when it turns the hash into
            // a vector.
            const int place = known != named.constEnd() ? *known : int(named.size());
            if (known == named.constEnd())
                named.insert(QByteArray(id.data(), qsizetype(id.size())), place);
            // The parent is kept apart from the references, as its table is not known here;
            // planFixAll settles it from the divergence's entity.
            if (parent) {
                entry->parent = place;
                return;
            }
            read->references.push_back(PlanReference{qint16(key), qint32(item), qint32(place)});
            ++entry->count;
        };
        // Room for two references per record, a guess that only spares reallocations; the vector
        // grows past it when needed.
        read->references.reserve(read->entries.size() * 2);
        qsizetype found = 0;
        const auto takeRow = [&](const QueryRow &row, bool fromArchive) {
            const SqlValue &id = row.at(0);
            const auto slot = wanted->constFind(id.isText() ? id.text() : fxText(id));
            if (slot == wanted->constEnd())
                return;
            // The hash stores slots from 1, so that 0 can mean "just inserted" in planFixAll; the
            // vector is indexed from 0.
            entry = &read->entries[size_t(*slot - 1)];
            // The first row seen for a record wins. Both reads are ordered by id and the queue is
            // read before the archive, so a lower id beats a higher one and a queue entry beats an
            // archived one.
            if (entry->found)
                return;
            // Marked as found before the payload is looked at: an entry with an empty payload
            // still counts as an entry, with no references and decodes left true, and is not
            // looked for again in the archive.
            entry->found = true;
            entry->fromArchive = fromArchive;
            ++found;
            const SqlValue &payload = row.at(1);
            const QByteArray text = payload.isBlob() ? payload.blob() : fxText(payload).toUtf8();
            if (text.isEmpty())
                return;
            // The entry's references are pushed one after another from this position, so first and
            // count describe one unbroken range. It holds because rows are walked one at a time
            // into the same vector.
            entry->first = quint32(read->references.size());
            if (reader.read(text, take))
                return;
            // A row's text is read with invalid UTF-8 replaced; the walk sees it so.
            const QByteArray asRead = QString::fromUtf8(text).toUtf8();
            // The second walk is made only when replacing invalid UTF-8 changed the bytes;
            // unchanged bytes would fail the same way again. An entry that fails here is planned
            // as abandon.
            entry->decodes = asRead != text && reader.read(asRead, take);
        };
        session.queryEach(queueSql, {}, [&takeRow](const QueryRow &row) { takeRow(row, false); });
        // found counts records, not rows, so it equals the size of wanted exactly when each one
        // has a queue entry. With 3 wanted and 3 found the archive is not read; with 2 found it
        // is, and its rows for the 2 known records are passed over.
        if (found < wanted->size())
            session.queryEach(archiveSql, {}, [&takeRow](const QueryRow &row) { takeRow(row, true); });
        return true;
    });
    co_await job;
    co_return read;
}

// For each table, whether each of the distinct ids named in it has a server id: one read per table
// and chunk of ids. A table that cannot be read resolves nothing more.
QCoro::Task<std::vector<std::vector<char>>> resolveServerIds(std::shared_ptr<AppDatabase> db, std::shared_ptr<const PlanRead> read)
{
    // Bounds the parameters of one statement, of which SQLite allows a limited number. 1200 ids
    // are read in chunks of 500, 500 and 200.
    constexpr int kChunk = 500;
    std::vector<std::vector<char>> resolved(static_cast<size_t>(kReferredTableCount));
    for (size_t t = 0; t < size_t(kReferredTableCount); ++t) {
        const QHash<QByteArray, int> &named = read->ids[t];
        // Each id starts as unresolved and is raised to 1 only by a row that carries a server id.
        // An id without a row and a row not yet uploaded therefore look the same to the plan, and
        // both block a push.
        resolved[t].assign(size_t(named.size()), 0);
        if (named.isEmpty())
            continue;
        const QString table = DivergenceReconciler::_q(QString::fromLatin1(kReferredTables[t]));
        // Turns the hash round, so that an id can be fetched by its place. Each element is filled
        // because the places run from 0 to size - 1 without gaps; an id added to the hash without
        // the next free place would break this.
        std::vector<QString> byIndex(size_t(named.size()));
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            byIndex[size_t(it.value())] = QString::fromUtf8(it.key());
        for (size_t from = 0; from < byIndex.size(); from += kChunk) {
            const size_t n = std::min(size_t(kChunk), byIndex.size() - from);
            SqlArgs args;
            args.reserve(n);
            QString marks;
            for (size_t i = 0; i < n; ++i) {
                args.emplace_back(byIndex[from + i]);
                marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            }
            const QString sql = QStringLiteral("SELECT \"id\", \"server_id\" FROM ") + table + QStringLiteral(" WHERE \"id\" IN (")
                                + marks + QStringLiteral(")");
            try {
                auto select = db->customSelect(sql, std::move(args));
                auto rowsTask = select.get();
                const std::vector<QueryRow> rows = co_await rowsTask;
                for (const QueryRow &row : rows) {
                    if (!fxPresent(row.at(1)))
                        continue;
                    // Rows come back in no promised order and ids without a row are left out, so
                    // the row's own id, encoded as the hash keys are, finds the place to mark.
                    const auto at = named.constFind(fxText(row.at(0)).toUtf8());
                    if (at != named.constEnd())
                        resolved[t][size_t(at.value())] = 1;
                }
            } catch (const std::exception &) {
                // Leaves only this table's remaining chunks: what earlier chunks resolved stays,
                // and the other tables are still read.
                break; // a table this database lacks: its references stay unresolved
            }
        }
    }
    co_return resolved;
}

// Thrown inside the delete's transaction to leave everything as it was.
class DeleteRefused : public std::runtime_error {
public:
    explicit DeleteRefused(QString reference) : std::runtime_error("delete refused"), blocking(std::move(reference)) {}
    // The "table.column" of the mandatory reference that stopped the delete;
    // _deleteLocalServerAuthority shows it to the user.
    QString blocking;
};

ReconcileResult fxResult(const Divergence &d, ReconcileOutcome outcome, std::optional<QString> error = std::nullopt)
{
    return ReconcileResult{d, outcome, std::move(error)};
}

QString describe(const Divergence &d)
{
    return QStringLiteral("Divergence(") + d.entity + QStringLiteral(", ") + d.id + QStringLiteral(", ")
           + divergenceText(d.category) + QStringLiteral(")");
}

// The engine's own queue, whose entries it pushes and whose additions wake it.
std::shared_ptr<SyncQueueDao> queueOf(const std::shared_ptr<SyncEngine> &engine)
{
    // Both the engine and its queue may be absent. The throw below is turned into a failed result
    // by _reEnqueueForPush, so a rebuilt create is not reported as queued when there is no queue
    // to take it.
    if (engine && engine->services().queue) {
        if (std::shared_ptr<SyncQueueDao> queue = engine->services().queue())
            return queue;
    }
    throw std::runtime_error("no outbound queue to add the entry to");
}

} // namespace

// ---- fixed tables ----

int DivergenceReconciler::_rankOf(const QString &table)
{
    // Lower ranks are worked on first, so records that others refer to come before those that name
    // them: a contact (3) and a product (4) precede a voucher (11). Tables of equal rank keep
    // their order in the plan, and a table missing here gets 50 and goes last.
    static const QHash<QString, int> kRanks = {
        {QStringLiteral("accounts"), 0},
        {QStringLiteral("currencies"), 1},           {QStringLiteral("tax_configurations"), 1},
        {QStringLiteral("cost_centers"), 1},         {QStringLiteral("categories"), 2},
        {QStringLiteral("brands"), 2},               {QStringLiteral("units"), 2},
        {QStringLiteral("contacts"), 3},             {QStringLiteral("partners"), 3},
        {QStringLiteral("employee_salaries"), 3},    {QStringLiteral("fixed_assets"), 3},
        {QStringLiteral("warehouses"), 3},           {QStringLiteral("products"), 4},
        {QStringLiteral("product_variants"), 5},     {QStringLiteral("orders"), 10},
        {QStringLiteral("vouchers"), 11},            {QStringLiteral("purchase_orders"), 12},
        {QStringLiteral("purchase_invoices"), 13},   {QStringLiteral("goods_received_notes"), 14},
        {QStringLiteral("sales_returns"), 15},       {QStringLiteral("purchase_returns"), 16},
        {QStringLiteral("supplier_payments"), 17},   {QStringLiteral("stock_takes"), 18},
        {QStringLiteral("payrolls"), 19},            {QStringLiteral("stock_transfers"), 20},
    };
    return kRanks.value(table, 50);
}

// These pairs play two parts in deleteInTxn: they are exempt from the reference check, and their
// rows are deleted before the document itself.
std::vector<DivergenceReconciler::_Fk> DivergenceReconciler::_serverAuthorityLinePairs(const QString &table)
{
    // The same line tables an abandoned draft loses: a document goes with its lines either way.
    return _lineTablesOf(table);
}

// The pairs of the merge route first, then the extra ones. A table with neither gives an empty
// list, so its delete meets no reference check and _isReferredTo answers false for it.
std::vector<DivergenceReconciler::_Fk> DivergenceReconciler::_referencesTo(const QString &table)
{
    std::vector<_Fk> out;
    if (const std::optional<_MergeRoute> route = _mergeRoute(table))
        out = route->fks;
    const auto extra = extraReferences().constFind(table);
    if (extra != extraReferences().constEnd()) {
        for (const auto &[child, column] : *extra)
            out.push_back(_Fk{child, column});
    }
    return out;
}

// ---- values ----

bool DivergenceReconciler::_truthy(const SqlValue &value)
{
    // Only the value 1 is true, as integer, real or text. Another number, the word "true", a blob
    // and NULL are all false, which is why _planOrphanVoucher tests for "true" separately.
    if (value.isInteger())
        return value.integer() == 1;
    if (value.isReal())
        return value.real() == 1.0;
    if (value.isText())
        return value.text() == QLatin1String("1");
    return false;
}

// No row, a row without a server id and a read that failed all give nullopt, so a caller can only
// conclude that the reference is not usable yet. The executor may be a transaction, and the lookup
// then runs inside it.
QCoro::Task<std::optional<QString>> DivergenceReconciler::_localServerIdOf(QueryExecutor db, QString table, QString localId)
{
    const QString sql = QStringLiteral("SELECT \"server_id\" FROM ") + _q(table) + QStringLiteral(" WHERE \"id\" = ? LIMIT 1");
    try {
        auto select = db.customSelect(sql, {localId});
        auto rowsTask = select.get();
        const std::vector<QueryRow> rows = co_await rowsTask;
        if (rows.empty() || !fxPresent(rows.front().at(0)))
            co_return std::nullopt;
        co_return fxText(rows.front().at(0));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> DivergenceReconciler::_ensureIdempotencyKey(QueryExecutor db, QString table, QString localId,
                                                                 SqlValue current)
{
    // A key already on the row is used again, so a repeated create reaches the server under the
    // key of the first attempt. Only a row without one gets a new UUID, which is stored so that
    // the next rebuild finds it.
    if (fxPresent(current))
        co_return fxText(current);
    const QString key = newUuidV4();
    const QString sql = QStringLiteral("UPDATE ") + _q(table) + QStringLiteral(" SET idempotency_key = ? WHERE \"id\" = ?");
    try {
        auto store = db.customStatement(sql, {key, localId});
        co_await store;
    } catch (const std::exception &) {
        // The key still goes with the request; only its copy on the row is missing.
    }
    co_return key;
}

// ---- the reference walk ----

std::vector<DivergenceReconciler::_FkRef> DivergenceReconciler::_fkRefsOf(const QString &entityType, const Json &payload)
{
    using Keys = PayloadReferenceKeys;
    // References are listed in a fixed order: the top-level keys, then "parent_id", then the line
    // keys, line by line. planFixAll brings its unresolved labels into the same order. A payload
    // that is not an object names nothing.
    std::vector<_FkRef> out;
    if (!payload.is_object())
        return out;
    // Most keys are absent from a payload: a reference's texts are made only once it is found.
    auto check = [&out](const Json &object, const char *key, const char *table, int item) {
        // Only text ids made on a device are taken up. A missing key, a number or an id of another
        // form needs no local lookup and is left as it stands in the payload.
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string() || !isDeviceMadeId(it->get_ref<const std::string &>()))
            return;
        const QString name = QString::fromLatin1(key);
        // The index counts from 0: a key on the third line is labelled "items[2]." followed by the
        // key, while a top-level key is its own label.
        QString label = item < 0 ? name : QStringLiteral("items[") + QString::number(item) + QStringLiteral("].") + name;
        out.push_back(_FkRef{std::move(label), name, item, QString::fromLatin1(table),
                             QString::fromStdString(it->get<std::string>())});
    };
    for (int k = 0; k < Keys::kTopCount; ++k)
        check(payload, Keys::name(k), Keys::table(k), -1);
    // Entity types without a parent table get a null pointer here, and a "parent_id" in their
    // payload is then ignored.
    if (const char *parent = Keys::parentTable(entityType))
        check(payload, Keys::name(Keys::kParent), parent, -1);
    const auto items = payload.find("items");
    if (items != payload.end() && items->is_array()) {
        for (size_t i = 0; i < items->size(); ++i) {
            const Json &line = (*items)[i];
            // A line that is not an object is passed over but keeps its index, so the labels and
            // _rewriteFkRef still address the right element of the array.
            if (!line.is_object())
                continue;
            for (int k = Keys::kFirstLine; k < Keys::kCount; ++k)
                check(line, Keys::name(k), Keys::table(k), int(i));
        }
    }
    return out;
}

// The reference must come from _fkRefsOf on this same payload, with "items" unchanged since: the
// line is addressed by its index alone, with no check that it exists.
void DivergenceReconciler::_rewriteFkRef(Json &payload, const _FkRef &ref, const QString &serverId)
{
    const std::string key = ref.key.toStdString();
    if (ref.item < 0)
        payload[key] = wire::id(serverId);
    else
        payload["items"][size_t(ref.item)][key] = wire::id(serverId);
}

// Returns the labels of the references without a server id. With rewrite set, those that resolve
// are replaced at once, even when others do not: of three references with the second unresolved,
// the first and third are rewritten and one label comes back. A caller must therefore store the
// payload only when the returned list is empty.
QCoro::Task<QStringList> DivergenceReconciler::_walkPayloadFksMap(QueryExecutor db, QString entityType,
                                                                 std::shared_ptr<Json> payload, bool rewrite)
{
    QStringList missing;
    // The references are collected, with their own copies of the ids, before the first rewrite, so
    // changing the payload inside the loop does not disturb the walk. The shared pointer keeps the
    // payload alive across the awaited lookups.
    const std::vector<_FkRef> refs = _fkRefsOf(entityType, *payload);
    for (const _FkRef &ref : refs) {
        auto lookup = _localServerIdOf(db, ref.table, ref.localId);
        const std::optional<QString> serverId = co_await lookup;
        if (!serverId) {
            missing << ref.label;
            continue;
        }
        if (rewrite)
            _rewriteFkRef(*payload, ref, *serverId);
    }
    co_return missing;
}

// ---- the create rebuild ----

// A lost create is made again by the code that made it, from the row as stored: the server gets the
// fields under the names, and in the form, that the record's own create sends, links as server ids
// where known (else the local ids the push swaps), and the key it knows a repeat by.
QCoro::Task<std::optional<DivergenceReconciler::_RebuiltPayload>>
DivergenceReconciler::_rebuildCreatePayload(QueryExecutor db, QString table, QString localId)
{
    // Only these four tables have a create that can be rebuilt. For the others, and for a row that
    // is gone, the result is nullopt, which _reEnqueueForPush reports as a failure.
    const bool known = table == QLatin1String("contacts") || table == QLatin1String("products")
                       || table == QLatin1String("accounts") || table == QLatin1String("vouchers");
    if (!known)
        co_return std::nullopt;
    auto select = db.customSelect(QStringLiteral("SELECT * FROM ") + _q(table) + QStringLiteral(" WHERE \"id\" = ? LIMIT 1"), {localId});
    auto rowTask = select.get();
    const std::vector<QueryRow> rows = co_await rowTask;
    if (rows.empty())
        co_return std::nullopt;
    // Read from the raw row, and handed to _ensureIdempotencyKey so that a key already held is not
    // replaced. The product branch does not use it.
    const SqlValue heldKey = rows.front().value(QStringLiteral("idempotency_key"));

    _RebuiltPayload out;
    if (table == QLatin1String("contacts")) {
        auto reading = rowWithId(db, tableOf<ContactsTable>(), localId);
        const std::optional<Contact> contact = co_await reading;
        if (!contact)
            co_return std::nullopt;
        // The key is settled before the payload is built, because contactCreatePayload takes it;
        // the request and its queue entry then go out under one key.
        auto ensure = _ensureIdempotencyKey(db, table, localId, heldKey);
        out.idempotencyKey = co_await ensure;
        auto building = contactCreatePayload(db, *contact, out.idempotencyKey);
        out.payload = co_await building;
        out.entityType = QStringLiteral("contact");
        out.endpoint = QStringLiteral("/contacts");
    } else if (table == QLatin1String("products")) {
        auto reading = rowWithId(db, tableOf<ProductsTable>(), localId);
        const std::optional<Product> product = co_await reading;
        if (!product)
            co_return std::nullopt;
        auto building = storedProductCreatePayload(db, *product);
        out.payload = co_await building;
        out.entityType = kProductRecord.type;
        out.endpoint = kProductRecord.create.endpoint;
        // A product takes its key from the queue options made for its local id, not from the row,
        // so nothing is written to the product here. Without a key in those options the text stays
        // empty.
        out.idempotencyKey = newProductQueueOptions(localId).idempotencyKey.value_or(QString());
    } else if (table == QLatin1String("accounts")) {
        auto reading = rowWithId(db, tableOf<AccountsTable>(), localId);
        const std::optional<Account> account = co_await reading;
        if (!account)
            co_return std::nullopt;
        auto ensure = _ensureIdempotencyKey(db, table, localId, heldKey);
        out.idempotencyKey = co_await ensure;
        auto building = accountCreatePayload(db, *account);
        out.payload = co_await building;
        out.entityType = QStringLiteral("account");
        out.endpoint = QStringLiteral("/accounts");
    } else {
        auto reading = rowWithId(db, tableOf<VouchersTable>(), localId);
        const std::optional<Voucher> voucher = co_await reading;
        if (!voucher)
            co_return std::nullopt;
        // A voucher without lines books nothing: there is no create to make of it.
        auto lines = db.customSelect(QStringLiteral("SELECT 1 FROM \"voucher_items\" WHERE \"voucher_id\" = ? LIMIT 1"), {localId});
        auto linesTask = lines.get();
        if ((co_await linesTask).empty())
            co_return std::nullopt;
        // Comes after the check for lines, so a voucher that cannot be rebuilt is left without a
        // new key written to its row.
        auto ensure = _ensureIdempotencyKey(db, table, localId, heldKey);
        out.idempotencyKey = co_await ensure;
        auto building = VoucherRepository::storedCreatePayload(db, *voucher, out.idempotencyKey);
        out.payload = (co_await building).payload;
        // Approved here: the server approves it with its create, as a create still queued when
        // its voucher was approved carries.
        if (voucher->status == VoucherStatus::approved)
            out.payload["auto_approve"] = true;
        out.entityType = QStringLiteral("voucher");
        out.endpoint = QStringLiteral("/vouchers");
    }
    co_return out;
}

// ---- the three repairs of the fix-all ----

QCoro::Task<ReconcileResult> DivergenceReconciler::_reEnqueueForPush(Divergence divergence)
{
    // The queue knows a record by its local id alone, so without one there is nothing to look up
    // or to add.
    const QString localId = divergence.localUuid.value_or(QString());
    if (localId.isEmpty())
        co_return fxResult(divergence, ReconcileOutcome::failed, QStringLiteral("no localUuid to push"));
    // Whatever is thrown inside becomes a failed result with its text. The item phase can then go
    // on with the next record.
    try {
        std::shared_ptr<AppDatabase> db = _db();
        // The plan found no entry for this record, but one may have been added by the time the run
        // gets here. An existing entry is reset rather than joined by a second create for the same
        // record.
        auto existing = db->customSelect(QStringLiteral("SELECT id FROM sync_queue WHERE entity_id = ? LIMIT 1"), {localId});
        auto existingTask = existing.get();
        const std::vector<QueryRow> entries = co_await existingTask;
        if (!entries.empty()) {
            auto reset = _resetQueueEntries(*db, localId);
            co_await reset;
            co_return fxResult(divergence, ReconcileOutcome::success);
        }
        auto rebuild = _rebuildCreatePayload(*db, divergence.entity, localId);
        const std::optional<_RebuiltPayload> rebuilt = co_await rebuild;
        // Reached when the table has no rebuild, when the row is gone or when a voucher has no
        // lines left; the user sees one text for all three.
        if (!rebuilt)
            co_return fxResult(divergence, ReconcileOutcome::failed,
                               QStringLiteral("تعذّر إعادة بناء حمولة الرفع — الصفوف المرجعية ناقصة."));
        std::shared_ptr<SyncQueueDao> queue = queueOf(_engine());
        // The payload may still carry local ids for links whose server id is not known; the entry
        // is queued all the same, with the key that goes with this create.
        auto enqueue = queue->enqueue(*db, rebuilt->entityType, localId, QStringLiteral("create"), toJsonText(rebuilt->payload),
                                      rebuilt->endpoint, QStringLiteral("POST"),
                                      SyncEnqueueOptions{.idempotencyKey = rebuilt->idempotencyKey, .priority = 1});
        co_await enqueue;
        co_return fxResult(divergence, ReconcileOutcome::success);
    } catch (...) {
        co_return fxResult(divergence, ReconcileOutcome::failed, exceptionText(std::current_exception()));
    }
}

namespace {

// Three outcomes in two fields: revived false means that neither the queue nor the archive has an
// entry; revived true with labels in missing means that an entry exists but cannot be sent yet;
// revived true with nothing missing means that it is ready. The label "payload" stands for a
// payload that could not be decoded.
struct RevivalOutcome {
    bool revived = false;
    QStringList missing;
};

// Runs in one transaction: find the queue entry or bring it back from the archive, turn its
// references into server ids, then make it pending with a clean retry count. The table name is
// needed only to read the record's own idempotency key.
QCoro::Task<RevivalOutcome> reviveInTxn(Transaction tx, QString table, QString localId)
{
    RevivalOutcome out;
    // Used twice: for an entry already queued, and again after the copy from the archive, since
    // the new row has an id of its own that the final UPDATE needs.
    auto findQueued = [&tx, &localId]() {
        return tx.customSelect(QStringLiteral("SELECT * FROM sync_queue WHERE entity_id = ? LIMIT 1"), {localId});
    };
    auto queued = findQueued();
    auto queuedTask = queued.get();
    std::vector<QueryRow> entry = co_await queuedTask;
    if (entry.empty()) {
        auto archived = tx.customSelect(QStringLiteral("SELECT * FROM sync_archive WHERE entity_id = ? LIMIT 1"), {localId});
        auto archivedTask = archived.get();
        const std::vector<QueryRow> archive = co_await archivedTask;
        if (archive.empty())
            co_return out;
        const SqlValue archiveId = archive.front().value(u"id");
        // The archive keeps no idempotency key: the row's own is the one the server may have seen
        // with the first attempt, and an entry without any would be sent without the header.
        SqlValue rowKey;
        const QString keySql = QStringLiteral("SELECT idempotency_key FROM ") + DivergenceReconciler::_q(table)
                               + QStringLiteral(" WHERE \"id\" = ? LIMIT 1");
        try {
            auto keyRead = tx.customSelect(keySql, {localId});
            auto keyTask = keyRead.get();
            const std::vector<QueryRow> keyRows = co_await keyTask;
            if (!keyRows.empty())
                rowKey = keyRows.front().at(0);
        } catch (const std::exception &) {
            // a table without the column: a new key below
        }
        const QString key = fxPresent(rowKey) ? fxText(rowKey) : newUuidV4();
        // The copy starts afresh, with status pending, no retries, no error and priority 1, but
        // keeps the archived entry's original creation time. The parameters follow the question
        // marks of the SQL: first the key, then the archive id.
        auto insert = tx.customStatement(
            QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, "
                           "retry_count, priority, error_message, idempotency_key, created_at) SELECT entity_type, entity_id, "
                           "operation, payload, endpoint, method, 'pending', 0, 1, NULL, ?, original_created_at FROM "
                           "sync_archive WHERE id = ?"),
            {key, archiveId});
        co_await insert;
        // Has to follow the INSERT, which selects from this very row. As both run in the same
        // transaction, the entry is not left in both tables or in neither.
        auto drop = tx.customStatement(QStringLiteral("DELETE FROM sync_archive WHERE id = ?"), {archiveId});
        co_await drop;
        auto again = findQueued();
        auto againTask = again.get();
        entry = co_await againTask;
        if (entry.empty())
            co_return out;
    }
    // Set as soon as an entry is in hand, before its payload is checked, so the caller can tell
    // "no entry at all" from "an entry with something missing".
    out.revived = true;
    const QueryRow &row = entry.front();
    const std::optional<Json> decoded = parseJson(fxText(row.value(u"payload")));
    if (!decoded || !decoded->is_object()) {
        out.missing = QStringList{QStringLiteral("payload")};
        co_return out;
    }
    auto payload = std::make_shared<Json>(*decoded);
    // The lookups go through the transaction, so they see the same state as the entry being
    // changed. The entity type comes from the entry itself, because it decides which table
    // "parent_id" points into.
    auto walk = DivergenceReconciler::_walkPayloadFksMap(tx, fxText(row.value(u"entity_type")), payload, true);
    out.missing = co_await walk;
    // With anything unresolved the UPDATE below is skipped, so a payload with only some of its ids
    // rewritten is not stored.
    if (!out.missing.isEmpty())
        co_return out;
    // The back-off of the entry's last failure goes too, or the push that follows would pass it by.
    auto update = tx.customStatement(
        QStringLiteral("UPDATE sync_queue SET payload = ?, status = ?, retry_count = 0, error_message = NULL, "
                       "next_attempt_at = NULL WHERE id = ?"),
        {toJsonText(*payload), kPending, row.value(u"id")});
    co_await update;
    co_return out;
}

} // namespace

// Runs reviveInTxn and turns its three outcomes into a result: no entry and missing references
// both fail, each with its own text, and only an entry made fully ready is a success. The
// divergence's entity serves as the table name.
QCoro::Task<ReconcileResult> DivergenceReconciler::_fkReResolveAndRevive(Divergence divergence)
{
    const QString localId = divergence.localUuid.value_or(QString());
    if (localId.isEmpty())
        co_return fxResult(divergence, ReconcileOutcome::failed, QStringLiteral("no localUuid"));
    try {
        std::shared_ptr<AppDatabase> db = _db();
        auto revival = db->transaction("DivergenceReconciler._fkReResolveAndRevive", &reviveInTxn, divergence.entity, localId);
        const RevivalOutcome outcome = co_await revival;
        if (!outcome.revived)
            co_return fxResult(divergence, ReconcileOutcome::failed,
                               QStringLiteral("لا يوجد صف في قائمة الرفع أو الأرشيف لهذا العنصر."));
        if (!outcome.missing.isEmpty())
            co_return fxResult(divergence, ReconcileOutcome::failed,
                               QStringLiteral("المرجع الأب (") + outcome.missing.join(kArabicComma)
                                   + QStringLiteral(") ما زال غير متوفر — يتطلب مراجعة يدوية."));
        co_return fxResult(divergence, ReconcileOutcome::success);
    } catch (...) {
        co_return fxResult(divergence, ReconcileOutcome::failed, exceptionText(std::current_exception()));
    }
}

namespace {

// The column's NOT NULL flag; none when the table or the column does not exist.
QCoro::Task<std::optional<bool>> columnNotNull(Transaction tx, QString table, QString column)
{
    // table_info gives one row per column and none for an unknown table, so nullopt covers both a
    // missing table and a missing column. deleteInTxn then skips the reference instead of running
    // a statement that would throw and undo the whole delete.
    auto info = tx.customSelect(QStringLiteral("PRAGMA table_info(") + DivergenceReconciler::_q(table) + QStringLiteral(")"));
    auto infoTask = info.get();
    const std::vector<QueryRow> columns = co_await infoTask;
    for (const QueryRow &c : columns) {
        // SQLite column names ignore case, and so does this comparison.
        if (fxText(c.value(u"name")).compare(column, Qt::CaseInsensitive) == 0)
            co_return c.value(u"notnull").isInteger() && c.value(u"notnull").integer() == 1;
    }
    co_return std::nullopt;
}

// The order is fixed: references from other tables are cleared or refuse the delete, then the
// lines go, then the row, then its queue entries. An exception at any point undoes the earlier
// steps, including references already set to NULL.
QCoro::Task<void> deleteInTxn(Transaction tx, QString table, QString localId)
{
    using Fk = DivergenceReconciler::_Fk;
    const auto q = &DivergenceReconciler::_q;
    auto exists = tx.customSelect(QStringLiteral("SELECT \"id\" FROM ") + q(table) + QStringLiteral(" WHERE \"id\" = ? LIMIT 1"),
                                  {localId});
    auto existsTask = exists.get();
    const std::vector<QueryRow> found = co_await existsTask;
    // A row already gone ends here without an error, and the caller reports success; its queue
    // entries are not touched in that case.
    if (found.empty())
        co_return;
    const std::vector<Fk> lines = DivergenceReconciler::_serverAuthorityLinePairs(table);
    for (const Fk &ref : DivergenceReconciler::_referencesTo(table)) {
        // The document's own lines go with it; they never hold it back.
        if (std::find(lines.begin(), lines.end(), ref) != lines.end())
            continue;
        auto notNullTask = columnNotNull(tx, ref.table, ref.column);
        const std::optional<bool> notNull = co_await notNullTask;
        if (!notNull)
            continue;
        auto referring = tx.customSelect(QStringLiteral("SELECT 1 FROM ") + q(ref.table) + QStringLiteral(" WHERE ")
                                             + q(ref.column) + QStringLiteral(" = ? LIMIT 1"),
                                         {localId});
        auto referringTask = referring.get();
        const std::vector<QueryRow> rows = co_await referringTask;
        if (rows.empty())
            continue;
        // A reference that may be NULL is detached below, while one that must have a value refuses
        // the delete, since the referring row could not be kept without it. Take a cost center
        // named by voucher_items.cost_center_id: a nullable column is cleared and the delete goes
        // on, a NOT NULL one throws with that name.
        if (*notNull)
            throw DeleteRefused(ref.table + QLatin1Char('.') + ref.column);
        auto detach = tx.customStatement(QStringLiteral("UPDATE ") + q(ref.table) + QStringLiteral(" SET ") + q(ref.column)
                                             + QStringLiteral(" = NULL WHERE ") + q(ref.column) + QStringLiteral(" = ?"),
                                         {localId});
        co_await detach;
    }
    // Lines are deleted before the row they belong to, so that at no moment do they point at a
    // document that is gone.
    for (const Fk &line : lines) {
        auto drop = tx.customStatement(QStringLiteral("DELETE FROM ") + q(line.table) + QStringLiteral(" WHERE ") + q(line.column)
                                           + QStringLiteral(" = ?"),
                                       {localId});
        co_await drop;
    }
    auto dropRow = tx.customStatement(QStringLiteral("DELETE FROM ") + q(table) + QStringLiteral(" WHERE \"id\" = ?"), {localId});
    co_await dropRow;
    // Entries still waiting for this record go with it; otherwise a later push would send a record
    // that no longer exists here.
    auto dropQueue = tx.customStatement(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {localId});
    co_await dropQueue;
}

} // namespace

// Deletes one local row in a transaction after asking whether it carries money. A refusal over
// money is skippedManualOnly with its reason, a mandatory reference is a failure that names the
// column, and anything else thrown is a failure with the exception's text.
QCoro::Task<ReconcileResult> DivergenceReconciler::_deleteLocalServerAuthority(Divergence divergence)
{
    const QString localId = divergence.localUuid.value_or(QString());
    if (localId.isEmpty())
        co_return fxResult(divergence, ReconcileOutcome::failed, QStringLiteral("no localUuid to delete"));
    try {
        std::shared_ptr<AppDatabase> db = _db();
        // _guardPlan asks the same when the plan is made, but the plan waits for confirmation
        // before it runs, and the record may have changed since.
        auto money = _deviceMoneyReason(*db, divergence.entity, localId);
        if (const std::optional<QString> reason = co_await money)
            co_return fxResult(divergence, ReconcileOutcome::skippedManualOnly, *reason);
        auto deletion = db->transaction("DivergenceReconciler._deleteLocalServerAuthority", &deleteInTxn, divergence.entity, localId);
        co_await deletion;
        co_return fxResult(divergence, ReconcileOutcome::success);
    } catch (const DeleteRefused &refused) {
        co_return fxResult(divergence, ReconcileOutcome::failed,
                           QStringLiteral("لا يمكن الحذف — توجد مراجع محلية إلزامية مرتبطة بهذا الصف (") + refused.blocking
                               + QStringLiteral("). راجع البيانات المرتبطة أولاً."));
    } catch (...) {
        co_return fxResult(divergence, ReconcileOutcome::failed, exceptionText(std::current_exception()));
    }
}

// ---- the plan ----

namespace {

// The plan takes the divergences it is given: an item carries its divergence without a copy.
FixAllItem planItem(Divergence d, FixAllAction action)
{
    return FixAllItem{std::move(d), action, std::nullopt};
}

FixAllItem manualItem(Divergence d, QString reason)
{
    return FixAllItem{std::move(d), FixAllAction::manual, std::move(reason)};
}

// What copyWith gives, made from the divergence itself, which is left moved from.
Divergence regraded(Divergence &d, DivergenceSeverity severity, std::optional<DivergenceFixAction> fix = std::nullopt)
{
    // The divergence is moved out, so the caller must not read it afterwards; in planFixAll each
    // branch that calls this goes straight on to the next divergence. Without a fix given, the
    // suggested one stays, as the rollback case needs.
    Divergence out = std::move(d);
    out.severity = severity;
    if (fix)
        out.suggestedFix = *fix;
    return out;
}

// A delete under the server's authority needs the server's whole list: a record missing from a
// list cut short, or one the scan could not name a cause for, may still be on the server.
bool deletionUnsafe(const Divergence &d, const DivergenceSummary &scan)
{
    // Any one of the three is enough: the scan as a whole was cut short, the cause could not be
    // named, or the list of this one entity is incomplete.
    return scan.partial || d.cause == DivergenceCause::unknown || scan.isIncomplete(d.entity);
}

// The reference is moved from on both paths, so the check, which still reads the divergence, has
// to come first.
FixAllItem deleteOrKeep(Divergence &d, const DivergenceSummary &scan)
{
    if (deletionUnsafe(d, scan))
        return manualItem(std::move(d), kIncompleteScan);
    return planItem(std::move(d), FixAllAction::deleteLocal);
}

} // namespace

QCoro::Task<bool> DivergenceReconciler::_isReferredTo(QueryExecutor db, QString table, QString localId)
{
    // One referring row is enough to answer, so the search stops at the first. A table that cannot
    // be read counts as having no reference, and since the exception is caught per table, the
    // remaining ones are still searched.
    for (const _Fk &ref : _referencesTo(table)) {
        const QString sql = QStringLiteral("SELECT 1 FROM ") + _q(ref.table) + QStringLiteral(" WHERE ") + _q(ref.column)
                            + QStringLiteral(" = ? LIMIT 1");
        try {
            auto select = db.customSelect(sql, {localId});
            auto rowsTask = select.get();
            const std::vector<QueryRow> rows = co_await rowsTask;
            if (!rows.empty())
                co_return true;
        } catch (const std::exception &) {
            // a table or column this database lacks
        }
    }
    co_return false;
}

// Decides for a voucher without any queue entry. Each test guards the next: the row must exist,
// belong to no order, not be marked as synced and have at least one line; only then is it queued
// again, and otherwise a person gets the reason. The caller has already made sure that localUuid
// is set, as it is dereferenced here unchecked.
QCoro::Task<FixAllItem> DivergenceReconciler::_planOrphanVoucher(QueryExecutor db, Divergence d)
{
    auto select = db.customSelect(QStringLiteral("SELECT * FROM \"vouchers\" WHERE \"id\" = ? LIMIT 1"), {*d.localUuid});
    auto rowsTask = select.get();
    const std::vector<QueryRow> rows = co_await rowsTask;
    if (rows.empty())
        co_return manualItem(d, kVoucherGone);
    const QueryRow &voucher = rows.front();
    if (!fxText(voucher.value(u"order_id")).isEmpty())
        co_return manualItem(d, kVoucherOfOrder);
    const SqlValue &synced = voucher.value(u"synced");
    // A voucher marked as synced although it has no entry is one kept local on purpose; sending it
    // would book the same amounts twice beside the one the server makes.
    if (_truthy(synced) || fxText(synced) == QLatin1String("true"))
        co_return manualItem(d, kVoucherLocalOnPurpose);
    auto count = db.customSelect(QStringLiteral("SELECT COUNT(*) AS c FROM \"voucher_items\" WHERE \"voucher_id\" = ?"),
                                 {*d.localUuid});
    auto countTask = count.get();
    const std::vector<QueryRow> counted = co_await countTask;
    // A missing or non-integer count is taken as 0, which leads to the manual item rather than to
    // a create without lines. The rebuild tests for lines again when the plan is run.
    const qint64 lines = counted.empty() || !counted.front().at(0).isInteger() ? 0 : counted.front().at(0).integer();
    if (lines > 0)
        co_return planItem(d, FixAllAction::reEnqueue);
    co_return manualItem(d, kVoucherWithoutLines);
}

// Works in three steps. All queue entries the divergences need are read in one pass; then each id
// named in their payloads is checked for a server id, table by table; then each divergence is
// sorted into one action from these results, with further queries only for records without an
// entry. The plan holds one item per divergence, in the order given, and _guardPlan may afterwards
// turn items into manual ones.
QCoro::Task<FixAllPlan> DivergenceReconciler::planFixAll(std::vector<Divergence> divergences, DivergenceSummary scan)
{
    using Keys = PayloadReferenceKeys;
    std::shared_ptr<AppDatabase> db = _db();

    // These conditions must match the tests that the sorting loop makes before it reads
    // entries[slotOf[i]]. A divergence refused here keeps slot -1, so if the loop let it through,
    // the index would be far out of range.
    auto needsQueue = [](const Divergence &d) {
        return d.category == DivergenceCategory::unsyncedLocal && d.localUuid && !d.localUuid->isEmpty()
               && d.cause != DivergenceCause::corruptPayload && d.cause != DivergenceCause::serverPermanentReject;
    };
    // Each record is looked for once, however many divergences name it: its slot, counted from 1.
    auto wanted = std::make_shared<QHash<QString, int>>();
    wanted->reserve(qsizetype(divergences.size()));
    std::vector<int> slotOf(divergences.size(), -1);
    for (size_t i = 0; i < divergences.size(); ++i) {
        const Divergence &d = divergences[i];
        if (!needsQueue(d))
            continue;
        // operator[] inserts 0 for an id not seen before, and the size after that insertion is its
        // slot. Local ids A, B, A give slots 1, 2, 1, and slotOf then holds 0, 1, 0.
        int &slot = (*wanted)[*d.localUuid];
        if (slot == 0)
            slot = int(wanted->size());
        slotOf[i] = slot - 1;
    }
    auto reading = readPlanEntries(db, wanted);
    const std::shared_ptr<PlanRead> read = co_await reading;
    const std::vector<PlanEntry> &entries = read->entries;

    // "parent_id" counts only for the entity types that have a parent, and points into their table.
    QHash<size_t, std::pair<int, int>> parentOf; // divergence -> the table and place of its parent
    {
        // The parent's table depends only on the entity, so it is looked up once per entity. The
        // name is made singular first, because parentTable goes by the entity type of a queue
        // entry, not by the table name.
        QHash<QString, int> parentTableOf; // entity -> the table, -1 for none
        std::vector<QByteArray> parents;    // by place
        for (size_t i = 0; i < divergences.size(); ++i) {
            if (slotOf[i] < 0 || entries[size_t(slotOf[i])].parent < 0)
                continue;
            const QString &entity = divergences[i].entity;
            auto table = parentTableOf.constFind(entity);
            if (table == parentTableOf.constEnd()) {
                const char *name = Keys::parentTable(_entityPluralToSingular(entity));
                table = parentTableOf.insert(entity, name ? referredTableIndex(name) : -1);
            }
            if (*table < 0)
                continue;
            // Filled at the first divergence that really has a parent: the parents' hash turned
            // round, so that an id can be found from its place.
            if (parents.empty()) {
                const QHash<QByteArray, int> &named = read->ids[size_t(PlanRead::kParents)];
                parents.resize(size_t(named.size()));
                for (auto it = named.cbegin(); it != named.cend(); ++it)
                    parents[size_t(it.value())] = it.key();
            }
            QHash<QByteArray, int> &named = read->ids[size_t(*table)];
            const QByteArray &id = parents[size_t(entries[size_t(slotOf[i])].parent)];
            // The parent's id joins the ids of its own table, so the same query resolves it. With
            // 4 ids already named there, a new parent gets place 4, while one that is already
            // named keeps its place. This has to be done before resolveServerIds runs, which sizes
            // its result by these hashes.
            int place = int(named.size());
            const auto known = named.constFind(id);
            if (known != named.constEnd())
                place = *known;
            else
                named.insert(id, place);
            // Kept by divergence and not by entry: entries are found by local id alone, so two
            // divergences of different entities can share one entry and still have parents in
            // different tables.
            parentOf.insert(i, {*table, place});
        }
    }
    std::vector<std::vector<char>> resolved;
    {
        auto resolving = resolveServerIds(db, read);
        resolved = co_await resolving;
    }
    const std::array<int, Keys::kCount> &tableOfKey = referredTableOfKey();

    FixAllPlan plan;
    plan.items.reserve(divergences.size());
    for (size_t i = 0; i < divergences.size(); ++i) {
        Divergence &d = divergences[i];
        // One divergence that cannot be sorted becomes a manual item with the error's text, and
        // the rest of the plan is still made.
        try {
            switch (d.category) {
            case DivergenceCategory::duplicateLocal:
                plan.items.push_back(
                    planItem(regraded(d, DivergenceSeverity::safe, DivergenceFixAction::mergeDuplicates), FixAllAction::merge));
                continue;
            case DivergenceCategory::modifiedDiffers:
                plan.items.push_back(planItem(regraded(d, DivergenceSeverity::needsConfirm, DivergenceFixAction::overwriteFromServer),
                                              FixAllAction::overwrite));
                continue;
            case DivergenceCategory::onlyServer:
                plan.items.push_back(
                    planItem(regraded(d, DivergenceSeverity::safe, DivergenceFixAction::pullFromServer), FixAllAction::pull));
                continue;
            case DivergenceCategory::onlyLocal:
                // A rejected record whose suggested fix is a rollback keeps that fix and is not
                // deleted outright. The other rows known only here may be deleted, provided that
                // they have a local id and that deleteOrKeep finds the scan complete.
                if (d.suggestedFix == DivergenceFixAction::rollbackRejected)
                    plan.items.push_back(planItem(regraded(d, DivergenceSeverity::needsConfirm), FixAllAction::rollback));
                else if (d.localUuid && !d.localUuid->isEmpty())
                    plan.items.push_back(deleteOrKeep(d, scan));
                else
                    plan.items.push_back(manualItem(std::move(d), kNoLocalIdToDelete));
                continue;
            case DivergenceCategory::unsyncedLocal:
                break;
            }

            if (!d.localUuid || d.localUuid->isEmpty()) {
                plan.items.push_back(manualItem(std::move(d), kNoLocalId));
                continue;
            }
            // Settled by the cause alone, before the queue entry is looked at; for these two
            // causes none was read.
            if (d.cause == DivergenceCause::corruptPayload || d.cause == DivergenceCause::serverPermanentReject) {
                plan.items.push_back(planItem(regraded(d, DivergenceSeverity::needsConfirm, DivergenceFixAction::abandonQueueItem),
                                              FixAllAction::abandon));
                continue;
            }
            const PlanEntry &entry = entries[size_t(slotOf[i])];
            if (!entry.found) {
                // Without an entry, what the row is decides: a document is never deleted, and a
                // contact, product or account still in use is queued again so that the rows
                // pointing at it can be sent. What remains is deleted if the scan allows it.
                if (documentTables().contains(d.entity)) {
                    if (d.entity == QLatin1String("vouchers")) {
                        auto orphan = _planOrphanVoucher(*db, d);
                        FixAllItem item = co_await orphan;
                        plan.items.push_back(std::move(item));
                    } else {
                        plan.items.push_back(manualItem(std::move(d), kDocumentWithoutEntry));
                    }
                    continue;
                }
                if (referredMasterTables().contains(d.entity)) {
                    auto referred = _isReferredTo(*db, d.entity, *d.localUuid);
                    const bool isReferred = co_await referred;
                    if (isReferred) {
                        plan.items.push_back(planItem(std::move(d), FixAllAction::reEnqueue));
                        continue;
                    }
                }
                plan.items.push_back(deleteOrKeep(d, scan));
                continue;
            }
            if (!entry.decodes) {
                plan.items.push_back(planItem(regraded(d, DivergenceSeverity::needsConfirm, DivergenceFixAction::abandonQueueItem),
                                              FixAllAction::abandon));
                continue;
            }
            // The walk's order: the top-level keys, "parent_id", then the lines.
            QStringList unresolved;
            const auto parent = parentOf.constFind(i);
            bool parentChecked = parent == parentOf.constEnd();
            const auto checkParent = [&] {
                if (!resolved[size_t(parent->first)][size_t(parent->second)])
                    unresolved << QString::fromLatin1(Keys::name(Keys::kParent));
                parentChecked = true;
            };
            for (quint32 r = entry.first; r < entry.first + entry.count; ++r) {
                const PlanReference &ref = read->references[r];
                if (!parentChecked && ref.item >= 0)
                    checkParent();
                if (!resolved[size_t(tableOfKey[size_t(ref.key)])][size_t(ref.place)])
                    unresolved << payloadReferenceLabel(ref.key, ref.item);
            }
            if (!parentChecked)
                checkParent();
            // One unresolved reference is enough for the manual item, for an archived entry too:
            // the revival would stop at the same reference.
            if (!unresolved.isEmpty()) {
                QString reason = unresolvedReason(unresolved);
                plan.items.push_back(manualItem(std::move(d), std::move(reason)));
            } else if (entry.fromArchive || d.cause == DivergenceCause::fkNeverResolved) {
                // All references now have server ids, but the entry is archived or had failed on
                // them before, so its stored payload must be rewritten before it can go out.
                plan.items.push_back(planItem(std::move(d), FixAllAction::fkRetry));
            } else {
                // The entry is in the queue and its references are resolved, so it needs no
                // rewriting here and is pushed as it stands.
                plan.items.push_back(planItem(regraded(d, DivergenceSeverity::needsConfirm, DivergenceFixAction::pushToServer),
                                              FixAllAction::pushQueued));
            }
        } catch (...) {
            plan.items.push_back(
                manualItem(d, QStringLiteral("تعذّر تصنيف هذا الفرق تلقائياً: ") + exceptionText(std::current_exception())));
        }
    }
    auto guarding = _guardPlan(*db, std::move(plan));
    co_return co_await guarding;
}

namespace {

// These actions take away something made on this device, so they give way to a sending action for
// the same record and are checked for money. Merge, overwrite and pull belong neither here nor to
// sendsLocalWork.
bool removesLocalWork(FixAllAction action)
{
    return action == FixAllAction::deleteLocal || action == FixAllAction::rollback || action == FixAllAction::abandon;
}

bool sendsLocalWork(FixAllAction action)
{
    return action == FixAllAction::pushQueued || action == FixAllAction::reEnqueue || action == FixAllAction::fkRetry;
}

const QString kOneActionPerRecord = QStringLiteral(
    "لهذا السجل بند آخر في الخطة يرفعه للخادم — لا يُحذف ولا يُتراجع عنه في التشغيل نفسه.");
const QString kAlreadyPlanned = QStringLiteral("لهذا السجل بند آخر في الخطة نفسها — يُعالج مرة واحدة.");

} // namespace

// Two passes over the plan. The first chooses one action per record: the first one met, unless a
// later one sends the record while the chosen one does not. The second keeps the first item with
// the chosen action and makes the others manual. For delete, pushQueued, pushQueued on one record,
// the first becomes manual because the record is being sent, the second stays and the third
// becomes manual as already planned.
QCoro::Task<FixAllPlan> DivergenceReconciler::_guardPlan(QueryExecutor db, FixAllPlan plan)
{
    // One action per record: a record that the plan sends to the server is not also removed here,
    // and a record named by several divergences is acted on once.
    const auto recordOf = [](const FixAllItem &item) {
        const QString local = item.divergence.localUuid.value_or(QString());
        // An empty id means that the item has no local record, as with one found only on the
        // server. Such items are left out of both passes, so several of them do not displace each
        // other.
        return local.isEmpty() ? QString() : item.divergence.entity + QLatin1Char('/') + local;
    };
    QHash<QString, FixAllAction> chosen;
    for (const FixAllItem &item : plan.items) {
        const QString id = recordOf(item);
        if (id.isEmpty() || item.action == FixAllAction::manual)
            continue;
        const auto known = chosen.constFind(id);
        // Manual items were passed over above, so they neither claim a record nor keep another
        // item from acting on it.
        if (known == chosen.constEnd() || (sendsLocalWork(item.action) && !sendsLocalWork(*known)))
            chosen.insert(id, item.action);
    }
    QSet<QString> acted;
    for (FixAllItem &item : plan.items) {
        const QString id = recordOf(item);
        if (id.isEmpty() || item.action == FixAllAction::manual)
            continue;
        if (acted.contains(id) || chosen.value(id) != item.action) {
            const bool displaced = removesLocalWork(item.action) && sendsLocalWork(chosen.value(id));
            item = FixAllItem{item.divergence, FixAllAction::manual, displaced ? kOneActionPerRecord : kAlreadyPlanned};
            continue;
        }
        // Marked before the money check: when that check makes the item manual, a second item with
        // the same removing action becomes manual as well instead of being tried in its place.
        acted.insert(id);
        if (!removesLocalWork(item.action))
            continue;
        // Never what carries money completed here: a person decides, told why.
        auto money = _deviceMoneyReason(db, item.divergence.entity, *item.divergence.localUuid);
        // The first loop has read the local id as non-empty for such items, and this one skips the
        // others, so the divergence has a local id to ask about here.
        if (std::optional<QString> reason = co_await money)
            item = FixAllItem{item.divergence, FixAllAction::manual, std::move(reason)};
    }
    co_return plan;
}

// ---- the run ----

QCoro::Task<ReconcileResult> DivergenceReconciler::_applyServerAuthoritativeOne(FixAllItem item)
{
    std::shared_ptr<SyncEngine> engine = _engine();
    // A busy engine may be working on the same queue entries, so the item is skipped with an
    // outcome of its own and nothing is changed.
    if (engine && engine->isBusy())
        co_return fxResult(item.divergence, ReconcileOutcome::skippedEngineBusy);
    // Once paused, the engine must be resumed on each way out. That is why the switch has no
    // co_return and the catch takes in everything: both lead down to the resume at the end.
    if (engine)
        engine->pause();
    // Starts as a failure, so an action that this method does not handle is reported as failed,
    // with the text set in the default branch.
    ReconcileResult result = fxResult(item.divergence, ReconcileOutcome::failed);
    try {
        switch (item.action) {
        case FixAllAction::deleteLocal: {
            auto run = _deleteLocalServerAuthority(item.divergence);
            result = co_await run;
            break;
        }
        case FixAllAction::reEnqueue: {
            auto run = _reEnqueueForPush(item.divergence);
            result = co_await run;
            break;
        }
        case FixAllAction::fkRetry: {
            auto run = _fkReResolveAndRevive(item.divergence);
            result = co_await run;
            break;
        }
        default:
            result.error = QStringLiteral("not a single-item action: ") + fixAllText(item.action);
            break;
        }
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        debugLog(QStringLiteral("DivergenceReconciler"), QStringLiteral("fixAll._applyServerAuthoritativeOne[") + describe(item.divergence)
                                                               + QStringLiteral("]: ") + error + QStringLiteral("\n"));
        result = fxResult(item.divergence, ReconcileOutcome::failed, error);
    }
    if (engine)
        engine->resume();
    co_return result;
}

// The state that the phases of one run share: results in the order the phases finish them,
// progress, and the server's silence. Each phase holds it by shared pointer and runs only after
// the one before has ended, so nothing here is locked.
struct DivergenceReconciler::_FixAllRun {
    std::vector<FixAllItemResult> results;
    int done = 0;
    int total = 1;
    ReconcileProgressCallback onProgress;
    // Why the server did not answer, once a phase found it so: the phases that need the server
    // are not run after it.
    std::optional<QString> silence;

    void report(const QString &label) const
    {
        if (onProgress)
            onProgress(ReconcileProgress{done, total, label});
    }
    // Held at total, so the progress shown cannot go past its end.
    void advance(int by) { done = std::min(done + by, total); }
    void record(const FixAllItem &item, const ReconcileResult &result)
    {
        results.push_back(FixAllItemResult{item, fixAllOutcomeOf(result.outcome), result.error});
    }
};

namespace {

// Stable, so records of the same rank stay in the order the plan gave them.
void sortByRank(std::vector<FixAllItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const FixAllItem &a, const FixAllItem &b) {
        return DivergenceReconciler::_rankOf(a.divergence.entity) < DivergenceReconciler::_rankOf(b.divergence.entity);
    });
}

} // namespace

// Hands a whole group to applyConfirmed and matches its answers back to the plan's items, so each
// item of the group gets one result. Progress moves by the size of the group, once the batch has
// been answered.
QCoro::Task<void> DivergenceReconciler::_fixAllBatchPhase(std::shared_ptr<_FixAllRun> run, std::vector<FixAllItem> group,
                                                         QString label, bool needsServer)
{
    if (group.empty())
        co_return;
    // After the server has fallen silent, a group that needs it is recorded as failed with a text
    // saying that it was not tried. Progress still moves on by the whole group, so the run can
    // reach its total.
    if (needsServer && run->silence) {
        for (const FixAllItem &item : group)
            run->results.push_back(FixAllItemResult{item, FixAllItemOutcome::failed, notTriedText(*run->silence)});
        run->advance(int(group.size()));
        run->report(serverSilentLabel());
        co_return;
    }
    run->report(label);
    std::vector<Divergence> divergences;
    divergences.reserve(group.size());
    for (const FixAllItem &item : group)
        divergences.push_back(item.divergence);
    auto batch = applyConfirmed(std::move(divergences));
    const ReconcileBatchResult answered = co_await batch;
    // Holds pointers into answered.results, which must stay unchanged while the items are matched.
    // Several results can share a key, hence the multi-hash.
    QMultiHash<QString, const ReconcileResult *> byKey;
    for (const ReconcileResult &r : answered.results)
        byKey.insert(keyOf(r.divergence), &r);
    for (const FixAllItem &item : group) {
        const ReconcileResult *match = nullptr;
        // A multi-hash hands out the latest insertion first, so the last match seen is the first result.
        for (auto it = byKey.constFind(keyOf(item.divergence)); it != byKey.constEnd() && it.key() == keyOf(item.divergence); ++it) {
            // The key leaves out the category and other fields, so the whole divergence is
            // compared before a result is taken for this item.
            if ((*it)->divergence == item.divergence)
                match = *it;
        }
        // An item that the batch gave no result for is recorded as failed instead of being left
        // out, so the user can account for the whole plan.
        if (match)
            run->record(item, *match);
        else
            run->results.push_back(FixAllItemResult{item, FixAllItemOutcome::failed, QStringLiteral("لم يُعالج ضمن الدفعة")});
    }
    run->advance(int(group.size()));
    if (answered.serverSilence && !run->silence) {
        // Said at once, and the phases that need the server are passed over from here.
        run->silence = answered.serverSilence;
        run->report(serverSilentLabel());
        co_return;
    }
    run->report(label);
}

// Runs the items one by one, so the engine is paused and resumed for each and progress moves after
// each record. It does not look at the server's silence, because these repairs change only the
// local database and queue. A failed item does not end the loop.
QCoro::Task<void> DivergenceReconciler::_fixAllItemPhase(std::shared_ptr<_FixAllRun> run, std::vector<FixAllItem> group,
                                                        QString prefix)
{
    for (const FixAllItem &item : group) {
        const QString label = prefix + item.divergence.entity;
        run->report(label);
        auto one = _applyServerAuthoritativeOne(item);
        const ReconcileResult result = co_await one;
        run->record(item, result);
        run->advance(1);
        run->report(label);
    }
}

// Runs a confirmed plan: the items are grouped by action and each group goes through its phase,
// strictly one after the other, all writing to the same _FixAllRun. If anything succeeded and the
// server still answers, a full sync closes the run.
QCoro::Task<FixAllResult> DivergenceReconciler::fixAllServerAuthoritative(ReconcileProgressCallback onProgress, FixAllPlan plan)
{
    // Nothing has been started at this point, so a run put off because the engine did not become
    // idle has changed nothing.
    auto idle = _waitForIdleEngine();
    if (!co_await idle)
        co_return FixAllResult::deferred();

    // operator[] further down makes an empty group for an action the plan lacks, and both kinds of
    // phase do nothing with an empty group.
    std::map<FixAllAction, std::vector<FixAllItem>> groups;
    for (const FixAllItem &item : plan.items)
        groups[item.action].push_back(item);
    for (auto &[action, items] : groups)
        sortByRank(items);
    // Revived entries and rebuilt creates form one group, sorted again after joining, so rank
    // decides across both: a contact to rebuild (3) comes before a voucher to revive (11), which
    // appending alone would not give.
    std::vector<FixAllItem> rePush = groups[FixAllAction::fkRetry];
    rePush.insert(rePush.end(), groups[FixAllAction::reEnqueue].begin(), groups[FixAllAction::reEnqueue].end());
    sortByRank(rePush);
    // Abandoned items come first and rollbacks after them; each part is sorted by rank, but the
    // joined list is not sorted again.
    std::vector<FixAllItem> drop = groups[FixAllAction::abandon];
    drop.insert(drop.end(), groups[FixAllAction::rollback].begin(), groups[FixAllAction::rollback].end());

    auto run = std::make_shared<_FixAllRun>();
    run->onProgress = std::move(onProgress);
    // Manual items go straight into the results with their reason. They do not advance the
    // progress, whose total is taken from the actionable count.
    for (const FixAllItem &item : groups[FixAllAction::manual])
        run->results.push_back(FixAllItemResult{item, FixAllItemOutcome::manual, item.reason});
    // At least 1, so that a plan with nothing to do does not report progress out of zero.
    run->total = std::max(plan.actionableCount(), 1);

    // The merges, the re-queues, the local deletions and the drops work on this device alone: they
    // run whether the server answers or not.
    auto pulls = _fixAllBatchPhase(run, groups[FixAllAction::pull], QStringLiteral("سحب من الخادم"), true);
    // A silence met here already holds for the later phases: the overwrites and the queued pushes
    // are then recorded as not tried, while the phases in between still do their local work.
    co_await pulls;
    auto merges = _fixAllBatchPhase(run, groups[FixAllAction::merge], QStringLiteral("دمج المكررات"), false);
    co_await merges;
    auto overwrites = _fixAllBatchPhase(run, groups[FixAllAction::overwrite], QStringLiteral("استبدال من الخادم"), true);
    co_await overwrites;
    auto rePushes = _fixAllItemPhase(run, rePush, QStringLiteral("إعادة رفع "));
    co_await rePushes;
    auto queued = _fixAllBatchPhase(run, groups[FixAllAction::pushQueued], QStringLiteral("رفع العناصر المنتظرة"), true);
    // Comes after the re-queue phase, so the entries revived or rebuilt there are already in the
    // queue when this push starts.
    co_await queued;
    auto deletes = _fixAllItemPhase(run, groups[FixAllAction::deleteLocal], QStringLiteral("حذف محلي "));
    co_await deletes;
    auto drops = _fixAllBatchPhase(run, drop, QStringLiteral("إسقاط/تراجع العناصر المرفوضة"), false);
    co_await drops;

    // Without a single success the run has changed nothing worth sending, and the closing sync is
    // left out.
    const bool anySuccess = std::any_of(run->results.begin(), run->results.end(),
                                        [](const FixAllItemResult &r) { return r.outcome == FixAllItemOutcome::success; });
    // A server that does not answer gets no final cycle: it would only wait out its limit.
    if (anySuccess && !run->silence) {
        run->report(QStringLiteral("مزامنة شاملة نهائية..."));
        // The final cycle never fails the run: what it could not send waits for the next one.
        try {
            // The cycle can outlast the wait for it, so the callback holds the engine only weakly.
            // It takes a share when it starts and keeps it until the sync ends; with no engine it
            // does nothing.
            std::weak_ptr<SyncEngine> weak = _engine();
            auto cycle = _waitAtMost(
                [weak]() -> QCoro::Task<void> {
                    if (std::shared_ptr<SyncEngine> engine = weak.lock()) {
                        auto sync = engine->fullSync();
                        co_await sync;
                    }
                },
                kFinalSyncLimit);
            const _Timed timed = co_await cycle;
            // Running out of time and failing are both only logged; the results already gathered
            // stay as they are.
            if (!timed.inTime)
                debugLog(QStringLiteral("DivergenceReconciler"),
                         QStringLiteral("fixAllServerAuthoritative: fullSync error: no end within 180 s"));
            else if (timed.error)
                debugLog(QStringLiteral("DivergenceReconciler"),
                         QStringLiteral("fixAllServerAuthoritative: fullSync error: ") + exceptionText(timed.error));
        } catch (...) {
            debugLog(QStringLiteral("DivergenceReconciler"),
                     QStringLiteral("fixAllServerAuthoritative: fullSync error: ") + exceptionText(std::current_exception()));
        }
    }
    FixAllResult result{std::move(run->results), false};
    // Passed on so that the caller can say why the items that need the server were not tried.
    result.serverSilence = run->silence;
    co_return result;
}

} // namespace velmora
