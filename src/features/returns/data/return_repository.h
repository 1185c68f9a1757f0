#pragma once

// Returns from customers (sales returns) and to suppliers (purchase returns). A return is stored as
// a draft that moves no stock and books nothing; its approval moves the stock, recomputes the
// source document's return status and, unless the server approves it at once, books a local journal
// voucher that stands in for the server's until the document pull ties the two together (by the
// voucher's return_ref).
//
// A new return is sent to the server directly when the device is online and every record it names
// has a server id; otherwise, and after any failure of that request, its create is queued under
// the return's idempotency key. An approval is written with its queued request in one transaction;
// a direct approval that the server accepts takes that entry back, so a process stopped anywhere
// leaves no approval unsent. A reversal takes the approval's stock movement back, recomputes the
// source document's return status and is told to the server the same way.
//
//     auto returns = ProviderScope::of(this)->read(returnRepositoryProvider);
//     auto creating = returns->createPurchaseReturn({.contactId = supplier, .items = lines, .returnDate = date});
//     const QString id = co_await creating;
//     auto approving = returns->approvePurchaseReturn(id);
//     co_await approving;

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/accounts_table.h"
#include "core/db/tables/purchase_returns_table.h"
#include "core/db/tables/sales_returns_table.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/platform/clock.h"
#include "core/platform/online_now.h"
#include "core/platform/provider_scope.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/push/direct_send_sources.h"
#include "core/sync/push/keyed_send.h"
#include "core/utils/message_error.h"
#include "features/returns/data/return_item_input.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AccountRepository;
class HttpClient;
class NumberPoolService;
class SyncQueueDao;
class VoucherRepository;

// A return that cannot be created, approved or reversed as asked.
using ReturnValidationException = MessageError<"ReturnValidationException">;
// A line past what its source document has left to give back, or of a product the document lacks
// (no `left`). The line's name and what is left stay apart from the English message, for a screen
// to say them in its own language.
class ReturnLimitException : public ReturnValidationException {
public:
    ReturnLimitException(QString lineName, std::optional<double> left, QString message)
        : ReturnValidationException(std::move(message)), _lineName(std::move(lineName)), _left(left)
    {
    }
    const QString &lineName() const { return _lineName; }
    const std::optional<double> &left() const { return _left; }

private:
    QString _lineName;
    std::optional<double> _left;
};
// The source document (a sale, or a purchase invoice) has been returned in full already.
using InvoiceFullyReturnedException = MessageError<"InvoiceFullyReturnedException">;

namespace ReturnStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString approved = QStringLiteral("approved");
inline const QString reversed = QStringLiteral("reversed");
} // namespace ReturnStatus

// return_status of a sale or a purchase invoice.
namespace DocumentReturnStatus {
inline const QString none = QStringLiteral("none");
inline const QString partial = QStringLiteral("partial");
inline const QString full = QStringLiteral("full");
} // namespace DocumentReturnStatus

// How a sales return pays the customer back; any other text is treated as cash.
namespace RefundMethod {
inline const QString cash = QStringLiteral("cash");
inline const QString bank = QStringLiteral("bank");
inline const QString receivable = QStringLiteral("receivable");
} // namespace RefundMethod

struct NewPurchaseReturn {
    std::optional<QString> contactId; // the supplier's local id
    std::vector<ReturnItemInput> items;
    std::optional<QString> notes;
    std::optional<QString> purchaseInvoiceId; // local id
    std::optional<QString> reason;
    QDateTime returnDate;
};

// A return with its lines, as the detail screens show it.
struct SalesReturnWithItems {
    SalesReturn salesReturn;
    std::vector<SalesReturnItem> items;
};

struct PurchaseReturnWithItems {
    PurchaseReturn purchaseReturn;
    std::vector<PurchaseReturnItem> items;
};

struct NewSalesReturn {
    std::optional<QString> contactId; // the customer's local id
    std::vector<ReturnItemInput> items;
    std::optional<QString> notes;
    std::optional<QString> orderId; // the sale's local id
    std::optional<QString> reason;
    QString refundMethod = RefundMethod::cash;
    QDateTime returnDate;
};

class ReturnRepository {
public:
    struct Sources : DirectSendSources {
        NumberPoolReader numberPool;
        std::function<std::shared_ptr<AccountRepository>()> accounts;
        std::function<std::shared_ptr<VoucherRepository>()> vouchers;
        // The base currency's decimal places, to which a placeholder voucher's amounts are taken;
        // none given: two.
        std::function<int()> baseScale;
        std::shared_ptr<Clock> clock; // the real one when null
        // This device's warehouse, where a line's stock moves when its source names none.
        std::function<std::optional<QString>()> deviceWarehouse;
    };

    explicit ReturnRepository(Sources sources);
    virtual ~ReturnRepository() = default;

    // Refuses before anything is written: no line ("Purchase return must have at least one item"),
    // a line without a product ("One of the items has no product reference. Please refresh the
    // invoice and retry."), an invoice returned in full (InvoiceFullyReturnedException "This
    // purchase invoice has already been fully returned."). Yields the draft's local id.
    QCoro::Task<QString> createPurchaseReturn(NewPurchaseReturn draft);
    // draft → approved: the lines' quantities leave their products' stock and the invoice's return
    // status is recomputed from its approved returns. Refuses an unknown return ("Purchase return
    // not found"), one that is not a draft ("Only draft purchase returns can be approved"), and a
    // return of an invoice past what its approved returns have left of it (ReturnLimitException).
    QCoro::Task<void> approvePurchaseReturn(QString id);

    // The sales twin of createPurchaseReturn ("Sales return must have at least one item"; a sale
    // returned in full: "This invoice has already been fully returned."). Quantities are base
    // units. A return of a sale gives back only what the sale has left (sale_give_back.h), drafts
    // counted: a product it did not sell, more units than are left or more money than its share is
    // refused (ReturnValidationException naming the line and what is left).
    QCoro::Task<QString> createSalesReturn(NewSalesReturn draft);
    // draft → approved: the lines' quantities go back into stock (the variant's, and the warehouse
    // the sale took them from) and the sale's return status is recomputed from its approved
    // returns; the local voucher credits the account the refund method names. Refuses "Sales
    // return not found", "Only draft sales returns can be approved", and a return of a sale past
    // what its refunds and approved returns have left of it.
    QCoro::Task<void> approveSalesReturn(QString id);

    // approved → reversed: the stock the approval moved goes back (a line whose product is gone
    // is skipped; stock may go below zero) and the source document's return status is recomputed
    // from the approved returns left. Refuses "Purchase return not found" / "Sales return not
    // found", and a return that is not approved ("Only approved purchase returns can be reversed",
    // "Only approved sales returns can be reversed"), also when another reversal got there first.
    QCoro::Task<void> reversePurchaseReturn(QString id);
    QCoro::Task<void> reverseSalesReturn(QString id);

    // Live lists, newest return date first: every return when the status is none or empty, else
    // those in that status. They run again whenever their table changes.
    [[nodiscard]] WatchSubscription watchSalesReturns(std::optional<QString> status, std::function<void(std::vector<SalesReturn>)> onRows,
                                                      WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchPurchaseReturns(std::optional<QString> status,
                                                         std::function<void(std::vector<PurchaseReturn>)> onRows,
                                                         WatchErrorHandler onError = {}) const;
    // None for an id no return of that kind has.
    QCoro::Task<std::optional<SalesReturnWithItems>> getSalesReturnWithItems(QString id) const;
    QCoro::Task<std::optional<PurchaseReturnWithItems>> getPurchaseReturnWithItems(QString id) const;

    QCoro::Task<std::optional<PurchaseReturn>> getPurchaseReturnById(QString id) const;
    // In the order they were written.
    QCoro::Task<std::vector<PurchaseReturnItem>> getPurchaseReturnItems(QString returnId) const;
    QCoro::Task<std::optional<SalesReturn>> getSalesReturnById(QString id) const;
    QCoro::Task<std::vector<SalesReturnItem>> getSalesReturnItems(QString returnId) const;

    // The server id of the row with that local id in "contacts", "products", "orders" or
    // "purchaseInvoices", when it has a non-blank one; none for any other key.
    static QCoro::Task<std::optional<QString>> _resolveServerId(QueryExecutor executor, QString tableKey, QString localId);

    // For the rollback of a return the server refused for good, in its transaction: the stock the
    // return's approval moved here goes back (a draft moved none). Yields the source document's
    // local id, whose return status _recomputeSourceStatus works out again once the return is gone.
    static QCoro::Task<std::optional<QString>> _takeBackApprovalStock(Transaction tx, QString entityType, QString id, QDateTime now);
    static QCoro::Task<void> _recomputeSourceStatus(Transaction tx, QString entityType, QString sourceId);

    // The refund account of a method: "bank" tries bank, main_bank, main_cash; "receivable" tries
    // accounts_receivable, receivable, main_cash; any other main_cash.
    static QCoro::Task<std::optional<Account>> _resolveRefundAccount(std::shared_ptr<AccountRepository> accounts,
                                                                     QString refundMethod);

private:
    bool _isOnline() const { return isOnlineNow(_sources.connectivity); }
    QDateTime _now() const;
    int _scale() const { return _sources.baseScale ? _sources.baseScale() : Money::kDefaultScale; }
    std::optional<QString> _deviceWarehouse() const { return _sources.deviceWarehouse ? _sources.deviceWarehouse() : std::nullopt; }

    // Written once for both kinds; each kind is a description in the source file.
    template <class Side>
    QCoro::Task<QString> _create(typename Side::Draft draft);
    // An approval or a reversal: the status moves, the stock with it, and the server is told.
    enum class StepOf { approval, reversal };
    template <class Side>
    QCoro::Task<void> _step(QString id, StepOf step);
    QCoro::Task<QString> _nextNumber(QString entity, QString tag);
    // Sends a new return directly; true once the server has accepted it (the row is then synced).
    // The direct create's claimed entry: completed when the server took the create, else left for the
    // push.
    QCoro::Task<void> _settleDirect(std::shared_ptr<SyncQueueDao> queue, SyncQueueData claimed, bool accepted);
    // A refusal of the create by the server (a 400 or 422, as a return past what its sale has
    // left) is written to `refusal`, with the server's message.
    QCoro::Task<bool> _sendCreate(QString table, QString path, QString answerKey, QString id, QString key, Json body,
                                  std::shared_ptr<std::optional<QString>> refusal);
    // Sends an approval or a reversal the queue already holds; true once the server has accepted
    // it (the entry is then taken back and the row synced).
    QCoro::Task<bool> _sendFollowUp(QString table, QString path, QString entityType, QString operation, QString id, QString key);
    // The local placeholder of an approval the server has not accepted at once, booked unless the
    // approval queued under `approvalKey` has reached the server meanwhile.
    template <class Side>
    QCoro::Task<void> _bookPlaceholder(typename Side::Row row, std::vector<typename Side::Item> items, QString approvalKey);

    Sources _sources;
    RepositorySources _store; // over the sources' database and queue
};

std::shared_ptr<ReturnRepository> makeReturnRepository(Ref &ref);

// One store per scope; it reads the scope's current database, queue, clients and services at each
// call.
inline const Provider<std::shared_ptr<ReturnRepository>> returnRepositoryProvider{"returnRepositoryProvider",
                                                                                 &makeReturnRepository};

} // namespace velmora
