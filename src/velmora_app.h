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
// paused or closed. Closing the window waits for that check (at most a minute), showing its
// progress, before the window goes.
class VelmoraApp : public QMainWindow, public AppLifecycleObserver {
    Q_OBJECT
public:
    struct Options {
        // When the automatic queue clean-up runs, if the root is still there then.
        std::chrono::milliseconds autoReconcileDelay = std::chrono::seconds(45);
        std::unique_ptr<BackupScheduler> backupScheduler; // the program's own when null
        // The longest a close waits for its backup check.
        std::chrono::milliseconds quitWaitLimit = std::chrono::seconds(60);
    };

    explicit VelmoraApp(ProviderScope &scope, QWidget *parent = nullptr);
    VelmoraApp(ProviderScope &scope, Options options, QWidget *parent = nullptr);
    ~VelmoraApp() override;

    RouterView *routerView() const { return _routerView; }
    // Whether a close is waiting for its backup check.
    bool isWaitingToQuit() const { return _quit == QuitState::waiting; }

    void didChangeAppLifecycleState(AppLifecycleState state) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class QuitState { open, waiting, ready };

    void _afterFirstBuild(std::chrono::milliseconds autoReconcileDelay);
    void _forceBackupCheck();
    void _showQuitWait();
    void _quitNow();

    ProviderScope &_scope;
    std::unique_ptr<BackupScheduler> _backupScheduler;
    RouterView *_routerView = nullptr;
    std::chrono::milliseconds _quitWaitLimit;
    QuitState _quit = QuitState::open;
};

} // namespace velmora
