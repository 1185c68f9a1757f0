/*
 * Checks that the chosen theme mode is kept in the preference store and that the app theme is
 * worked out from that mode and the desktop's brightness. The first two tests drive a bare
 * ThemeModeNotifier against the store of a TestEnvironment, while the last goes through a
 * ProviderScope and its notifiers. The environment comes first in each test body, since the
 * notifiers read and write the preferences it sets up. A stored mode may arrive after a notifier
 * is built, so those comparisons are retried.
 */
#include "core/platform/preference_store.h"
#include "core/theme/theme_provider.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Lets a ThemeMode travel in a QVariant, which the addColumn and QFETCH calls below depend on.
Q_DECLARE_METATYPE(velmora::ThemeMode)

class ThemeProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedModeIsRead_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("dark") << "dark" << ThemeMode::dark;
        QTest::newRow("light") << "light" << ThemeMode::light;
        QTest::newRow("system") << "system" << ThemeMode::system;
        QTest::newRow("nothing stored") << "" << ThemeMode::system;
        // The match is case-sensitive: "Dark" is not "dark", so it falls back to system just as
        // "sepia" does.
        QTest::newRow("names are exact") << "Dark" << ThemeMode::system;
        QTest::newRow("unknown name") << "sepia" << ThemeMode::system;
    }

    void storedModeIsRead()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeMode, expected);
        test::TestEnvironment env;
        // An empty row writes nothing, so the notifier meets a missing key and not an empty value.
        if (!stored.isEmpty())
            QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("theme_mode"), stored)));
        ThemeModeNotifier notifier;
        QTRY_COMPARE(notifier.state(), expected);
    }

    void chosenModeIsStoredAndReadAtTheNextStart_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("dark") << ThemeMode::dark << "dark";
        QTest::newRow("light") << ThemeMode::light << "light";
        QTest::newRow("system") << ThemeMode::system << "system";
    }

    void chosenModeIsStoredAndReadAtTheNextStart()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QString, name);
        test::TestEnvironment env;
        {
            ThemeModeNotifier notifier;
            // With nothing stored the notifier settles on system, so this row goes through dark
            // first to make setMode(system) a real change.
            if (mode == ThemeMode::system)
                QCoro::waitFor(notifier.setMode(ThemeMode::dark));
            // The task is kept and awaited later, so the comparison in between shows that the
            // state changes without waiting for the write.
            auto stored = notifier.setMode(mode);
            QCOMPARE(notifier.state(), mode);
            QCoro::waitFor(std::move(stored));
        }
        QVERIFY(QCoro::waitFor(env.preferences().flush()));
        // Reopening the same file after the flush stands in for a restart: the name must come back
        // from what was written.
        PreferenceStore::useFile(env.preferences().filePath());
        QCOMPARE(PreferenceStore::instance().string(QStringLiteral("theme_mode")), std::optional<QString>(name));
        ThemeModeNotifier next;
        QTRY_COMPARE(next.state(), mode);
    }

    void themeFollowsModeAndDesktop()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QList<Brightness> seen;
        auto sub = scope.listen(appThemeProvider,
                                [&seen](const auto &, const std::shared_ptr<const ThemeData> &t) {
                                    if (seen.isEmpty() || seen.last() != t->brightness)
                                        seen << t->brightness;
                                },
                                true);
        // System mode follows the desktop.
        scope.notifier(platformBrightnessProvider)->set(Brightness::dark);
        QCOMPARE(scope.read(appThemeProvider)->palette, ThemePalette::dark());
        // An explicit mode ignores it.
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::light));
        QCOMPARE(scope.read(appThemeProvider)->palette, ThemePalette::light());
        scope.notifier(platformBrightnessProvider)->set(Brightness::light);
        QCoro::waitFor(scope.notifier(themeModeProvider)->setMode(ThemeMode::dark));
        QCOMPARE(scope.read(appThemeProvider)->brightness, Brightness::dark);
        // Light at the start, dark from the desktop, light from the explicit mode, then dark from
        // the explicit mode. Setting the desktop to light under the light mode adds no entry.
        QCOMPARE(seen, (QList<Brightness>{Brightness::light, Brightness::dark, Brightness::light, Brightness::dark}));
    }
};

VELMORA_TEST_GUILESS_MAIN(ThemeProviderTest)
#include "tst_theme_provider.moc"
