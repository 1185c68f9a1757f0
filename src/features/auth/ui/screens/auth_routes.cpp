// The sign-in and registration screens stand outside the navigation shell; their navigation
// requests replace the current location.
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "features/auth/ui/screens/login_screen.h"
#include "features/auth/ui/screens/register_screen.h"

#include <QPointer>

namespace velmora {

namespace {

template <typename Screen> QWidget *routedScreen()
{
    auto *screen = new Screen;
    QObject::connect(screen, &Screen::navigateRequested, screen, [guard = QPointer<Screen>(screen)](const QString &name) {
        if (!guard)
            return;
        if (auto router = AppRouter::of(guard.data()))
            router->goNamed(name);
    });
    return screen;
}

const ScreenRegistration authRoutes{
    {"/login", [](const RouteMatch &) -> QWidget * { return routedScreen<LoginScreen>(); }},
    {"/register", [](const RouteMatch &) -> QWidget * { return routedScreen<RegisterScreen>(); }},
};

} // namespace

} // namespace velmora
