// The sync log's in-memory list (newest first, never longer than its cap) and the pull cursors
// kept in the preference store.
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

class SyncActivityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The log keeps the newest entries: past the cap the oldest goes, never the one just added.
    void theLogKeepsTheNewestUpToItsCap()
    {
        auto clock = std::make_shared<ManualClock>();
        SyncActivityNotifier log(clock);
        for (int i = 0; i < SyncActivityNotifier::kMaxEntries + 20; ++i) {
            log.logPull(QStringLiteral("products"), i);
            clock->advance(1s);
        }
        log.logPull(QStringLiteral("contacts"), 0, QStringLiteral("HTTP 500"));

        const std::vector<SyncLogEntry> &entries = log.state();
        QCOMPARE(int(entries.size()), SyncActivityNotifier::kMaxEntries);
        QCOMPARE(entries.front().entityType, QStringLiteral("contacts"));
        QCOMPARE(entries.front().status, QStringLiteral("failed"));
        QCOMPARE(entries.front().errorMessage, std::optional<QString>(QStringLiteral("HTTP 500")));
        QCOMPARE(entries.front().timestamp, clock->now().toLocalTime());
        QCOMPARE(entries[1].count, SyncActivityNotifier::kMaxEntries + 19);
        QCOMPARE(entries[1].status, QStringLiteral("completed"));
        // The first 21 pulls are gone.
        QCOMPARE(entries.back().count, 21);
    }

    // A cursor is the server's text as sent, or the device's UTC time; clearing all of them also
    // forgets the live channel's sequence marks, and nothing else.
    void cursorsAreKeptPerEntityAndClearedTogether()
    {
        TestEnvironment env;
        auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45), Qt::UTC));
        SyncTimestamps cursors(clock);

        QCOMPARE(result(cursors.get(QStringLiteral("products"))), std::nullopt);
        finish(cursors.touch(QStringLiteral("products")));
        QCOMPARE(result(cursors.get(QStringLiteral("products"))),
                 std::optional<QString>(QStringLiteral("2024-03-05T07:08:09.045Z")));
        finish(cursors.touch(QStringLiteral("orders"), QStringLiteral("2024-03-05 10:00:00")));
        QCOMPARE(env.preferences().string(QStringLiteral("sync_ts_orders")),
                 std::optional<QString>(QStringLiteral("2024-03-05 10:00:00")));

        QVERIFY(result(env.preferences().setString(QStringLiteral("ws_last_sequence_alpha"), QStringLiteral("41"))));
        QVERIFY(result(env.preferences().setString(QStringLiteral("language"), QStringLiteral("ar"))));
        finish(cursors.clear(QStringLiteral("orders")));
        QCOMPARE(result(cursors.get(QStringLiteral("orders"))), std::nullopt);

        QCOMPARE(result(cursors.clearAll()), 2);
        QCOMPARE(result(cursors.get(QStringLiteral("products"))), std::nullopt);
        QCOMPARE(env.preferences().string(QStringLiteral("ws_last_sequence_alpha")), std::nullopt);
        QCOMPARE(env.preferences().string(QStringLiteral("language")), std::optional<QString>(QStringLiteral("ar")));
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncActivityTest)
#include "tst_sync_activity.moc"
