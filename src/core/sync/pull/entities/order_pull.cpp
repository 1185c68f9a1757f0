// The sales orders and their lines. A sale made at the counter comes back through this pull and
// must be recognised as the local sale, never stored twice: by the server id its push wrote back,
// by its idempotency key, and, for a sale whose push never wrote its server id back, as the local
// order without server id of the same total made nearest to the server's order time, within an
// hour. The pull changes no stock and books no voucher: the sale did both when it was recorded.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/orders_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

#include <cstdlib>
#include <vector>

namespace velmora {

namespace {

constexpr int kPageSize = 200;
constexpr qint64 kAdoptionWindowMs = 3600 * 1000;

// A local order without server id that a server order may turn out to be.
struct _UnlinkedOrder {
    QString localId;
    QDateTime createdAt;
    std::optional<QString> idempotencyKey;
};

// Built once before the first page: an order the device records while the pull runs is no
// candidate in this run.
struct OrderRunState {
    // By amount key, each list in the table's own order.
    QHash<QString, std::vector<_UnlinkedOrder>> unlinked;

    // A local order that found its server order some other way (its key, say) is no candidate any
    // more: a second server order of the same total would otherwise overwrite it.
    void drop(const QString &localId)
    {
        for (std::vector<_UnlinkedOrder> &list : unlinked)
            std::erase_if(list, [&localId](const _UnlinkedOrder &o) { return o.localId == localId; });
    }
};

// Totals that agree to the cent share a key: 49.999 and 50 both give "50.00".
QString amountKey(double amount)
{
    return QString::number(amount, 'f', 2);
}

QString orderServerId(const Json &row)
{
    for (const char *key : {"order_id", "id"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return EntityPullService::_textForm(*it).value_or(QStringLiteral("null"));
    }
    return QStringLiteral("null");
}

std::optional<QString> orderTimestamp(const Json &row)
{
    for (const char *key : {"updated_at", "order_date", "created_at"}) {
        std::optional<QString> time = EntityPullService::_str(row, key);
        if (time && !time->isEmpty())
            return time;
    }
    return std::nullopt;
}

std::optional<double> firstNumber(const Json &row, const char *key, const char *otherKey)
{
    std::optional<double> value = EntityPullService::_double(row, key);
    return value ? value : EntityPullService::_double(row, otherKey);
}

std::optional<QString> firstText(const Json &row, const char *key, const char *otherKey)
{
    std::optional<QString> value = EntityPullService::_str(row, key);
    return value ? value : EntityPullService::_str(row, otherKey);
}

// The customer's server id as the row names it.
std::optional<QString> customerServerIdOf(const Json &row)
{
    const auto customer = row.find("customer");
    if (customer != row.end() && customer->is_object() && customer->contains("id") && !(*customer)["id"].is_null())
        return EntityPullService::_textForm((*customer)["id"]);
    return firstText(row, "customer_id", "user_id");
}

// The customer's local id, through the contact cache alone.
std::optional<QString> customerOf(const EntityPullService &service, const Json &row)
{
    const IdCache &contacts = service.idCache(IdCacheKind::Contact);
    const auto customer = row.find("customer");
    if (customer != row.end() && customer->is_object() && customer->contains("id") && !(*customer)["id"].is_null()) {
        const std::optional<QString> id = EntityPullService::_textForm((*customer)["id"]);
        const auto local = id ? contacts.constFind(*id) : contacts.constEnd();
        return local != contacts.constEnd() ? std::optional<QString>(*local) : std::nullopt;
    }
    const std::optional<QString> id = firstText(row, "customer_id", "user_id");
    if (!id || id->isEmpty() || *id == QLatin1String("0"))
        return std::nullopt;
    const auto local = contacts.constFind(*id);
    return local != contacts.constEnd() ? std::optional<QString>(*local) : std::nullopt;
}

// The server's order time; a text without a zone is local time.
std::optional<QDateTime> serverOrderTime(const Json &row)
{
    std::optional<QString> text = EntityPullService::_str(row, "order_date");
    if (!text)
        text = EntityPullService::_str(row, "created_at");
    if (!text)
        return std::nullopt;
    return EntityPullService::_parseDate(toJson(*text));
}

// The unlinked order of the same amount key created nearest to the server's time, less than an
// hour from it; on equal distance the one stored first. It leaves its list. An order sent under
// another idempotency key than the server's is another sale, whatever its total.
std::optional<QString> adoptUnlinked(OrderRunState &state, double amount, const QDateTime &orderTime,
                                     const std::optional<QString> &serverKey)
{
    const auto list = state.unlinked.find(amountKey(amount));
    if (list == state.unlinked.end())
        return std::nullopt;
    std::vector<_UnlinkedOrder> &candidates = *list;
    const qint64 at = orderTime.toMSecsSinceEpoch();
    std::optional<size_t> best;
    qint64 bestDistance = kAdoptionWindowMs;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<QString> &key = candidates[i].idempotencyKey;
        if (serverKey && !serverKey->isEmpty() && key && !key->isEmpty() && *key != *serverKey)
            continue;
        const qint64 distance = std::llabs(candidates[i].createdAt.toMSecsSinceEpoch() - at);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    const QString localId = candidates[*best].localId;
    candidates.erase(candidates.begin() + qsizetype(*best));
    return localId;
}

QCoro::Task<void> prepareOrders(std::shared_ptr<DocumentPullRun> run, std::shared_ptr<OrderRunState> state)
{
    EntityPullService &service = run->service();
    std::shared_ptr<AppDatabase> db = service.db();
    // A sale the server refused is no candidate: adopting it would tie a later rollback to the
    // server's order.
    auto query = db->customSelect(QStringLiteral("SELECT id, order_amount, created_at, idempotency_key FROM orders "
                                                 "WHERE server_id IS NULL AND rejected_at IS NULL ORDER BY rowid"));
    auto read = query.get();
    const std::vector<QueryRow> unlinked = co_await read;
    for (const QueryRow &order : unlinked)
        state->unlinked[amountKey(order.readNullable<double>(u"order_amount").value_or(0.0))].push_back(
            _UnlinkedOrder{order.read<QString>(u"id"), order.readNullable<QDateTime>(u"created_at").value_or(QDateTime()),
                           order.readNullable<QString>(u"idempotency_key")});

    auto caches = run->fillCaches({IdCacheKind::Product, IdCacheKind::Variant, IdCacheKind::Contact, IdCacheKind::Warehouse,
                                   IdCacheKind::Unit, IdCacheKind::Currency});
    co_await caches;
}

// A line's unit as the device holds it: the unit's local id and its factor (none for the base unit).
struct KeptUnit {
    std::optional<QString> unitId;
    std::optional<double> factor;
};

// The unit of a server line: its own unit and factor when it names them (the factor 1 is the base
// unit), else the one the device's line had.
QCoro::Task<KeptUnit> lineUnit(Transaction tx, std::shared_ptr<DocumentPullRun> run, const Json &line, KeptUnit kept)
{
    const std::optional<double> factor = EntityPullService::_double(line, "conversion_factor");
    if (!factor || !(*factor > 0))
        co_return kept;
    if (*factor == 1.0)
        co_return KeptUnit{};
    auto resolve = run->resolve(tx, IdCacheKind::Unit, EntityPullService::_str(line, "unit_id").value_or(QString()), true);
    std::optional<QString> unit = co_await resolve;
    co_return KeptUnit{unit ? unit : kept.unitId, factor};
}

// The lines of one order, when the server sent its list. Lines whose product the device does not
// hold are left out, and hold the cursor back when they name one; an order whose every line is
// left out keeps the lines it has.
QCoro::Task<void> writeOrderLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString orderId, QString serverId,
                                  Json row)
{
    const Json &details = row["order_details"];
    struct Resolved {
        const Json *line;
        QString productId;
    };
    std::vector<Resolved> resolved;
    int skipped = 0;
    bool unresolved = false;
    for (const Json &line : details) {
        if (!line.is_object())
            continue;
        const QString product = EntityPullService::_str(line, "product_id").value_or(QString());
        auto resolve = run->resolve(tx, IdCacheKind::Product, product, true);
        const std::optional<QString> local = co_await resolve;
        if (local) {
            resolved.push_back({&line, *local});
            continue;
        }
        ++skipped;
        if (!product.isEmpty())
            unresolved = true;
    }
    const std::optional<QString> timestamp = orderTimestamp(row);

    if (resolved.empty()) {
        auto keep = run->keepsLocalLines(tx, orderId, serverId, skipped,
                                         {QStringLiteral("order_broken_details:"), QStringLiteral("order"), QStringLiteral("details"),
                                          QStringLiteral("product_id empty"), QStringLiteral(" (further warnings for this order suppressed)")});
        if (co_await keep) {
            if (unresolved)
                run->holdBack(timestamp);
            co_return;
        }
    }

    // The names the lines carry now: a server that sends its lines without one must not leave a
    // reprint of the sale with blank items. So with a line's unit: a server line that names none
    // keeps the unit and factor the sale was made in, or a box of twelve reads as one piece.
    QHash<QString, QString> keptNames; // product id | variant id → name
    QHash<QString, KeptUnit> keptUnits;
    {
        auto query = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, product_name, unit_id, conversion_factor "
                                                    "FROM order_items WHERE order_id = ?"),
                                     {orderId});
        auto read = query.get();
        const std::vector<QueryRow> current = co_await read;
        for (const QueryRow &kept : current) {
            const QString name = kept.readNullable<QString>(u"product_name").value_or(QString());
            const QString key = kept.readNullable<QString>(u"product_id").value_or(QString()) + QLatin1Char('|')
                                + kept.readNullable<QString>(u"variant_id").value_or(QString());
            if (!name.isEmpty() && !keptNames.contains(key))
                keptNames.insert(key, name);
            const std::optional<double> factor = kept.readNullable<double>(u"conversion_factor");
            if (!keptUnits.contains(key) && (factor || kept.readNullable<QString>(u"unit_id")))
                keptUnits.insert(key, KeptUnit{kept.readNullable<QString>(u"unit_id"), factor});
        }
    }
    auto clear = run->deleteLines(tx, orderId);
    co_await clear;
    if (skipped > 0 && !resolved.empty())
        debugLog(QStringLiteral("DataSync"), QStringLiteral("order ") + serverId + QStringLiteral(" — skipped ")
                                                 + QString::number(skipped)
                                                 + QStringLiteral(" item(s) with empty product_id (server data issue)"));

    std::shared_ptr<AppDatabase> db = run->service().db();
    const OrderItemsTable &lines = db->orderItems();
    for (const Resolved &r : resolved) {
        const Json &line = *r.line;
        QString name = firstText(line, "name", "product_name").value_or(QString());
        const std::optional<QString> variantServerId = EntityPullService::_str(line, "variant_id");
        auto resolveVariant = run->resolve(tx, IdCacheKind::Variant, variantServerId.value_or(QString()), true);
        const std::optional<QString> variant = co_await resolveVariant;
        run->awaitLink(row, variantServerId, variant);
        bool named = false; // the name as the sale wrote it, variant and all
        if (name.isEmpty()) {
            const QString key = r.productId + QLatin1Char('|') + variant.value_or(QString());
            const auto kept = keptNames.constFind(key);
            if (kept != keptNames.constEnd()) {
                name = *kept;
                named = true;
            } else {
                auto query = tx.customSelect(QStringLiteral("SELECT name FROM products WHERE id = ?"), {r.productId});
                auto read = query.getSingleOrNull();
                const std::optional<QueryRow> product = co_await read;
                name = product ? product->readNullable<QString>(u"name").value_or(QString()) : QString();
            }
        }
        if (variant && !named) {
            auto query = tx.customSelect(QStringLiteral("SELECT name FROM product_variants WHERE id = ?"), {*variant});
            auto read = query.getSingleOrNull();
            const std::optional<QueryRow> found = co_await read;
            const QString variantName = found ? found->readNullable<QString>(u"name").value_or(QString()) : QString();
            if (!variantName.isEmpty())
                name += QStringLiteral(" - ") + variantName;
        }
        const double quantity = EntityPullService::_double(line, "quantity").value_or(1.0);
        OrderItemsCompanion item = OrderItemsCompanion::insert(
            newUuidV4(), orderId, r.productId, name, quantity, firstNumber(line, "base_price", "price").value_or(0.0),
            {.variantId = variant,
             .purchasePrice = firstNumber(line, "cost_price", "purchase_price").value_or(0.0),
             .tax = firstNumber(line, "total_tax", "base_tax").value_or(0.0),
             .discount = firstNumber(line, "total_discount", "base_discount").value_or(0.0)});
        auto unitOf = lineUnit(tx, run, line, keptUnits.value(r.productId + QLatin1Char('|') + variant.value_or(QString())));
        const KeptUnit unit = co_await unitOf;
        if (unit.factor) {
            item.unitId = unit.unitId;
            item.unitQuantity = std::optional<double>(quantity);
            item.conversionFactor = unit.factor;
        }
        SqlOnlyValues extra;
        // A warehouse not pulled yet leaves the line without one until the order is read again.
        const std::optional<QString> warehouseServerId = EntityPullService::_str(line, "warehouse_id");
        auto warehouse = run->resolve(tx, IdCacheKind::Warehouse, warehouseServerId.value_or(QString()), true);
        const std::optional<QString> warehouseId = co_await warehouse;
        run->awaitLink(row, warehouseServerId, warehouseId);
        if (warehouseId)
            extra.push_back(lines.warehouseId.set(*warehouseId));
        auto insert = tx.into(lines).insert(item, extra);
        co_await insert;
    }
    if (skipped > 0 && unresolved)
        run->holdBack(timestamp);
}

// What other tills gave back of the sale: each refund the server holds that the device lacks is
// stored as the device stores its own (a negative order whose customer is "refund:" + the sale's
// local id), so what is left to give back counts it. Its stock and money were moved where it was
// made, and reach this device through the stock and voucher pulls: nothing moves here. A refund
// the device made itself is known by the id it sent, one pulled before by its key.
QCoro::Task<void> writeRefunds(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString saleId, Json refunds)
{
    const QString customer = QStringLiteral("refund:") + saleId;
    for (const Json &refund : refunds) {
        if (!refund.is_object())
            continue;
        const QString ownId = EntityPullService::_str(refund, "refund_order_id").value_or(QString());
        const QString serverKey = EntityPullService::_str(refund, "idempotency_key")
                                      .value_or(QStringLiteral("refund-") + EntityPullService::_textForm(refund.value("id", Json())).value_or(QString()));
        auto known = tx.customSelect(QStringLiteral("SELECT id FROM orders WHERE (id = ? OR idempotency_key = ?) AND customer_id = ? LIMIT 1"),
                                     {ownId, serverKey, customer});
        auto read = known.getSingleOrNull();
        if (co_await read)
            continue;
        auto taken = tx.customSelect(QStringLiteral("SELECT id FROM orders WHERE id = ?"), {ownId});
        auto readTaken = taken.getSingleOrNull();
        const QString id = !ownId.isEmpty() && !(co_await readTaken) ? ownId : newUuidV4();

        struct RefundLine {
            QString productId;
            std::optional<QString> variantId;
            QString name;
            double quantity;
            double price;
            double tax;
            double discount;
            KeptUnit unit;
        };
        std::vector<RefundLine> lines;
        double discount = 0.0;
        const Json items = refund.value("items", Json::array());
        for (const Json &item : items.is_array() ? items : Json::array()) {
            if (!item.is_object())
                continue;
            auto product = run->resolve(tx, IdCacheKind::Product, EntityPullService::_str(item, "product_id").value_or(QString()), true);
            const std::optional<QString> productId = co_await product;
            if (!productId)
                continue;
            auto variant = run->resolve(tx, IdCacheKind::Variant, EntityPullService::_str(item, "variant_id").value_or(QString()), true);
            const std::optional<QString> variantId = co_await variant;
            // The sale's own line of the goods says what a unit of the refund was.
            auto saleLine = tx.customSelect(QStringLiteral("SELECT unit_id, conversion_factor FROM order_items WHERE order_id = ? "
                                                           "AND product_id = ? AND COALESCE(variant_id, '') = ? LIMIT 1"),
                                            {saleId, *productId, variantId.value_or(QString())});
            auto readLine = saleLine.getSingleOrNull();
            const std::optional<QueryRow> sold = co_await readLine;
            KeptUnit soldUnit;
            if (sold)
                soldUnit = KeptUnit{sold->readNullable<QString>(u"unit_id"), sold->readNullable<double>(u"conversion_factor")};
            auto unitOf = lineUnit(tx, run, item, soldUnit);
            const KeptUnit unit = co_await unitOf;
            const double lineDiscount = EntityPullService::_double(item, "discount").value_or(0.0);
            discount += lineDiscount;
            lines.push_back({*productId, variantId,
                             DocumentPullRun::firstText(item, {"product_name", "name"}).value_or(QString()),
                             std::abs(EntityPullService::_double(item, "quantity").value_or(0.0)),
                             EntityPullService::_double(item, "price").value_or(0.0), EntityPullService::_double(item, "tax").value_or(0.0),
                             lineDiscount, unit});
        }
        if (lines.empty())
            continue;
        const QDateTime at = EntityPullService::_parseDate(refund.value("created_at", Json())).value_or(run->service().clock()->now());
        const OrdersCompanion order = OrdersCompanion::insert(
            id, -std::abs(EntityPullService::_double(refund, "amount").value_or(0.0)),
            {.totalTax = -std::abs(EntityPullService::_double(refund, "tax").value_or(0.0)),
             .totalDiscount = -std::abs(discount),
             .orderStatus = QStringLiteral("refunded"),
             .paymentMethod = QStringLiteral("cash"),
             .customerId = customer,
             .source = QStringLiteral("pos"),
             .synced = true,
             .createdAt = at.toLocalTime()});
        std::shared_ptr<AppDatabase> db = run->service().db();
        auto insert = tx.into(db->orders()).insert(order);
        co_await insert;
        auto key = tx.customUpdate(QStringLiteral("UPDATE orders SET idempotency_key = ? WHERE id = ?"), {serverKey, id},
                                   TableSet{QStringLiteral("orders")});
        co_await key;
        for (const RefundLine &l : lines) {
            OrderItemsCompanion item = OrderItemsCompanion::insert(newUuidV4(), id, l.productId, l.name, -l.quantity, l.price,
                                                                   {.variantId = l.variantId, .tax = l.tax, .discount = l.discount});
            if (l.unit.factor) {
                item.unitId = l.unit.unitId;
                item.conversionFactor = l.unit.factor;
            }
            auto insertLine = tx.into(db->orderItems()).insert(item);
            co_await insertLine;
        }
    }
}

QCoro::Task<void> writeOrder(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<OrderRunState> state, Json row)
{
    EntityPullService &service = run->service();
    const QDateTime now = service.clock()->now().toLocalTime();
    const QString serverId = orderServerId(row);
    const double amount = firstNumber(row, "order_total", "order_amount").value_or(0.0);
    const QDateTime orderTime = serverOrderTime(row).value_or(now);
    const std::optional<QString> customer = customerOf(service, row);
    run->awaitLink(row, customerServerIdOf(row), customer);

    const std::optional<QString> serverKey = EntityPullService::_str(row, "idempotency_key");
    // A sale the server took from the till whose local write has not come yet: its row comes
    // with a later pull, once it can find the sale by its key.
    if (serverKey && !serverKey->isEmpty() && service.db()->stockInFlight().holds(*serverKey)) {
        run->holdBack(orderTimestamp(row));
        co_return;
    }
    auto match = run->match(tx, serverId, serverKey);
    std::optional<QString> localId = co_await match;
    if (localId) {
        state->drop(*localId);
    } else {
        localId = adoptUnlinked(*state, amount, orderTime, serverKey);
        if (localId)
            run->link(serverId, *localId);
    }
    const bool update = localId.has_value();
    const QString id = update ? *localId : run->newLocalId(serverId);

    OrdersCompanion order{
        .serverId = std::optional<QString>(serverId),
        .orderAmount = amount,
        .totalTax = EntityPullService::_double(row, "order_tax").value_or(0.0),
        .totalDiscount = firstNumber(row, "discount", "order_extra_discount").value_or(0.0),
        .orderStatus = EntityPullService::_str(row, "order_status").value_or(QStringLiteral("completed")),
        .returnStatus = EntityPullService::_str(row, "return_status").value_or(QStringLiteral("none")),
        .returnedAt = EntityPullService::_parseDate(row.value("returned_at", Json())),
        .paymentMethod = EntityPullService::_str(row, "payment_method").value_or(QStringLiteral("cash")),
        .couponCode = EntityPullService::_str(row, "coupon_code"),
        .couponDiscount = EntityPullService::_double(row, "order_coupon_discount_amount").value_or(0.0),
        .paidAmount = firstNumber(row, "paid_amount", "collected_cash").value_or(0.0),
        .source = EntityPullService::_str(row, "source").value_or(QStringLiteral("pos")),
        .synced = true,
    };
    // On an update the sale's own time, currency and rate stay; a customer the device does not
    // hold yet leaves the one it has. A sale new to the device takes the server's currency and
    // rate, or every other till holds a dollar sale as one in the base currency.
    if (customer || !update)
        order.customerId = customer;
    if (!update) {
        order.currencyId = run->cached(IdCacheKind::Currency, EntityPullService::_str(row, "currency_id"));
        if (order.currencyId.value())
            order.exchangeRate = EntityPullService::_double(row, "exchange_rate");
    }
    auto stored = storeDocumentHeader<OrdersTable>(tx, id, update, order, orderTime);
    co_await stored;

    if (row.contains("order_details") && row["order_details"].is_array()) {
        auto lines = writeOrderLines(tx, run, id, serverId, row);
        co_await lines;
    }
    if (row.contains("refunds") && row["refunds"].is_array()) {
        auto refunds = writeRefunds(tx, run, id, row["refunds"]);
        co_await refunds;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncOrdersIn(PullRun call)
{
    auto state = std::make_shared<OrderRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncOrders"), QStringLiteral("orders"), QStringLiteral("order_items"),
        QStringLiteral("order_id"));
    spec.readWhole(kPageSize);
    spec.serverIdOf = &orderServerId;
    spec.timestampOf = &orderTimestamp;
    spec.prepareWith(&prepareOrders, state);
    spec.writeRowsWith(&writeOrder, state);
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
