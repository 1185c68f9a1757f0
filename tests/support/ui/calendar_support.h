#pragma once

// What a calendar draws, for the tests of the date pickers.

#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QTableView>

namespace velmora::test {

// The day a calendar draws as chosen: the number in its selected cell (0 when none is). A calendar
// whose weeks moved after its day was chosen highlights another cell than its selected date's.
inline int highlightedDay(QCalendarWidget *calendar)
{
    auto *view = calendar ? calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview")) : nullptr;
    const QModelIndexList chosen = view ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    if (chosen.size() != 1)
        return 0;
    const QString shown = chosen.front().data(Qt::DisplayRole).toString();
    for (int day = 1; day <= 31; ++day)
        if (shown == QString::number(day) || shown == calendar->locale().toString(day))
            return day;
    return 0;
}

} // namespace velmora::test
