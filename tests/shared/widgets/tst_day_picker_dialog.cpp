// The dialog a day is picked in, opened over a session's window in each language: its calendar
// names the months and the days in the language shown, with Western digits, and every week of the
// month it shows is in view, the last one included.
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::test;

namespace {

DayPickerDialog *openPicker(SessionFixture &f, bool languageWeeks)
{
    // A month of six weeks: 1 August 2026 is a Saturday, its 31st a Monday.
    auto *picker = new DayPickerDialog(QDate(2026, 8, 14), QDate(2020, 1, 1), QDate(2030, 12, 31),
                                       {.name = QStringLiteral("dayPicker"), .languageWeeks = languageWeeks}, f.window());
    VDialog::open(f.window(), picker, {.maxWidth = 420});
    settle(3);
    return picker;
}

} // namespace

class DayPickerDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsInTheLanguageShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("languageWeeks");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("firstDay"); // 0: the week as it starts without the language's weeks
        QTest::newRow("English") << "en" << false << "August" << 0;
        QTest::newRow("Arabic") << "ar" << false << "أغسطس" << 0;
        QTest::newRow("Arabic, weeks of the language") << "ar" << true << "أغسطس" << int(Qt::Saturday);
    }
    void readsInTheLanguageShown()
    {
        QFETCH(QString, language);
        QFETCH(bool, languageWeeks);
        QFETCH(QString, month);
        QFETCH(int, firstDay);
        SessionFixture f({.language = language, .width = 1280, .height = 800});
        DayPickerDialog *picker = openPicker(f, languageWeeks);
        QTest::qWait(400);
        saveScreenshot(picker, QStringLiteral("day-picker-") + language + (languageWeeks ? QStringLiteral("-weeks") : QString()));
        QCalendarWidget *calendar = picker->calendar();
        auto *monthButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        auto *yearButton = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        QVERIFY(monthButton && yearButton);
        QCOMPARE(monthButton->text(), month);
        QCOMPARE(yearButton->text(), QStringLiteral("2026"));
        if (firstDay)
            QCOMPARE(int(calendar->firstDayOfWeek()), firstDay);
        auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        const QAbstractItemModel *model = view->model();
        const QLocale shown(language == u"en" ? QLocale::English : QLocale::Arabic);
        QCOMPARE(model->data(model->index(0, 0)).toString(), shown.dayName(int(calendar->firstDayOfWeek()), QLocale::ShortFormat));
        // The days in Western digits: the 14th reads "14".
        bool found = false;
        for (int row = 1; row < model->rowCount() && !found; ++row)
            for (int column = 0; column < model->columnCount() && !found; ++column)
                found = model->data(model->index(row, column)).toString() == QLatin1String("14");
        QVERIFY(found);
    }

    // The header and all six weeks of August 2026 stand whole inside the calendar's view.
    void everyWeekIsInView_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void everyWeekIsInView()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language, .width = 1280, .height = 800});
        DayPickerDialog *picker = openPicker(f, true);
        auto *view = picker->calendar()->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        const int rows = view->model()->rowCount();
        QCOMPARE(rows, 7);
        const int bottom = view->rowViewportPosition(rows - 1) + view->rowHeight(rows - 1);
        QVERIFY2(bottom <= view->viewport()->height(), qPrintable(QStringLiteral("the last week ends at %1 of %2")
                                                                      .arg(bottom)
                                                                      .arg(view->viewport()->height())));
        // The calendar stands whole inside the dialog, its last column included.
        QVERIFY2(picker->rect().contains(picker->calendar()->geometry()),
                 qPrintable(QStringLiteral("%1 wide in %2").arg(picker->calendar()->geometry().right()).arg(picker->width())));
        // A day's number stands whole in its cell.
        const QFontMetrics metrics(view->font());
        QVERIFY2(view->rowHeight(rows - 1) >= metrics.height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(view->rowHeight(rows - 1)).arg(metrics.height())));
    }
};

VELMORA_TEST_MAIN(DayPickerDialogTest)
#include "tst_day_picker_dialog.moc"
