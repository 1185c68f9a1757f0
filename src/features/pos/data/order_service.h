#pragma once

// Records a sale made at the counter. The sale goes to the server directly when the device is
// online and everything it names is known there; whatever the server says short of a refusal, the
// sale is then stored on the device in one transaction: the order, its lines, the stock it takes
// and, when the server does not have it yet, the queue entry that brings it there. A sale the
// server has not accepted also books its local receipt voucher.

#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/db/tables/accounts_table.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/currency/data/currency_repository.h"
#include "features/pos/data/receipt_builder.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/vouchers/data/voucher_repository.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class AccountRepository;
class NumberPoolService;
class SyncQueueDao;

// Products of the cart that this device does not hold; what() is
// "Please sync data before placing orders. Unsynced: " + the names joined by ", ".
class SyncRequiredException : public std::runtime_error {
public:
    explicit SyncRequiredException(QStringList productNames);
    const QStringList &productNames() const { return _names; }

private:
    QStringList _names;
};

// What() is "Insufficient stock for " + name + " (available: " + available + ", requested: " +
// requested + ")", the quantities in their shortest decimal form.
class InsufficientStockException : public std::runtime_error {
public:
    InsufficientStockException(QString productName, double available, double requested);
    const QString &productName() const { return _name; }
    double available() const { return _available; }
    double requested() const { return _requested; }

private:
    QString _name;
    double _available;
    double _requested;
};

// The server answered the sale with a status in the 400s: the sale is cancelled and nothing of it
// is stored. What() is "Server rejected order (" + status + "): " + message.
class ServerRejectionException : public std::runtime_error {
public:
    ServerRejectionException(int statusCode, QString message);
    int statusCode() const { return _status; }
    const QString &message() const { return _message; }

private:
    int _status;
    QString _message;
};

// A tender refused before anything is recorded; what() is "Exception: " + the message (Arabic only).
class McTenderException : public std::runtime_error {
public:
    explicit McTenderException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

// A currency of the tender has no cash box and none could be made for it.
class MissingCurrencyCashAccountException : public std::runtime_error {
public:
    explicit MissingCurrencyCashAccountException(QString currencyCode);
    const QString &currencyCode() const { return _code; }

private:
    QString _code;
};

// One amount handed over in one currency (by local id; the code finds a currency whose local id
// the device no longer has).
struct McTenderLine {
    QString currencyId;
    QString currencyCode;
    Money amount; // in that currency; taken to its scale when the sale is recorded
};

// The change handed back, in one currency; the amount is positive.
using McChangeLine = McTenderLine;

// More rows that commit with a sale: prepared once the sale is settled (checked, and answered by
// the server when it was sent), through the database object; then written in the sale's own
// transaction, so they and the order are stored together or not at all. The transaction is one
// database job: write() runs on the database thread, issues its statements through tx and awaits
// nothing else (see QueryExecutor::transactionJob).
class SaleFollowUp {
public:
    virtual ~SaleFollowUp() = default;
    virtual QCoro::Task<void> prepare(QString orderId) = 0;
    virtual QCoro::Task<void> write(Transaction tx, QString orderId) = 0;
};

// A recorded sale. Once a caller holds one, the order is stored: the warnings name what went wrong
// afterwards or what the device let through because the server already has the sale, and none of
// them means the sale failed.
struct PlacedOrder {
    QString id;                    // the order's local id
    bool acceptedByServer = false; // false: queued for the sync engine, with a local voucher
    QStringList warnings;
};

class OrderService {
public:
    // Everything the service uses, read at the moment it is needed, so a database reopened after a
    // restore or a client rebuilt after a sign-in is the one a sale meets.
    struct Sources {
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<SyncQueueDao>> queue;
        Reader<std::shared_ptr<NumberPoolService>> numberPool;
        Reader<std::shared_ptr<HttpClient>> client;
        Reader<std::shared_ptr<ConnectivityMonitor>> connectivity;
        Reader<std::shared_ptr<Clock>> clock;
        Reader<std::shared_ptr<AccountRepository>> accounts;
        Reader<std::shared_ptr<VoucherRepository>> vouchers;
        Reader<PaymentMethod> paymentMethod;
        Reader<std::optional<QString>> customerId;
        Reader<QString> couponCode;
        Reader<std::optional<CurrencyItem>> displayCurrency;
        // "device_warehouse_id": the warehouse this device sells from.
        Reader<std::optional<QString>> deviceWarehouseId;
    };

    // The direct request is given up after this long and the sale is queued instead.
    static constexpr std::chrono::milliseconds kDirectTimeout{5000};

    explicit OrderService(Sources sources);

    // Records the sale of the cart with the amount paid; a tender currency, when given, is stamped
    // on the order in place of the display currency. Refuses before anything is sent or written
    // with SyncRequiredException or InsufficientStockException; ServerRejectionException when the
    // server refuses it. Any other failure before the order is stored passes through, and then
    // nothing is stored or queued.
    QCoro::Task<PlacedOrder> placeOrder(CartState cart, Money paid,
                                        std::optional<QString> tenderCurrencyLocalId = std::nullopt);

    // Records a sale paid in one or more currencies: the order as placeOrder records it with
    // nothing paid, so the sale is booked on the customer's account; then, in the same transaction,
    // the local receipt that moves what was received from the receivable into each currency's cash
    // box, and the queued receipt ("mc_receipt") that brings the payment to the server, whether or
    // not the server took the sale directly. A tender worth more than the total with no change
    // line hands the difference back in the base currency, from its cash box. Needs a customer. Refuses before anything is recorded
    // with McTenderException or MissingCurrencyCashAccountException (a cash account made for a
    // currency on the way stays), or with the refusals of placeOrder.
    QCoro::Task<PlacedOrder> placeOrderMultiCurrency(CartState cart, std::optional<McChangeLine> change,
                                                     std::vector<McTenderLine> tenders);

    // A warehouse reference as the payload sends it: the server id (a number when it reads as one),
    // the local id while the warehouse has none, or nothing when it is not stored or deleted.
    static QCoro::Task<Json> _resolveLineWarehouseFk(QueryExecutor db, QString warehouseLocalId);
    // Takes the base quantity from the warehouse's stock row of the product (and variant), making
    // the row when there is none; the stock may fall below 0.
    static QCoro::Task<void> _decrementWarehouseStock(QueryExecutor db, QString productId,
                                                      std::optional<QString> variantId, QString warehouseId,
                                                      double baseQuantity, QDateTime now);
    // The message of a refusal's body: the text itself, "message", else "error", else the body.
    static std::optional<QString> _extractErrorMessage(const Json &body);

    // The local receipt voucher of a sale the server does not have yet, from the default accounts
    // read before (by default-for key), made ready for the sale's transaction, which numbers it
    // and writes it with the order. Needs nothing of the service, so a database job makes it too.
    // Failures pass to the caller; a missing payment or revenue account (or a sale of nothing)
    // books none.
    static std::optional<PreparedVoucher> _preparePosVoucher(const VoucherRepository::ApprovedVoucherRules &rules,
                                                             const std::map<QString, Account> &roles,
                                                             std::vector<CartItem> items, std::optional<QString> customerId,
                                                             QString orderId, QString paymentMethod, Money total, Money paid,
                                                             Money tax);

private:
    QCoro::Task<PlacedOrder> _placeOrder(CartState cart, Money paid, std::optional<QString> tenderCurrencyLocalId,
                                         std::shared_ptr<SaleFollowUp> followUp);
    // The order's number from the number pool service (which may ask the server for a range): the
    // trailing digits the server may take as the order's, or none (written as a debug line).
    static QCoro::Task<std::optional<qint64>> _reservedNumber(std::shared_ptr<NumberPoolService> pool, QString orderId);

    Sources _sources;
};

// A sale and its receipt as checkout completes them.
struct CompletedSale {
    PlacedOrder order;
    std::optional<ReceiptData> receipt;
    QString receiptError; // empty when the receipt was built
};

// Records the sale, then builds its receipt. Only a failure of the sale itself reaches the caller
// as an exception: once the order is stored, a receipt that cannot be built is reported beside the
// recorded sale, so the cashier is never told to sell again what is already sold.
QCoro::Task<CompletedSale> placeOrderWithReceipt(std::shared_ptr<OrderService> service, CartState cart, Money paid,
                                                 std::function<ReceiptData(const PlacedOrder &)> buildReceipt);
// The same for a sale already on its way (either road of the order service); the caller keeps the
// service alive until the task ends.
QCoro::Task<CompletedSale> placeOrderWithReceipt(QCoro::Task<PlacedOrder> placing,
                                                 std::function<ReceiptData(const PlacedOrder &)> buildReceipt);

std::shared_ptr<OrderService> makeOrderService(Ref &ref);

inline const Provider<std::shared_ptr<OrderService>> orderServiceProvider{"orderServiceProvider", &makeOrderService};

} // namespace velmora
