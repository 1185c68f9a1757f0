#pragma once

// What the HR payloads share: how a record the server may not know yet is named, and the period
// text the server reads.

#include "core/platform/json.h"

#include <QString>

#include <optional>

namespace velmora {

// A record as a payload names it: its server id, trimmed, as a number when it is a whole number
// and as that text otherwise; the local id while it has no server id (the sync engine puts the
// server id in its place before sending, and holds the entry back until there is one).
Json hrRecordReference(const std::optional<QString> &serverId, const QString &localId);

// The server id as a whole number; none when absent, blank or not a whole number.
std::optional<qint64> hrIntegerServerId(const std::optional<QString> &serverId);

// The payroll period "yyyy-MM": the year padded to four digits, the month to two.
QString payrollPeriod(int year, int month);

} // namespace velmora
