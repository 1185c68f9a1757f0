/*
 * Gives a payment method its two spellings and finds the rows a sale falls back on: the walk-in
 * customer, the main cash account and the cash account of a currency. The finders are coroutines
 * that hold their database by value, so it outlives a suspended query. The currency lookup reads
 * the currency first and then leaves the account to the repository, while the main cash account
 * has a direct query of its own. A row that is not found comes back as an empty optional.
 */
#include "features/pos/providers/checkout_provider.h"

#include "core/db/ledger_values.h"
#include "core/db/tables/currencies_table.h"
#include "features/accounts/data/account_repository.h"
#include "features/contacts/data/shown_contacts.h"

namespace velmora {

namespace {

// A payment method's two names: the one the server is sent, and the one diagnostics print. A
// value out of range reads as cash.
struct PaymentMethodNames {
    QString wire;
    QString text;
};

// Hands out references to function statics, which stay valid after the call, so the two public
// functions can each copy one field from the result.
const PaymentMethodNames &namesOf(PaymentMethod method)
{
    static const PaymentMethodNames cash{QStringLiteral("cash"), QStringLiteral("PaymentMethod.cash")};
    static const PaymentMethodNames card{QStringLiteral("card"), QStringLiteral("PaymentMethod.card")};
    static const PaymentMethodNames bankTransfer{QStringLiteral("bank_transfer"), QStringLiteral("PaymentMethod.bankTransfer")};
    switch (method) {
    case PaymentMethod::card:
        return card;
    case PaymentMethod::bankTransfer:
        return bankTransfer;
    case PaymentMethod::cash:
        break;
    }
    return cash;
}

} // namespace

QString paymentMethodWireValue(PaymentMethod method)
{
    return namesOf(method).wire;
}

QString paymentMethodText(PaymentMethod method)
{
    return namesOf(method).text;
}

QCoro::Task<std::optional<Contact>> findDefaultCashCustomer(std::shared_ptr<AppDatabase> db)
{
    auto &contacts = db->contacts();
    auto query = db->select(contacts);
    query.where(contacts.isCustomer.equals(true) && shownContact()).orderBy({contacts.name.asc()});
    auto read = query.get();
    const std::vector<Contact> customers = co_await read;
    static const QString words[] = {QStringLiteral("نقدي"), QStringLiteral("cash customer"),
                                    QStringLiteral("cash_customer")};
    // Customers form the outer loop, so the name order decides and not the order of the words: of
    // "A cash_customer" and "B cash customer" the first is returned, although its word stands
    // last.
    for (const auto &customer : customers) {
        // The words are in lower case already, so "Cash Customer 1" matches as "cash customer 1".
        const QString name = customer.name.toLower();
        for (const auto &word : words) {
            if (name.contains(word))
                co_return customer;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Account>> findMainCashAccount(std::shared_ptr<AppDatabase> db)
{
    auto &accounts = db->accounts();
    auto query = db->select(accounts);
    query.where(accounts.defaultFor.equals(AccountRole::mainCash));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::optional<Account>> findCurrencyCashAccount(std::shared_ptr<AppDatabase> db,
                                                            std::shared_ptr<AccountRepository> accounts,
                                                            QString currencyId)
{
    auto &currencies = db->currencies();
    auto query = db->select(currencies);
    query.where(currencies.id.equals(currencyId)).limit(1);
    auto read = query.getSingleOrNull();
    const std::optional<Currency> currency = co_await read;
    if (!currency)
        co_return std::nullopt;
    if (currency->isBase) {
        auto main = accounts->getDefaultAccount(AccountRole::mainCash);
        co_return co_await main;
    }
    auto bound = accounts->getCurrencyCashAccount(currencyId);
    co_return co_await bound;
}

QFuture<std::optional<Account>> makeCurrencyCashAccountLookup(Ref &ref, QString currencyId)
{
    // Watching the database ties the kept future to it, so another database starts a new lookup;
    // the repository is only read and does not cause one by itself.
    std::shared_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
    return toFuture(findCurrencyCashAccount(std::move(db), ref.read(accountRepositoryProvider), std::move(currencyId)));
}

} // namespace velmora
