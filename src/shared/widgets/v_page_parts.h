#pragma once

// The parts a page is built from: a column over the theme's background, the scroll area of its
// content, through which that background shows, and the buttons of its app bar.
//
//     auto *layout = pageColumn(this);
//     layout->addWidget(_bar);
//     auto *scroll = pageScroll(this);
//
// or, for a page that is one scrolled column under its bar, `_page = barredScrollPage(this);`.

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QString>

class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

class PageAppBar;

// Fills the page with the theme's background and gives it a column with no margins or spacing.
QVBoxLayout *pageColumn(QWidget *page);

// A frameless area that scrolls vertically only, with a transparent viewport and content.
QScrollArea *pageScroll(QWidget *parent);

// A page that is one column scrolling under its app bar.
struct BarredScrollPage {
    PageAppBar *bar = nullptr;
    QScrollArea *scroll = nullptr;
    // The scrolled content and its column; none where the page sets its content itself.
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
// Lays the page out as its bar over the scroll area that fills the rest.
BarredScrollPage barredScrollPage(QWidget *page, const QString &title = QString(), bool withContent = true);

// A flat icon button for the app bar, in the text colour; `tip` may be empty.
QToolButton *barToolButton(const QString &name, const QString &tip, const MaterialIcon &icon, QWidget *parent);

// A flat three-dots button that opens its menu at once, in `color` (by default the theme's text
// colour). Only the dots are drawn: the style's own menu arrow would stand apart under or beside them.
struct MoreMenuButton {
    QToolButton *button = nullptr;
    QMenu *menu = nullptr;
};
MoreMenuButton moreMenuButton(const QString &name, QWidget *parent, int iconSize = 20, QColor color = {});

} // namespace velmora
