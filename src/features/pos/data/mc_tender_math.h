#pragma once

// The arithmetic of a sale paid in several currencies: every leg turned into base-currency units,
// what the tender covers of the amount due, and what is left or to hand back. Each leg's base value
// is rounded to cents on its own and the sums are taken in whole cents, so a tender of many legs
// never drifts from the cents the cashier sees.

#include <optional>
#include <vector>

namespace velmora {

// One amount in one currency; rate is base units per unit of the currency (1 for the base).
struct McTenderLeg {
    double amount = 0.0;
    double rate = 1.0;
};

struct McTenderMath {
    double totalBase = 0.0;    // the amount due
    double tenderedBase = 0.0; // what the legs are worth
    double changeBase = 0.0;   // what the change leg is worth

    // Legs whose amount or rate is not above 0 count nothing; so does such a change leg.
    static McTenderMath compute(const std::vector<McTenderLeg> &tenders, std::optional<McTenderLeg> change,
                                double total);

    // round2(amount × rate): what one leg is worth in the base currency.
    static double baseValue(double amount, double rate);

    // What the sale keeps of the tender: tendered less the change handed back.
    double appliedBase() const;
    // Still due; never below 0.
    double remainingBase() const;
    // Paid beyond the amount due; never below 0.
    double changeDueBase() const;
    bool isFullyPaid() const { return remainingBase() == 0.0; }
};

} // namespace velmora
