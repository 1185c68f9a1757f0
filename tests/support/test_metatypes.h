#pragma once

// Value types that many tests pass through QTest's data tables, declared once for every test: two
// declarations of one type in an executable's batch would clash, and a declaration after another
// test's use of the type is refused.

#include "core/platform/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
// Json is left undeclared on purpose: QTest's tables take it all the same, and the declaration
// made every test file instantiate the JSON type's metatype with its comparisons, several seconds
// of each test batch's compile. Only the files whose tables hold Json pay for it now.
