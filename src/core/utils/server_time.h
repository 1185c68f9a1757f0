#pragma once

// A moment as the server writes it in an answer: ISO 8601 with or without milliseconds, a blank
// allowed in place of the "T" ("2024-05-01 09:30:00"), local time when no zone is given.

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

// None for text that is no such moment; the zone is kept as written.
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
