#pragma once

#include "core/auth/current_user_profile.h"
#include "shared/widgets/v_icons.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// One entry of the tablet sidebar.
struct SidebarItem {
    QString route;
    VIconData icon;
    QString english, arabic;
    std::optional<ModulePermission> permission; // none: always visible

    bool visibleTo(const CurrentUserProfile &profile) const { return !permission || profile.hasPermission(*permission); }
};

struct NavGroup {
    QString english, arabic; // the title
    QList<SidebarItem> items;

    // English titles in capitals; Arabic ones as they are.
    QString title(bool english) const;
};

// What the navigation shell offers, and to whom.
class ShellNavigation {
public:
    ShellNavigation() = delete;

    static const QList<NavGroup> &navGroups();
    // The groups with only the items the user may open; a group left empty is dropped.
    static QList<NavGroup> visibleGroups(const CurrentUserProfile &profile);
    // A sidebar item is selected when its route is the longest one that begins the current path
    // (plain text: "/purchase" is selected on "/purchase-orders/3").
    static QString selectedRoute(const QString &currentPath);
    static bool isSelected(const QString &currentPath, const QString &route)
    {
        return !route.isEmpty() && selectedRoute(currentPath) == route;
    }

    // The phone tab of the current path: 0 Home, 1 Orders, 2 Accounts, 3 More.
    static int currentNavIndex(const QString &currentPath);
    // Where a phone tab leads; none for any other index.
    static std::optional<QString> tabRoute(int index);
    // The count badge of the Orders tab: empty at 0 (no badge), "99+" from 100 on.
    static QString badgeText(int count);

    struct PhoneBar {
        bool showPos = false;
        bool showOrders = false;
        bool showAccounts = false;
    };
    static PhoneBar phoneBarFor(const CurrentUserProfile &profile);
};

} // namespace velmora
