/*
 * Builds the id and period values for HR payloads, trimming server ids and parsing them as whole
 * numbers, with a fallback when that fails.
 */
#include "features/hr/data/hr_payload.h"

namespace velmora {

Json hrRecordReference(const std::optional<QString> &serverId, const QString &localId)
{
    const QString trimmed = serverId ? serverId->trimmed() : QString();
    if (trimmed.isEmpty())
        return toJson(localId);
    bool ok = false;
    // An id such as "12a", or one too large for qint64, fails here and stays text.
    const qint64 number = trimmed.toLongLong(&ok);
    return ok ? Json(number) : toJson(trimmed);
}

std::optional<qint64> hrIntegerServerId(const std::optional<QString> &serverId)
{
    if (!serverId)
        return std::nullopt;
    bool ok = false;
    const qint64 number = serverId->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QString payrollPeriod(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

} // namespace velmora
