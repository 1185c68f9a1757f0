/*
 * Runs the backup progress view three ways: fed by hand-made reports, in the restore dialog at
 * start-up, and in the window that backs up as it closes. Each test attaches follow() to the view
 * before the step that produces the percentages, then checks the recorded list. The two full runs
 * go through the real database provider, so the tests write rows with exec() and check the outcome
 * in the data or on disk as well as on the view.
 */
#include "core/auth/auth_state.h"
#include "core/backup/local_backup_providers.h"
#include "core/backup/ui/backup_progress_view.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "shared/widgets/v_button.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/ui/session_fixture.h"
#include "velmora_app.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>

#include <algorithm>

using namespace velmora;
using test::SessionFixture;

namespace {

// Upper limit for one wait, in milliseconds. The QTRY macros poll and go on as soon as the
// condition holds, so a quick run does not take 30 seconds.
constexpr int kSlowMs = 30000;

// Blocks until the statement has run. The table set is fixed to sync_queue and products, the
// tables these tests write to; SQL for another table needs its name added.
int exec(ProviderScope &scope, const QString &sql)
{
    auto db = scope.read(appDatabaseProvider);
    auto write = db->customUpdate(sql, {}, TableSet{"sync_queue", "products"});
    return QCoro::waitFor(write);
}

// COUNT(*) gives one row even for an empty table, so getSingle() has its row and the result is
// then 0.
qint64 productCount(ProviderScope &scope)
{
    auto db = scope.read(appDatabaseProvider);
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS c FROM products"));
    return QCoro::waitFor(query.getSingle()).read<qint64>(u"c");
}

// Records every percentage the view shows from now on.
QList<int> *follow(BackupProgressView *view)
{
    // The caller owns the list. The connection keeps a bare pointer to it and has no context
    // object, so the list must live until the view's last percentChanged.
    auto *seen = new QList<int>;
    QObject::connect(view, &BackupProgressView::percentChanged, [seen](int p) { seen->append(p); });
    return seen;
}

// Equal neighbours are accepted, a step back is not: {50, 50, 100} passes, {50, 40, 100} fails,
// and so does an empty list.
bool risesTo100(const QList<int> &seen)
{
    return !seen.isEmpty() && seen.last() == 100 && std::is_sorted(seen.begin(), seen.end());
}

} // namespace

class BackupProgressViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheRunningOperation()
    {
        SessionFixture f({.signedIn = false});
        BackupProgressView view(&f.scope(), f.window());
        std::unique_ptr<QList<int>> seen(follow(&view));
        auto progress = f.scope().notifier(backupProgressProvider);
        progress->report({BackupProgress::Operation::restore, 0, 400, true});
        progress->report({BackupProgress::Operation::restore, 100, 400, true});
        QCOMPARE(view.percent(), 25);
        // 100 of 400 gave 25. The first report, 0 of 400, adds no entry to the list, and this last
        // one must still give 100 although its flag is now false.
        progress->report({BackupProgress::Operation::restore, 400, 400, false});
        QCOMPARE(*seen, (QList<int>{25, 100}));
    }

    // The splash screen's restore shows the copy going to 100 % before sign-in opens.
    void restoreProgressReaches100()
    {
        SessionFixture f({.signedIn = false});
        // The row goes in before the backup and is deleted after it, so the count of 1 at the end
        // can only come from the restored copy.
        exec(f.scope(), QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p1', 'Tea', 1)"));
        auto service = f.scope().read(localBackupServiceProvider);
        QCoro::waitFor(service->performBackup(QDateTime::currentDateTime()));
        exec(f.scope(), QStringLiteral("DELETE FROM products"));

        f.router().start();
        QWidget *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = f.window()->findChild<QWidget *>(QStringLiteral("restoreDialog"))), kSlowMs);
        auto *view = f.window()->findChild<BackupProgressView *>(QStringLiteral("restoreProgress"));
        QVERIFY(view);
        QVERIFY(!view->isVisible());
        // Must be attached before the click, or the first percentages could be missed.
        std::unique_ptr<QList<int>> seen(follow(view));
        dialog->findChild<VButton *>(QStringLiteral("restore"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.router().currentLocation(), QStringLiteral("/login"), kSlowMs);
        QVERIFY2(risesTo100(*seen), qPrintable(QStringLiteral("seen: %1").arg(seen->size())));
        QCOMPARE(productCount(f.scope()), 1);
    }

    // Closing the window while signed in shows the forced backup going to 100 % before it closes.
    void quitProgressReaches100()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({clockProvider.overrideWithValue(clock)});
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, kSlowMs);
        QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.example"), QStringLiteral("t")));
        exec(scope, QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                   "VALUES ('contact', 'c1', 'create', '{}', '/contacts', 'POST')"));
        {
            VelmoraApp app(scope);
            app.show();
            // close() returns false because the window refuses to close at once; it hides later,
            // when the wait below ends.
            QVERIFY(!app.close());
            auto *view = app.findChild<BackupProgressView *>(QStringLiteral("quitProgress"));
            QVERIFY(view);
            std::unique_ptr<QList<int>> seen(follow(view));
            QTRY_VERIFY_WITH_TIMEOUT(!app.isVisible(), kSlowMs);
            QVERIFY(risesTo100(*seen));
            // Exactly one file: a second backup during the same close would fail here.
            QCOMPARE(QDir(AppPaths::documentsDir() + QStringLiteral("/velmora"))
                         .entryList({QStringLiteral("velmora_backup_*.db")}, QDir::Files)
                         .size(),
                     1);
            // Background tasks must be idle before the block ends and destroys the window; the
            // database is closed only after that.
            QTRY_VERIFY_WITH_TIMEOUT(scope.read(backgroundTasksProvider)->isIdle(), kSlowMs);
        }
        QCoro::waitFor(scope.read(appDatabaseProvider)->close());
        scope.disposeAll();
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its .moc file has to be included here for
// the test to link.
VELMORA_TEST_MAIN(BackupProgressViewTest)
#include "tst_backup_progress_view.moc"
