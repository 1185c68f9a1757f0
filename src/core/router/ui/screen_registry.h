#pragma once

#include "core/router/app_routes.h"

#include <QHash>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QWidget;

namespace velmora {

// Builds the screen of a route from the navigation's path parameters, query parameters and extra.
using ScreenFactory = std::function<QWidget *(const RouteMatch &match)>;

// Which screen each route shows. A route without a factory shows the placeholder screen that names
// it. A feature adds its factories from its own ui/ folder with a ScreenRegistration at namespace
// scope, so no central list needs editing:
//
//     static const ScreenRegistration orderScreens{
//         {"/orders", [](const RouteMatch &) -> QWidget * { return new OrderListScreen; }},
//         {"/orders/:id", [](const RouteMatch &m) -> QWidget * { return new OrderDetailScreen(m.pathParameter("id")); }},
//     };
//
// The keys are the route table's patterns, as written there.
class ScreenRegistry {
public:
    static ScreenRegistry &global();

    // Replaces any earlier factory of the pattern. A pattern the route table does not hold is
    // refused with a debug line (false).
    bool add(const QString &pattern, ScreenFactory factory);
    void remove(const QString &pattern) { _factories.remove(pattern); }
    bool contains(const QString &pattern) const { return _factories.contains(pattern); }
    ScreenFactory factory(const QString &pattern) const { return _factories.value(pattern); }

private:
    QHash<QString, ScreenFactory> _factories;
};

// Registers factories with the global registry when the library is loaded.
class ScreenRegistration {
public:
    ScreenRegistration(std::initializer_list<std::pair<const char *, ScreenFactory>> factories);
};

} // namespace velmora
