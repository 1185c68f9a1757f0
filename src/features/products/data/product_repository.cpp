#include "features/products/data/product_repository.h"

#include "core/sync/push/edited_fields.h"
#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/db/tables/units_table.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/take_given.h"
#include "features/pos/data/pos_repository.h"
#include "features/products/data/new_product_record.h"
#include "features/warehouses/data/stock_movement.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewProduct p)
{
    auto insert = tx.into(tableOf<ProductsTable>()).insert(newProductRow(p));
    co_await insert;
    std::optional<QString> openingWarehouse;
    if (p.options.quantity != 0.0) {
        auto where = stockWarehouseFor(tx, std::nullopt, p.deviceWarehouse);
        openingWarehouse = co_await where;
    }
    auto stocking = placeOpeningStock(tx, {StockMove{.productId = p.id, .quantity = p.options.quantity}}, p.deviceWarehouse, p.now);
    co_await stocking;

    // Made from the row as stored: a create made again from it later is this one.
    auto readBack = rowWithId(tx, tableOf<ProductsTable>(), p.id);
    const std::optional<Product> stored = co_await readBack;
    auto building = productCreatePayload(tx, stored ? *stored : newProductValues(p), openingWarehouse);
    Json payload = co_await building;

    auto enqueue = enqueueRecord(tx, std::move(queue), kProductRecord.type, p.id, QString(SyncOperation::create),
                                 kProductRecord.create, payload, newProductQueueOptions(p.id));
    co_await enqueue;
}

struct ProductChange {
    QString id;
    QDateTime now;
    std::optional<QString> deviceWarehouse;
    std::optional<double> sellingPrice;
    double purchasePrice = 0.0;
    double quantity = 0.0;
    double tax = 0.0;
    ProductUpdateOptions options;
};

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, ProductChange c)
{
    const auto &o = c.options;
    const auto &p = tableOf<ProductsTable>();
    // The product as the edit found it, before it writes.
    auto before = rowWithId(tx, p, c.id);
    const std::optional<Product> held = co_await before;
    const std::optional<double> heldQuantity = held ? std::optional<double>(held->quantity) : std::nullopt;
    // What the product held before the edit, as its columns: the update names the fields the user
    // changed, so a copy the server changed meanwhile is merged rather than overwritten.
    auto beforeRead = EditedFields::storedRow(tx, QStringLiteral("products"), c.id);
    const Json rowBefore = co_await beforeRead;
    ProductsCompanion change{.purchasePrice = c.purchasePrice, .quantity = c.quantity, .tax = c.tax, .synced = false,
                             .updatedAt = c.now};
    takeGiven(change.sellingPrice, c.sellingPrice);
    takeGiven(change.name, o.name);
    takeGiven(change.nameAr, o.nameAr);
    takeGiven(change.code, o.code);
    takeGiven(change.discount, o.discount);
    takeGiven(change.discountType, o.discountType);
    takeGiven(change.categoryId, o.categoryId);
    takeGiven(change.brandId, o.brandId);
    takeGiven(change.unitId, o.unitId);
    takeGiven(change.reorderLevel, o.reorderLevel);
    takeGiven(change.expiryDate, o.expiryDate);
    if (!o.expiryDate && o.clearExpiryDate)
        change.expiryDate = std::optional<QDateTime>();
    takeGiven(change.expiryAlertDays, o.expiryAlertDays);
    takeGiven(change.multiUnitEnabled, o.multiUnitEnabled);
    takeGiven(change.pricingCurrencyId, o.pricingCurrencyId);
    if (!o.pricingCurrencyId && o.clearPricingCurrency)
        change.pricingCurrencyId = std::optional<QString>();
    takeGiven(change.priceInPricingCurrency, o.priceInPricingCurrency);
    if (!o.priceInPricingCurrency && o.clearPricingCurrency)
        change.priceInPricingCurrency = std::optional<double>();
    auto written = writeById(tx, p, c.id, change);
    co_await written;
    // Stock the edit adds or takes away moves in the warehouse a sale takes from, so the
    // warehouses still add up to the product; a product with variants holds what they hold.
    if (heldQuantity && std::abs(*heldQuantity - c.quantity) > 1e-9) {
        auto variants = tx.customSelect(QStringLiteral("SELECT has_variants FROM products WHERE id = ?"), {c.id}).get();
        const std::vector<QueryRow> flags = co_await variants;
        if (!flags.empty() && !flags.front().readNullable<bool>(u"has_variants").value_or(false)) {
            auto moving = placeOpeningStock(tx, {StockMove{.productId = c.id, .quantity = c.quantity - *heldQuantity}},
                                            c.deviceWarehouse, c.now);
            co_await moving;
        }
    }

    auto stored = rowWithId(tx, p, c.id);
    const std::optional<Product> product = co_await stored;
    auto word = productUnitWord(tx, product ? product->unitId : std::nullopt);
    const QString unitType = co_await word;

    // Every field goes as the device now holds it, the edit's among them: a field the edit did
    // not show is sent as it is, never as an empty text or a null the server would store. The
    // stock goes only when the edit changed it: the server moves a product's stock with every
    // sale, receipt and count, and the device's copy may be behind it.
    Json payload = Json::object();
    payload["id"] = c.id.toStdString();
    if (product) {
        auto described = describedPayload(tx, *product, held, RecordUse::Update);
        addFields(payload, co_await described);
    }
    payload["unit_type"] = unitType.toStdString();
    payload["unit_value"] = 1;
    payload["version"] = product ? product->version : 1;
    auto afterRead = EditedFields::storedRow(tx, QStringLiteral("products"), c.id);
    const Json after = co_await afterRead;
    const Json changed = EditedFields::changedMembers(rowBefore, after, payload, EditedFields::columnsOf(kProductRecord.type));
    payload = EditedFields::withChanged(std::move(payload), changed);

    auto enqueue = kProductRecord.queueUpdate(tx, std::move(queue), c.id, std::move(payload));
    co_await enqueue;
}

std::vector<Product> productsFrom(const std::vector<QueryRow> &rows)
{
    std::vector<Product> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.push_back(ProductsTable::mapRow(row));
    return out;
}

} // namespace

ProductRepository::ProductRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("ProductRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QCoro::Task<std::optional<QString>> ProductRepository::_resolveServerId(QueryExecutor executor, QString table,
                                                                        QString localId)
{
    // The table name enters the SQL text, so only these fixed names are accepted.
    static const char *const kTables[] = {"categories", "brands", "units", "contacts", "currencies"};
    const char *known = nullptr;
    for (const char *name : kTables) {
        if (table == QLatin1String(name))
            known = name;
    }
    if (!known)
        co_return std::nullopt;
    auto query = executor.customSelect(QStringLiteral("SELECT server_id FROM ") + QString::fromLatin1(known)
                                           + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                       {localId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    std::optional<QString> serverId = row->readNullable<QString>(u"server_id");
    if (serverId && serverId->isEmpty())
        co_return std::nullopt;
    co_return serverId;
}

QCoro::Task<QString> ProductRepository::create(std::optional<QString> code, QString name, std::optional<QString> nameAr,
                                               double sellingPrice, ProductCreateOptions options)
{
    NewProduct product{{std::move(code), std::move(name), std::move(nameAr), sellingPrice, std::move(options)},
                       newUuidV4(),
                       _clock->now(),
                       storedDeviceWarehouseId()};
    const QString id = product.id;
    auto write = _sources.write("ProductRepository.create", &createIn, std::move(product));
    co_await write;
    co_return id;
}

QCoro::Task<void> ProductRepository::update(QString id, std::optional<double> sellingPrice, double purchasePrice,
                                            double quantity, double tax, ProductUpdateOptions options)
{
    ProductChange change{std::move(id), _clock->now(), storedDeviceWarehouseId(), sellingPrice, purchasePrice, quantity, tax,
                         std::move(options)};
    auto write = _sources.write("ProductRepository.update", &updateIn, std::move(change));
    co_await write;
}

QCoro::Task<void> ProductRepository::remove(QString id)
{
    return _sources.write("ProductRepository.remove", &hideQueued<ProductsTable, ProductsCompanion>, kProductRecord,
                          std::move(id));
}

namespace {

// The active flag as a condition read on each row, never sought (`+`): nearly every product is
// active, so the index that leads with it (the newest page's) finds no fewer rows than the table,
// only in another order and with a second lookup for each.
SqlExpression activeUnsought()
{
    return SqlExpression(QStringLiteral("+") + tableOf<ProductsTable>().active.sql() + QStringLiteral(" = 1"));
}

} // namespace

ProductRepository::SearchQuery ProductRepository::pageQuery(int offset, const std::optional<QString> &search,
                                                           const ProductPageFilter &filter)
{
    SearchQuery q;
    const bool searched = search && !search->isEmpty();
    // The index of the active products by creation serves the newest page alone: it hands them in
    // that order, and the page stops after twenty. Any other page reads the flag unsought (`+`):
    // nearly every product is active, so seeking it walks the whole catalogue in that index, where
    // the search's trigram index would seek the few rows it names.
    const bool newestFirst = filter.sort == QLatin1String(ProductSort::newest) && !searched;
    q.sql = newestFirst ? QStringLiteral("SELECT * FROM products WHERE active = 1")
                        : QStringLiteral("SELECT * FROM products WHERE +active = 1");
    if (searched) {
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        if (const auto narrowed = productSearchIndexCondition(*search, QStringLiteral("rowid"))) {
            q.sql += QStringLiteral(" AND ") + narrowed->sql();
            q.args = narrowed->args();
        }
        q.sql += QStringLiteral(" AND (name LIKE ? OR code LIKE ? OR name_ar LIKE ?)");
        q.args.insert(q.args.end(), {pattern, pattern, pattern});
    }
    if (!filter.categoryIds.isEmpty()) {
        QStringList marks;
        for (const QString &id : filter.categoryIds) {
            marks << QStringLiteral("?");
            q.args.push_back(id);
        }
        q.sql += QStringLiteral(" AND category_id IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else if (filter.categoryId) {
        q.sql += QStringLiteral(" AND category_id = ?");
        q.args.push_back(*filter.categoryId);
    }
    if (filter.sort == QLatin1String(ProductSort::priceAsc))
        q.sql += QStringLiteral(" ORDER BY selling_price ASC");
    else if (filter.sort == QLatin1String(ProductSort::priceDesc))
        q.sql += QStringLiteral(" ORDER BY selling_price DESC");
    else if (filter.sort == QLatin1String(ProductSort::newest))
        q.sql += QStringLiteral(" ORDER BY created_at DESC");
    else
        q.sql += QStringLiteral(" ORDER BY name ASC");
    q.sql += QStringLiteral(" LIMIT ? OFFSET ?");
    q.args.push_back(qint64(kPageSize));
    q.args.push_back(qint64(std::max(0, offset)));
    return q;
}

QCoro::Task<std::vector<Product>> ProductRepository::getPage(int offset, std::optional<QString> search,
                                                             ProductPageFilter filter) const
{
    auto db = _sources.db();
    auto q = pageQuery(offset, search, filter);
    auto query = db->customSelect(std::move(q.sql), std::move(q.args));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    co_return productsFrom(rows);
}

QCoro::Task<std::optional<Product>> ProductRepository::getById(QString id) const
{
    auto db = _sources.db();
    auto found = rowWithId(*db, db->products(), std::move(id));
    co_return co_await found;
}

WatchSubscription ProductRepository::watchCategories(std::function<void(std::vector<Category>)> onRows,
                                                     WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &c = db->categories();
    auto query = db->select(c);
    query.where(c.active.equals(true)).orderBy({c.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

ProductRepository::SearchQuery ProductRepository::variantSearchQuery(const QString &search)
{
    // SQLite's LIKE already ignores the case of ASCII letters, all that its LOWER() changes, so the
    // columns are matched as they are. The variants that match are found in one pass of their
    // own, not once for every product by a join that DISTINCT then has to fold back.
    const QString pattern = QLatin1Char('%') + search.toLower() + QLatin1Char('%');
    SearchQuery q;
    const auto products = productSearchIndexCondition(search, QStringLiteral("p.rowid"));
    const auto variants = productSearchIndexCondition(search, QStringLiteral("v.rowid"), TrigramIndex::variants);
    if (!products || !variants) {
        q.sql = QStringLiteral(
            "SELECT p.* FROM products p WHERE +p.active = 1 AND (p.name LIKE ? OR p.code LIKE ? OR p.name_ar LIKE ? "
            "OR p.id IN (SELECT v.product_id FROM product_variants v WHERE v.active = 1 AND (v.name LIKE ? "
            "OR v.code LIKE ? OR v.barcode LIKE ? OR v.name_ar LIKE ?))) "
            "ORDER BY p.name ASC");
        for (int i = 0; i < 7; ++i)
            q.args.push_back(pattern);
        return q;
    }
    // A text the trigram indexes can look up narrows each side to the rows holding it (in any
    // case) before the LIKE decides, so neither table is read whole. The active flag is read, never
    // sought (`+`): seeking it, SQLite would walk every active product in its index instead.
    q.sql = QStringLiteral("SELECT p.* FROM products p WHERE +p.active = 1 AND ((") + products->sql()
            + QStringLiteral(" AND (p.name LIKE ? OR p.code LIKE ? OR p.name_ar LIKE ?)) "
                             "OR p.id IN (SELECT v.product_id FROM product_variants v WHERE ")
            + variants->sql()
            + QStringLiteral(" AND v.active = 1 AND (v.name LIKE ? OR v.code LIKE ? OR v.barcode LIKE ? "
                             "OR v.name_ar LIKE ?))) ORDER BY p.name ASC");
    q.args = products->args();
    for (int i = 0; i < 3; ++i)
        q.args.push_back(pattern);
    q.args.insert(q.args.end(), variants->args().begin(), variants->args().end());
    for (int i = 0; i < 4; ++i)
        q.args.push_back(pattern);
    return q;
}

WatchSubscription ProductRepository::watchAll(std::optional<QString> search, ProductsHandler onRows,
                                              WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->products();
    if (!search || search->isEmpty()) {
        auto query = db->select(p);
        query.where(activeUnsought()).orderBy({p.name.asc()});
        return query.watch(std::move(onRows), std::move(onError));
    }
    auto q = variantSearchQuery(*search);
    auto query = db->customSelect(std::move(q.sql), std::move(q.args), {db->products(), db->productVariants()});
    return query.watch([onRows = std::move(onRows)](std::vector<QueryRow> rows) { onRows(productsFrom(rows)); },
                       std::move(onError));
}

WatchSubscription ProductRepository::watchByCategory(QString categoryId, ProductsHandler onRows,
                                                     WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->products();
    auto query = db->select(p);
    query.where(activeUnsought() && p.categoryId.equals(categoryId)).orderBy({p.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

std::shared_ptr<ProductRepository> makeProductRepository(Ref &ref)
{
    return std::make_shared<ProductRepository>(scopeReader(ref, appDatabaseProvider),
                                               scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
