#pragma once

// A price times a quantity where no currency's places are imposed (an opening inventory's line, a
// product's stock value): the product exact to the finest places money holds, so 15 at 4.10 is
// 61.5 and not the 61.49999999999999 of binary arithmetic; fewer places only for a figure too large
// to hold them. Beyond even whole units: MoneyRangeError.

#include "core/utils/money.h"

namespace velmora {

inline Money finestProduct(double price, double quantity)
{
    const Money each = Money::fromDoubleKeepingPlaces(price);
    for (int scale = Money::kMaxScale;; --scale) {
        try {
            return each.times(quantity, scale);
        } catch (const MoneyRangeError &) {
            if (scale == 0)
                throw;
        }
    }
}

} // namespace velmora
