// Renders the phone and the tablet shell in the light and the dark theme, in English and Arabic,
// for a person to look at. The pictures go to the folder named by VELMORA_SCREENSHOT_DIR (nothing
// is written without it).
#include "core/theme/theme_provider.h"
#include "core/router/ui/router_view.h"
#include "shared/layouts/main_shell.h"
#include "support/ui/session_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::SessionFixture;

class ShellGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersBothShells_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("location");
        for (int width : {400, 1000}) {
            for (bool dark : {false, true}) {
                for (bool arabic : {false, true}) {
                    const QString name = QLatin1String(dark ? "dark-" : "light-") + QLatin1String(arabic ? "ar/" : "en/")
                                         + QLatin1String(width < 600 ? "shell-phone" : "shell-tablet");
                    QTest::newRow(qPrintable(name)) << dark << arabic << width << QStringLiteral("/orders");
                }
            }
        }
    }

    void rendersBothShells()
    {
        QFETCH(bool, dark);
        QFETCH(bool, arabic);
        QFETCH(int, width);
        QFETCH(QString, location);
        SessionFixture f({.language = arabic ? QStringLiteral("ar") : QStringLiteral("en"), .width = width});
        QCoro::waitFor(f.scope().notifier(themeModeProvider)->setMode(dark ? ThemeMode::dark : ThemeMode::light));
        f.go(location);
        QTest::qWait(300);
        QVERIFY(f.view()->shell());
        QCOMPARE(f.view()->shell()->isTabletLayout(), width >= 600);
        f.screenshot(QString::fromUtf8(QTest::currentDataTag()));
    }
};

VELMORA_TEST_MAIN(ShellGalleryTest)
#include "tst_shell_gallery.moc"
