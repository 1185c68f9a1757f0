#pragma once

// What the tax screen and the cart read of the tax list: its search text, whether inactive taxes
// show, the default tax, and the list the two filters give.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/tax/data/tax_repository.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

inline const StateProvider<QString> taxSearchProvider{"taxSearchProvider", QString()};
inline const StateProvider<bool> showInactiveTaxesProvider{"showInactiveTaxesProvider", false};

// The first tax of the list that is both default and active; none when there is none.
std::optional<TaxConfig> defaultTaxOf(const std::vector<TaxConfig> &taxes);
// The list in its order, without inactive taxes unless they are to show, and, for a search that is
// not empty, those whose name holds it in any case or whose Arabic name holds it as typed.
std::vector<TaxConfig> filterTaxes(const std::vector<TaxConfig> &taxes, const QString &search, bool showInactive);

inline const Provider<std::optional<TaxConfig>> defaultTaxProvider{
    "defaultTaxProvider", [](Ref &ref) { return defaultTaxOf(ref.watch(taxRepositoryProvider)); }};

inline const Provider<std::vector<TaxConfig>> filteredTaxesProvider{
    "filteredTaxesProvider", [](Ref &ref) {
        return filterTaxes(ref.watch(taxRepositoryProvider), ref.watch(taxSearchProvider),
                           ref.watch(showInactiveTaxesProvider));
    }};

} // namespace velmora
