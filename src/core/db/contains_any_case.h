#pragma once

// A list's search box: the rows whose text column contains what was typed, in any letter case.

#include "core/db/expression.h"

#include <QString>

#include <optional>

namespace velmora {

// "%" and "_" in the search act as wildcards, as a list's search box has always let them; no
// condition (every row) for no or an empty search.
inline SqlExpression containsAnyCase(const TypedExpression<QString> &text, const std::optional<QString> &search)
{
    if (!search || search->isEmpty())
        return {};
    SqlArgs args = text.args();
    args.emplace_back(QString(QLatin1Char('%') + search->toLower() + QLatin1Char('%')));
    return SqlExpression(QStringLiteral("lower(") + text.sql() + QStringLiteral(") LIKE ?"), std::move(args));
}

} // namespace velmora
