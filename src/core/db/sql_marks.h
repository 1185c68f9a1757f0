#pragma once

// The "?, ?, ?" a statement binds `count` values with, as an IN list or a row of VALUES: the
// statements that read or write rows in chunks make it once a chunk.
//
//     ex.customSelect(QStringLiteral("SELECT id FROM products WHERE id IN (") + sqlMarks(ids.size()) + QLatin1Char(')'), ids);

#include <QString>

namespace velmora {

QString sqlMarks(qsizetype count);

} // namespace velmora
