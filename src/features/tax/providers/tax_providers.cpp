/*
 * Picks the default tax and narrows the tax list as plain functions of their arguments, so the
 * providers decide when they run again.
 */
#include "features/tax/providers/tax_providers.h"

namespace velmora {

std::optional<TaxConfig> defaultTaxOf(const std::vector<TaxConfig> &taxes)
{
    for (const TaxConfig &tax : taxes) {
        if (tax.isDefault && tax.isActive)
            return tax;
    }
    return std::nullopt;
}

std::vector<TaxConfig> filterTaxes(const std::vector<TaxConfig> &taxes, const QString &search, bool showInactive)
{
    // An empty needle skips the name test, so with no search only the active flag filters.
    const QString needle = search.toLower();
    std::vector<TaxConfig> out;
    for (const TaxConfig &tax : taxes) {
        if (!showInactive && !tax.isActive)
            continue;
        if (!needle.isEmpty() && !tax.name.toLower().contains(needle) && !(tax.nameAr && tax.nameAr->contains(needle)))
            continue;
        out.push_back(tax);
    }
    return out;
}

} // namespace velmora
