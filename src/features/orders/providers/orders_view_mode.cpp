#include "features/orders/providers/orders_view_mode.h"

#include "core/platform/preference_store.h"

namespace velmora {

namespace {

struct ModeInfo {
    OrdersViewMode mode;
    const char *name;
    const char *labelAr;
    const char *labelEn;
    ListViewMode layout;
};

const ModeInfo kModes[] = {
    {OrdersViewMode::list, "list", "قائمة", "List", ListViewMode::list},
    {OrdersViewMode::grid2, "grid2", "شبكة (٢)", "Grid (2)", ListViewMode::grid2},
    {OrdersViewMode::grid3, "grid3", "شبكة (٣)", "Grid (3)", ListViewMode::grid3},
    {OrdersViewMode::kanban, "kanban", "كانبان", "Kanban", ListViewMode::kanban},
    {OrdersViewMode::compact, "compact", "مضغوط", "Compact", ListViewMode::compact},
};

const ModeInfo &info(OrdersViewMode mode)
{
    return kModes[static_cast<int>(mode)];
}

} // namespace

const QList<OrdersViewMode> &allOrdersViewModes()
{
    static const QList<OrdersViewMode> all{OrdersViewMode::list, OrdersViewMode::grid2, OrdersViewMode::grid3,
                                           OrdersViewMode::kanban, OrdersViewMode::compact};
    return all;
}

QString ordersViewModeStorageKey(OrdersViewMode mode)
{
    return QString::fromUtf8(info(mode).name);
}

QString ordersViewModeText(OrdersViewMode mode)
{
    return QStringLiteral("OrdersViewMode.") + ordersViewModeStorageKey(mode);
}

QString ordersViewModeLabelAr(OrdersViewMode mode)
{
    return QString::fromUtf8(info(mode).labelAr);
}

QString ordersViewModeLabelEn(OrdersViewMode mode)
{
    return QString::fromUtf8(info(mode).labelEn);
}

ListViewMode toListViewMode(OrdersViewMode mode)
{
    return info(mode).layout;
}

QChar ordersViewModeGlyph(OrdersViewMode mode)
{
    return listViewModeGlyph(toListViewMode(mode));
}

OrdersViewMode ordersViewModeFromStorageKey(const std::optional<QString> &text)
{
    if (text) {
        for (const ModeInfo &m : kModes) {
            if (*text == QLatin1String(m.name))
                return m.mode;
        }
    }
    return OrdersViewMode::list;
}

std::shared_ptr<_OrdersViewModeController> _OrdersViewModeController::create()
{
    auto controller = std::make_shared<_OrdersViewModeController>();
    controller->_load(); // runs on by itself
    return controller;
}

QCoro::Task<void> _OrdersViewModeController::setMode(OrdersViewMode mode)
{
    auto self = shared_from_this();
    _chosen = true;
    setState(mode);
    try {
        auto write = PreferenceStore::instance().setString(preferenceKey, ordersViewModeStorageKey(mode));
        co_await write;
    } catch (...) {
        // The mode stays for this run; the stored one is left as it was.
    }
}

QCoro::Task<void> _OrdersViewModeController::_load()
{
    auto self = shared_from_this();
    try {
        auto read = PreferenceStore::instance().getString(preferenceKey);
        const std::optional<QString> stored = co_await read;
        if (!_chosen)
            setState(ordersViewModeFromStorageKey(stored));
    } catch (...) {
        // The state stays as it was.
    }
    _loaded = true;
}

} // namespace velmora
