#pragma once

// The names the purchase order cards, lines and detail show for the ids they hold, read once per
// id while something watches them; none when no row has the id (the caller shows the id). A
// product is named in the program's language (shownProductName).

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/contacts/data/contact_repository.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/providers/shown_product_name.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace velmora {

namespace detail {
// The name of the supplier an order names, from a store that may be gone; found also while the
// supplier's delete waits for the server, as the order still names it.
inline QCoro::Task<std::optional<QString>> readSupplierNameOf(std::shared_ptr<ContactRepository> store, QString id)
{
    if (!store)
        co_return std::nullopt;
    auto reading = store->getNamedById(id);
    const auto record = co_await reading;
    co_return record ? std::optional<QString>(record->name) : std::nullopt;
}

inline QCoro::Task<std::optional<QString>> readProductNameOf(std::shared_ptr<ProductRepository> store, QString id, bool arabic)
{
    if (!store)
        co_return std::nullopt;
    auto reading = store->getById(id);
    const std::optional<Product> product = co_await reading;
    co_return product ? std::optional<QString>(shownProductName(*product, arabic)) : std::nullopt;
}
} // namespace detail

// A product's id and the language its name is shown in.
struct ShownProductName {
    QString id;
    bool arabic = false;
    QString familyKey() const { return (arabic ? QStringLiteral("ar:") : QStringLiteral("en:")) + id; }
};

inline const ProviderFamily<QFuture<std::optional<QString>>, QString> poSupplierNameProvider{
    "poSupplierNameProvider",
    [](Ref &ref, QString id) { return toFuture(detail::readSupplierNameOf(ref.watch(contactRepositoryProvider), id)); },
    ProviderLifetime::AutoDispose};

inline const ProviderFamily<QFuture<std::optional<QString>>, ShownProductName> poProductNameProvider{
    "poProductNameProvider",
    [](Ref &ref, ShownProductName name) {
        return toFuture(detail::readProductNameOf(ref.watch(productRepositoryProvider), name.id, name.arabic));
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
