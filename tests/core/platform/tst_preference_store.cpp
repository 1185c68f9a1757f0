/*
 * Writes preferences, waits for the save with QCoro::waitFor and compares what a store then holds.
 * Where persistence matters, a second PreferenceStore is built on the same file path, so the value
 * must come from the file and not from the memory of the store that wrote it. The other tests look
 * at the moments around a save: a read before it has finished, many writes without waiting, and a
 * save that fails.
 */
#include "core/platform/preference_store.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QTest>

using namespace velmora;

class PreferenceStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveAReload_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "locale" << "ar";
        QTest::newRow("dotted key") << "list_view_mode.orders" << "kanban";
        QTest::newRow("slashes in key") << "a/b\\c" << "x";
        QTest::newRow("arabic value") << "name" << QStringLiteral("متجر");
        // An empty text has to come back as a present value, not as a missing key; comparing
        // optionals below keeps the two apart.
        QTest::newRow("empty value") << "velmora_device_id" << "";
    }

    void valuesSurviveAReload()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        test::TestEnvironment env;
        auto &prefs = PreferenceStore::instance();
        QVERIFY(QCoro::waitFor(prefs.setString(key, text)));
        PreferenceStore reloaded(prefs.filePath());
        QCOMPARE(reloaded.string(key), std::optional<QString>(text));
    }

    void typedValuesRoundTrip()
    {
        test::TestEnvironment env;
        auto &prefs = PreferenceStore::instance();
        QVERIFY(QCoro::waitFor(prefs.setBool(QStringLiteral("auto_sync_enabled"), false)));
        // The number is far above 2147483647, so a path that narrowed it to 32 bits would show.
        QVERIFY(QCoro::waitFor(prefs.setInt(QStringLiteral("dashboard_last_full_sync_ms"), 1765780000123LL)));
        PreferenceStore reloaded(prefs.filePath());
        // A stored false must differ from no value, which a plain bool comparison could not tell.
        QCOMPARE(reloaded.boolean(QStringLiteral("auto_sync_enabled")), std::optional<bool>(false));
        QCOMPARE(reloaded.integer(QStringLiteral("dashboard_last_full_sync_ms")), std::optional<qint64>(1765780000123LL));
        QCOMPARE(QCoro::waitFor(reloaded.getInt(QStringLiteral("missing"))), std::nullopt);
    }

    void readsSeeAWriteAtOnceBeforeItIsSaved()
    {
        test::TestEnvironment env;
        auto &prefs = PreferenceStore::instance();
        auto task = prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        // Read while the task is still held and has not been waited for.
        QCOMPARE(prefs.string(QStringLiteral("theme_mode")), std::optional<QString>(QStringLiteral("dark")));
        QVERIFY(QCoro::waitFor(std::move(task)));
    }

    void laterWritesWinAfterManyQuickWrites()
    {
        test::TestEnvironment env;
        auto &prefs = PreferenceStore::instance();
        // The returned tasks are dropped, which does not stop a QCoro task. The flush below is the
        // one wait for the 50 writes, and the file must then hold the last value, 49.
        for (int i = 0; i < 50; ++i)
            prefs.setInt(QStringLiteral("n"), i);
        QVERIFY(QCoro::waitFor(prefs.flush()));
        PreferenceStore reloaded(prefs.filePath());
        QCOMPARE(reloaded.integer(QStringLiteral("n")), std::optional<qint64>(49));
    }

    void removeForgetsTheKey()
    {
        test::TestEnvironment env;
        auto &prefs = PreferenceStore::instance();
        QVERIFY(QCoro::waitFor(prefs.setString(QStringLiteral("k"), QStringLiteral("v"))));
        QVERIFY(QCoro::waitFor(prefs.remove(QStringLiteral("k"))));
        // Checked in the writing store first, then in a reloaded one, since the key could be gone
        // from memory and still be in the file.
        QVERIFY(!prefs.contains(QStringLiteral("k")));
        PreferenceStore reloaded(prefs.filePath());
        QVERIFY(!reloaded.contains(QStringLiteral("k")));
    }

    void aFailedSaveIsReported()
    {
        test::TestEnvironment env;
        // A directory where the file should be cannot be written.
        const QString path = env.root() + QStringLiteral("/blocked.ini");
        QDir().mkpath(path);
        PreferenceStore prefs(path);
        // The failure shows in the task's result alone: the new value stays readable in memory, as
        // the next line checks.
        QVERIFY(!QCoro::waitFor(prefs.setString(QStringLiteral("k"), QStringLiteral("v"))));
        QCOMPARE(prefs.string(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
    }
};

VELMORA_TEST_GUILESS_MAIN(PreferenceStoreTest)
#include "tst_preference_store.moc"
