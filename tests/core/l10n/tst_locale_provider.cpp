/*
 * Checks how the chosen language is read from the preference store, changed, written back and
 * passed on to the string table. The read of a LocaleNotifier ends later, on the event loop, so
 * the tests poll isLoaded() with QTRY_VERIFY before they look at the result. Some tests make the
 * notifier directly, others go through a ProviderScope, where listeners and dependent providers
 * are seen as well. Tests that use the preference file make a TestEnvironment first, while those
 * about the timing of the load hand in a reader coroutine that answers or throws after 30 ms.
 */
#include "core/l10n/locale_provider.h"
#include "core/platform/preference_store.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A store whose read fails after a while (a locked or vanished file).
QCoro::Task<std::optional<QString>> failingRead()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(30ms);
    // Suspending here makes the failure arrive through the event loop, after the caller has got
    // its task, and not while the notifier is being built.
    co_await timer;
    throw std::runtime_error("the preference file is locked");
}

// A store that answers only after a while, as one on a slow disk would.
QCoro::Task<std::optional<QString>> slowRead(std::optional<QString> value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(30ms);
    co_await timer;
    // The value was taken by copy and so lives in the coroutine frame; a reference could dangle by
    // the time the timer fires.
    co_return value;
}

LocaleNotifier::Reader slowReader(std::optional<QString> value)
{
    // The lambda is no coroutine itself: it only calls slowRead, whose frame gets its own copy. If
    // it awaited here, its capture would be lost together with the lambda object.
    return [value] { return slowRead(value); };
}

// Re-reads the preference file, as the next start of the program does.
void restart(const test::TestEnvironment &env)
{
    // Flushing comes first, as a value still waiting to be written would be missing when the same
    // path is read again. A failed QVERIFY returns from this helper only, so the calling test
    // still goes on.
    QVERIFY(QCoro::waitFor(env.preferences().flush()));
    PreferenceStore::useFile(env.preferences().filePath());
}

} // namespace

class LocaleProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartHasNoLanguageButIsLoaded()
    {
        test::TestEnvironment env;
        LocaleNotifier notifier;
        QTRY_VERIFY(notifier.isLoaded());
        QCOMPARE(notifier.state(), std::nullopt);
    }

    void storedLanguageIsRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("arabic") << "ar";
        QTest::newRow("english") << "en";
    }

    void storedLanguageIsRead()
    {
        QFETCH(QString, stored);
        test::TestEnvironment env;
        // Stored before the notifier is made, because the notifier starts its read by itself.
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), stored)));
        LocaleNotifier notifier;
        QTRY_VERIFY(notifier.isLoaded());
        QCOMPARE(notifier.state(), std::optional<Locale>(Locale(stored)));
    }

    // A language the program has no table for is no choice at all: the start asks for a language
    // and every string-table read gets a table.
    void aStoredLanguageWithoutATableCountsAsNone_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("french") << "fr";
        QTest::newRow("german") << "de";
    }

    void aStoredLanguageWithoutATableCountsAsNone()
    {
        QFETCH(QString, stored);
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), stored)));
        ProviderScope scope;
        auto notifier = scope.notifier(localeProvider);
        QTRY_VERIFY(notifier->isLoaded());
        QCOMPARE(notifier->state(), std::nullopt);
        std::shared_ptr<const AppLocalizations> table;
        try {
            table = scope.read(appLocalizationsProvider);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(table);
        // Which table stands in for the missing one is left open; its language only has to be one
        // the program supports.
        QVERIFY(AppLocalizations::delegate().isSupported(Locale(table->languageCode())));
    }

    void chosenLanguageIsStoredAndReadAtTheNextStart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("arabic") << "ar";
        QTest::newRow("english") << "en";
    }

    void chosenLanguageIsStoredAndReadAtTheNextStart()
    {
        QFETCH(QString, language);
        test::TestEnvironment env;
        {
            LocaleNotifier notifier;
            int notified = 0;
            notifier.addListener([&notified] { ++notified; });
            // Only the language code reaches the store: "ar" with the country SA is written as
            // "ar", and the next start gives a Locale without a country.
            auto stored = notifier.setLocale(Locale(language, QStringLiteral("SA")));
            // The value changes at once; storing follows.
            QCOMPARE(notifier.state()->languageCode, language);
            QCOMPARE(notified, 1);
            // The storing is awaited while the notifier still exists, before the block ends.
            QCoro::waitFor(std::move(stored));
        }
        restart(env);
        QCOMPARE(PreferenceStore::instance().string(QStringLiteral("locale")), std::optional<QString>(language));
        LocaleNotifier next;
        QTRY_VERIFY(next.isLoaded());
        QCOMPARE(next.state(), std::optional<Locale>(Locale(language)));
    }

    void loadedFlagNotifiesWatchers_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::newRow("nothing stored: the value stays none") << "";
        QTest::newRow("a stored language") << "en";
    }

    // The splash screen waits for the flag; a flag that turned true without telling anyone would
    // leave it waiting for ever when nothing was stored.
    void loadedFlagNotifiesWatchers()
    {
        QFETCH(QString, stored);
        const std::optional<QString> value = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
        ProviderScope scope({localeProvider.overrideWith(
            [value](Ref &) { return std::make_shared<LocaleNotifier>(slowReader(value)); })});
        int calls = 0;
        bool loadedWhenCalled = false;
        // The flag is read inside the callback, to prove it is already true when listeners are
        // told. Notifying first and setting the flag afterwards would leave loadedWhenCalled
        // false.
        auto sub = scope.listen(localeProvider, [&](const auto &, const std::optional<Locale> &) {
            ++calls;
            loadedWhenCalled = scope.notifier(localeProvider)->isLoaded();
        });
        // No event loop has run since the notifier was made, so its 30 ms read cannot have ended
        // yet.
        QVERIFY(!scope.notifier(localeProvider)->isLoaded());
        QTRY_VERIFY(scope.notifier(localeProvider)->isLoaded());
        // With "en" stored both the value and the flag change, yet listeners are called once, not
        // once for each.
        QCOMPARE(calls, 1);
        QVERIFY(loadedWhenCalled);
        QCOMPARE(scope.read(localeProvider).has_value(), value.has_value());
    }

    void unreadableStoreStillEndsTheLoad()
    {
        ProviderScope scope({localeProvider.overrideWith(
            [](Ref &) { return std::make_shared<LocaleNotifier>([] { return failingRead(); }); })});
        int calls = 0;
        auto sub = scope.listen(localeProvider, [&calls](const auto &, const auto &) { ++calls; });
        QVERIFY(!scope.notifier(localeProvider)->isLoaded());
        QTRY_VERIFY(scope.notifier(localeProvider)->isLoaded());
        // The reader's exception does not come out of the read: a failed load looks like one that
        // found nothing.
        QCOMPARE(scope.read(localeProvider), std::nullopt);
        // Watchers hear of it, so a waiting screen moves on.
        QCOMPARE(calls, 1);
    }

    void aLanguageChosenWhileLoadingIsKept()
    {
        test::TestEnvironment env;
        LocaleNotifier notifier(slowReader(QStringLiteral("ar")));
        // The choice of "en" is made while the read is still to answer "ar" after 30 ms. If that
        // late answer overwrote the state, the last check would fail.
        QCoro::waitFor(notifier.setLocale(Locale(QStringLiteral("en"))));
        QTRY_VERIFY(notifier.isLoaded());
        QCOMPARE(notifier.state(), std::optional<Locale>(Locale(QStringLiteral("en"))));
    }

    void stringTableFollowsTheLanguage()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QStringList seen;
        auto sub = scope.listen(appLocalizationsProvider,
                                [&seen](const auto &, const std::shared_ptr<const AppLocalizations> &t) { seen << t->cancel(); },
                                true);
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
        // Only the last two entries count, since the listener may also have been given the table
        // in force before the first choice.
        QCOMPARE(seen.mid(seen.size() - 2), (QStringList{QStringLiteral("Cancel"), QStringLiteral("إلغاء")}));
        QCOMPARE(scope.read(resolvedLocaleProvider).toString(), QStringLiteral("ar"));
    }
};

VELMORA_TEST_GUILESS_MAIN(LocaleProviderTest)
#include "tst_locale_provider.moc"
