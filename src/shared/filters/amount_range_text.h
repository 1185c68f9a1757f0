#pragma once

// An amount range as a filter's summary or chip writes it: "≥ min", "≤ max", or both joined by
// `joint` (" — " in a sheet's summary, " – " on a chip), each amount as `number` writes it, and
// `unbounded` for a range without bounds.

#include "shared/filters/filter_vocabulary.h"

#include <QString>

#include <functional>

namespace velmora {

QString amountRangeText(const AmountRange &range, const std::function<QString(double)> &number, const QString &joint,
                        const QString &unbounded = {});

} // namespace velmora
