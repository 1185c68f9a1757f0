#pragma once

// A time as the server writes it: ISO 8601 with or without milliseconds, a blank allowed between
// the date and the time ("2024-05-01 09:30:00"), local time when no zone is given. None for any
// other text.

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

inline std::optional<QDateTime> parseServerTime(QString text)
{
    text = text.trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace velmora
