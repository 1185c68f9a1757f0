/*
 * Converts the legs to the total's scale, sums them and derives what is due or owed back from the
 * difference.
 */
#include "features/pos/data/mc_tender_math.h"

namespace velmora {

namespace {

// A NaN rate fails this comparison too.
bool counts(const McTenderLeg &leg)
{
    return leg.amount.isPositive() && leg.rate > 0.0;
}

Money atLeastZero(Money amount)
{
    return amount.isNegative() ? Money::zero(amount.scale()) : amount;
}

} // namespace

McTenderMath McTenderMath::compute(const std::vector<McTenderLeg> &tenders, std::optional<McTenderLeg> change, Money total)
{
    const int scale = total.scale();
    McTenderMath math;
    math.totalBase = total;
    math.tenderedBase = Money::zero(scale);
    for (const McTenderLeg &leg : tenders) {
        if (counts(leg))
            math.tenderedBase += baseValue(leg.amount, leg.rate, scale);
    }
    math.changeBase = change && counts(*change) ? baseValue(change->amount, change->rate, scale) : Money::zero(scale);
    return math;
}

Money McTenderMath::remainingBase() const
{
    // With 100 due, 110 tendered and 10 handed back, 100 is applied and both this and
    // changeDueBase() give 0.
    return atLeastZero(totalBase - appliedBase());
}

Money McTenderMath::changeDueBase() const
{
    return atLeastZero(appliedBase() - totalBase);
}

} // namespace velmora
