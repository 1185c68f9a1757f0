/*
 * Turns a stored stock take status into the label, badge, icon and tile tone that a screen shows
 * for it, and swaps the page on top of the router's stack for another stock take page. The two
 * functions are independent and keep no state.
 */
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"

#include "core/router/app_router.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "shared/extensions/responsive_context.h"

namespace velmora {

StockTakeStatusLook stockTakeStatusLook(const QString &status, const QWidget *context)
{
    const auto l10n = ResponsiveContext(context).l10n();
    if (status == StockTakeStatus::draft)
        return {l10n->draft(), VBadgeVariant::def, MaterialIcon::editNote, VIconTileTone::paper};
    if (status == StockTakeStatus::inProgress)
        return {l10n->inProgress(), VBadgeVariant::info, StockIcons::pendingActions, VIconTileTone::infoSoft};
    if (status == StockTakeStatus::completed)
        return {l10n->completed(), VBadgeVariant::ok, MaterialIcon::checkCircle, VIconTileTone::accentSoft};
    if (status == StockTakeStatus::cancelled)
        return {l10n->cancelled(), VBadgeVariant::danger, MaterialIcon::cancel, VIconTileTone::dangerSoft};
    // An unknown status shares draft's neutral badge and tile tone but has its own icon, so the
    // caller still gets a complete look.
    return {status, VBadgeVariant::def, MaterialIcon::inventory2, VIconTileTone::paper};
}

void replaceTopPage(const std::shared_ptr<AppRouter> &router, const QString &routeName, const QString &stockTakeId)
{
    if (!router)
        return;
    const QMap<QString, QString> parameters{{QStringLiteral("id"), stockTakeId}};
    if (!router->canPop()) {
        router->goNamed(routeName, parameters);
        return;
    }
    // Popping before pushing keeps the depth of the stack: with a count page above a list, the
    // count goes and the new page lands on the list.
    router->pop();
    auto pushed = router->pushNamed(routeName, parameters);
    Q_UNUSED(pushed);
}

} // namespace velmora
