#include "velmora_app.h"

#include "app_listeners.h"
#include "core/backup/backup_providers.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/sync/sync_maintenance.h"
#include "core/theme/ui/app_appearance.h"

#include <QTimer>

namespace velmora {

VelmoraApp::VelmoraApp(ProviderScope &scope, QWidget *parent) : VelmoraApp(scope, Options{}, parent) {}

VelmoraApp::VelmoraApp(ProviderScope &scope, Options options, QWidget *parent)
    : QMainWindow(parent), _scope(scope),
      _backupScheduler(options.backupScheduler ? std::move(options.backupScheduler) : std::make_unique<BackupScheduler>())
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
        _backupScheduler->onAppPaused(&_scope);
        break;
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
        break; // the navigation shell starts a sync cycle on resume
    }
}

} // namespace velmora
