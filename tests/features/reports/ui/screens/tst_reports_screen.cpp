// The reports hub at "/reports": its nine cards in each language and layout, three columns on a
// tablet and two on a phone, and a card opening its report on top of the hub.
#include "core/router/ui/page_app_bar.h"
#include "features/reports/report_test_support.h"
#include "features/reports/ui/report_session.h"
#include "features/reports/ui/screens/reports_screen.h"
#include "support/test_main.h"

#include <QMouseEvent>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

class ReportsScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { pinReportTimeZone(); }

    void theHubListsTheNineReportsInTheLanguage_data()
    {
        // The width alone selects the layout: 1100 has to give three columns and 420 two, while
        // the height stays at the session's default.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lastCard");
        // QTest turns these narrow literals into QString as UTF-8, so the Arabic titles fit the
        // QString columns unchanged.
        QTest::newRow("English on a tablet") << "en" << 1100 << 3 << "Reports" << "Sold Goods";
        QTest::newRow("Arabic on a tablet") << "ar" << 1100 << 3 << "التقارير" << "البضاعة المباعة";
        QTest::newRow("English on a phone") << "en" << 420 << 2 << "Reports" << "Sold Goods";
        QTest::newRow("Arabic on a phone") << "ar" << 420 << 2 << "التقارير" << "البضاعة المباعة";
    }
    void theHubListsTheNineReportsInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(QString, title);
        QFETCH(QString, lastCard);
        // No rows are filled in: the hub's cards are expected without any ledger or sales.
        ReportSession s({.language = language, .width = width});
        s.go(QStringLiteral("/reports"));
        auto *hub = s.screen<ReportsScreen>();
        QVERIFY(hub);
        QCOMPARE(hub->columns(), columns);
        QCOMPARE(hub->cards().size(), 9);
        // The first card is told by its route name, which is the same in both languages, the last
        // by its translated title. Together they pin both ends of the order.
        QCOMPARE(hub->cards().first()->data().routeName, QStringLiteral("trial-balance"));
        QCOMPARE(hub->cards().last()->title(), lastCard);
        QCOMPARE(hub->isRightToLeft(), language == u"ar");
        // The cards of a row stand side by side: the second starts beside the first, the
        // (columns + 1)th below it.
        QTRY_VERIFY(hub->cards().at(1)->isVisible());
        // Geometry is relative to the parent widget, so these comparisons hold only while the
        // cards share one parent.
        const QRect first = hub->cards().at(0)->geometry();
        QCOMPARE(hub->cards().at(1)->geometry().top(), first.top());
        QVERIFY(hub->cards().at(columns)->geometry().top() > first.bottom());
        QCOMPARE(hub->appBar()->title(), title);
        // The suffix keeps the phone's picture from replacing the tablet's: "reports/hub-en" at
        // 1100, "reports/hub-en-phone" at 420.
        s.screenshot(QStringLiteral("reports/hub-") + language + (width < 600 ? QStringLiteral("-phone") : QString()));
    }

    void aCardOpensItsReportAndBackReturnsToTheHub()
    {
        ReportSession s({});
        s.go(QStringLiteral("/reports"));
        auto *hub = s.screen<ReportsScreen>();
        QVERIFY(hub);
        // The card is found by its object name, "reportCard:" and the report's route name, so its
        // place in the grid may change freely.
        ReportCard *card = hub->findChild<ReportCard *>(QStringLiteral("reportCard:daily-sales"));
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        settle(3);
        AppRouter &router = s.session->router();
        QCOMPARE(router.currentPath(), QStringLiteral("/reports/daily-sales"));
        // Being able to pop shows that the report was laid on top of the hub and did not replace
        // it.
        QVERIFY(router.canPop());
        // This call also performs the step back; it is not just a check.
        QVERIFY(router.pop());
        settle(3);
        QCOMPARE(router.currentPath(), QStringLiteral("/reports"));
        // The screen is looked up again rather than trusting the pointer taken before the card was
        // opened.
        QVERIFY(s.screen<ReportsScreen>());
    }
};

VELMORA_TEST_MAIN(ReportsScreenTest)
#include "tst_reports_screen.moc"
