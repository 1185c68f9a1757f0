#pragma once

// The parts a page is built from: a column over the theme's background, the scroll area of its
// content, through which that background shows, and the buttons of its app bar.
//
//     auto *layout = pageColumn(this);
//     layout->addWidget(_bar);
//     auto *scroll = pageScroll(this);

#include "shared/widgets/material_icon.h"

#include <QString>

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

// Fills the page with the theme's background and gives it a column with no margins or spacing.
QVBoxLayout *pageColumn(QWidget *page);

// A frameless area that scrolls vertically only, with a transparent viewport and content.
QScrollArea *pageScroll(QWidget *parent);

// A flat icon button for the app bar, in the text colour; `tip` may be empty.
QToolButton *barToolButton(const QString &name, const QString &tip, const MaterialIcon &icon, QWidget *parent);

} // namespace velmora
