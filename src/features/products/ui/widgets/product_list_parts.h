#pragma once

// Small parts of the product list's top: the rows of category chips and the menu buttons of the bar.

#include "core/db/tables/categories_table.h"
#include "shared/widgets/material_icon.h"

#include <QString>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class QWidget;

namespace velmora {

// A row of chips that scrolls sideways; `layout` receives the row's layout.
QScrollArea *productChipRow(QWidget *parent, QHBoxLayout **layout);
// Removes and deletes every chip of a row.
void clearChipRow(QHBoxLayout *layout);
// The category's Arabic name in Arabic when it has one, else its name.
QString productCategoryLabel(const Category &c, bool rtl);
// A flat bar button that opens `menu` (made here) when pressed.
QToolButton *productMenuButton(MaterialIcon icon, QWidget *parent, QMenu **menu);

} // namespace velmora
