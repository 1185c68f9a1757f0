#pragma once

#include "core/auth/auth_state.h"
#include "core/backup/local_backup_providers.h"
#include "core/l10n/locale.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

enum class SplashDestination {
    wait,           // the saved sign-in or the saved language is still being read
    languagePicker, // first start: no language stored
    dashboard,      // a sign-in is stored
    signIn,         // after the offer to restore a local backup
};

// Where a start leads, once both saved values have been read.
SplashDestination splashDestination(const AuthState &auth, bool localeLoaded, const std::optional<Locale> &locale);

// The lines under the restore question: empty for a backup without a manifest, else the backup's
// local time ("2024-03-07 09:05") and its count of unsynced items.
QString restoreDetailsText(const std::optional<BackupManifest> &manifest, bool english);

// The snack bar for a backup that cannot be restored, by the reason of its check.
QString restoreFailureText(const QString &reason, bool english);

// The splash screen's one decision. It waits for the minimum time and for the saved sign-in and
// language, then navigates once: the language picker on a first start, the dashboard (starting a
// sync cycle and change polling) when a sign-in is stored, else sign-in, after offering to restore
// the newest local backup that passes its check when the database is still empty.
class SplashController : public QObject {
    Q_OBJECT
public:
    // What the decision needs of the screen.
    struct Ui {
        // Shows the restore dialog with the details text; true only when "Restore" is chosen.
        std::function<QCoro::Task<bool>(QString details)> askRestore;
        std::function<void(QString message)> showSnackBar;
    };

    // Puts a backup in place of the database (restoreInSession unless a test gives another).
    using Restorer = std::function<QCoro::Task<RestoreCheck>(ProviderScope *scope, QString file)>;

    SplashController(ProviderScope *scope, Ui ui, std::chrono::milliseconds minimumTime = std::chrono::seconds(2),
                     Restorer restorer = {}, QObject *parent = nullptr);

    // Starts the minimum-time wait (on the scope's clock) and the listening.
    void start();
    bool hasDecided() const { return _decided; }

private:
    void _tryDecide();
    static QCoro::Task<void> _toSignIn(QPointer<SplashController> self);
    static QCoro::Task<bool> _offerRestore(QPointer<SplashController> self);
    void _go(const QString &routeName);
    bool _english() const;

    ProviderScope *_scope;
    Ui _ui;
    Restorer _restorer;
    std::chrono::milliseconds _minimumTime;
    bool _minimumTimeReached = false;
    bool _decided = false;
    ProviderSubscription _authSubscription;
    ProviderSubscription _localeSubscription;
    TaskGroup _tasks{QStringLiteral("SplashController")};
};

} // namespace velmora
