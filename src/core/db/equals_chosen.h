#pragma once

// A list's choice of one value (a status, a type): the rows whose column holds the value chosen.

#include "core/db/expression.h"

#include <QString>

#include <optional>

namespace velmora {

// No condition (every row) when nothing or an empty text is chosen: a list's "all" entry passes
// an empty choice rather than none.
inline SqlExpression equalsChosen(const TypedExpression<QString> &column, const std::optional<QString> &chosen)
{
    if (!chosen || chosen->isEmpty())
        return {};
    return column.equals(*chosen);
}

} // namespace velmora
