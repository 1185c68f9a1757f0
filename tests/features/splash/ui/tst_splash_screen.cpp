/*
 * Runs the splash screen signed out on what looks like a fresh install with one backup, and checks
 * that the restore offer stays until one of its buttons is clicked. OneBackup takes the place of
 * the real backup service through a provider override, so the offer needs no file on disk. The
 * test starts the router, waits for the dialog, sends Escape to the modal layer around it, then
 * clicks the cancel button, which moves the route from "/" to "/login".
 */
#include "core/backup/local_backup_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "features/splash/ui/splash_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "support/ui/session_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {
class OneBackup : public LocalBackupService {
public:
    OneBackup() : LocalBackupService(nullptr, QString(), QString(), QString()) {}
    QCoro::Task<QList<BackupEntry>> listBackups() override
    {
        co_return QList<BackupEntry>{{QStringLiteral("/backups/b.db"), std::nullopt}};
    }
    QCoro::Task<bool> looksLikeFreshInstall() override { co_return true; }
    QCoro::Task<RestoreCheck> checkRestore(QString) override { co_return RestoreCheck{true, QString(), std::nullopt}; }
};
} // namespace

class SplashScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The offer waits for one of its two buttons: Escape does not answer it.
    void restoreOfferIsAnsweredOnlyByItsButtons()
    {
        SessionFixture f({.signedIn = false,
                          .width = 1000,
                          .overrides = {localBackupServiceProvider.overrideWithValue(std::make_shared<OneBackup>())}});
        f.router().start();
        QVERIFY(qobject_cast<SplashScreen *>(f.view()->currentScreen()));
        QWidget *content = nullptr;
        // The backup service answers through coroutines, so the dialog is looked for repeatedly,
        // for up to five seconds. The assignment inside the condition leaves content set for the
        // steps below.
        QTRY_VERIFY_WITH_TIMEOUT((content = f.window()->findChild<QWidget *>(QStringLiteral("restoreDialog"))), 5000);
        QTest::qWait(200);
        f.screenshot(QStringLiteral("splash-restore-offer"));
        auto *layer = VModalLayer::of(content);
        QVERIFY(layer);
        QVERIFY(!layer->isDismissible());
        QTest::keyClick(layer, Qt::Key_Escape); // a dismissal would have ended the layer at once
        QVERIFY(!layer->isFinished());
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/"));

        content->findChild<VButton *>(QStringLiteral("cancel"))->click();
        QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/login"));
    }
};

VELMORA_TEST_MAIN(SplashScreenTest)
#include "tst_splash_screen.moc"
