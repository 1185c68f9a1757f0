#pragma once

// The quick receipt, payment, income and expense forms: the default accounts they preselect, and
// the one call that books any of them.

#include "core/db/app_database.h"
#include "core/db/ledger_values.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/accounts/data/account_repository.h"
#include "features/vouchers/data/voucher_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

inline const Provider<QFuture<std::optional<Account>>> defaultCashAccountProvider{
    "defaultCashAccountProvider",
    [](Ref &ref) { return toFuture(ref.read(accountRepositoryProvider)->getDefaultAccount(AccountRole::mainCash)); }};

inline const Provider<QFuture<std::optional<Account>>> defaultBankAccountProvider{
    "defaultBankAccountProvider",
    [](Ref &ref) { return toFuture(ref.read(accountRepositoryProvider)->getDefaultAccount(AccountRole::bank)); }};

inline const Provider<QFuture<std::optional<Account>>> defaultPettyCashAccountProvider{
    "defaultPettyCashAccountProvider",
    [](Ref &ref) { return toFuture(ref.read(accountRepositoryProvider)->getDefaultAccount(AccountRole::pettyCash)); }};

// Each opened form reads the three defaults anew, so an account made inactive (or a default moved
// to another account) since an earlier form is neither offered nor preselected.
inline void refreshDefaultSourceAccounts(ProviderScope &scope)
{
    scope.invalidate(defaultCashAccountProvider);
    scope.invalidate(defaultBankAccountProvider);
    scope.invalidate(defaultPettyCashAccountProvider);
}

// The counterpart a quick receipt or payment proposes: the one active account carrying the key
// ("accounts_receivable", "accounts_payable"); none when no account or several carry it, since the
// oldest of several is no better a guess than any other.
QCoro::Task<std::optional<Account>> soleDefaultAccount(std::shared_ptr<AppDatabase> database, QString key);

// An account a quick voucher names: its local id and the name stored on the line.
struct QuickVoucherAccount {
    QString id;
    QString name;
};

struct QuickVoucher {
    QString type; // "RV" or "PV"
    QuickVoucherAccount cashAccount;    // the cash or bank side
    QuickVoucherAccount counterAccount; // the party, revenue or expense side
    Money amount;
    std::optional<QString> description; // none when the form's note is empty
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    QDateTime voucherDate;
    bool approveNow = false;
    std::optional<QString> contactId;
};

// An approval at once that failed after the draft was stored. It names the draft, so the form can
// lead to it instead of letting Save store the voucher a second time. what() is the failure's own.
class QuickVoucherApprovalError : public std::runtime_error {
public:
    QuickVoucherApprovalError(QString voucherId, std::exception_ptr cause);
    const QString &voucherId() const { return _voucherId; }
    // The approval's own failure, to rethrow or inspect.
    std::exception_ptr cause() const { return _cause; }

private:
    QString _voucherId;
    std::exception_ptr _cause;
};

// Two lines, the cash side debited for a receipt and credited otherwise, created as a draft and,
// when asked, approved at once; an approval that fails then is reported as
// QuickVoucherApprovalError with the stored draft's id. An amount not above 0 is refused with
// "Amount must be greater than 0" before anything is written. Yields the new voucher's local id.
QCoro::Task<QString> createQuickVoucher(std::shared_ptr<VoucherRepository> repository, QuickVoucher voucher);

} // namespace velmora
