// The HR hub driven offscreen inside the signed-in shell: its three tiles in English and Arabic,
// laid out right to left in Arabic, each pushing its screen on top of the hub.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "core/theme/module_accents.h"
#include "shared/extensions/responsive_context.h"
#include "features/hr/ui/screens/hr_screen.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace velmora;
using test::SessionFixture;
using test::settle;

// Opens the HR hub at its route in a signed-in session and checks what it shows and where its
// tiles lead. Each test builds its own SessionFixture, so no router or window state passes from
// one to the next. The usual path is to go to the route, cast the view's current screen to
// HrScreen, let the window settle, then read texts, positions or pixels from the cards. Slots
// ending in _data fill a table, and Qt Test runs the slot of the same name once for each row.
class HrScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilesInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("subtitles");
        // Plain literals may fill QString columns, because Qt Test reads them as UTF-8 and stores
        // a QString; the list columns need a real QStringList.
        QTest::newRow("English") << "en" << "HR & Payroll" << QStringList{"Employee Salaries", "Attendance", "Payroll"}
                                 << QStringList{"Salary Configuration", "Attendance Recording", "Payroll Generation"};
        QTest::newRow("Arabic") << "ar" << "الموارد البشرية" << QStringList{"رواتب الموظفين", "الحضور", "كشف الرواتب"}
                                << QStringList{"إعداد الراتب", "تسجيل الحضور", "إعداد كشف الرواتب"};
    }
    void tilesInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, subtitles);
        SessionFixture f({.language = language, .width = 400, .height = 700});
        f.go(QStringLiteral("/hr"));
        // The cast gives null when the router has put another screen in place, so the check that
        // follows must come before the first use of hr.
        auto *hr = qobject_cast<HrScreen *>(f.view()->currentScreen());
        QVERIFY(hr);
        settle();
        QCOMPARE(hr->appBar()->title(), title);
        QStringList shownTitles, shownSubtitles;
        // Collecting the texts in card order lets one list comparison check number, wording and
        // order together. It also proves there are three cards before at(2) is read.
        for (HrModuleCard *card : hr->cards()) {
            shownTitles << card->title();
            shownSubtitles << card->subtitle();
            QVERIFY(card->isVisible());
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shownSubtitles, subtitles);
        QCOMPARE(hr->cards().at(0)->accent(), ModuleAccents::blue);
        QCOMPARE(hr->cards().at(1)->accent(), ModuleAccents::green);
        QCOMPARE(hr->cards().at(2)->accent(), ModuleAccents::amber);
        // One above the other in that order, inset by the content padding of the window's size.
        QCOMPARE(hr->cards().at(0)->x(), int(ResponsiveContext(hr).contentPadding()));
        // y grows downwards, and the strict comparison also fails for two tiles placed side by
        // side.
        QVERIFY(hr->cards().at(0)->y() < hr->cards().at(1)->y());
        QVERIFY(hr->cards().at(1)->y() < hr->cards().at(2)->y());
        QCOMPARE(hr->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The language is part of the name, so the two rows write two pictures.
        f.screenshot(QStringLiteral("hr-hub-") + language);
    }

    // A tile's title stands beside its icon, at the start of the row in either language: in Arabic
    // its ink ends near the icon on the right, not at the far end by the chevron.
    void titlesStandBesideTheirIcon_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void titlesStandBesideTheirIcon()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language, .width = 400, .height = 700});
        f.go(QStringLiteral("/hr"));
        auto *hr = qobject_cast<HrScreen *>(f.view()->currentScreen());
        QVERIFY(hr);
        settle();
        // The middle tile stands for all three here.
        HrModuleCard *card = hr->cards().at(1);
        const QImage face = card->grab().toImage();
        // The image is measured in device pixels and the card in logical ones, so card heights are
        // multiplied by this before they index the image.
        const qreal ratio = face.devicePixelRatio();
        // The title's band, above the middle; its text is the darkest ink of the tile.
        int first = face.width(), last = -1;
        // The band runs from 20 logical pixels above the middle up to the middle itself. A card 80
        // high at a ratio of 2 gives rows 40 to 79.
        for (int y = int((card->height() / 2.0 - 20) * ratio); y < int(card->height() / 2.0 * ratio); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = face.pixelColor(x, y);
                // All three channels must be dark, so a strongly coloured pixel such as (30, 80,
                // 200) does not count as text.
                if (c.red() < 90 && c.green() < 90 && c.blue() < 90) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        // last keeps its starting value of -1 when no pixel passed, which tells a title that was
        // not drawn from one in the wrong place.
        QVERIFY2(last >= 0, "no title drawn");
        const qreal width = face.width();
        // Only the edge nearest the icon is judged, so the length of the title does not matter. In
        // an image 700 wide, Arabic ink must reach past 420 and English ink must begin before 280.
        if (language == u"ar")
            QVERIFY2(last > width * 0.6, qPrintable(QStringLiteral("the title ends at %1 of %2").arg(last).arg(width)));
        else
            QVERIFY2(first < width * 0.4, qPrintable(QStringLiteral("the title starts at %1 of %2").arg(first).arg(width)));
    }

    void tilesPushTheirScreens_data()
    {
        // The tile number indexes cards(), whose order tilesInBothLanguages checks.
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("location");
        QTest::newRow("salaries") << 0 << "/hr/salaries";
        QTest::newRow("attendance") << 1 << "/hr/attendance";
        QTest::newRow("payroll") << 2 << "/hr/payroll";
    }
    void tilesPushTheirScreens()
    {
        QFETCH(int, tile);
        QFETCH(QString, location);
        SessionFixture f({.width = 400});
        f.go(QStringLiteral("/hr"));
        auto *hr = qobject_cast<HrScreen *>(f.view()->currentScreen());
        QTest::mouseClick(hr->cards().at(tile), Qt::LeftButton);
        settle();
        QCOMPARE(f.router().currentLocation(), location);
        // Two pages mean the hub is still underneath; a replaced page would leave one.
        QCOMPARE(f.router().pages().size(), 2);
        // Back returns to the hub.
        QVERIFY(f.router().pop());
        settle();
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/hr"));
    }

    void tabletInsetIsWider()
    {
        SessionFixture f({.width = 1000});
        f.go(QStringLiteral("/hr"));
        auto *hr = qobject_cast<HrScreen *>(f.view()->currentScreen());
        settle();
        // The inset is a literal here, not the value ResponsiveContext gives, so a change to the
        // padding rule itself is noticed too.
        QCOMPARE(hr->cards().at(0)->x(), 24);
        f.screenshot(QStringLiteral("hr-hub-tablet"));
    }

    void withoutTheRightTheHubIsNotShown()
    {
        // The session holds only the product permission, so asking for the hub must end at the
        // dashboard.
        SessionFixture f({.roleId = 5, .permissions = {ModulePermission::product}, .width = 400});
        f.go(QStringLiteral("/hr"));
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/dashboard"));
    }
};

VELMORA_TEST_MAIN(HrScreenTest)
#include "tst_hr_screen.moc"
