#pragma once

#include "core/router/app_routes.h"

#include <QWidget>

class QLabel;

namespace velmora {

class PageAppBar;

// What a route shows until its screen is built: the route's path and name, the screen it will
// show and what the navigation handed it. It pretends nothing.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(RouteMatch match, QWidget *parent = nullptr);

    const RouteMatch &match() const { return _match; }
    // The lines naming the route and its arguments, as shown.
    QStringList detailLines() const;

private:
    void _retranslate();

    RouteMatch _match;
    PageAppBar *_bar;
    QLabel *_heading;
    QLabel *_details;
};

} // namespace velmora
