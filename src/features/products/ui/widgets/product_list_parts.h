#pragma once

// Small parts of the product list's top: the rows of category chips and the menu buttons of the bar.

#include "core/db/tables/categories_table.h"
#include "shared/widgets/material_icon.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class QWidget;

namespace velmora {

class ListViewModeAction;
class PageAppBar;
class VChip;
class VIconButton;

// A row of chips that scrolls sideways; `layout` receives the row's layout.
QScrollArea *productChipRow(QWidget *parent, QHBoxLayout **layout);
// A row of category chips, "All" first, that scrolls sideways; hidden while it offers no category.
class ProductChipRow {
public:
    ProductChipRow(QWidget *parent, const QString &name);

    QScrollArea *widget() const { return _row; }
    const QList<VChip *> &chips() const { return _chips; }
    // Replaces the chips. "All" is selected while nothing is chosen; a tap on the chosen category
    // chooses nothing.
    void fill(const std::vector<const Category *> &categories, const std::optional<QString> &chosen, const QString &all,
              bool rtl, const std::function<void(std::optional<QString>)> &choose);
    // Fits the row's height to its chips; the sideways bar takes room only when they overflow.
    void fit();

private:
    QScrollArea *_row = nullptr;
    QHBoxLayout *_layout = nullptr;
    QList<VChip *> _chips;
};

// The product list's bar actions, in one trailing group (the bar puts a stretch before each
// trailing widget it is given): the view modes, the scan, the more menu, the sort menu and the
// refresh. The menus are filled by the screen.
struct ProductListBarActions {
    ListViewModeAction *mode = nullptr;
    VIconButton *scan = nullptr;
    QToolButton *more = nullptr;
    QMenu *moreMenu = nullptr;
    QToolButton *sort = nullptr;
    QMenu *sortMenu = nullptr;
    VIconButton *refresh = nullptr;
};
ProductListBarActions addProductListBarActions(PageAppBar *bar, std::function<void()> onScan, std::function<void()> onRefresh);

// A flat bar button that opens `menu` (made here) when pressed.
QToolButton *productMenuButton(MaterialIcon icon, QWidget *parent, QMenu **menu);

} // namespace velmora
