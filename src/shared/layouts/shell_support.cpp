/*
 * Gives the shell's widgets short access to the language, the router and change notices. Each
 * helper looks its source up from the widget passed in and tolerates finding none: the language
 * then counts as not English, the path is empty, and navigating or watching does nothing.
 */
#include "shared/layouts/shell_support.h"

#include "core/auth/current_user_profile.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"

#include <QWidget>

namespace velmora::shell {

bool isEnglish(const QWidget *w)
{
    auto table = AppLocalizations::of(w);
    return table && table->isEnglish();
}

QString currentPathOf(const QWidget *w)
{
    auto router = AppRouter::of(w);
    return router ? router->currentPath() : QString();
}

void goTo(const QWidget *w, const QString &location)
{
    if (auto router = AppRouter::of(w))
        router->go(location);
}

void rebuildOnChanges(QWidget *owner, std::function<void()> rebuild)
{
    auto *scope = ProviderScope::of(owner);
    if (!scope)
        return;
    // One callback serves all four sources. The new values are dropped on the way, so `rebuild`
    // has to read the current ones itself.
    const auto later = whileAlive(owner, std::move(rebuild));
    scope->watch(owner, currentUserProfileProvider, [later](const CurrentUserProfile &) { later(); });
    scope->watch(owner, appLocalizationsProvider, [later](const std::shared_ptr<const AppLocalizations> &) { later(); });
    scope->watch(owner, appThemeProvider, [later](const std::shared_ptr<const ThemeData> &) { later(); });
    if (auto router = scope->read(routerProvider))
        QObject::connect(router.get(), &AppRouter::pagesChanged, owner, later);
}

} // namespace velmora::shell
