/*
 * Checks that AppAppearance carries the theme, the desktop's brightness and the language over to
 * the running QApplication and to widgets that already exist. Its tests build a TestEnvironment, a
 * ProviderScope and an AppAppearance in that order, change a notifier, then look at the
 * application's palette, direction or font, or at single pixels of a widget. The last two tests
 * need only AppFonts, with its faces registered first. Around each test a message handler gathers
 * Qt's warnings in a shared list, and a warning fails the test that caused it.
 */
#include "core/l10n/locale_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

using namespace velmora;

namespace {

// The handler that was in place before this class ran; failOnWarnings passes messages on to it and
// cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;
QStringList g_warnings;

// Only records the text. The verdict is left to cleanup(), because a failed check in here would
// return from the handler and not from the test.
void failOnWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Renders the widget off screen, so it need not be shown. The point is looked up in the image, so
// it equals a widget position where the device pixel ratio is 1.
QColor pixel(QWidget &w, QPoint p)
{
    return w.grab().toImage().pixelColor(p);
}

} // namespace

class AppAppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { g_previous = qInstallMessageHandler(failOnWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Runs before each test and each data row, so that a warning counts against the row that
    // raised it.
    void init() { g_warnings.clear(); }
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n')))); }

    void themeModeRestylesWidgetsAtRunTime()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        AppAppearance appearance(scope);
        // An explicit mode keeps the desktop of the machine that runs the test out of the result.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::light));

        QLineEdit edit;
        edit.resize(200, 40);
        QPushButton filled(QStringLiteral("Save"));
        // The variant is set before the button is first drawn, so its first styling already sees
        // it.
        filled.setProperty("variant", QStringLiteral("filled"));
        filled.resize(120, 40);

        const ThemePalette &light = ThemePalette::light();
        QCOMPARE(QApplication::palette().color(QPalette::Window), light.background);
        // In a field of 200 by 40, (100, 20) is the middle of the fill and (100, 0) the middle of
        // the top edge, away from the corners. On the button, (60, 4) lies in the fill above the
        // label.
        QCOMPARE(pixel(edit, {100, 20}), light.card);
        QCOMPARE(pixel(edit, {100, 0}), light.border);
        QCOMPARE(pixel(filled, {60, 4}), AppColors::primary);
        QCOMPARE(QApplication::palette().color(QPalette::PlaceholderText), AppColors::faint);

        // The same widgets, restyled without being rebuilt.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        const ThemePalette &dark = ThemePalette::dark();
        QCOMPARE(QApplication::palette().color(QPalette::Window), dark.background);
        QCOMPARE(pixel(edit, {100, 20}), dark.card);
        QCOMPARE(pixel(edit, {100, 0}), dark.border);
        QCOMPARE(pixel(filled, {60, 4}), AppColors::primary);
        // The placeholder colour differs between the themes, faint in light and muted in dark,
        // while the filled button keeps the primary colour in both.
        QCOMPARE(QApplication::palette().color(QPalette::PlaceholderText), AppColors::muted);
    }

    void systemModeFollowsTheDesktop()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        AppAppearance appearance(scope);
        // A precondition: unless the mode is system, the desktop changes below would have no
        // effect.
        QCOMPARE(scope.read(themeModeProvider), ThemeMode::system);
        scope.notifier(platformBrightnessProvider)->set(Brightness::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), ThemePalette::dark().background);
        scope.notifier(platformBrightnessProvider)->set(Brightness::light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), ThemePalette::light().background);
    }

    void layoutDirectionFollowsTheLanguage()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        AppAppearance appearance(scope);
        // Made before the language changes and given no direction of its own, so it must pick up
        // the application's.
        QWidget w;
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
        // Also leaves the process-wide direction left to right for the tests that follow.
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(w.layoutDirection(), Qt::LeftToRight);
    }

    void everyTextIsTajawal()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        AppAppearance appearance(scope);
        QVERIFY(AppFonts::ensureRegistered());
        QLineEdit edit;
        // A widget that was never shown gets the style's font when it is polished; without this
        // call edit.font() could still be the default.
        edit.ensurePolished();
        // QFontInfo names the font that was really matched, so a fallback for a missing family
        // would show up here.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Tajawal"));
        QCOMPARE(QFontInfo(edit.font()).family(), QStringLiteral("Tajawal"));
        // The embedded face carries the Arabic letters, so Arabic is shaped with it.
        const QRawFont raw = QRawFont::fromFont(AppTheme::light().textTheme.bodyMedium.font(), QFontDatabase::Arabic);
        QVERIFY(raw.isValid());
        // Going one QChar at a time is enough because none of these letters needs a surrogate
        // pair.
        for (QChar c : QStringLiteral("حفظ الإجمالي"))
            QVERIFY2(c.isSpace() || raw.supportsCharacter(c), qPrintable(QString(c)));
    }

    // A weight that has a face gets it, as 500 does. Above that the search goes heavier first, so
    // 600 takes 700, and then back down, so 900 takes 800. Below 400 it goes lighter first, finds
    // nothing for 300 and ends at 400. The mono family has a 600 face but none above 700, so 800
    // takes 700.
    void weightsPickTheNearestEmbeddedFace_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("faceWeight");
        QTest::addColumn<QString>("registered");
        QTest::newRow("regular") << AppFonts::family << 400 << 400 << "Tajawal";
        QTest::newRow("medium") << AppFonts::family << 500 << 500 << "Tajawal";
        QTest::newRow("semi-bold looks heavier first") << AppFonts::family << 600 << 700 << "Tajawal";
        QTest::newRow("black takes extra bold") << AppFonts::family << 900 << 800 << "Tajawal";
        QTest::newRow("light looks lighter first") << AppFonts::family << 300 << 400 << "Tajawal";
        QTest::newRow("mono semi-bold") << AppFonts::monoFamily << 600 << 600 << "IBM Plex Mono";
        QTest::newRow("mono extra bold") << AppFonts::monoFamily << 800 << 700 << "IBM Plex Mono";
    }

    void weightsPickTheNearestEmbeddedFace()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(int, faceWeight);
        QFETCH(QString, registered);
        QVERIFY(AppFonts::ensureRegistered());
        const QFont f = AppFonts::font(family, 14, weight);
        // The font must already ask for the weight of a real face, so that Qt is not left to match
        // or imitate a missing one. The checks on QFontInfo then confirm that this face was found.
        QCOMPARE(int(f.weight()), faceWeight);
        const QFontInfo info(f);
        QCOMPARE(info.family(), registered);
        QCOMPARE(int(info.weight()), faceWeight);
        QCOMPARE(info.pixelSize(), 14);
    }

    void monoFiguresShareOneWidth()
    {
        QVERIFY(AppFonts::ensureRegistered());
        const QFontMetricsF m(AppFonts::mono(14));
        // Both texts have seven characters, so narrow ones and wide eights can only match if the
        // figures share one advance.
        QCOMPARE(m.horizontalAdvance(QStringLiteral("1111.11")), m.horizontalAdvance(QStringLiteral("8888.88")));
        // The theme's name for the family works in fonts a widget sets itself.
        QCOMPARE(QFontInfo(QFont(AppFonts::monoFamily)).family(), QStringLiteral("IBM Plex Mono"));
    }
};

VELMORA_TEST_MAIN(AppAppearanceTest)
#include "tst_app_appearance.moc"
