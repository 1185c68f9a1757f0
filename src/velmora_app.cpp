#include "velmora_app.h"

#include "app_listeners.h"
#include "core/auth/auth_state.h"
#include "core/backup/backup_scheduler.h"
#include "core/backup/ui/backup_progress_view.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/theme/ui/app_appearance.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

VelmoraApp::VelmoraApp(ProviderScope &scope, QWidget *parent) : VelmoraApp(scope, Options{}, parent) {}

VelmoraApp::VelmoraApp(ProviderScope &scope, Options options, QWidget *parent)
    : QMainWindow(parent), _scope(scope),
      _backupScheduler(options.backupScheduler ? std::move(options.backupScheduler) : std::make_unique<BackupScheduler>()),
      _quitWaitLimit(options.quitWaitLimit)
{
    setWindowTitle(QStringLiteral("velmora"));
    _scope.bind(this);
    resize(1280, 800);
    // Theme mode and language: applied to every widget now and at every change.
    new AppAppearance(_scope, this);

    AppLifecycle::instance().addObserver(this);
    _backupScheduler->start(&_scope);

    auto router = _scope.read(routerProvider);
    _routerView = new RouterView(router, this);
    setCentralWidget(_routerView);
    router->start();

    const auto delay = options.autoReconcileDelay;
    QTimer::singleShot(0, this, [this, delay] { _afterFirstBuild(delay); });
}

VelmoraApp::~VelmoraApp()
{
    AppLifecycle::instance().removeObserver(this);
    _backupScheduler->dispose();
}

void VelmoraApp::_afterFirstBuild(std::chrono::milliseconds autoReconcileDelay)
{
    readRootListeners(_scope);
    ProviderScope *scope = &_scope;
    // Work of the whole run: it ends, cancelled, with the scope.
    std::shared_ptr<TaskGroup> tasks = _scope.read(backgroundTasksProvider);
    tasks->start(QStringLiteral("one-time repairs"), [scope](std::shared_ptr<CancelToken> stop) {
        return RepairMigration::runIfNeeded(scope, std::move(stop));
    });
    std::weak_ptr<TaskGroup> weakTasks = tasks;
    // Bound to this window: closing the program before then never starts the clean-up.
    ClockTimer::singleShot(_scope.read(clockProvider), autoReconcileDelay, this, [scope, weakTasks] {
        if (auto t = weakTasks.lock())
            t->start(QStringLiteral("queue clean-up"), [scope](std::shared_ptr<CancelToken> stop) {
                return AutoReconciler::runIfNeeded(scope, std::move(stop));
            });
    });
}

void VelmoraApp::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        // A close has run its own check already, or is waiting for it.
        if (_quit == QuitState::open)
            _forceBackupCheck();
        break;
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive: // another window has the focus: nothing to save for that
    case AppLifecycleState::hidden:
        break; // the navigation shell starts a sync cycle on resume
    }
}

void VelmoraApp::_forceBackupCheck()
{
    BackupScheduler *scheduler = _backupScheduler.get();
    ProviderScope *scope = &_scope;
    _scope.read(backgroundTasksProvider)->start(QStringLiteral("forced backup check"), [scheduler, scope] {
        return scheduler->onAppPaused(scope);
    });
}

void VelmoraApp::closeEvent(QCloseEvent *event)
{
    // Signed out the check would do nothing: nothing to wait for.
    if (_quit == QuitState::open && !_scope.read(authStateProvider).isSignedIn())
        _quit = QuitState::ready;
    if (_quit == QuitState::ready) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window stays until the backup check has ended: a quit that went on at once would stop
    // the copy half-way.
    event->ignore();
    if (_quit == QuitState::waiting)
        return;
    _quit = QuitState::waiting;
    _showQuitWait();
    QPointer<VelmoraApp> self(this);
    ClockTimer::singleShot(_scope.read(clockProvider), _quitWaitLimit, this, whileAlive(this, [this] { _quitNow(); }));
    BackupScheduler *scheduler = _backupScheduler.get();
    ProviderScope *scope = &_scope;
    const bool started = _scope.read(backgroundTasksProvider)
                             ->start(QStringLiteral("backup before quitting"), [self, scheduler, scope]() -> QCoro::Task<void> {
                                 auto check = scheduler->onAppPaused(scope);
                                 co_await check;
                                 if (self)
                                     self->_quitNow();
                             });
    if (!started)
        _quitNow();
}

void VelmoraApp::_quitNow()
{
    if (_quit != QuitState::waiting)
        return;
    _quit = QuitState::ready;
    close();
}

void VelmoraApp::_showQuitWait()
{
    ResponsiveContext ctx(this);
    const ThemeData &theme = *ctx.theme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("quitWait"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new VText(ctx.text(QStringLiteral("Saving a backup before closing"),
                                         QStringLiteral("حفظ نسخة احتياطية قبل الإغلاق")),
                                theme.dialogTheme.titleTextStyle, content));
    auto *progress = new BackupProgressView(&_scope, content);
    progress->setObjectName(QStringLiteral("quitProgress"));
    column->addWidget(progress);
    // Nothing answers it: it ends with the window.
    VDialog::open(this, content, {.maxWidth = 420, .dismissible = false});
}

} // namespace velmora
