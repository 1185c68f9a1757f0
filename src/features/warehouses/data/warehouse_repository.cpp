#include "features/warehouses/data/warehouse_repository.h"

#include "core/db/database_error.h"
#include "core/platform/json.h"

namespace velmora {

namespace {

// The text form of a JSON value as a name: a number or a flag reads as its literal, null as empty.
QString nameText(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

WarehouseStockRow stockRowFrom(const QueryRow &row)
{
    WarehouseStockRow out;
    out.warehouseId = row.read<QString>(u"warehouse_id");
    out.rawName = row.readNullable<QString>(u"name").value_or(QString());
    out.isDefault = row.readNullable<bool>(u"is_default").value_or(false);
    out.isActive = row.readNullable<bool>(u"is_active").value_or(true);
    out.variantId = row.readNullable<QString>(u"variant_id");
    out.quantity = row.readNullable<double>(u"quantity").value_or(0.0);
    return out;
}

} // namespace

std::shared_ptr<AppDatabase> WarehouseRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("WarehouseRepository: the database is closed"));
    return db;
}

WatchSubscription WarehouseRepository::watchWarehouses(std::function<void(std::vector<Warehouse>)> onRows,
                                                       WatchErrorHandler onError, bool activeOnly) const
{
    auto db = _db();
    auto &w = db->warehouses();
    auto query = db->select(w);
    query.where(w.deletedAt.isNull());
    if (activeOnly)
        query.where(w.isActive.equals(true));
    query.orderBy({w.isDefault.desc(), w.sortOrder.asc(), w.code.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<Warehouse>> WarehouseRepository::getById(QString id) const
{
    auto db = _db();
    auto &w = db->warehouses();
    auto query = db->select(w);
    query.where(w.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

WatchSubscription WarehouseRepository::watchProductStockByWarehouse(
    QString productId, std::function<void(std::vector<WarehouseStockRow>)> onRows, WatchErrorHandler onError) const
{
    auto db = _db();
    auto query = db->customSelect(
        QStringLiteral("SELECT ws.warehouse_id AS warehouse_id, w.name AS name, w.is_default AS is_default, "
                       "w.is_active AS is_active, ws.variant_id AS variant_id, ws.quantity AS quantity "
                       "FROM warehouse_stocks ws INNER JOIN warehouses w ON w.id = ws.warehouse_id "
                       "WHERE ws.product_id = ? AND w.deleted_at IS NULL "
                       "ORDER BY w.is_default DESC, w.sort_order ASC, w.code ASC, w.id ASC, ws.rowid ASC"),
        {productId}, {db->warehouseStocks(), db->warehouses()});
    return query.watch(
        [onRows = std::move(onRows)](std::vector<QueryRow> raw) {
            std::vector<WarehouseStockRow> rows;
            rows.reserve(raw.size());
            for (const auto &r : raw)
                rows.push_back(stockRowFrom(r));
            onRows(std::move(rows));
        },
        std::move(onError));
}

QString localizedWarehouseName(const QString &stored, const QString &languageCode)
{
    const QString trimmed = stored.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}')))
        return stored;
    const std::optional<Json> decoded = parseJson(trimmed);
    if (!decoded || !decoded->is_object())
        return stored;
    const std::string language = languageCode.toStdString();
    if (auto it = decoded->find(language); it != decoded->end() && !it->is_null()) {
        const QString text = nameText(*it);
        if (!text.isEmpty())
            return text;
    }
    for (const auto &[key, value] : decoded->items()) {
        const QString text = nameText(value);
        if (!text.isEmpty())
            return text;
    }
    return stored;
}

} // namespace velmora
