#include "features/pos/data/mc_tender_math.h"

#include "core/utils/money.h"

#include <cmath>
#include <cstdint>

namespace velmora {

namespace {

// A rounded base value in whole cents: exact, so sums of any length stay on the cent.
std::int64_t baseCents(const McTenderLeg &leg)
{
    return std::llround(McTenderMath::baseValue(leg.amount, leg.rate) * 100.0);
}

bool counts(const McTenderLeg &leg)
{
    return leg.amount > 0.0 && leg.rate > 0.0;
}

double fromCents(std::int64_t cents)
{
    return double(cents) / 100.0;
}

} // namespace

double McTenderMath::baseValue(double amount, double rate)
{
    return round2(amount * rate);
}

McTenderMath McTenderMath::compute(const std::vector<McTenderLeg> &tenders, std::optional<McTenderLeg> change, double total)
{
    std::int64_t tendered = 0;
    for (const McTenderLeg &leg : tenders) {
        if (counts(leg))
            tendered += baseCents(leg);
    }
    McTenderMath math;
    math.totalBase = total;
    math.tenderedBase = fromCents(tendered);
    math.changeBase = change && counts(*change) ? fromCents(baseCents(*change)) : 0.0;
    return math;
}

double McTenderMath::appliedBase() const
{
    return fromCents(std::llround(tenderedBase * 100.0) - std::llround(changeBase * 100.0));
}

double McTenderMath::remainingBase() const
{
    const double remaining = round2(totalBase - appliedBase());
    return remaining > 0.0 ? remaining : 0.0;
}

double McTenderMath::changeDueBase() const
{
    const double due = round2(appliedBase() - totalBase);
    return due > 0.0 ? due : 0.0;
}

} // namespace velmora
