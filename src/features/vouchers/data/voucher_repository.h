#pragma once

// The one writer of vouchers and their lines. This part records an approved voucher on the device
// alone (createApproved): the local accounting of a sale or a return that the server does not have
// yet, which the document pull later adopts or replaces by the server's own voucher.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class NumberPoolService;

// One line of a voucher as callers give it. Amounts are in the base currency; a line entered in
// another currency also names it, its rate and the amount in it.
struct VoucherItemInput {
    QString accountId; // local id
    QString accountName;
    double debit = 0.0;
    double credit = 0.0;
    std::optional<QString> description;
    std::optional<QString> costCenterId;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<double> amountCurrency;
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
    VoucherUnbalancedException(double debitTotal, double creditTotal);
    double debitTotal() const { return _debit; }
    double creditTotal() const { return _credit; }

private:
    double _debit;
    double _credit;
};

// What links a local voucher to the document it books, so the pull can match the server's voucher.
struct VoucherLinks {
    std::optional<QString> orderId;   // local id of the sale
    std::optional<QString> returnRef; // returnVoucherRef of the return
};

// An approved voucher fixed before it is written: validated, numbered, with its ids and key. A
// caller that books a voucher inside a transaction of its own prepares it first, since the number
// comes from the pool, which uses the database object and so cannot run inside the transaction.
struct PreparedVoucher {
    QString id;
    QString number;
    QString type;
    std::optional<QString> contactId;
    std::optional<QString> description;
    std::vector<VoucherItemInput> items;
    QDateTime voucherDate;
    QDateTime createdAt;
    double totalAmount = 0.0;
    VoucherLinks links;
    QString idempotencyKey; // a new UUID; the caller may put its own in its place before writing
};

class VoucherRepository {
public:
    // Read at every call, so the store follows a database reopened after a restore and the pool of
    // the current scope; either may give nothing once its scope has gone.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using NumberPoolReader = std::function<std::shared_ptr<NumberPoolService>()>;

    VoucherRepository(DatabaseReader database, NumberPoolReader numberPool, std::shared_ptr<Clock> clock);
    virtual ~VoucherRepository() = default;

    // Refuses, before anything is written: no lines ("Voucher must have at least one item");
    // debits and credits that are not equal in minor units, each line's amounts taken to the cent
    // (VoucherUnbalancedException); a debit total of 0 or less ("Voucher total amount must be > 0").
    static void validate(const std::vector<VoucherItemInput> &items);

    // Records an approved voucher on this device only, never queued and never sent: in one
    // transaction the voucher (synced, with a new idempotency key and its links), its lines in the
    // order given, and the balance of every line's account moved by its nature. totalAmount is
    // stored as given. Yields the voucher's local id.
    QCoro::Task<QString> createApproved(std::optional<QString> contactId, std::optional<QString> description,
                                        std::vector<VoucherItemInput> items, QString type, QDateTime voucherDate,
                                        double totalAmount, VoucherLinks links = {});

    // createApproved in two steps, for a voucher that must commit with the caller's own rows: the
    // checks and the number (refusing as createApproved does), then the writes on the caller's
    // transaction.
    QCoro::Task<PreparedVoucher> prepareApproved(std::optional<QString> contactId, std::optional<QString> description,
                                                 std::vector<VoucherItemInput> items, QString type,
                                                 QDateTime voucherDate, double totalAmount, VoucherLinks links = {});
    static QCoro::Task<void> writeApproved(Transaction tx, PreparedVoucher voucher);

    // The pool's next "voucher" number (the type code as tag); a placeholder of the type code,
    // "-DRAFT-" and eight upper-case characters when the pool cannot give one. Never fails.
    QCoro::Task<QString> getNextVoucherNumber(QString type);

private:
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseReader _database;
    NumberPoolReader _numberPool;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<VoucherRepository> makeVoucherRepository(Ref &ref);

// One store per scope; it reads the scope's current database and number pool at each call.
inline const Provider<std::shared_ptr<VoucherRepository>> voucherRepositoryProvider{"voucherRepositoryProvider",
                                                                                   &makeVoucherRepository};

} // namespace velmora
