/*
 * Turns the balance a contact is created with into a voucher of two opposite lines of equal
 * amount, one on the contact's receivable or payable account and one on the capital account, then
 * approves it. Both accounts are looked up by role first, and if either is absent nothing is
 * written. Errors stop here and reach only the log, because ContactRepository::create awaits this
 * after the contact's own transaction and still has to return the new id.
 */
#include "features/contacts/data/contact_opening_balance.h"

#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/vouchers/data/voucher_repository.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("ContactRepo");

// Several active defaults for one role are settled by age: the oldest account wins. No match gives
// nullopt.
QCoro::Task<std::optional<QString>> accountFor(std::shared_ptr<AppDatabase> db, QString role)
{
    auto select = db->customSelect(
        QStringLiteral("SELECT id FROM accounts WHERE active = 1 AND default_for = ? ORDER BY created_at LIMIT 1"), {role});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    co_return rows.front().read<QString>(u"id");
}

} // namespace

QCoro::Task<void> bookOpeningBalance(std::shared_ptr<AppDatabase> db, std::shared_ptr<VoucherRepository> vouchers,
                                     QString contactId, ContactFields fields, QDateTime now)
{
    if (fields.balance == 0.0 || !vouchers || (!fields.isCustomer && !fields.isSupplier))
        co_return;
    try {
        // A customer's balance is owed to the shop (its receivable is debited), a supplier's by it.
        const QString partyRole = fields.isCustomer ? AccountRole::accountsReceivable : AccountRole::accountsPayable;
        auto partyLookup = accountFor(db, partyRole);
        const std::optional<QString> party = co_await partyLookup;
        auto capitalLookup = accountFor(db, AccountRole::capital);
        const std::optional<QString> capital = co_await capitalLookup;
        if (!party || !capital) {
            // With both accounts absent, the line names only the party's role.
            debugLog(kComponent, QStringLiteral("opening balance of ") + contactId
                                     + QStringLiteral(" not booked: no ") + (party ? AccountRole::capital : partyRole)
                                     + QStringLiteral(" account"));
            co_return;
        }
        // The sign is dropped here and lives on in partyDebited; zero takes the amount's scale so
        // both columns of a line agree.
        const Money amount = Money::fromDoubleKeepingPlaces(std::abs(fields.balance));
        const Money zero = Money::fromMinor(0, amount.scale());
        // A customer with 250 gives true == true, so the party is debited 250 and capital credited
        // 250. A supplier with 250 gives false == true, so the sides swap; a balance of -250 swaps
        // them once more. A contact that is both counts as a customer.
        const bool partyDebited = fields.isCustomer == (fields.balance > 0);
        const std::optional<QString> text = kOpeningBalanceText;
        std::vector<VoucherItemInput> items{
            {.accountId = *party, .debit = partyDebited ? amount : zero, .credit = partyDebited ? zero : amount, .description = text},
            {.accountId = *capital, .debit = partyDebited ? zero : amount, .credit = partyDebited ? amount : zero, .description = text},
        };
        auto creating = vouchers->create(contactId, text, std::nullopt, std::nullopt, std::move(items), QStringLiteral("JV"), now);
        const QString voucher = co_await creating;
        auto approving = vouchers->approveVoucher(voucher);
        co_await approving;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("opening balance of ") + contactId + QStringLiteral(" not booked: ")
                                 + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
