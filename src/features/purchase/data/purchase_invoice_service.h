#pragma once

// Supplier invoices, made from a purchase order or directly. Both raise stock and the
// moving-average purchase price of each product or variant on the device and queue the invoice
// for the server, which posts its accounting; the default inventory and accounts-payable accounts
// must exist all the same. An invoice from an order also raises the order lines' invoiced
// quantities and moves the order on, and is stored locally only once the pull brings the server's
// copy; a direct invoice is stored at once, approved, with its lines. The rows, the stock and the
// queue entries of one invoice commit together.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class AccountRepository;
class NumberPoolService;
class SyncQueueDao;

// One invoice line. Amounts are in the invoice's currency, the quantity in the line's unit.
struct PurchaseInvoiceLineItem {
    QString productId;
    std::optional<QString> variantId;
    std::optional<QString> purchaseOrderItemId; // the order line invoiced; none on a direct invoice
    QString productName;
    double quantity = 0.0;
    double unitPrice = 0.0;
    double taxRate = 0.0; // percent of quantity × unit price
    double taxAmount = 0.0;
    double lineTotal = 0.0; // net of the line's discount
    // The unit the quantity and price are in: `conversionFactor` base units each (1: the base
    // unit). Stock is kept in base units, so the invoice stores and sends the line in them.
    std::optional<QString> unitId;
    double conversionFactor = 1.0;
    // Direct invoices only.
    std::optional<QString> warehouseId;
    std::optional<QString> batchNumber;
    std::optional<QDateTime> expiryDate;
    std::optional<QDateTime> manufactureDate;

    bool operator==(const PurchaseInvoiceLineItem &) const = default;
};

// A line's tax rate as a shop reads it: to two decimal places at most, with the places it has and
// no more (15, 7.5, 14.98), never the tail of a binary fraction.
QString invoiceTaxRateText(double rate);

// What an order has left to invoice, proposed before the invoice is made.
struct PurchaseInvoiceSummary {
    std::optional<QString> poNumber;
    std::optional<QString> supplierName;
    std::optional<QDateTime> orderDate;
    std::vector<PurchaseInvoiceLineItem> items; // in the order the lines are stored
    double subtotal = 0.0;
    double taxTotal = 0.0;
    double discountTotal = 0.0; // the order lines' discounts, prorated to what is invoiced
    double grandTotal = 0.0;    // subtotal + tax total − discount total
    int itemCount = 0;

    bool operator==(const PurchaseInvoiceSummary &) const = default;
};

// The service's refusal; what() is "PurchaseInvoiceException: " + message, which screens show as
// the service words it.
class PurchaseInvoiceException : public std::runtime_error {
public:
    explicit PurchaseInvoiceException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

class PurchaseInvoiceService : public PurchaseStore {
public:
    // The database, queue, account store, number pool, clock and this device's warehouse.
    using Sources = PurchaseSources;

    explicit PurchaseInvoiceService(Sources sources);
    virtual ~PurchaseInvoiceService() = default;

    // One line per order line with something left to invoice: what was received and not yet
    // invoiced, or, while nothing has been received, what was ordered and not yet invoiced; the
    // line's tax and discount prorated to that quantity. Writes nothing. Refuses: "Purchase Order
    // not found", "Purchase Order has no items", a negative unit price, and "Nothing to invoice:
    // …" when no line has anything left.
    QCoro::Task<PurchaseInvoiceSummary> getInvoiceSummary(QString purchaseOrderId) const;

    // Invoices what the order has left, as a fresh summary gives it, in one transaction: the
    // approved invoice and its lines (in base units) stored as a direct invoice is, stock and
    // cost of every stored product or variant (a line in a unit with a factor adds its base
    // quantity at the price of one base unit) in this device's warehouse, the lines' invoiced
    // quantities, the order's status ("partial" while any ordered quantity is not received, else
    // "received"), and the queued order update ("received") and invoice create. The paid amount
    // is sent when above 0, never above the grand total. An approved, sent, partial or received
    // order is invoiced. Yields the new invoice's local id.
    QCoro::Task<QString> createFromPurchaseOrder(QString purchaseOrderId, double paidAmount);

    // Stores an approved invoice without an order, its lines and their raw-only columns, raises
    // stock and cost in the base currency (the price times the typed rate, else the currency's
    // stored rate, else 1) and queues the invoice, in one transaction. A line in a unit of several
    // base units is stored and sent in base units; the goods come into the line's warehouse, else
    // the invoice's, else this device's. The invoice's discount is
    // the sum of what each line's total takes off its quantity × price + tax, its total subtotal +
    // tax − discount, and the paid amount is kept between 0 and that total. Refuses before
    // anything is written (PurchaseInvoiceException); without a number from the pool it fails
    // with NumberPoolEmptyException and nothing is written. Yields the invoice's local id.
    QCoro::Task<QString> createDirectInvoice(std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                             std::optional<QString> warehouseId,
                                             std::vector<PurchaseInvoiceLineItem> lines, std::optional<QString> notes,
                                             double paidAmount, QString paymentMethod, QString supplierId);

    // The factor from the invoice's currency to the base currency.
    static QCoro::Task<double> _baseCostFactor(QueryExecutor executor, std::optional<QString> currencyId,
                                               std::optional<double> typedRate);
    // The references the server understands: none for none or an empty id, else the stored row's
    // server id (a number when it reads as one), else the local id for the push to replace.
    static QCoro::Task<std::optional<Json>> _resolveCurrencyFk(QueryExecutor executor, std::optional<QString> currencyId);
    static QCoro::Task<std::optional<Json>> _resolveWarehouseFk(QueryExecutor executor, std::optional<QString> warehouseId);

private:
    std::shared_ptr<AccountRepository> _accounts() const;
    QCoro::Task<void> _requireDefaultAccounts(QString suffix) const;

};

std::shared_ptr<PurchaseInvoiceService> makePurchaseInvoiceService(Ref &ref);

// One service per scope.
inline const Provider<std::shared_ptr<PurchaseInvoiceService>> purchaseInvoiceServiceProvider{
    "purchaseInvoiceServiceProvider", &makePurchaseInvoiceService};

} // namespace velmora
