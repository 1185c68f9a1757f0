// The reconciliation page, which the settings screen pushes over itself.
#include "core/router/ui/screen_registry.h"
#include "features/reconcile/ui/screens/reconciliation_screen.h"

namespace {

const velmora::ScreenRegistration reconciliationScreens{
    {"/reconciliation", [](const velmora::RouteMatch &) -> QWidget * { return new velmora::ReconciliationScreen; }},
};

} // namespace
