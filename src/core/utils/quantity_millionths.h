#pragma once

// Quantities of goods are stored as binary reals, which cannot hold most decimal fractions: 1.1 +
// 2.2 is 3.3000000000000003 and 2.3 - 1.1 - 1.2 is -2.2e-16. Counted to the millionth, as every
// stock figure is written, such sums are the numbers a person typed, so a count equal to what is
// held matches and taking away all that is held leaves 0, not a hair below it.

#include <cmath>

namespace velmora {

// The quantity rounded to the millionth, as stock figures are stored.
inline double toMillionth(double quantity)
{
    return std::round(quantity * 1'000'000.0) / 1'000'000.0;
}

} // namespace velmora
