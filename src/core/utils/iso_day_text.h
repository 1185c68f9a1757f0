#pragma once

// A day as "yyyy-MM-dd", the year always in four figures: how a day is sent to the server and
// written on statements.

#include <QDate>
#include <QString>

namespace velmora {

inline QString isoDayText(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace velmora
