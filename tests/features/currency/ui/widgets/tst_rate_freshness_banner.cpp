// The stale-rates warning on the currency list: shown while the server's one answer of the run says
// stale and the device is online, hidden offline without asking again, and its button opening the
// currency screen on the first foreign currency.
#include "core/router/ui/router_view.h"
#include "features/currency/ui/screens/currency_screen.h"
#include "features/currency/ui/widgets/currency_rate_dialog.h"
#include "features/currency/ui/widgets/rate_freshness_banner.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "support/test_main.h"
#include "../currency_session.h"

#include <QTest>

using namespace velmora;
using velmora::test::CurrencySession;

// Each test builds its own CurrencySession with the freshness answer, language or connection it
// needs, goes to /currency and takes the banner from the screen found there. The answer is not
// there at once, so tests that expect the warning wait with QTRY_VERIFY before they read its text
// or focus code.
class RateFreshnessBannerTest : public QObject {
    Q_OBJECT

    static constexpr const char *kStaleAnswer =
        R"({"data":{"threshold":24,"stale":1,"hours_since_last":49.6,"foreign_currencies":["USD","EUR"]}})";

private Q_SLOTS:
    void staleRatesShowTheWarning_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void staleRatesShowTheWarning()
    {
        QFETCH(QString, language);
        CurrencySession s({.language = language, .freshness = kStaleAnswer});
        s.go(QStringLiteral("/currency"));
        RateFreshnessBanner *banner = s.screen()->banner();
        QTRY_VERIFY(banner->isShowing());
        // The hours are rounded to a whole number for the text: 49.6 in the answer reads as 50.
        QCOMPARE(banner->text(), QStringLiteral("أسعار الصرف لم تُحدَّث منذ 50 ساعة — يُنصح بتحديثها لضمان دقة التسعير"));
        QVERIFY(banner->isVisibleTo(s.window()));
        // Arabic in either language.
        QCOMPARE(banner->layoutDirection(), Qt::RightToLeft);
        s.screenshot(QStringLiteral("currency-banner-") + language);

        // Offline hides it at once; back online it shows again from the same answer.
        s.monitor->setOnline(false);
        test::settle();
        // Checks both the banner's own state and the widget's visibility in the window, since
        // either could change without the other.
        QVERIFY(!banner->isShowing() && !banner->isVisibleTo(s.window()));
        s.monitor->setOnline(true);
        test::settle();
        QVERIFY(banner->isShowing());
        // Still one request after going offline and back, so the second showing came from the
        // answer already held.
        QCOMPARE(s.asked(), 1);
    }

    void theButtonOpensTheScreenOnTheFirstForeignCurrency()
    {
        CurrencySession s({.freshness = kStaleAnswer});
        s.go(QStringLiteral("/currency"));
        RateFreshnessBanner *banner = s.screen()->banner();
        QTRY_VERIFY(banner->isShowing());
        // The first entry of foreign_currencies, USD before EUR, becomes the code handed to the
        // screen.
        QCOMPARE(banner->focusCode(), std::optional<QString>(QStringLiteral("USD")));
        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        test::settle(3);
        // Read again after the click, because the button navigates: the screen now on top must be
        // another one than the banner's parent and must carry the code itself.
        CurrencyScreen *focused = s.screen();
        QVERIFY(focused && focused != banner->parentWidget());
        QCOMPARE(focused->focusCode(), std::optional<QString>(QStringLiteral("USD")));
        // The owner, online: the dialog of USD is open over it.
        bool dialogOpen = false;
        // A dialog can still be a child of the window after it was closed, so only one whose modal
        // layer is unfinished counts as open.
        for (CurrencyRateDialog *d : s.window()->findChildren<CurrencyRateDialog *>())
            dialogOpen = dialogOpen || !VModalLayer::of(d)->isFinished();
        QVERIFY(dialogOpen);
    }

    void nothingShowsWithoutAStaleAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("asked");
        QTest::newRow("fresh") << QByteArray(R"({"threshold":24,"stale":0})") << true << 1;
        // Being stale for 49.6 hours is not enough: without a threshold beside it the answer shows
        // nothing.
        QTest::newRow("no threshold") << QByteArray(R"({"data":{"stale":1,"hours_since_last":49.6}})") << true << 1;
        QTest::newRow("stale as text") << QByteArray(R"({"threshold":24,"stale":"true"})") << true << 1;
        QTest::newRow("offline: not even asked") << QByteArray(kStaleAnswer) << false << 0;
    }
    void nothingShowsWithoutAStaleAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, online);
        QFETCH(int, asked);
        CurrencySession s({.online = online, .freshness = answer});
        s.go(QStringLiteral("/currency"));
        test::settle(3);
        // In the offline row the expected count is 0, which is true from the start, so this check
        // alone would pass before a late request. The settling before and after it gives such a
        // request, or a late banner, time to appear.
        QTRY_COMPARE(s.asked(), asked);
        test::settle(2);
        QVERIFY(!s.screen()->banner()->isShowing());
        QVERIFY(!s.screen()->banner()->isVisibleTo(s.window()));
    }

    void noCodesOpenTheScreenWithoutAFocus()
    {
        // This answer has no data object around it and is understood all the same. Its empty list
        // leaves the banner showing but with no code to pass on.
        CurrencySession s({.freshness = R"({"threshold":24,"stale":1,"hours_since_last":30,"foreign_currencies":[]})"});
        s.go(QStringLiteral("/currency"));
        RateFreshnessBanner *banner = s.screen()->banner();
        QTRY_VERIFY(banner->isShowing());
        QVERIFY(!banner->focusCode());
        QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
        test::settle(3);
        // The focus must be absent, not an empty string: an optional holding an empty QString
        // would not equal this one.
        QCOMPARE(s.screen()->focusCode(), std::optional<QString>());
    }
};

VELMORA_TEST_MAIN(RateFreshnessBannerTest)
#include "tst_rate_freshness_banner.moc"
