#pragma once

// What every report repository reads at the moment it computes: the database (replaced after a
// restore), the base currency's decimal places (to which each stored amount is taken before it is
// summed, so the sums are exact) and the clock.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

struct ReportSources {
    std::function<std::shared_ptr<AppDatabase>()> database;
    std::function<int()> baseScale; // none: two places
    std::function<std::shared_ptr<Clock>()> clock;

    // Throws DatabaseException when there is no database to read (signed out, closed for a restore).
    std::shared_ptr<AppDatabase> db(const char *owner) const;
    int scale() const;
    // Local time.
    QDateTime now() const;

    // A repository's sources in a scope: its database, the base currency of the currency list and
    // its clock.
    static ReportSources of(Ref &ref);
};

// 10^scale: what takes an amount to minor units.
qint64 minorUnitFactor(int scale);
// A sum of minor units as money at the scale.
inline Money minorUnits(qint64 minor, int scale)
{
    return Money::fromMinor(minor, scale);
}
// The scale lines of goods are summed at before the sum is rounded once to the currency's: a price
// at the currency's places times a quantity of up to four places is exact there (capped at the
// finest scale money holds), so a year of fractional lines adds up to what they come to, not to
// the sum of each line rounded on its own.
int reportSumScale(int scale);
// A sum of minor units of `sumScale` as money at `scale`, rounded once, half away from zero.
Money roundedSum(qint64 minor, int sumScale, int scale);
// "1234.50": two decimals, no grouping, no symbol, a leading "-" when negative; the one way the
// report screens write an amount.
QString reportAmountText(Money amount);

} // namespace velmora
