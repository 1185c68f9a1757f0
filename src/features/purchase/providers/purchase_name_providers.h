#pragma once

// The names the purchase order cards, lines and detail show for the ids they hold, read once per
// id while something watches them; none when no row has the id (the caller shows the id).

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/product_repository.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace velmora {

namespace detail {
inline QCoro::Task<std::optional<QString>> readSupplierName(std::shared_ptr<ContactRepository> contacts, QString id)
{
    if (!contacts)
        co_return std::nullopt;
    auto reading = contacts->getById(id);
    const std::optional<Contact> contact = co_await reading;
    co_return contact ? std::optional<QString>(contact->name) : std::nullopt;
}

inline QCoro::Task<std::optional<QString>> readProductName(std::shared_ptr<ProductRepository> products, QString id)
{
    if (!products)
        co_return std::nullopt;
    auto reading = products->getById(id);
    const std::optional<Product> product = co_await reading;
    co_return product ? std::optional<QString>(product->name) : std::nullopt;
}
} // namespace detail

inline const ProviderFamily<QFuture<std::optional<QString>>, QString> poSupplierNameProvider{
    "poSupplierNameProvider",
    [](Ref &ref, QString id) { return toFuture(detail::readSupplierName(ref.watch(contactRepositoryProvider), id)); },
    ProviderLifetime::AutoDispose};

inline const ProviderFamily<QFuture<std::optional<QString>>, QString> poProductNameProvider{
    "poProductNameProvider",
    [](Ref &ref, QString id) { return toFuture(detail::readProductName(ref.watch(productRepositoryProvider), id)); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
