#pragma once

// How the warehouse, transfer and stock take screens write a quantity.

#include <QString>

namespace velmora {

// A whole quantity without decimals ("4", "-3"), any other with two places or as many as it has
// ("2.50", "-2.50", "0.125"), without binary residue. Western digits in either language; no
// grouping.
QString fmtQty(double quantity);

} // namespace velmora
