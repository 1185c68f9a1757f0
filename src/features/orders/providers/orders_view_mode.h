#pragma once

// How the order list lays out its orders: the kit's list layouts, remembered across restarts under
// the order list's own preference ("orders.view_mode"), apart from the other lists' view modes.

#include "core/platform/provider_scope.h"
#include "shared/filters/list_view_mode.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

using OrdersViewMode = ListViewMode;

inline const QList<OrdersViewMode> &allOrdersViewModes()
{
    return allListViewModes();
}
// The text kept in the preference: "list", "grid2", "grid3", "kanban", "compact".
inline QString ordersViewModeStorageKey(OrdersViewMode mode)
{
    return listViewModeStorageKey(mode);
}
// The first mode whose key equals the text exactly; list for anything else or nothing.
inline OrdersViewMode ordersViewModeFromStorageKey(const std::optional<QString> &text)
{
    return listViewModeFromStorageKey(text);
}

class _OrdersViewModeController : public ListViewModeController {
public:
    static inline const QString preferenceKey = QStringLiteral("orders.view_mode");

    // Starts as list and reads the stored mode at once.
    static std::shared_ptr<_OrdersViewModeController> create();
    _OrdersViewModeController() : ListViewModeController(QStringLiteral("orders"), preferenceKey) {}
};

// Kept for the whole run: the order list shows the mode last chosen whenever it opens.
inline const StateNotifierProvider<_OrdersViewModeController> ordersViewModeProvider{
    "ordersViewModeProvider", [](Ref &) { return _OrdersViewModeController::create(); }};

} // namespace velmora
