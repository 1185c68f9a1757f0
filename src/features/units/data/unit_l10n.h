#pragma once

// How a unit's name is shown. In a right-to-left (Arabic) layout a unit named in English shows the
// Arabic word for it when the name is a common unit word; otherwise the name stays as stored.

#include "core/db/tables/units_table.h"

#include <QString>

#include <optional>

namespace velmora {

// The Arabic word for a common English unit word (trimmed, any case), or none.
std::optional<QString> unitArabicFallback(const QString &name);

// For a bare unit name (a cart line's unit): in a right-to-left layout the Arabic word when there
// is one, else the name unchanged (blanks included). Screens pass ResponsiveContext::isRtl().
QString localizedUnitName(bool isRtl, const QString &name);

namespace UnitL10n {
// For a whole unit: in a right-to-left layout its own Arabic name when that is not blank, else the
// Arabic word for its name, else its name.
QString localizedName(const Unit &unit, bool isRtl);
} // namespace UnitL10n

} // namespace velmora
