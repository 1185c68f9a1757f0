#include "features/orders/data/refund_repository.h"

#include "core/api/endpoints.h"
#include "core/db/row_support.h"
#include "core/db/table_info.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/orders/data/order_reads.h"
#include "features/warehouses/data/stock_movement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace velmora {

namespace {

// Quantities are reals: a sum of whole units that is off by a rounding step is still that sum.
constexpr double kQuantityEpsilon = 1e-9;

struct RefundWrite {
    QString id;
    QString saleId;
    std::vector<RefundItem> items;
    std::optional<QString> note;
    RefundReason reason = RefundReason::other;
    QDateTime now;
    int scale = Money::kDefaultScale;
    std::optional<QString> deviceWarehouse;
};

// `warehouses`: where each planned line's units came back on this device.
Json refundPayload(const RefundWrite &r, const RefundPlan &plan, const std::vector<std::optional<QString>> &warehouses)
{
    Json items = Json::array();
    for (size_t i = 0; i < plan.lines.size(); ++i) {
        const RefundLinePlan &planned = plan.lines[i];
        const RefundItem &item = planned.item;
        Json line = Json::object();
        line["product_id"] = toJson(item.productId);
        line["product_name"] = toJson(item.productName);
        line["quantity"] = item.quantity;
        line["price"] = item.unitPrice;
        line["tax"] = item.taxPerUnit;
        // Which stock comes back, and in what: the variant the sale took the goods from (its local
        // id, which the push exchanges), and the base units in one of the line's unit.
        if (item.variantId)
            line["variant_id"] = toJson(*item.variantId);
        if (planned.saleLine.factor != 1.0)
            line["conversion_factor"] = planned.saleLine.factor;
        // Where the units came back here (the local id, which the push exchanges). A sale line
        // that names no warehouse, pulled from another till, comes back to this till's own
        // warehouse, while the server, told nothing, would put it back in the sale's: the same
        // goods would then lie in two stores, one on each side.
        if (warehouses[i])
            line["warehouse_id"] = toJson(*warehouses[i]);
        // The units' share of the line's discount: the customer never paid it.
        if (!planned.discount.isZero())
            line["discount"] = planned.discount.toDouble();
        items.push_back(std::move(line));
    }
    Json payload = Json::object();
    payload["original_order_id"] = toJson(r.saleId);
    // The refund's own id: the refund order is never sent by itself, so the server knows it by
    // this id alone.
    payload["refund_order_id"] = toJson(r.id);
    payload["reason"] = toJson(refundReasonName(r.reason));
    payload["note"] = r.note ? toJson(*r.note) : Json();
    payload["items"] = std::move(items);
    return payload;
}

QCoro::Task<void> writeRefund(Transaction tx, std::shared_ptr<SyncQueueDao> queue, RefundWrite r)
{
    // Read inside the write: a return or another refund of the sale saved meanwhile counts.
    auto reading = readSaleBalance(tx, r.saleId, r.scale, {});
    std::optional<SaleBalance> balance = co_await reading;
    if (!balance)
        throw GiveBackLimitException(r.items.front().productName, 0.0, r.items.front().quantity);
    const RefundPlan plan = planRefund(std::move(*balance), r.items);

    const auto &orders = tableOf<OrdersTable>();
    const OrdersCompanion refund = OrdersCompanion::insert(r.id, (-plan.totals.amount).toDouble(),
                                                           {.totalTax = (-plan.totals.tax).toDouble(),
                                                            .totalDiscount = (-plan.totals.discount).toDouble(),
                                                            .orderStatus = QStringLiteral("refunded"),
                                                            .paymentMethod = QStringLiteral("cash"),
                                                            .customerId = refundCustomerOf(r.saleId),
                                                            .source = QStringLiteral("pos"),
                                                            .synced = false,
                                                            .createdAt = r.now});
    auto insertOrder = tx.into(orders).insert(refund);
    co_await insertOrder;

    const auto &lines = tableOf<OrderItemsTable>();
    std::vector<std::optional<QString>> warehouses;
    warehouses.reserve(plan.lines.size());
    for (const RefundLinePlan &planned : plan.lines) {
        const RefundItem &item = planned.item;
        const SaleLineBalance &sold = planned.saleLine;
        // The units come back where the sale took them from, else to this device's warehouse.
        auto where = stockWarehouseFor(tx, sold.warehouseId, r.deviceWarehouse);
        const std::optional<QString> warehouse = co_await where;
        warehouses.push_back(warehouse);
        const OrderItemsCompanion line = OrderItemsCompanion::insert(
            newUuidV4(), r.id, item.productId, item.productName, -double(item.quantity), item.unitPrice,
            {.variantId = item.variantId,
             .purchasePrice = sold.purchasePrice,
             .tax = item.taxPerUnit,
             .discount = planned.discount.toDouble(),
             .unitId = sold.unitId,
             .conversionFactor = sold.unitId ? std::optional<double>(sold.factor) : std::nullopt});
        SqlOnlyValues extra;
        if (warehouse)
            extra.push_back(lines.warehouseId.set(*warehouse));
        auto insertLine = tx.into(lines).insert(line, extra);
        co_await insertLine;
        // The sale took base units (a box of twelve took twelve), and from the variant where it
        // had one: the refund gives back the same, or the stock drifts with every box refunded.
        auto move = applyStockMove(tx,
                                   {.productId = item.productId,
                                    .variantId = item.variantId,
                                    .warehouseId = warehouse,
                                    .quantity = double(item.quantity) * sold.factor},
                                   r.now);
        co_await move;
    }

    auto complete = RefundRepository::_isFullyRefunded(tx, r.saleId);
    if (co_await complete) {
        auto mark = tx.customUpdate(QStringLiteral("UPDATE orders SET order_status = 'refunded', synced = 0 WHERE id = ?"),
                                    {r.saleId}, TableSet{QStringLiteral("orders")});
        co_await mark;
    }

    auto read = serverIdOf(tx, QStringLiteral("orders"), r.saleId);
    const std::optional<QString> serverId = co_await read;
    const QString endpoint = QStringLiteral("/order/refund/") + (serverId ? *serverId : Endpoints::localPlaceholder(r.saleId));
    // Left to the push (a refund is never sent at once), at the priority of the sale it refers to;
    // under a key of its own.
    auto queuing = queueDirectCreate(tx, queue,
                                     {.entityType = QStringLiteral("refund"),
                                      .id = r.id,
                                      .endpoint = endpoint,
                                      .payload = refundPayload(r, plan, warehouses),
                                      .key = newUuidV4(),
                                      .now = r.now,
                                      .priority = kSyncPriorityFirst});
    co_await queuing;
}

} // namespace

QString refundReasonName(RefundReason reason)
{
    switch (reason) {
    case RefundReason::customerRequest:
        return QStringLiteral("customerRequest");
    case RefundReason::defective:
        return QStringLiteral("defective");
    case RefundReason::wrongItem:
        return QStringLiteral("wrongItem");
    case RefundReason::priceError:
        return QStringLiteral("priceError");
    case RefundReason::other:
        break;
    }
    return QStringLiteral("other");
}

QString refundReasonText(RefundReason reason)
{
    return QStringLiteral("RefundReason.") + refundReasonName(reason);
}

RefundPlan planRefund(SaleBalance balance, const std::vector<RefundItem> &items)
{
    const int scale = balance.scale;
    RefundPlan plan;
    plan.totals = {0, Money::zero(scale), Money::zero(scale), Money::zero(scale)};
    const Money moneyLeft = balance.leftMoney();
    for (const RefundItem &asked : items) {
        std::optional<size_t> index;
        for (size_t i = 0; i < balance.lines.size() && !asked.orderItemId.isEmpty(); ++i) {
            if (balance.lines[i].lineId == asked.orderItemId)
                index = i;
        }
        if (!index)
            index = balance.lineOf(asked.productId, asked.variantId);
        if (!index)
            throw GiveBackLimitException(asked.productName, 0.0, asked.quantity);
        const SaleLineBalance sold = balance.lines[*index];
        std::vector<GiveBackPart> parts;
        try {
            parts = balance.take(*index, double(asked.quantity) * sold.factor);
        } catch (const GiveBackLimitException &e) {
            // Told in the units the refund counts in: whole units of the line.
            throw GiveBackLimitException(e.lineName(), std::trunc(e.left() / sold.factor + 1e-9), asked.quantity);
        }
        RefundLinePlan line{asked, sold, Money::zero(scale), Money::zero(scale), Money::zero(scale)};
        line.item.productId = sold.productId;
        line.item.variantId = sold.variantId;
        line.item.unitPrice = sold.price;
        line.item.taxPerUnit = sold.quantity > 0 ? sold.tax / sold.quantity : 0.0;
        for (const GiveBackPart &part : parts) {
            line.amount += part.amount;
            line.tax += part.tax;
            line.discount += part.discount;
        }
        plan.totals.quantity += asked.quantity;
        plan.totals.tax += line.tax;
        plan.totals.amount += line.amount;
        plan.totals.discount += line.discount;
        plan.lines.push_back(std::move(line));
    }
    // What lines were paid can come to more than the sale's stored total (a total rounded once
    // over lines rounded each): the refund never pays out more than is left of that total.
    Money over = plan.totals.amount - moneyLeft;
    for (auto it = plan.lines.rbegin(); it != plan.lines.rend() && over.isPositive(); ++it) {
        const Money cut = std::min(over, it->amount);
        it->amount -= cut;
        plan.totals.amount -= cut;
        over -= cut;
    }
    return plan;
}

RefundRepository::RefundRepository(Sources sources) : SaleStore(std::move(sources), QStringLiteral("RefundRepository")) {}

bool RefundRepository::pricesIncludeTax(const Order &sale, const std::vector<OrderItem> &lines, int scale)
{
    std::vector<SaleLineBalance> held;
    held.reserve(lines.size());
    for (const OrderItem &line : lines)
        held.push_back({.quantity = line.quantity, .price = line.price, .tax = line.tax, .discount = line.discount});
    return SaleBalance::pricesHoldTax(sale.orderAmount, held, scale);
}

std::vector<int> RefundRepository::refundableQuantities(const std::vector<OrderItem> &lines,
                                                       const std::map<QString, double> &refundedByProduct)
{
    std::map<QString, double> unassigned = refundedByProduct;
    std::vector<int> out;
    out.reserve(lines.size());
    for (const OrderItem &line : lines) {
        double &left = unassigned[line.productId];
        const double sold = std::max(line.quantity, 0.0);
        const double taken = std::min(sold, std::max(left, 0.0));
        left -= taken;
        out.push_back(int(std::trunc(sold - taken + kQuantityEpsilon)));
    }
    return out;
}

QCoro::Task<QString> RefundRepository::processRefund(std::vector<RefundItem> items, std::optional<QString> note,
                                                     QString orderId, RefundReason reason)
{
    if (items.empty())
        throw std::invalid_argument("At least one item is required for a refund");
    RefundWrite r;
    r.id = newUuidV4();
    r.saleId = orderId;
    r.items = std::move(items);
    r.note = std::move(note);
    r.reason = reason;
    r.now = _sources.now();
    r.scale = scale();
    r.deviceWarehouse = _sources.deviceWarehouse ? _sources.deviceWarehouse() : std::nullopt;
    const QString id = r.id;
    auto write = _store.write("RefundRepository.processRefund", &writeRefund, std::move(r));
    co_await write;
    co_return id;
}

QCoro::Task<bool> RefundRepository::_isFullyRefunded(QueryExecutor db, QString orderId)
{
    auto soldRead = db.customSelect(QStringLiteral("SELECT product_id, SUM(quantity) AS q FROM order_items WHERE order_id = ? "
                                                   "GROUP BY product_id"),
                                    {orderId})
                        .get();
    const std::vector<QueryRow> sold = co_await soldRead;
    if (sold.empty())
        co_return false;
    auto refundsRead =
        db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE customer_id = ?"), {refundCustomerOf(orderId)})
            .getSingle();
    const QueryRow refunds = co_await refundsRead;
    if (refunds.read<qint64>(u"n") == 0)
        co_return false;
    auto backRead = db.customSelect(QStringLiteral("SELECT product_id, SUM(ABS(quantity)) AS q FROM order_items WHERE order_id IN "
                                                   "(SELECT id FROM orders WHERE customer_id = ?) GROUP BY product_id"),
                                    {refundCustomerOf(orderId)})
                        .get();
    const std::vector<QueryRow> back = co_await backRead;
    std::map<QString, double> refunded;
    for (const QueryRow &row : back)
        refunded[row.read<QString>(u"product_id")] = row.readNullable<double>(u"q").value_or(0.0);
    // Per product, not per line: two lines of two units of one product need four units back.
    for (const QueryRow &row : sold) {
        const auto it = refunded.find(row.read<QString>(u"product_id"));
        const double given = it == refunded.end() ? 0.0 : it->second;
        if (row.readNullable<double>(u"q").value_or(0.0) > given + kQuantityEpsilon)
            co_return false;
    }
    co_return true;
}

QCoro::Task<double> RefundRepository::_refundedQuantity(QueryExecutor db, QString orderId, QString productId)
{
    auto read = db.customSelect(QStringLiteral("SELECT COALESCE(SUM(ABS(quantity)), 0) AS q FROM order_items WHERE product_id = ? "
                                               "AND order_id IN (SELECT id FROM orders WHERE customer_id = ?)"),
                                {productId, refundCustomerOf(orderId)})
                    .getSingle();
    const QueryRow row = co_await read;
    co_return row.readNullable<double>(u"q").value_or(0.0);
}

QCoro::Task<bool> RefundRepository::isFullyRefunded(QString orderId) const
{
    return _store.read(&_isFullyRefunded, std::move(orderId));
}

QCoro::Task<double> RefundRepository::getRefundedQuantity(QString orderId, QString productId) const
{
    return _store.read(&_refundedQuantity, std::move(orderId), std::move(productId));
}

QCoro::Task<std::optional<SaleBalance>> RefundRepository::saleBalance(QString orderId) const
{
    return _store.read(&readSaleBalance, std::move(orderId), scale(), SaleBalanceCount{});
}

QCoro::Task<std::vector<Order>> RefundRepository::getRefundsForOrder(QString orderId) const
{
    auto db = _db();
    const auto &orders = tableOf<OrdersTable>();
    auto query = db->select(orders);
    query.where(orders.customerId.equals(refundCustomerOf(orderId))).orderBy({orders.createdAt.desc()});
    auto read = query.get();
    co_return co_await read;
}

std::shared_ptr<RefundRepository> makeRefundRepository(Ref &ref)
{
    RefundRepository::Sources sources{saleSources(ref)};
    sources.deviceWarehouse = Reader<std::optional<QString>>([] { return storedDeviceWarehouseId(); });
    return std::make_shared<RefundRepository>(std::move(sources));
}

} // namespace velmora
