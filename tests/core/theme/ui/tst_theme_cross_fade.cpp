/*
 * Checks the picture of the old look that ThemeCrossFade lays over a window and fades away, and
 * that AppAppearance uses it for a later theme change but not for its first theme. FlatWindow
 * shows one known colour, so a single pixel tells the old look from the new. The cover has to be
 * taken before the window is repainted, and it is found again as a child of the window until the
 * fade ends.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "core/theme/ui/theme_cross_fade.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>

using namespace velmora;

namespace {

// The grab includes child widgets, so while a cover lies on the window its picture is what gets
// sampled.
QColor pixel(QWidget &w, QPoint p)
{
    return w.grab().toImage().pixelColor(p);
}

// A shown window painted in one flat colour.
struct FlatWindow {
    QWidget window;
    explicit FlatWindow(QColor colour)
    {
        window.setAutoFillBackground(true);
        paint(colour);
        window.resize(240, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void paint(QColor colour)
    {
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, colour);
        window.setPalette(pal);
    }
    // Null once the cover has been destroyed, which the tests take as the end of the fade.
    ThemeCrossFade *cover() const { return window.findChild<ThemeCrossFade *>(); }
};

} // namespace

class ThemeCrossFadeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The old look stays on top at first and gives way to the new one within the fade.
    void pictureOfTheOldLookFadesOut()
    {
        const QColor before = ThemePalette::light().background;
        const QColor after = ThemePalette::dark().background;
        FlatWindow w(before);
        auto *cover = ThemeCrossFade::cover(&w.window);
        w.paint(after);
        // No event loop has run since cover(), so the fade has not advanced and the old colour
        // must still hide the new one.
        QCOMPARE(cover->pictureOpacity(), 1.0);
        QCOMPARE(pixel(w.window, {120, 80}), before);
        // Clicks go through to the window while the picture fades.
        QVERIFY(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Ten times the length of the fade leaves slack for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!w.cover(), ThemeCrossFade::durationMs * 10);
        QCOMPARE(pixel(w.window, {120, 80}), after);
    }

    void resizingEndsTheFadeAtOnce()
    {
        FlatWindow w(ThemePalette::light().background);
        ThemeCrossFade::cover(&w.window);
        w.window.resize(300, 200);
        // Objects given to deleteLater() normally wait for the event loop. Handling those
        // deletions by hand shows that the cover went with the resize and not because the fade ran
        // out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.cover());
    }

    // Only a change of theme blends; the first theme of the run is simply applied.
    void onlyAChangeOfThemeIsCovered()
    {
        test::TestEnvironment env;
        FlatWindow w(ThemePalette::light().background);
        ProviderScope scope;
        // Set before AppAppearance exists, so light is the first theme it applies.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::light));
        AppAppearance appearance(scope);
        QVERIFY(!w.cover());
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        QVERIFY(w.cover());
        // The palette is already dark while the cover is up: the theme changes at once and only
        // the picture lingers.
        QCOMPARE(QApplication::palette().color(QPalette::Window), ThemePalette::dark().background);
        QTRY_VERIFY_WITH_TIMEOUT(!w.cover(), ThemeCrossFade::durationMs * 10);
    }
};

VELMORA_TEST_MAIN(ThemeCrossFadeTest)
#include "tst_theme_cross_fade.moc"
