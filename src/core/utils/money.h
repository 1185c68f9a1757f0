#pragma once

// The one rounding rule for amounts, and the one way to compare them. Every figure the program
// stores, sends or shows as money goes through these; nothing rounds or compares amounts inline.

#include <cmath>

namespace velmora {

// Two amounts closer than this are the same amount: totals that balance, a payment that covers a
// bill.
inline constexpr double kAmountTolerance = 0.01;

// round(x × 100) / 100, halves away from zero (0.125 → 0.13, -0.125 → -0.13).
inline double round2(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Whether two amounts differ by no more than the tolerance. A difference that is exactly one cent
// on paper often comes out a hair above 0.01 in binary (100.01 - 100.00), so the comparison allows
// for that error rather than calling such a pair unequal.
inline bool amountsEqual(double a, double b)
{
    return std::abs(a - b) <= kAmountTolerance + 1e-9;
}

} // namespace velmora
