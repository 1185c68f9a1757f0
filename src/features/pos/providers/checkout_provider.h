#pragma once

// The choices of the sale being made besides its cart: how it is paid, for whom, with which coupon
// and amounts, and whether it is being recorded. Each lives as long as the provider scope, so the
// checkout sheet shows the same choices when it is opened again without a sale in between.

#include "core/db/app_database.h"
#include "core/db/tables/accounts_table.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class AccountRepository;

enum class PaymentMethod { cash, card, bankTransfer };

// What a sale's payload and orders.payment_method hold: "cash", "card", "bank_transfer".
QString paymentMethodWireValue(PaymentMethod method);
// "PaymentMethod.cash", "PaymentMethod.card", "PaymentMethod.bankTransfer".
QString paymentMethodText(PaymentMethod method);

// Reset to cash after a sale.
inline const StateProvider<PaymentMethod> selectedPaymentProvider{"selectedPaymentProvider", PaymentMethod::cash};

// The customer's local contact id and name, always set together (the id first); none for a walk-in
// sale.
inline const StateProvider<std::optional<QString>> selectedCustomerIdProvider{
    "selectedCustomerIdProvider", std::nullopt};
inline const StateProvider<std::optional<QString>> selectedCustomerNameProvider{
    "selectedCustomerNameProvider", std::nullopt};

// The empty text means no coupon.
inline const StateProvider<QString> couponCodeProvider{"couponCodeProvider", QString()};

// The amount paid, handed to the order service.
inline const StateProvider<Money> paidAmountProvider{"paidAmountProvider", Money()};
// The cash handed over, for the change and the receipt.
inline const StateProvider<Money> receivedAmountProvider{"receivedAmountProvider", Money()};

// True while a sale is being recorded; false again afterwards, also after a failure.
inline const StateProvider<bool> isPlacingOrderProvider{"isPlacingOrderProvider", false};

// The shop's walk-in customer: the first customer by name whose name, in lower case, holds "نقدي",
// "cash customer" or "cash_customer"; none when no customer's does.
QCoro::Task<std::optional<Contact>> findDefaultCashCustomer(std::shared_ptr<AppDatabase> db);
// The one account marked "main_cash", active or not; none without one. Two such accounts are an
// error the lookup reports rather than pick one by chance.
QCoro::Task<std::optional<Account>> findMainCashAccount(std::shared_ptr<AppDatabase> db);

// Looked up once, at the first read, and kept for the life of the scope (a failure too): a customer
// or account made later is seen in a new scope only.
inline const Provider<QFuture<std::optional<Contact>>> defaultCashCustomerProvider{
    "defaultCashCustomerProvider", [](Ref &ref) { return toFuture(findDefaultCashCustomer(ref.read(appDatabaseProvider))); }};
inline const Provider<QFuture<std::optional<Account>>> mainCashAccountProvider{
    "mainCashAccountProvider", [](Ref &ref) { return toFuture(findMainCashAccount(ref.read(appDatabaseProvider))); }};

// The cash box of a currency, by the currency's local id: the main cash account for the base
// currency, else the oldest active account bound to the currency; none for an unknown currency or
// a currency without one. It never makes an account (the sale does, when it needs one).
QCoro::Task<std::optional<Account>> findCurrencyCashAccount(std::shared_ptr<AppDatabase> db,
                                                            std::shared_ptr<AccountRepository> accounts,
                                                            QString currencyId);
QFuture<std::optional<Account>> makeCurrencyCashAccountLookup(Ref &ref, QString currencyId);

// Looked up once per currency and kept while the database stands.
inline const ProviderFamily<QFuture<std::optional<Account>>, QString> currencyCashAccountProvider{
    "currencyCashAccountProvider", &makeCurrencyCashAccountLookup};

} // namespace velmora
