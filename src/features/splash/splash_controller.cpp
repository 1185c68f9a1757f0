/*
 * Decides where a start leads and, when no sign-in is stored, offers to bring back a local backup
 * first. start() sets up three triggers, the minimum-time timer and two subscriptions, and all of
 * them end in _tryDecide(), which lets one decision through and then closes the subscriptions. The
 * choice itself is a plain function of the two saved values. The sign-in path goes on as a
 * coroutine in the controller's own task group; it holds the controller by QPointer and checks it
 * again after a wait before using it.
 */
#include "features/splash/splash_controller.h"

#include "core/auth/session_tasks.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/router/app_router.h"
#include "core/sync/engine/sync_providers.h"

#include <exception>

namespace velmora {

// The order of the tests is the rule: a stored sign-in without a stored language still leads to
// the language picker, not to the dashboard.
SplashDestination splashDestination(const AuthState &auth, bool localeLoaded, const std::optional<Locale> &locale)
{
    // Must come first: a language not read yet is also empty, and would otherwise pass for a first
    // start.
    if (auth.isLoading || !localeLoaded)
        return SplashDestination::wait;
    if (!locale)
        return SplashDestination::languagePicker;
    if (auth.isSignedIn())
        return SplashDestination::dashboard;
    return SplashDestination::signIn;
}

// The text opens with a blank line because the dialog appends it straight to its question. Three
// unsynced items give "2024-03-07 09:05" on one line and "Unsynced items: 3" on the next.
QString restoreDetailsText(const std::optional<BackupManifest> &manifest, bool english)
{
    if (!manifest)
        return {};
    const QString when = manifest->createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString label = english ? QStringLiteral("Unsynced items") : QStringLiteral("عناصر غير مُزامَنة");
    return QStringLiteral("\n\n") + when + QLatin1Char('\n') + label + QStringLiteral(": ") +
           QString::number(manifest->pendingSyncCount);
}

QString restoreFailureText(const QString &reason, bool english)
{
    if (reason == QLatin1String("schemaTooNew"))
        return english ? QStringLiteral("This backup is from a newer app version and cannot be restored")
                       : QStringLiteral("هذه النسخة من إصدار أحدث للتطبيق ولا يمكن استعادتها");
    if (reason == QLatin1String("foreign"))
        return english ? QStringLiteral("This file is not a Velmora backup; your data was kept")
                       : QStringLiteral("هذا الملف ليس نسخة احتياطية من فيلمورا؛ بقيت بياناتك كما هي");
    if (reason == QLatin1String("incomplete"))
        return english ? QStringLiteral("This backup is not a whole Velmora database (tables or columns are missing); your data was kept")
                       : QStringLiteral("هذه النسخة ليست قاعدة بيانات فيلمورا كاملة (تنقصها جداول أو أعمدة)؛ بقيت بياناتك كما هي");
    // Reached by a reason not listed above, and by the empty one that _offerRestore() passes when
    // it has no verdict.
    return english ? QStringLiteral("Backup failed") : QStringLiteral("فشل النسخ الاحتياطي");
}

// An empty restorer is replaced by restoreInSession here, so later code calls _restorer without
// testing it. Nothing runs before start(), which leaves the owner time to finish its own set-up.
SplashController::SplashController(ProviderScope *scope, Ui ui, std::chrono::milliseconds minimumTime,
                                   Restorer restorer, QObject *parent)
    : QObject(parent), _scope(scope), _ui(std::move(ui)), _restorer(restorer ? std::move(restorer) : Restorer(&restoreInSession)),
      _minimumTime(minimumTime)
{
}

void SplashController::start()
{
    // The brand shows at least this long; the clock's timers are precise.
    ClockTimer::singleShot(_scope->read(clockProvider), _minimumTime, this, [this] {
        // Set before the call, which returns at once while it is false. If both values were read
        // early, no further notification comes and this call is the one that decides.
        _minimumTimeReached = true;
        _tryDecide();
    });
    // The language holder also notifies when it has finished reading, even when no language is
    // stored, so a late read still reaches the decision.
    _authSubscription = _scope->listen(authStateProvider, [this](const auto &, const auto &) { _tryDecide(); });
    _localeSubscription = _scope->listen(localeProvider, [this](const auto &, const auto &) { _tryDecide(); });
}

bool SplashController::_english() const
{
    return _scope->read(appLocalizationsProvider)->isEnglish();
}

void SplashController::_go(const QString &routeName)
{
    _scope->read(routerProvider)->goNamed(routeName);
}

void SplashController::_tryDecide()
{
    // A change that arrives before the minimum time is dropped here without loss, because the
    // timer's call reads the state afresh.
    if (_decided || !_minimumTimeReached)
        return;
    // isLoaded() is asked beside the value because an empty language alone cannot tell "not read
    // yet" from "none stored".
    const SplashDestination destination = splashDestination(
        _scope->read(authStateProvider), _scope->notifier(localeProvider)->isLoaded(), _scope->read(localeProvider));
    if (destination == SplashDestination::wait)
        return;
    // From here on nothing retries the decision, however many changes arrive meanwhile.
    _decided = true;
    _authSubscription.close();
    _localeSubscription.close();
    switch (destination) {
    case SplashDestination::wait:
        break;
    case SplashDestination::languagePicker:
        _go(QStringLiteral("language-picker"));
        break;
    case SplashDestination::dashboard: {
        // The task captures the engine and not the controller, so the cycle does not depend on the
        // splash screen, which the navigation below leaves.
        auto engine = _scope->read(syncEngineProvider);
        // Runs on in the background while the dashboard opens, as work of the session.
        _scope->read(sessionTasksProvider)->start(QStringLiteral("start-up sync cycle"), [engine] { return engine->fullSync(); });
        engine->startPeriodicSync();
        _go(QStringLiteral("dashboard"));
        break;
    }
    // The only case that does not navigate here: _toSignIn() does so once the offer has been
    // answered or has fallen away.
    case SplashDestination::signIn: {
        QPointer<SplashController> self(this);
        _tasks.start(QStringLiteral("restore offer"), [self] { return _toSignIn(self); });
        break;
    }
    }
}

// A restored backup has already led to the login route, so this navigates only on false; otherwise
// the route would be entered twice.
QCoro::Task<void> SplashController::_toSignIn(QPointer<SplashController> self)
{
    auto offer = _offerRestore(self);
    const bool restored = co_await offer;
    if (!restored && self)
        self->_go(QStringLiteral("login"));
}

// Gives true only when a backup was restored and the login route opened. Every other outcome is
// false: backups switched off, a database in use, no usable backup, a refusal, a failed restore or
// an exception.
QCoro::Task<bool> SplashController::_offerRestore(QPointer<SplashController> self)
{
    try {
        ProviderScope *scope = self->_scope;
        if (!scope->read(localBackupEnabledProvider))
            co_return false;
        auto service = scope->read(localBackupServiceProvider);
        auto fresh = service->looksLikeFreshInstall();
        if (!co_await fresh)
            co_return false;
        auto list = service->listBackups();
        const QList<BackupEntry> backups = co_await list;
        if (backups.isEmpty() || !self)
            co_return false;
        // The newest backup that can be restored: a damaged or foreign newest one must not hide an
        // older good one.
        std::optional<BackupEntry> chosen;
        // Keeps the first check only, which is the newest backup's as long as listBackups()
        // returns the newest first. If the first is foreign and the second passes, the second is
        // offered and this verdict is never shown.
        std::optional<RestoreCheck> newestVerdict;
        for (const BackupEntry &entry : backups) {
            auto checking = service->checkRestore(entry.file);
            const RestoreCheck check = co_await checking;
            if (!self)
                co_return false;
            if (!newestVerdict)
                newestVerdict = check;
            if (check.ok) {
                chosen = entry;
                break;
            }
            debugLog(QStringLiteral("SplashScreen"), QStringLiteral("backup not offered (") + check.reason + QStringLiteral("): ") + entry.file);
        }
        const bool english = self->_english();
        if (!chosen) {
            // Nothing to offer; say why the newest cannot come back.
            self->_ui.showSnackBar(restoreFailureText(newestVerdict ? newestVerdict->reason : QString(), english));
            co_return false;
        }
        auto ask = self->_ui.askRestore(restoreDetailsText(chosen->manifest, english));
        const bool yes = co_await ask;
        if (!yes || !self)
            co_return false;
        auto restore = self->_restorer(scope, chosen->file);
        const RestoreCheck check = co_await restore;
        // The restore may have finished although the screen is gone; with no controller there is
        // nothing left to show or navigate.
        if (!self)
            co_return false;
        if (check.ok) {
            self->_ui.showSnackBar(english ? QStringLiteral("Backup restored") : QStringLiteral("تمت استعادة النسخة الاحتياطية"));
            self->_go(QStringLiteral("login"));
            co_return true;
        }
        self->_ui.showSnackBar(restoreFailureText(check.reason, english));
        co_return false;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("SplashScreen"), QStringLiteral("restore offer failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(QStringLiteral("SplashScreen"), QStringLiteral("restore offer failed"));
    }
    // An exception ends here as well, so a failing backup service costs the offer but not the way
    // to sign-in.
    co_return false;
}

} // namespace velmora
