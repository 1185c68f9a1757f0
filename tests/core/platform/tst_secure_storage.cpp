/*
 * Checks what the two secret stores report when they work and when they cannot. The memory store
 * is written, read and emptied, and can be told to fail its writes. The keychain store runs
 * without a reachable keyring, and the debug log and the files of the test environment are then
 * searched for the secret.
 */
#include "core/platform/debug_log.h"
#include "core/platform/secure_storage.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QTest>

using namespace velmora;

class SecureStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoryBackendRoundTrips()
    {
        MemorySecureStorage s;
        QVERIFY(QCoro::waitFor(s.write(QStringLiteral("auth_token"), QStringLiteral("t-1"))));
        QCOMPARE(QCoro::waitFor(s.read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("t-1")));
        QVERIFY(QCoro::waitFor(s.remove(QStringLiteral("auth_token"))));
        QCOMPARE(QCoro::waitFor(s.read(QStringLiteral("auth_token"))), std::nullopt);
    }

    void failedWritesAreReportedAndKeepNothing()
    {
        MemorySecureStorage s;
        s.setFailWrites(true);
        QVERIFY(!QCoro::waitFor(s.write(QStringLiteral("auth_token"), QStringLiteral("t-1"))));
        // The key must be absent after the failed write, not merely reported as unsaved.
        QVERIFY(!s.containsKey(QStringLiteral("auth_token")));
    }

    // With no keyring (as on a build machine) nothing pretends to be stored: the write and the
    // removal report failure, so a sign-in or sign-out can say it did not happen, and no file
    // holds the value.
    void keychainWithoutKeyringReportsItsFailures()
    {
        test::TestEnvironment env;
        // Points the session bus at a socket path that is not there. It is set before the store is
        // made and used, and it holds for the whole process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        DebugLogCapture log;
        KeychainSecureStorage s(QStringLiteral("velmora-test"));
        const QString secret = QStringLiteral("secret-token-value");
        QVERIFY(!QCoro::waitFor(s.write(QStringLiteral("auth_token"), secret)));
        // A read has no failure result of its own: an unreachable keyring looks the same as a
        // missing entry.
        QCOMPARE(QCoro::waitFor(s.read(QStringLiteral("auth_token"))), std::nullopt);
        QVERIFY(!QCoro::waitFor(s.remove(QStringLiteral("auth_token"))));
        bool said = false;
        for (const auto &line : log.lines()) {
            // Checked on each captured line, whereas the message about the keyring needs to appear
            // just once.
            QVERIFY2(!line.contains(secret), "a secret reached a debug line");
            said = said || line.startsWith(QStringLiteral("SecureStorage: system keyring unavailable"));
        }
        QVERIFY(said);
        QDirIterator it(env.root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened fails the test, as its contents would otherwise go
            // unchecked.
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(SecureStorageTest)
#include "tst_secure_storage.moc"
