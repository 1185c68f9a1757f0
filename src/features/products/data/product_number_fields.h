#pragma once

// What each figure of a product takes, wherever a product is made or changed: its form, its sheets,
// the quick grids and the import. A price or cost keeps up to six places (the line that sells it
// rounds once) and stays below the largest unit price of the shop's currency, so that its line at
// the largest quantity, tax on top, is still an amount; a quantity keeps its fraction to the
// millionth; a tax or a discount in per cent is a percentage.

#include "core/utils/formatters.h"
#include "core/utils/number_text.h"

#include <QString>

namespace velmora {

inline NumberField productPriceField()
{
    return NumberField::finePrice(Formatters::amountDecimals());
}

inline NumberField productTaxField()
{
    return NumberField::percent();
}

inline NumberField productDiscountField(const QString &discountType)
{
    return discountType == QLatin1String("percent") ? productTaxField() : productPriceField();
}

} // namespace velmora
