#pragma once

// A refund gives back whole units of some lines of a sale. It is stored as a second, negative
// order whose customer is "refund:" + the sale's local id, puts the units back on the products'
// stock (and on the warehouse the sale took them from), marks the sale refunded once every unit
// sold is given back, and queues one request that the sync engine sends with the sale's server id;
// all of it in one transaction. A refund draws on what the sale has left to give back, which its
// returns draw on too (sale_give_back.h): each line comes back at what was paid for it, and never
// more than is left of it.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "features/orders/data/sale_give_back.h"
#include "features/orders/data/sale_sources.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class SyncQueueDao;

struct RefundItem {
    // The sale line given back; empty: the first line of the product and variant.
    QString orderItemId;
    QString productId;
    QString productName;
    int quantity = 0;          // whole units of the line's unit, at least 1
    // As the request sends them; the refund takes both from the sale line itself.
    double unitPrice = 0.0;    // the sale line's price of one unit
    double taxPerUnit = 0.0;   // the sale line's tax over its quantity
    // The sale line's variant: its stock went out of the variant. The unit and its factor are
    // the sale line's too.
    std::optional<QString> variantId;

    bool operator==(const RefundItem &) const = default;
};

enum class RefundReason { customerRequest, defective, wrongItem, priceError, other };
// The name as the server reads it ("customerRequest").
QString refundReasonName(RefundReason reason);
// "RefundReason." + the name.
QString refundReasonText(RefundReason reason);

// What a refund of these items gives back: the units, the tax and the money the customer
// receives (each line's share of what was paid for it, its discount taken off, never more than is
// left of the sale's total).
struct RefundTotals {
    int quantity = 0;
    Money tax;
    Money amount;
    Money discount;
};

// One refunded item as the refund writes it: its sale line and what it gives back.
struct RefundLinePlan {
    RefundItem item;
    SaleLineBalance saleLine;
    Money amount;
    Money tax;
    Money discount;
};

struct RefundPlan {
    std::vector<RefundLinePlan> lines;
    RefundTotals totals;
};

// The refund of these items against what the sale has left. An item past what is left of its
// line (or of a product the sale did not sell) is refused with GiveBackLimitException, in whole
// units of the line.
RefundPlan planRefund(SaleBalance balance, const std::vector<RefundItem> &items);

struct RefundSources : SaleSources {
    // This device's warehouse, where units come back when the sale line names none.
    Reader<std::optional<QString>> deviceWarehouse;
};

class RefundRepository : private SaleStore<RefundSources> {
public:
    using Sources = RefundSources;

    explicit RefundRepository(Sources sources);

    // Refuses an empty list ("At least one item is required for a refund") before anything is
    // written, and, inside the write, an item past what its sale line has left to give back
    // (GiveBackLimitException). Any failure inside rolls every write back, the queue entry
    // included. Yields the refund's id.
    QCoro::Task<QString> processRefund(std::vector<RefundItem> items, std::optional<QString> note, QString orderId,
                                       RefundReason reason);
    // True once, for every product of the sale, its refunds reach the units of all its lines
    // together; false for a sale without lines or without refunds.
    QCoro::Task<bool> isFullyRefunded(QString orderId) const;
    QCoro::Task<double> getRefundedQuantity(QString orderId, QString productId) const;
    // Newest first.
    QCoro::Task<std::vector<Order>> getRefundsForOrder(QString orderId) const;
    // What the sale has left to give back, drafts of returns counted; none for a sale the device
    // does not hold.
    QCoro::Task<std::optional<SaleBalance>> saleBalance(QString orderId) const;

    // Whether a sale's prices held its tax: its stored total is the lines' net amount rather than
    // that amount with the tax added. False for a sale without tax.
    static bool pricesIncludeTax(const Order &sale, const std::vector<OrderItem> &lines, int scale = Money::kDefaultScale);
    int scale() const { return _sources.scale(); }
    // The whole units each line can still give back, given the units already refunded by product:
    // a product's refunded units are taken from its lines in order, so the second of two lines of
    // one product is refunded once the first is used up.
    static std::vector<int> refundableQuantities(const std::vector<OrderItem> &lines,
                                                 const std::map<QString, double> &refundedByProduct);

    static QCoro::Task<bool> _isFullyRefunded(QueryExecutor db, QString orderId);
    static QCoro::Task<double> _refundedQuantity(QueryExecutor db, QString orderId, QString productId);
};

std::shared_ptr<RefundRepository> makeRefundRepository(Ref &ref);

inline const Provider<std::shared_ptr<RefundRepository>> refundRepositoryProvider{"refundRepositoryProvider",
                                                                                 &makeRefundRepository};

} // namespace velmora
