#pragma once

#include "app_lifecycle.h"

#include <QMainWindow>

#include <chrono>
#include <memory>

namespace velmora {

class BackupScheduler;
class ProviderScope;
class RouterView;

// The root window of the program, built inside the run's one provider scope. It dresses the
// application in the theme and language settings, shows the router, keeps the root listeners
// alive, starts the sync engine's start-up work and forces a backup check when the application is
// paused or closed.
class VelmoraApp : public QMainWindow, public AppLifecycleObserver {
    Q_OBJECT
public:
    struct Options {
        // When the automatic queue clean-up runs, if the root is still there then.
        std::chrono::milliseconds autoReconcileDelay = std::chrono::seconds(45);
        std::unique_ptr<BackupScheduler> backupScheduler; // the program's own when null
    };

    explicit VelmoraApp(ProviderScope &scope, QWidget *parent = nullptr);
    VelmoraApp(ProviderScope &scope, Options options, QWidget *parent = nullptr);
    ~VelmoraApp() override;

    RouterView *routerView() const { return _routerView; }

    void didChangeAppLifecycleState(AppLifecycleState state) override;

private:
    void _afterFirstBuild(std::chrono::milliseconds autoReconcileDelay);

    ProviderScope &_scope;
    std::unique_ptr<BackupScheduler> _backupScheduler;
    RouterView *_routerView = nullptr;
};

} // namespace velmora
