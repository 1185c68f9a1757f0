#include "core/sync/push/push_local_writes.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_log.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/push/sync_push_types.h"

#include <exception>
#include <map>
#include <vector>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

bool present(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && !object[key].is_null();
}

QString textForm(const Json &value)
{
    return value.is_string() ? jsonString(value) : toJsonText(value);
}

// Members that wrap an answer rather than name the record.
bool isEnvelopeKey(const std::string &key)
{
    static const char *const kKeys[] = {"message", "success", "status",       "error",       "errors", "meta",
                                        "pagination", "code", "total",        "total_size",  "limit",  "offset",
                                        "server_time", "sync_id", "errors_count", "warnings"};
    for (const char *k : kKeys) {
        if (key == k)
            return true;
    }
    return false;
}

std::optional<QString> firstNestedId(const Json &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isEnvelopeKey(it.key()))
            continue;
        if (const auto id = PushLocalWrites::idAt(it.value(), "id"))
            return id;
    }
    return std::nullopt;
}

// How a created record's row takes its server id.
struct WriteBack {
    QString table;
    bool synced = false;
    // Set by the answer: the source member, and per column the keys looked up in the source and
    // then in the answer itself.
    const char *source = nullptr;
    struct Column {
        const char *column;
        std::vector<const char *> sourceKeys;
        std::vector<const char *> answerKeys;
        // A condition (fixed SQL, its one `?` the local id) under which the answer's value is
        // taken; the stored value stays otherwise.
        const char *onlyWhen = nullptr;
    };
    std::vector<Column> columns;
    bool skipEmptyText = false;
};

const std::map<QString, WriteBack> &writeBacks()
{
    static const std::map<QString, WriteBack> kTable = [] {
        std::map<QString, WriteBack> m;
        const auto plain = [&m](const char *type, const char *table, bool synced = false) {
            m[QString::fromUtf8(type)] = WriteBack{QString::fromUtf8(table), synced};
        };
        plain("order", "orders");
        plain("purchase_order", "purchase_orders");
        m[QStringLiteral("purchase_invoice")] =
            WriteBack{QStringLiteral("purchase_invoices"), true, "invoice",
                      {{"invoice_number", {"invoice_number"}, {"invoice_number"}}, {"status", {"status"}, {"status"}}}};
        m[QStringLiteral("supplier_payment")] =
            WriteBack{QStringLiteral("supplier_payments"), true, "payment",
                      {{"payment_number", {"payment_number"}, {"payment_number"}},
                       {"voucher_id", {"voucher_id", "transection_id"}, {"voucher_id"}}}};
        const WriteBack grn{QStringLiteral("goods_received_notes"), true, "grn",
                            {{"grn_number", {"grn_number", "number"}, {"grn_number"}}, {"status", {"status"}, {"status"}}}};
        m[QStringLiteral("goods_received_note")] = grn;
        m[QStringLiteral("grn")] = grn;
        plain("tax_configuration", "tax_configurations", true);
        plain("voucher", "vouchers");
        plain("mc_receipt", "vouchers", true);
        plain("product", "products");
        plain("product_variant", "product_variants");
        plain("contact", "contacts");
        plain("category", "categories");
        plain("brand", "brands");
        plain("unit", "units");
        plain("unit_conversion", "unit_conversions", true);
        plain("stock_take", "stock_takes");
        plain("opening_invoice", "opening_inventories");
        plain("attendance", "attendances");
        plain("employee_salary", "employee_salaries");
        plain("payroll_item", "payroll_items");
        plain("account", "accounts");
        plain("fixed_asset", "fixed_assets");
        plain("sales_return", "sales_returns");
        plain("purchase_return", "purchase_returns");
        plain("currency", "currencies");
        plain("partner", "partners");
        plain("cost_center", "cost_centers", true);
        plain("warehouse", "warehouses", true);
        // The answer's status is the one the server gave the new transfer. A step made on the
        // device before the create was pushed has moved the row (and its stock) on: taking the
        // answer's "draft" then would offer that step again and take the stock twice.
        m[QStringLiteral("stock_transfer")] = WriteBack{
            QStringLiteral("stock_transfers"),
            true,
            "stock_transfer",
            {{"transfer_number", {"transfer_number"}, {"transfer_number"}},
             {"status",
              {"status"},
              {"status"},
              "status = 'draft' AND NOT EXISTS (SELECT 1 FROM sync_queue q WHERE q.entity_type = 'stock_transfer' "
              "AND q.entity_id = ? AND q.operation <> 'create')"}},
            true};
        return m;
    }();
    return kTable;
}

// Entity type → the table whose synced flag an accepted entry sets.
const std::map<QString, QString> &syncedTables()
{
    static const std::map<QString, QString> kTables = {
        {QStringLiteral("order"), QStringLiteral("orders")},
        {QStringLiteral("purchase_order"), QStringLiteral("purchase_orders")},
        {QStringLiteral("voucher"), QStringLiteral("vouchers")},
        {QStringLiteral("mc_receipt"), QStringLiteral("vouchers")},
        {QStringLiteral("opening_invoice"), QStringLiteral("opening_inventories")},
        {QStringLiteral("product"), QStringLiteral("products")},
        {QStringLiteral("contact"), QStringLiteral("contacts")},
        {QStringLiteral("category"), QStringLiteral("categories")},
        {QStringLiteral("brand"), QStringLiteral("brands")},
        {QStringLiteral("unit"), QStringLiteral("units")},
        {QStringLiteral("stock_take"), QStringLiteral("stock_takes")},
        {QStringLiteral("stock_take_count"), QStringLiteral("stock_take_items")},
        {QStringLiteral("role"), QStringLiteral("admin_roles")},
        {QStringLiteral("attendance"), QStringLiteral("attendances")},
        {QStringLiteral("payroll"), QStringLiteral("payrolls")},
        {QStringLiteral("employee_salary"), QStringLiteral("employee_salaries")},
        {QStringLiteral("payroll_item"), QStringLiteral("payroll_items")},
        {QStringLiteral("account"), QStringLiteral("accounts")},
        {QStringLiteral("fixed_asset"), QStringLiteral("fixed_assets")},
        {QStringLiteral("sales_return"), QStringLiteral("sales_returns")},
        {QStringLiteral("purchase_return"), QStringLiteral("purchase_returns")},
        {QStringLiteral("currency"), QStringLiteral("currencies")},
        {QStringLiteral("stock_adjustment"), QStringLiteral("products")},
        {QStringLiteral("product_variant"), QStringLiteral("product_variants")},
        {QStringLiteral("purchase_invoice"), QStringLiteral("purchase_invoices")},
        {QStringLiteral("supplier_payment"), QStringLiteral("supplier_payments")},
        {QStringLiteral("goods_received_note"), QStringLiteral("goods_received_notes")},
        {QStringLiteral("grn"), QStringLiteral("goods_received_notes")},
        {QStringLiteral("partner"), QStringLiteral("partners")},
        {QStringLiteral("cost_center"), QStringLiteral("cost_centers")},
        {QStringLiteral("warehouse"), QStringLiteral("warehouses")},
        {QStringLiteral("stock_transfer"), QStringLiteral("stock_transfers")},
    };
    return kTables;
}

bool hasNoLocalFlag(const QString &type)
{
    for (const char *t : {"unit_conversion", "tax_configuration", "coupon", "expense", "income", "transfer", "refund"}) {
        if (type == QLatin1String(t))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> PushLocalWrites::idAt(const Json &object, const char *key)
{
    if (!present(object, key))
        return std::nullopt;
    const Json &value = object[key];
    if (!value.is_string() && !value.is_number())
        return std::nullopt;
    return textForm(value);
}

std::optional<QString> PushLocalWrites::findServerId(const Json &answer)
{
    // A member whose value is no id is passed over as if absent.
    if (!answer.is_object())
        return std::nullopt;
    for (const char *key : {"id", "order_id", "purchase_order_id", "purchase_invoice_id", "voucher_id", "stock_take_id",
                            "variant_id"}) {
        if (const auto id = idAt(answer, key))
            return id;
    }
    for (const char *key :
         {"stock_take", "conversion", "product",         "variant",       "product_variant",   "contact",
          "account",    "invoice",    "payment",         "salary",        "payroll",           "attendance",
          "partner",    "tax_configuration", "employee", "user",          "role",              "category",
          "brand",      "unit",       "voucher",         "order",         "purchase_order",    "purchase_invoice",
          "sales_return", "purchase_return", "goods_received_note", "asset", "fixed_asset",   "cost_center",
          "warehouse",  "stock_transfer", "transfer",    "data"}) {
        if (present(answer, key) && answer[key].is_object()) {
            if (const auto id = idAt(answer[key], "id"))
                return id;
        }
    }
    if (auto id = firstNestedId(answer))
        return id;
    if (answer.contains("data") && answer["data"].is_object()) {
        const Json &data = answer["data"];
        if (const auto id = idAt(data, "id"))
            return id;
        return firstNestedId(data);
    }
    return std::nullopt;
}

SqlValue PushLocalWrites::_coerceLocalId(const QString &localId)
{
    bool ok = false;
    const qlonglong number = localId.toLongLong(&ok);
    return ok ? SqlValue(number) : SqlValue(localId);
}

QString PushLocalWrites::_rowCondition(const QString &entityType, const QString &localId)
{
    if (entityType == QLatin1String("unit_conversion") && _coerceLocalId(localId).isText())
        return QStringLiteral("id = (SELECT MAX(id) FROM unit_conversions WHERE from_unit_id || '-' || to_unit_id = ?)");
    return QStringLiteral("id = ?");
}

QString PushLocalWrites::hardDeleteTable(const QString &entityType)
{
    static const std::map<QString, QString> kTables = {
        {QStringLiteral("unit_conversion"), QStringLiteral("unit_conversions")},
        {QStringLiteral("contact"), QStringLiteral("contacts")},
        {QStringLiteral("category"), QStringLiteral("categories")},
        {QStringLiteral("brand"), QStringLiteral("brands")},
        {QStringLiteral("account"), QStringLiteral("accounts")},
        {QStringLiteral("product"), QStringLiteral("products")},
        {QStringLiteral("product_variant"), QStringLiteral("product_variants")},
        {QStringLiteral("voucher"), QStringLiteral("vouchers")},
        {QStringLiteral("order"), QStringLiteral("orders")},
        {QStringLiteral("unit"), QStringLiteral("units")},
        {QStringLiteral("currency"), QStringLiteral("currencies")},
    };
    const auto it = kTables.find(entityType);
    return it == kTables.end() ? QString() : it->second;
}

QCoro::Task<void> PushLocalWrites::_updateLocalServerId(std::shared_ptr<AppDatabase> db, QString type, QString localId,
                                                        std::optional<Json> answer)
{
    if (type == QLatin1String("role") || type == QLatin1String("employee") || type == QLatin1String("payroll"))
        co_return;
    const auto rule = writeBacks().find(type);
    // A type without a local row to write (a refund) has nothing to learn from the answer: asking
    // it for an id would keep an accepted entry pending and re-send it for ever.
    if (rule == writeBacks().end())
        co_return;
    const std::optional<QString> serverId = answer ? findServerId(*answer) : std::nullopt;
    if (!serverId)
        throw ServerIdExtractionException(type, localId, ServerIdExtractionException::previewOf(answer));

    try {
        const WriteBack &w = rule->second;
        QString sql = QStringLiteral("UPDATE ") + w.table + QStringLiteral(" SET server_id = ?");
        SqlArgs args{*serverId};
        if (w.source) {
            const Json &body = *answer;
            const Json &source = present(body, w.source) && body[w.source].is_object() ? body[w.source] : body;
            for (const WriteBack::Column &column : w.columns) {
                std::optional<QString> value;
                for (const char *key : column.sourceKeys) {
                    if (!value && present(source, key))
                        value = textForm(source[key]);
                }
                for (const char *key : column.answerKeys) {
                    if (!value && present(body, key))
                        value = textForm(body[key]);
                }
                if (!value || (w.skipEmptyText && value->isEmpty()))
                    continue;
                const QString name = QString::fromUtf8(column.column);
                if (column.onlyWhen) {
                    sql += QStringLiteral(", ") + name + QStringLiteral(" = CASE WHEN ") + QString::fromUtf8(column.onlyWhen)
                         + QStringLiteral(" THEN ? ELSE ") + name + QStringLiteral(" END");
                    args.push_back(localId);
                } else {
                    sql += QStringLiteral(", ") + name + QStringLiteral(" = ?");
                }
                args.push_back(*value);
            }
        }
        if (w.synced)
            sql += QStringLiteral(", synced = 1");
        sql += QStringLiteral(" WHERE ") + _rowCondition(type, localId);
        args.push_back(_coerceLocalId(localId));
        auto update = db->customUpdate(sql, std::move(args), TableSet{w.table});
        co_await update;
        debugLog(kComponent, QStringLiteral("saved serverId=") + *serverId + QStringLiteral(" for ") + type
                                 + QLatin1Char('/') + localId);
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._updateLocalServerId [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
                 exceptionText(std::current_exception()));
    }
}

namespace {

QCoro::Task<void> markSyncedOn(QueryExecutor ex, QString type, QString localId)
{
    const auto table = syncedTables().find(type);
    if (table == syncedTables().end()) {
        if (hasNoLocalFlag(type))
            debugLog(QStringLiteral("SyncEngine._markEntitySynced"),
                     type + QLatin1Char('/') + localId + QStringLiteral(" marked (no local table update needed)"));
        else
            debugLog(QStringLiteral("SyncEngine._markEntitySynced"), QStringLiteral("unknown type ") + type);
        co_return;
    }
    auto mark = ex.customUpdate(QStringLiteral("UPDATE ") + table->second + QStringLiteral(" SET synced = 1 WHERE ")
                                    + PushLocalWrites::_rowCondition(type, localId),
                                {PushLocalWrites::_coerceLocalId(localId)}, TableSet{table->second});
    co_await mark;
    if (type == QLatin1String("purchase_order")) {
        auto lines = ex.customUpdate(QStringLiteral("UPDATE purchase_order_items SET synced = 1 WHERE purchase_order_id = ?"),
                                     {localId}, TableSet{"purchase_order_items"});
        co_await lines;
    }
}

QCoro::Task<void> markSyncedInSavepoint(Transaction tx, QString type, QString localId)
{
    auto mark = markSyncedOn(tx, std::move(type), std::move(localId));
    co_await mark;
}

void markFailed(const QString &type, const QString &localId)
{
    debugLog(QStringLiteral("SyncEngine._markEntitySynced [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
             exceptionText(std::current_exception()));
}

} // namespace

QCoro::Task<void> PushLocalWrites::_markEntitySynced(std::shared_ptr<AppDatabase> db, QString type, QString localId)
{
    try {
        auto mark = markSyncedOn(*db, type, localId);
        co_await mark;
    } catch (...) {
        markFailed(type, localId);
    }
}

QCoro::Task<void> PushLocalWrites::_markEntitySyncedIn(Transaction tx, QString type, QString localId)
{
    try {
        auto mark = tx.transaction("PushLocalWrites.markEntitySynced", &markSyncedInSavepoint, type, localId);
        co_await mark;
    } catch (...) {
        markFailed(type, localId);
    }
}

QCoro::Task<void> PushLocalWrites::_finalizeSafeDelete(std::shared_ptr<AppDatabase> db, QString type, QString localId)
{
    const QString table = hardDeleteTable(type);
    if (table.isEmpty())
        co_return;
    try {
        auto remove = db->customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"),
                                       {_coerceLocalId(localId)}, TableSet{table});
        co_await remove;
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._finalizeSafeDelete"),
                 type + QLatin1Char('/') + localId + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> PushLocalWrites::_updateLocalVersion(std::shared_ptr<AppDatabase> db, QString type, QString localId,
                                                       qint64 version)
{
    static const std::map<QString, QString> kTables = {
        {QStringLiteral("product"), QStringLiteral("products")},   {QStringLiteral("contact"), QStringLiteral("contacts")},
        {QStringLiteral("category"), QStringLiteral("categories")}, {QStringLiteral("brand"), QStringLiteral("brands")},
        {QStringLiteral("unit"), QStringLiteral("units")},         {QStringLiteral("voucher"), QStringLiteral("vouchers")},
    };
    const auto table = kTables.find(type);
    if (table == kTables.end())
        co_return;
    try {
        auto update = db->customUpdate(QStringLiteral("UPDATE ") + table->second + QStringLiteral(" SET version = ? WHERE id = ?"),
                                       {version, localId}, TableSet{table->second});
        co_await update;
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._updateLocalVersion [") + type + QLatin1Char('/') + localId + QLatin1Char(']'),
                 exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> PushLocalWrites::markEntityRejected(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock,
                                                      QString type, QString localId, QString message, int status)
{
    return EntityPullService::markEntityRejected(std::move(db), std::move(clock), std::move(type), std::move(localId),
                                               std::move(message), status);
}

} // namespace velmora
