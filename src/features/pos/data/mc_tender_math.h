#pragma once

// The arithmetic of a sale paid in several currencies: every leg turned into base-currency money,
// what the tender covers of the amount due, and what is left or to hand back. Each leg's base value
// is rounded once, to the base currency's scale, at its rate; everything after that is an exact sum
// of money, so a tender of many legs never drifts from the figures the cashier sees.

#include "core/utils/money.h"

#include <optional>
#include <vector>

namespace velmora {

// One amount in one currency, at that currency's scale; rate is base units per unit of the
// currency (1 for the base).
struct McTenderLeg {
    Money amount;
    double rate = 1.0;
};

struct McTenderMath {
    Money totalBase;    // the amount due
    Money tenderedBase; // what the legs are worth
    Money changeBase;   // what the change leg is worth

    // Legs whose amount or rate is not above 0 count nothing; so does such a change leg. The
    // figures are in the total's scale.
    static McTenderMath compute(const std::vector<McTenderLeg> &tenders, std::optional<McTenderLeg> change,
                                Money total);

    // amount × rate, rounded once to the base scale: what one leg is worth in the base currency.
    static Money baseValue(Money amount, double rate, int baseScale)
    {
        return amount.times(rate, baseScale);
    }

    // What the sale keeps of the tender: tendered less the change handed back.
    Money appliedBase() const { return tenderedBase - changeBase; }
    // Still due; never below 0.
    Money remainingBase() const;
    // Paid beyond the amount due; never below 0.
    Money changeDueBase() const;
    bool isFullyPaid() const { return remainingBase().isZero(); }
};

} // namespace velmora
