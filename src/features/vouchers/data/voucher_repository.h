#pragma once

// The one writer of vouchers and their lines, and the one place that moves account balances for
// them. A voucher entered by the user (create) is a draft sent to the server directly when it can
// be, else queued; approval, reversal and deletion change the local rows first and then tell the
// server, directly or through the outbound queue. createApproved records the local accounting of a
// sale or a return that the server does not have yet, which the document pull later adopts or
// replaces by the server's own voucher.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/online_now.h"
#include "core/platform/provider_scope.h"
#include "core/sync/push/direct_send_sources.h"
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

class HttpClient;
class NumberPoolService;
class SyncQueueDao;

// One line of a voucher as callers give it. Amounts are in the base currency (the store takes them
// to its scale); a line entered in another currency also names it, its rate and the amount in it.
struct VoucherItemInput {
    QString accountId; // local id
    QString accountName;
    Money debit;
    Money credit;
    std::optional<QString> description;
    std::optional<QString> costCenterId;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<Money> amountCurrency; // in the line's currency
};

// A line as its row stores it: its account, and its amounts already in the REAL columns.
struct VoucherLineRow {
    QString accountId; // local id
    QString accountName;
    VoucherItemsCompanion columns;
};

// Input a voucher cannot be made from; what() is "VoucherValidationException: " + message.
class VoucherValidationException : public std::runtime_error {
public:
    explicit VoucherValidationException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

// Debits and credits that differ by so much as a minor unit; what() is
// "VoucherUnbalancedException: debit=" + debit total + ", credit=" + credit total.
class VoucherUnbalancedException : public std::runtime_error {
public:
    VoucherUnbalancedException(Money debitTotal, Money creditTotal);
    Money debitTotal() const { return _debit; }
    Money creditTotal() const { return _credit; }

private:
    Money _debit;
    Money _credit;
};

// What links a local voucher to the document it books, so the pull can match the server's voucher.
struct VoucherLinks {
    std::optional<QString> orderId;   // local id of the sale
    std::optional<QString> returnRef; // returnVoucherRef of the return
};

// What the store makes of a voucher before it writes it, whether a draft entered by the user or
// an approved voucher booked for a sale or a return.
struct VoucherDocument {
    QString id;
    QString number;
    QString type;
    std::optional<QString> contactId;
    std::optional<QString> description;
    std::vector<VoucherItemInput> items;
    QDateTime voucherDate;
    QDateTime createdAt;
    QString idempotencyKey; // a new UUID; the caller may put its own in its place before writing
};

// An approved voucher fixed before it is written: validated, numbered, with its ids and key. A
// caller that books a voucher inside a transaction of its own prepares it first, since the number
// comes from the pool, which uses the database object and so cannot run inside the transaction.
struct PreparedVoucher : VoucherDocument {
    Money totalAmount;
    VoucherLinks links;
    // The base currency's scale, when the transaction that writes the voucher has read it already:
    // the write books the balances at it instead of reading it again.
    std::optional<int> scaleInTransaction;
};

// A voucher with its lines in table order.
struct VoucherWithItems {
    Voucher voucher;
    std::vector<VoucherItem> items;
};

enum class VoucherResyncOutcome { requeued, alreadySynced, notFound, failed };
// "VoucherResyncOutcome." + the value's name.
QString voucherResyncOutcomeText(VoucherResyncOutcome outcome);

struct VoucherResyncResult {
    VoucherResyncOutcome outcome = VoucherResyncOutcome::failed;
    std::optional<QString> error; // only with failed
};

// The display currency a draft's payload is stamped with when the caller names no currency.
struct VoucherCurrencyStamp {
    QString currencyId; // local id
    double exchangeRate = 0.0;
};

using VouchersHandler = std::function<void(std::vector<Voucher>)>;

class VoucherRepository {
public:
    // Each read at the moment it is needed, so the store follows a database reopened after a
    // restore, the tenant client of the current sign-in and the display currency chosen now; any
    // may give nothing once its scope has gone.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using NumberPoolReader = std::function<std::shared_ptr<NumberPoolService>()>;
    struct Sources : DirectSendSources {
        NumberPoolReader numberPool;
        std::function<std::optional<VoucherCurrencyStamp>()> displayCurrency;
        std::shared_ptr<Clock> clock;
    };

    explicit VoucherRepository(Sources sources);
    virtual ~VoucherRepository() = default;

    // Refuses, before anything is written: no lines ("Voucher must have at least one item");
    // debits and credits that are not equal in minor units, each line's amounts taken to `scale`
    // places (VoucherUnbalancedException); a debit total of 0 or less ("Voucher total amount must
    // be > 0"). The scale is the base currency's.
    static void validate(const std::vector<VoucherItemInput> &items, int scale = Money::kDefaultScale);

    // A draft entered by the user. Refuses as validate() does before anything is written, and a line
    // on an account that is no longer active ("Account is inactive: " + its name). The voucher and
    // its lines (each amount taken to the base currency's scale) are stored with a new idempotency key;
    // the payload names the contact and accounts by server id where they have one, the currency
    // given (else the display currency) and, for a receipt or payment, the wire type the server
    // books it as. It is sent at once when the device is online and the contact and every line
    // account have whole-number server ids; otherwise, and after any failure of that send, its
    // create is queued under the voucher's key (offline in the same transaction as the rows).
    // Yields the voucher's local id either way.
    QCoro::Task<QString> create(std::optional<QString> contactId, std::optional<QString> description,
                                std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                std::vector<VoucherItemInput> items, QString type, QDateTime voucherDate);

    // Draft to approved, moving every line's account balance, in one transaction. Without a server
    // id the approval rides in the create still pending ("auto_approve"), else is queued to the
    // local placeholder; with one it is sent at once when online, else queued. A refusal of the
    // server (400 or 422) undoes the approval and throws VoucherValidationException with the
    // server's message (or "Server rejected approval"); every other failure queues it.
    QCoro::Task<void> approveVoucher(QString id);
    // Cancels an approved voucher by a mirrored approved voucher ("Reversal of " + number) that
    // moves every balance back, in one transaction; the server is told as for an approval, under
    // the key "reverse-voucher-" + id. Yields the reversal's local id.
    QCoro::Task<QString> reverseVoucher(QString id);
    // Removes a draft and its lines. One the server never had takes its queue entries with it; one
    // it has is cancelled there through the queue.
    QCoro::Task<void> deleteVoucher(QString id);
    // Puts a voucher whose push went astray back in the queue: its entries reset to pending, or,
    // with none left, its push rebuilt from the stored rows. A reversal voucher is never created on
    // the server by itself: its original's reversal entry is reset or queued again. Never throws.
    QCoro::Task<VoucherResyncResult> resync(QString id);

    QCoro::Task<std::optional<Voucher>> getById(QString id) const;
    // The voucher with that id, delivered now and after every change of the table (the push and
    // the pull numbering, approving or syncing it); none while no voucher has it.
    [[nodiscard]] WatchSubscription watchById(QString id, std::function<void(std::optional<Voucher>)> onRow,
                                              WatchErrorHandler onError = {}) const;
    // The voucher a reversal link names: the link holds its local id, or the server's id of it
    // (a reversal the server accepted names its mirror so until the next pull).
    QCoro::Task<std::optional<Voucher>> getLinked(QString id) const;
    QCoro::Task<std::vector<VoucherItem>> getVoucherItems(QString voucherId) const;
    QCoro::Task<std::optional<VoucherWithItems>> getVoucherWithItems(QString id) const;
    // The vouchers whose number contains the search (any case; "%" and "_" act as wildcards) and
    // whose type and status are those given (none or empty: any), newest created first; delivered
    // now and after every change of the table.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, std::optional<QString> status,
                                             std::optional<QString> type, VouchersHandler onRows,
                                             WatchErrorHandler onError = {}) const;

    // The create payload of a voucher: header, currency stamp (the given keys, may be empty),
    // contact, then the lines ("JV") or the two sides with the wire type. `direct` is false when
    // the contact or a line account has no whole-number server id.
    struct CreatePayload {
        Json payload;
        bool direct = true;
    };
    static QCoro::Task<CreatePayload> buildCreatePayload(QueryExecutor executor, QString type, QDateTime voucherDate,
                                                         std::optional<QString> description, QString idempotencyKey,
                                                         Json currencyStamp, std::optional<QString> contactId,
                                                         std::vector<VoucherItemInput> items);
    // A voucher's create made again from its stored row and lines (in the order written, their
    // amounts at the base currency's scale) under `idempotencyKey`, as buildCreatePayload made it
    // when the voucher was drafted; the currency stamp, which the row does not keep, is left out.
    static QCoro::Task<CreatePayload> storedCreatePayload(QueryExecutor executor, Voucher voucher, QString idempotencyKey);

    // Records an approved voucher on this device only, never queued and never sent: in one
    // transaction the voucher (synced, with a new idempotency key and its links), its lines in the
    // order given (each amount taken to the base currency's scale), and the balance of every line's
    // account moved by its nature. totalAmount is stored as given, at that scale. Yields the
    // voucher's local id.
    QCoro::Task<QString> createApproved(std::optional<QString> contactId, std::optional<QString> description,
                                        std::vector<VoucherItemInput> items, QString type, QDateTime voucherDate,
                                        Money totalAmount, VoucherLinks links = {});

    // createApproved in two steps, for a voucher that must commit with the caller's own rows: the
    // checks and the number (refusing as createApproved does), then the writes on the caller's
    // transaction.
    QCoro::Task<PreparedVoucher> prepareApproved(std::optional<QString> contactId, std::optional<QString> description,
                                                 std::vector<VoucherItemInput> items, QString type,
                                                 QDateTime voucherDate, Money totalAmount, VoucherLinks links = {});
    static QCoro::Task<void> writeApproved(Transaction tx, PreparedVoucher voucher);
    // A voucher's lines on the transaction that writes the voucher, each under a new id, in the
    // order given.
    static QCoro::Task<void> writeLines(Transaction tx, QString voucherId, std::vector<VoucherLineRow> lines);
    // What prepareApproved checks against and stamps: the base currency's scale the lines balance
    // and are stored at (readBaseCurrencyScale, on the caller's executor), and the time of creation.
    struct ApprovedVoucherRules {
        int scale = Money::kDefaultScale;
        QDateTime createdAt;
    };
    // prepareApproved without the number and without the repository, so a database job can
    // prepare a voucher whose number it takes from the pool in its own transaction
    // (NumberPoolService::issueIn, falling back to getNextVoucherNumber). Refuses as
    // prepareApproved does.
    static PreparedVoucher prepareApprovedUnnumbered(const ApprovedVoucherRules &rules, std::optional<QString> contactId,
                                                     std::optional<QString> description,
                                                     std::vector<VoucherItemInput> items, QString type,
                                                     QDateTime voucherDate, Money totalAmount, VoucherLinks links = {});

    // The pool's next "voucher" number (the type code as tag); a placeholder of the type code,
    // "-DRAFT-" and eight upper-case characters when the pool cannot give one. Never fails.
    QCoro::Task<QString> getNextVoucherNumber(QString type);

private:
    bool _isOnline() const { return isOnlineNow(_sources.connectivity); }
    // The voucher, refused ("Voucher not found", else `refusal`) unless it is stored at `status`.
    QCoro::Task<Voucher> _voucherAt(QString id, QString status, QString refusal) const;
    QCoro::Task<Json> _stampVoucherCurrency(QueryExecutor executor, std::optional<QString> currencyId,
                                            std::optional<double> exchangeRate) const;
    QCoro::Task<void> _enqueueRebuiltVoucherPush(Voucher voucher);

    Sources _sources;
    RepositorySources _store; // after _sources, which it reads
};

std::shared_ptr<VoucherRepository> makeVoucherRepository(Ref &ref);

// One store per scope; it reads the scope's current database and number pool at each call.
inline const Provider<std::shared_ptr<VoucherRepository>> voucherRepositoryProvider{"voucherRepositoryProvider",
                                                                                   &makeVoucherRepository};

} // namespace velmora
