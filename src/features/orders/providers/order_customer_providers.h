#pragma once

// The three figures of an order's customer section, each read once per customer id while the
// section shows it, from the database itself.

#include "core/db/app_database.h"
#include "core/platform/picked_family.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/currency/providers/currency_providers.h"
#include "features/orders/data/order_customer_queries.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace velmora {

inline const ProviderFamily<QFuture<std::optional<Contact>>, QString> _customerContactProvider{
    "_customerContactProvider",
    [](Ref &ref, QString id) { return toFuture(readCustomerContact(ref.read(appDatabaseProvider), id)); },
    ProviderLifetime::AutoDispose};

// The balance and the open count from one read of the customer's orders.
inline const ProviderFamily<QFuture<CustomerOrderFigures>, QString> _customerOrderFiguresProvider{
    "_customerOrderFiguresProvider",
    [](Ref &ref, QString id) {
        const std::optional<CurrencyItem> base = ref.read(displayMoneyProvider).baseCurrency;
        const int scale = base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
        return toFuture(readCustomerOrderFigures(ref.read(appDatabaseProvider), id, scale));
    },
    ProviderLifetime::AutoDispose};

inline const PickedFamily<_CustomerBalance, CustomerOrderFigures> _customerOutstandingProvider{
    "_customerOutstandingProvider", _customerOrderFiguresProvider, &CustomerOrderFigures::balance};

inline const PickedFamily<int, CustomerOrderFigures> _customerOpenOrdersProvider{
    "_customerOpenOrdersProvider", _customerOrderFiguresProvider, &CustomerOrderFigures::openOrders};

} // namespace velmora
