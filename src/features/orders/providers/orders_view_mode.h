#pragma once

// How the order list lays out its orders, remembered across restarts under its own preference
// ("orders.view_mode"), apart from the other lists' view modes.

#include "core/platform/provider_scope.h"
#include "shared/filters/list_view_mode.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// In declaration order; the menu lists them so.
enum class OrdersViewMode { list, grid2, grid3, kanban, compact };

const QList<OrdersViewMode> &allOrdersViewModes();
// The text kept in the preference: "list", "grid2", "grid3", "kanban", "compact".
QString ordersViewModeStorageKey(OrdersViewMode mode);
// "OrdersViewMode." + name.
QString ordersViewModeText(OrdersViewMode mode);
QString ordersViewModeLabelAr(OrdersViewMode mode);
QString ordersViewModeLabelEn(OrdersViewMode mode);
// The kit's layout of the same name, whose icon the mode shares.
ListViewMode toListViewMode(OrdersViewMode mode);
QChar ordersViewModeGlyph(OrdersViewMode mode);
// The first mode whose key equals the text exactly; list for anything else or nothing.
OrdersViewMode ordersViewModeFromStorageKey(const std::optional<QString> &text);

class _OrdersViewModeController : public StateNotifier<OrdersViewMode>,
                                  public std::enable_shared_from_this<_OrdersViewModeController> {
public:
    static inline const QString preferenceKey = QStringLiteral("orders.view_mode");

    // Starts as list and reads the stored mode at once.
    static std::shared_ptr<_OrdersViewModeController> create();
    _OrdersViewModeController() : StateNotifier<OrdersViewMode>(OrdersViewMode::list) {}

    // Shows the mode at once, then stores it; a failed write keeps the mode for this run.
    QCoro::Task<void> setMode(OrdersViewMode mode);
    bool isLoaded() const { return _loaded; }

private:
    QCoro::Task<void> _load();
    bool _loaded = false;
    // A mode chosen before the stored one was read wins over it.
    bool _chosen = false;
};

// Kept for the whole run: the order list shows the mode last chosen whenever it opens.
inline const StateNotifierProvider<_OrdersViewModeController> ordersViewModeProvider{
    "ordersViewModeProvider", [](Ref &) { return _OrdersViewModeController::create(); }};

} // namespace velmora
