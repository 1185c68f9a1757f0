// The settings screen at "/settings", and the pages it pushes over itself: they have no path of
// their own, so they are the same route with the page named by the navigation's extra.
#include "core/auth/auth_state.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/screen_registry.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/screens/print_settings_screen.h"
#include "features/settings/ui/screens/settings_screen.h"
#include "features/settings/ui/screens/sync_debug_screen.h"
#include "features/settings/ui/screens/sync_log_screen.h"

namespace {

using namespace velmora;

// The diagnostics read every table and hand files on: a push that names them without the right
// to see their entry gets the hub instead.
bool mayOpenSyncDebug()
{
    auto *scope = ProviderScope::root();
    if (!scope)
        return false;
    return offersSyncDebug(syncDebugMarker(), scope->read(authStateProvider).tenantDomain,
                           scope->read(currentUserProfileProvider));
}

const ScreenRegistration settingsRoutes{
    {"/settings", [](const RouteMatch &match) -> QWidget * {
         const QString page = match.extraText().value_or(QString());
         if (page == SettingsPages::syncLog)
             return new SyncLogScreen;
         if (page == SettingsPages::printSettings)
             return new PrintSettingsScreen;
         if (page == SettingsPages::syncDebug && mayOpenSyncDebug())
             return new SyncDebugScreen;
         return new SettingsScreen;
     }},
};

} // namespace
