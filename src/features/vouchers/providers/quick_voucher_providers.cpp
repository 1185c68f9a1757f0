/*
 * Books a voucher of two lines from one amount and two accounts, and looks up the counterpart
 * account a form can propose. createQuickVoucher lays out the lines, converts them when a usable
 * rate is given, stores the draft and then approves it if asked. Because approval follows storing,
 * its failure travels in a separate error type that carries the draft's id and the original
 * exception.
 */
#include "features/vouchers/providers/quick_voucher_providers.h"

#include "core/db/ledger_values.h"
#include "core/platform/failure_of.h"

#include <vector>

namespace velmora {

namespace {

// An exception_ptr can be read only by rethrowing it. The pointer must not be null, since
// rethrowing a null one is undefined.
std::string causeText(std::exception_ptr cause)
{
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

// The base class is initialised first, so causeText gets its copy of cause before the last member
// moves it away.
QuickVoucherApprovalError::QuickVoucherApprovalError(QString voucherId, std::exception_ptr cause)
    : std::runtime_error(causeText(cause))
    , _voucherId(std::move(voucherId))
    , _cause(std::move(cause))
{
}

QCoro::Task<QString> createQuickVoucher(std::shared_ptr<VoucherRepository> repository, QuickVoucher voucher)
{
    if (!voucher.amount.isPositive())
        throw VoucherValidationException(QStringLiteral("Amount must be greater than 0"));
    const Money none = Money::zero(voucher.amount.scale());
    const VoucherItemInput cashSide{voucher.cashAccount.id, voucher.cashAccount.name, none, none, voucher.description};
    const VoucherItemInput counterSide{voucher.counterAccount.id, voucher.counterAccount.name, none, none, voucher.description};
    std::vector<VoucherItemInput> lines;
    // Both branches put the debited line at index 0. A receipt of 50.00 debits cash and credits
    // the counter account; every other type does the reverse.
    if (voucher.type == VoucherType::receipt) {
        lines = {cashSide, counterSide};
        lines[0].debit = voucher.amount;
        lines[1].credit = voucher.amount;
    } else {
        lines = {counterSide, cashSide};
        lines[0].debit = voucher.amount;
        lines[1].credit = voucher.amount;
    }
    // An amount typed in another currency is booked in the base currency at the rate it carries,
    // and each line records what it was in that currency: the server takes the voucher in it.
    if (voucher.currencyId && voucher.exchangeRate && *voucher.exchangeRate > 0) {
        // The product is computed once and given to both lines, so rounding cannot set them apart.
        // An amount of 20.00 at 3.75 puts 75 on the debit of one and the credit of the other.
        const Money inBase = voucher.amount.times(*voucher.exchangeRate, Money::kMaxScale);
        // The amount is above 0, so each line has exactly one positive side, and that side is the
        // one replaced.
        for (VoucherItemInput &line : lines) {
            (line.debit.isPositive() ? line.debit : line.credit) = inBase;
            line.currencyId = voucher.currencyId;
            line.exchangeRate = voucher.exchangeRate;
            line.amountCurrency = voucher.amount;
        }
    }
    auto creating = repository->create(voucher.contactId, voucher.description, voucher.currencyId, voucher.exchangeRate,
                                       std::move(lines), voucher.type, voucher.voucherDate);
    const QString id = co_await creating;
    if (voucher.approveNow) {
        // The failure comes back as a value, so it can be wrapped together with the id. The
        // lambda's references stay valid because repository and id live in this coroutine's frame
        // until the wait ends.
        auto approving = exceptionOf([&] { return repository->approveVoucher(id); });
        if (const std::exception_ptr failure = (co_await approving).failure)
            throw QuickVoucherApprovalError(id, failure);
    }
    co_return id;
}

QCoro::Task<std::optional<Account>> soleDefaultAccount(std::shared_ptr<AppDatabase> database, QString key)
{
    // Two rows are enough to tell a single match from several, so no more are fetched.
    auto select = database->customSelect(QStringLiteral("SELECT * FROM accounts WHERE active = 1 AND default_for = ? LIMIT 2"), {key}).get();
    const std::vector<QueryRow> rows = co_await select;
    if (rows.size() != 1)
        co_return std::nullopt;
    co_return AccountsTable::mapRow(rows.front());
}

} // namespace velmora
