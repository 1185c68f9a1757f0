#pragma once

// A refund gives back whole units of some lines of a sale. It is stored as a second, negative
// order whose customer is "refund:" + the sale's local id, puts the units back on the products'
// stock, marks the sale refunded once every unit sold is given back, and queues one request that
// the sync engine sends with the sale's server id; all of it in one transaction.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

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
    QString productId;
    QString productName;
    int quantity = 0;          // whole units, at least 1
    double unitPrice = 0.0;    // the sale line's price of one unit
    double taxPerUnit = 0.0;   // the sale line's tax over its quantity
    // The sale's prices already held the tax, so the customer paid the price alone.
    bool taxIncluded = false;
    // The sale line's variant and unit: its stock went out of the variant, in base units.
    std::optional<QString> variantId;
    std::optional<QString> unitId;
    double conversionFactor = 1.0; // base units per line unit

    bool operator==(const RefundItem &) const = default;
};

enum class RefundReason { customerRequest, defective, wrongItem, priceError, other };
// The name as the server reads it ("customerRequest").
QString refundReasonName(RefundReason reason);
// "RefundReason." + the name.
QString refundReasonText(RefundReason reason);

// What a refund of these items gives back, each amount rounded once per line to `scale` places:
// the units, the tax and the money the customer receives (the price, plus the tax where it came on
// top of the price, as the sale's own total had it).
struct RefundTotals {
    int quantity = 0;
    Money tax;
    Money amount;
};
RefundTotals refundTotals(const std::vector<RefundItem> &items, int scale = Money::kDefaultScale);

class RefundRepository {
public:
    struct Sources {
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<SyncQueueDao>> queue;
        Reader<std::shared_ptr<Clock>> clock;
        Reader<int> baseScale; // none given: two places
    };

    explicit RefundRepository(Sources sources);

    // Refuses an empty list ("At least one item is required for a refund") before anything is
    // written. The quantities are taken as given: the screen keeps them within what remains. Any
    // failure inside rolls every write back, the queue entry included. Yields the refund's id.
    QCoro::Task<QString> processRefund(std::vector<RefundItem> items, std::optional<QString> note, QString orderId,
                                       RefundReason reason);
    // True once, for every product of the sale, its refunds reach the units of all its lines
    // together; false for a sale without lines or without refunds.
    QCoro::Task<bool> isFullyRefunded(QString orderId) const;
    QCoro::Task<double> getRefundedQuantity(QString orderId, QString productId) const;
    // Newest first.
    QCoro::Task<std::vector<Order>> getRefundsForOrder(QString orderId) const;

    // Whether a sale's prices held its tax: its stored total is the lines' net amount rather than
    // that amount with the tax added. False for a sale without tax.
    static bool pricesIncludeTax(const Order &sale, const std::vector<OrderItem> &lines, int scale = Money::kDefaultScale);
    // The whole units each line can still give back, given the units already refunded by product:
    // a product's refunded units are taken from its lines in order, so the second of two lines of
    // one product is refunded once the first is used up.
    static std::vector<int> refundableQuantities(const std::vector<OrderItem> &lines,
                                                 const std::map<QString, double> &refundedByProduct);

    static QCoro::Task<bool> _isFullyRefunded(QueryExecutor db, QString orderId);
    static QCoro::Task<double> _refundedQuantity(QueryExecutor db, QString orderId, QString productId);

private:
    std::shared_ptr<AppDatabase> _db() const;

    Sources _sources;
};

std::shared_ptr<RefundRepository> makeRefundRepository(Ref &ref);

inline const Provider<std::shared_ptr<RefundRepository>> refundRepositoryProvider{"refundRepositoryProvider",
                                                                                 &makeRefundRepository};

} // namespace velmora
