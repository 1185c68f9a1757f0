#pragma once

// Money paid to suppliers: against one purchase invoice or in advance. A payment is stored on the
// device and sent to the server at once under its own idempotency key; whatever becomes of that
// request, the payment is kept, and when the server did not take it the same request waits in the
// outbound queue under the same key, so the server books it once. Only a payment the server took
// directly raises its invoice's paid amount here; a queued one leaves the invoice to the pull.
//
// A payment the server holds is reversed there first (queued when the server cannot be reached);
// one it never had is deleted on the device with its queued entries instead.
//
//     auto payments = ProviderScope::of(this)->read(supplierPaymentRepositoryProvider);
//     auto recording = payments->recordPayment({.supplierId = supplier, .paymentAccountId = cash, .amount = 40,
//                                               .paymentDate = now, .purchaseInvoiceId = invoice});
//     const QString id = co_await recording;

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/db/tables/supplier_payments_table.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_sources.h"
#include "core/utils/money.h"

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
class HttpClient;
class SyncQueueDao;
struct Account;

// A payment the store refuses; what() is "SupplierPaymentException: " + message, screens show the
// message alone.
class SupplierPaymentException : public std::runtime_error {
public:
    explicit SupplierPaymentException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

// What recordPayment is given, as the sheet or the form left it.
struct NewSupplierPayment {
    QString supplierId; // local contact id; empty: the cash supplier
    QString paymentAccountId;
    Money amount; // stored at the base currency's places
    QDateTime paymentDate;
    QString paymentMethod = QStringLiteral("cash"); // SupplierPaymentMethod
    std::optional<QString> purchaseInvoiceId;       // none or empty: a prepayment
    std::optional<QString> notes;
    std::optional<QString> checkNumber;
};

using PurchaseInvoicesHandler = std::function<void(std::vector<PurchaseInvoice>)>;

// What removing a payment that waits for the server came to.
enum class PendingPaymentRemoval { deletedLocally, reversed };

class SupplierPaymentRepository : public PurchaseStore {
public:
    // The database, queue, tenant client, account store and clock.
    using Sources = PurchaseSources;

    explicit SupplierPaymentRepository(Sources sources);
    virtual ~SupplierPaymentRepository() = default;

    // Refuses, in this order and before anything is stored: an amount of 0 or less, a cheque
    // without its number, no supplier given while the device holds no cash supplier, a payment
    // account that is no longer active ("Account is inactive: " + its name). Then stores
    // the payment and POSTs it to "/purchase/payment/store"; an answer that is a JSON object marks
    // it synced with the server's id, number and voucher and raises the invoice; any other outcome
    // queues the same body under the payment's key (priority 0). Yields the local id either way;
    // only a failure of the insert itself is thrown.
    QCoro::Task<QString> recordPayment(NewSupplierPayment payment);
    // A cash payment tied to no invoice.
    QCoro::Task<QString> createPayment(QString supplierId, QString paymentAccountId, Money amount, QDateTime paymentDate,
                                       std::optional<QString> notes);

    // Asks the server to reverse a payment it holds. Accepted: the payment is marked deleted and
    // " [REVERSED]", and its invoice lowered. Refused (400 to 499): SupplierPaymentException with
    // the server's message, nothing changed. Not reached, or any other failure: the reversal is
    // queued, the payment marked deleted and " [REVERSED-QUEUED]", the invoice left alone. A
    // payment without a server id is refused (the pending-payment sheet deletes it instead).
    QCoro::Task<void> reversePayment(QString id);

    // What the business owes the supplier: credit minus debit of the approved vouchers' lines of
    // that contact on the default accounts-payable account, summed exactly; 0 without that account.
    QCoro::Task<double> getSupplierBalance(QString supplierId) const;

    QCoro::Task<std::optional<SupplierPayment>> getById(QString id) const;
    // The local voucher a payment's voucher link names: the voucher of that id, else the one the
    // server knows by it (a link written before the voucher was pulled); none when the device
    // holds neither.
    QCoro::Task<std::optional<QString>> localVoucherId(QString link) const;
    // The newest queue entry of the payment, none when it has none.
    QCoro::Task<std::optional<SyncQueueData>> latestQueueEntry(QString paymentId) const;
    // Puts every queue entry of the payment back to pending with no retries and no error; starts
    // no push. A payment without entries changes nothing.
    QCoro::Task<void> retryQueued(QString paymentId);
    // Takes a payment the server has not confirmed off the device: one it never had is marked
    // deleted and its queue entries removed, in one transaction; one it holds by now (a server id)
    // is reversed as reversePayment does, since deleting it here alone would leave the server's
    // payment standing. "Payment not found" for an unknown id.
    QCoro::Task<PendingPaymentRemoval> removePending(QString paymentId);

    // The supplier's invoices that still want paying: not deleted, not draft, cancelled or paid,
    // with less paid than their total; newest invoice date first. Delivered now and after every
    // change of the invoices.
    [[nodiscard]] WatchSubscription watchOpenInvoices(QString supplierId, PurchaseInvoicesHandler onRows,
                                                      WatchErrorHandler onError = {}) const;
    // What an invoice still wants: its total less what is paid, never below 0, exact to the
    // thousandth.
    static double remainingOf(const PurchaseInvoice &invoice);

    // The accounts a supplier is paid from: active, not parents, with a code under "111" or "112"
    // or the default-for key "main_cash" or "bank"; by code, then name.
    QCoro::Task<std::vector<Account>> paymentAccounts() const;
    static bool isPaymentAccount(const Account &account);

    // "yyyy-MM-dd" of the date, the year unpadded.
    static QString _fmtDate(const QDateTime &date);

private:
    std::shared_ptr<AccountRepository> _accountRepo() const;
    QCoro::Task<void> _ensureTable() const;
    QDateTime _now() const;

};

std::shared_ptr<SupplierPaymentRepository> makeSupplierPaymentRepository(Ref &ref);

// One store per scope; it reads the scope's current database, queue and tenant client at each call.
inline const Provider<std::shared_ptr<SupplierPaymentRepository>> supplierPaymentRepositoryProvider{
    "supplierPaymentRepositoryProvider", &makeSupplierPaymentRepository};

} // namespace velmora
