#pragma once

// The dates a report is bounded by, and the rule by which a bound names a whole local day.

#include <QDateTime>

#include <optional>

namespace velmora {

// The optional start and end a dated report takes. Empty: no bound at all.
struct DateRangeFilter {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool isEmpty() const { return !from && !to; }
    bool operator==(const DateRangeFilter &) const = default;

    // From local midnight of the first day of `now`'s month to `now` itself.
    static DateRangeFilter monthToDate(const QDateTime &now);
};

// The last second of the moment's local day (a new local date-time at 23:59:59, so the bound holds
// on a day that a clock change makes shorter or longer).
QDateTime reportDayEnd(const QDateTime &moment);
// Local midnight of the moment's local day.
QDateTime reportDayStart(const QDateTime &moment);
// Local midnight of 1 January of the moment's local year.
QDateTime reportYearStart(const QDateTime &moment);

} // namespace velmora
