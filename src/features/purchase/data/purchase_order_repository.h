#pragma once

// The one store of purchase orders on the device. Orders and their lines are written to the local
// tables first; a new order is sent to the server at once when the device is online and the
// supplier and every product have whole-number server ids, else queued; edits and deletions are
// always queued; approval, cancellation and receipt are sent at once when the order has a server id
// and the device is online, and queued otherwise or when that request fails. Every entry that can
// be queued with the rows is queued in their transaction, so an order never exists on the device
// without the entry that brings it to the server.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/purchase_orders_table.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLatin1String>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

// The statuses of purchase_orders.status.
namespace PurchaseOrderStatus {
inline constexpr QLatin1String draft{"draft"};
inline constexpr QLatin1String approved{"approved"};
inline constexpr QLatin1String sent{"sent"}; // only a pulled order carries it
inline constexpr QLatin1String partial{"partial"};
inline constexpr QLatin1String received{"received"};
inline constexpr QLatin1String cancelled{"cancelled"};
} // namespace PurchaseOrderStatus

// The values of purchase_orders.invoice_status (and of the order filter).
namespace PurchaseOrderInvoiceStatus {
inline constexpr QLatin1String no{"no"};
inline constexpr QLatin1String toInvoice{"to_invoice"};
inline constexpr QLatin1String invoiced{"invoiced"};
} // namespace PurchaseOrderInvoiceStatus

// One purchase line while it is entered: the line of the order form, its line sheet and the direct
// invoice screen. Tax and discount are amounts of the whole line, not rates.
struct PurchaseOrderItemInput {
    QString productId;
    std::optional<QString> variantId;
    std::optional<QString> variantName;
    double quantity = 0.0;  // in the chosen unit
    double unitPrice = 0.0; // of one chosen unit
    double tax = 0.0;
    double discount = 0.0;
    std::optional<QString> unitId;   // none: the product's base unit
    std::optional<QString> unitName; // also set for the base unit
    std::optional<double> conversionFactor; // base units in one chosen unit; none with the base unit
    // Set on the direct invoice screen only, through copyWith.
    std::optional<QString> warehouseId;
    std::optional<QString> batchNumber;
    std::optional<QDateTime> expiryDate;
    std::optional<QDateTime> manufactureDate;

    // quantity × unitPrice + tax − discount, unrounded.
    double lineTotal() const { return quantity * unitPrice + tax - discount; }

    // A copy with each given field replaced; a field given none is kept, so a copy never clears
    // one. The other fields cannot change this way: a changed line is built anew.
    PurchaseOrderItemInput copyWith(std::optional<QString> warehouseId = std::nullopt,
                                    std::optional<QString> batchNumber = std::nullopt,
                                    std::optional<QDateTime> expiryDate = std::nullopt,
                                    std::optional<QDateTime> manufactureDate = std::nullopt) const;

    bool operator==(const PurchaseOrderItemInput &) const = default;
};

// An order and its lines in table order.
struct PurchaseOrderWithItems {
    PurchaseOrder order;
    std::vector<PurchaseOrderItem> items;
};

// The store's refusal; what() is "PurchaseOrderValidationException: " + message. Screens show the
// message alone.
class PurchaseOrderValidationException : public std::runtime_error {
public:
    explicit PurchaseOrderValidationException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

using PurchaseOrdersHandler = std::function<void(std::vector<PurchaseOrder>)>;

// What a line has left to invoice: received and not yet invoiced; while nothing is received,
// ordered and not yet invoiced, so an order invoiced before its goods arrive is not invoiced again
// for them.
double purchaseQuantityLeftToInvoice(const PurchaseOrderItem &line);

class PurchaseOrderRepository : public PurchaseStore {
public:
    // The database, queue, tenant client, connectivity, number pool and clock.
    using Sources = PurchaseSources;

    explicit PurchaseOrderRepository(Sources sources);
    virtual ~PurchaseOrderRepository() = default;

    // A draft numbered from the pool (a "PO-DRAFT-" placeholder when it cannot give one), stored
    // with its lines. Sent to "/purchase/order/store" at once, with no Idempotency-Key, when the
    // device is online and the supplier and every line's product have whole-number server ids;
    // otherwise queued with the rows (priority 0), and after a failed send queued then. Refuses
    // before anything is written: no lines, a quantity below 1, a negative unit price. Yields the
    // local id.
    QCoro::Task<QString> create(QString supplierId, QDateTime date, std::optional<QDateTime> expectedDate,
                                std::vector<PurchaseOrderItemInput> items, std::optional<QString> notes);
    // Replaces a draft's lines and header (an empty supplier, and a date or notes of none, keep the
    // stored ones) and folds the change into the order's pending create (no server id yet) or
    // update (server id), queuing one when there is none. Never sent at once.
    QCoro::Task<void> update(QString id, QString supplierId, QDateTime date, std::optional<QDateTime> expectedDate,
                             std::vector<PurchaseOrderItemInput> items, std::optional<QString> notes);
    // draft → approved.
    QCoro::Task<void> approve(QString id);
    // draft or approved → cancelled.
    QCoro::Task<void> cancel(QString id);
    // approved → received; every line's received quantity becomes its ordered quantity. No stock
    // moves: it rises when the order is invoiced, which a received order still is.
    QCoro::Task<void> markReceived(QString id);
    // Removes a draft and its lines. One the server holds is cancelled there through the queue; one
    // it never had takes its queued entries with it.
    QCoro::Task<void> remove(QString id);

    QCoro::Task<std::optional<PurchaseOrder>> getById(QString id) const;
    // In the order they were written.
    QCoro::Task<std::vector<PurchaseOrderItem>> getItems(QString orderId) const;
    QCoro::Task<std::optional<PurchaseOrderWithItems>> getWithItems(QString id) const;
    // The order's own row, delivered now and after every change of the table (a pulled number, a
    // pushed status); none while there is no such order.
    [[nodiscard]] WatchSubscription watchById(QString id, std::function<void(std::optional<PurchaseOrder>)> onRow,
                                              WatchErrorHandler onError = {}) const;
    // The orders whose number contains the search (any case; "%" and "_" act as wildcards) and of
    // the status (none or empty: any), newest order date first; delivered now and after every
    // change of the table.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::optional<QString> status,
                                             PurchaseOrdersHandler onRows, WatchErrorHandler onError = {}) const;

    // The pool's next "purchase_order" number, or "PO-DRAFT-" and eight upper-case characters.
    // Never fails.
    QCoro::Task<QString> getNextPoNumber();

    // What an order's detail offers besides its status steps: an invoice while any line has
    // something left to invoice, a goods receipt while an open order has anything still to come.
    static bool canInvoice(const PurchaseOrderWithItems &order);
    static bool canReceiveGoods(const PurchaseOrderWithItems &order);

    // The server id of a row of "contacts" or "products" by local id; none for any other table.
    static QCoro::Task<std::optional<QString>> _resolveServerId(QueryExecutor executor, QString table, QString localId);

private:
    enum class StatusStep { approve, cancel, receive };
    QCoro::Task<void> _step(StatusStep step, QString id);
};

std::shared_ptr<PurchaseOrderRepository> makePurchaseOrderRepository(Ref &ref);

// One store per scope; it reads the scope's current database, queue, client and pool at each call.
inline const Provider<std::shared_ptr<PurchaseOrderRepository>> purchaseOrderRepositoryProvider{
    "purchaseOrderRepositoryProvider", &makePurchaseOrderRepository};

} // namespace velmora
