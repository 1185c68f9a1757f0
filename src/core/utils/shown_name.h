#pragma once

// The name a record is shown by in the language on screen. A pull stores the Arabic name as the
// server gives it, so an empty one is as good as none: the record is then shown by its name.

#include <QString>

#include <optional>

namespace velmora {

inline QString shownName(const QString &name, const std::optional<QString> &nameAr, bool arabic)
{
    return arabic && nameAr && !nameAr->isEmpty() ? *nameAr : name;
}

// For a record with a `name` and an optional `nameAr`.
template <typename Row> QString shownName(const Row &row, bool arabic)
{
    return shownName(row.name, row.nameAr, arabic);
}

} // namespace velmora
