#include "features/pos/providers/checkout_provider.h"

#include "core/db/ledger_values.h"

namespace velmora {

QString paymentMethodWireValue(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return QStringLiteral("cash");
    case PaymentMethod::card:
        return QStringLiteral("card");
    case PaymentMethod::bankTransfer:
        return QStringLiteral("bank_transfer");
    }
    return QStringLiteral("cash");
}

QString paymentMethodText(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return QStringLiteral("PaymentMethod.cash");
    case PaymentMethod::card:
        return QStringLiteral("PaymentMethod.card");
    case PaymentMethod::bankTransfer:
        return QStringLiteral("PaymentMethod.bankTransfer");
    }
    return QStringLiteral("PaymentMethod.cash");
}

QCoro::Task<std::optional<Contact>> findDefaultCashCustomer(std::shared_ptr<AppDatabase> db)
{
    auto &contacts = db->contacts();
    auto query = db->select(contacts);
    query.where(contacts.isCustomer.equals(true)).orderBy({contacts.name.asc()});
    auto read = query.get();
    const std::vector<Contact> customers = co_await read;
    static const QString words[] = {QStringLiteral("نقدي"), QStringLiteral("cash customer"),
                                    QStringLiteral("cash_customer")};
    for (const auto &customer : customers) {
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

} // namespace velmora
