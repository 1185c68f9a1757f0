#pragma once

// A calendar day written as the server reads it in payloads and queries, and as the reports and
// statements print it: "yyyy-MM-dd", Western digits whatever the language, the year always four
// digits wide.

#include <QDate>
#include <QString>

namespace velmora {

inline QString isoDay(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace velmora
