#pragma once

// What the search field over a list of named records (categories, brands, units) keeps: the
// active rows, and with a text that is not empty only those whose name or Arabic name holds it.

#include "core/db/expression.h"

#include <QString>

#include <optional>

namespace velmora {

// LIKE with the text as typed, so "%" and "_" in it are wildcards.
template <typename Table> SqlExpression activeNamedLike(const Table &table, const std::optional<QString> &search)
{
    SqlExpression where = table.active.equals(true);
    if (search && !search->isEmpty()) {
        const QString pattern = QLatin1Char('%') + *search + QLatin1Char('%');
        where = where && (table.name.like(pattern) || table.nameAr.like(pattern));
    }
    return where;
}

} // namespace velmora
