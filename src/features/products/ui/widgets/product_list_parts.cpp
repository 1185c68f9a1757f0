/*
 * Builds the controls at the top of the product list: a sideways scrolling row of category chips
 * and a group of bar buttons with their menus. The chip row starts empty; fill() replaces its
 * chips and fit() sets its height from them, so fit() belongs after fill() and after a change of
 * width. Choices and presses go back through the caller's callbacks, and the row itself stores no
 * choice.
 */
#include "features/products/ui/widgets/product_list_parts.h"

#include "core/router/ui/page_app_bar.h"
#include "features/categories/providers/category_form.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_page_parts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace velmora {

QScrollArea *productChipRow(QWidget *parent, QHBoxLayout **layout)
{
    QScrollArea *scroll = pageScroll(parent);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The layout is put on the inner widget before setWidget(), as QScrollArea expects; chips
    // added later go into that same layout.
    auto *inner = new QWidget;
    *layout = rowIn(inner, QMargins(16, 4, 16, 4), 8);
    scroll->setWidget(inner);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return scroll;
}

ProductChipRow::ProductChipRow(QWidget *parent, const QString &name)
{
    // In the body: the layout's own initialiser would otherwise overwrite what the row gives it.
    _row = productChipRow(parent, &_layout);
    _row->setObjectName(name);
}

void ProductChipRow::fill(const std::vector<const Category *> &categories, const std::optional<QString> &chosen,
                          const QString &all, bool rtl, const std::function<void(std::optional<QString>)> &choose)
{
    dropLayoutItems(_layout);
    _chips.clear();
    // Without categories the row hides and fill() returns early, so chips() is empty and not even
    // "All" is made.
    _row->setVisible(!categories.empty());
    if (categories.empty())
        return;
    auto *allChip = new VChip(all, {.selected = !chosen, .onTap = [choose] { choose(std::nullopt); }});
    _layout->addWidget(allChip);
    _chips << allChip;
    for (const Category *c : categories) {
        // Copied because the chip's callback can run after the Category pointer has stopped being
        // valid.
        const QString id = c->id;
        // Fixed when the chip is built: with "a" chosen, a tap on chip "a" passes nullopt and a
        // tap on chip "b" passes "b".
        const bool selected = chosen == id;
        auto *chip = new VChip(CategoryForm::displayName(*c, rtl), {.selected = selected, .onTap = [choose, id, selected] {
                                                                   choose(selected ? std::nullopt : std::optional<QString>(id));
                                                               }});
        _layout->addWidget(chip);
        _chips << chip;
    }
    _layout->addStretch(1);
}

void ProductChipRow::fit()
{
    // Measured from the chips themselves: chips just added are not shown yet, and a layout leaves
    // hidden widgets out of its size.
    const QMargins m = _layout->contentsMargins();
    int width = m.left() + m.right();
    int height = 0;
    for (VChip *chip : std::as_const(_chips)) {
        const QSize hint = chip->sizeHint();
        // Spacing is added from the second chip on, once the width has grown past the margins.
        // With margins of 16 and 16 and a spacing of 8, chips 50 and 60 wide give 32 + 50 = 82,
        // then 82 + 8 + 60 = 150.
        width += hint.width() + (width > m.left() + m.right() ? _layout->spacing() : 0);
        height = std::max(height, hint.height());
    }
    // Chips that need 150 overflow a row 140 wide; the scroll bar's height is then added so that
    // it does not take room from the chips.
    const bool overflows = width > _row->width();
    _row->setFixedHeight(height + m.top() + m.bottom() + (overflows ? _row->horizontalScrollBar()->sizeHint().height() : 0));
}

QToolButton *productMenuButton(MaterialIcon icon, QWidget *parent, QMenu **menu)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(icon.toIcon(ResponsiveContext(parent).theme()->palette.text, 20));
    *menu = new QMenu(button);
    // setMenu() does not take ownership; the menu goes with the button because the button is its
    // parent.
    button->setMenu(*menu);
    return button;
}

ProductListBarActions addProductListBarActions(PageAppBar *bar, std::function<void()> onScan, std::function<void()> onRefresh)
{
    ProductListBarActions parts;
    // The shared parent of the five controls; the order of the addWidget calls below is their
    // order in the bar.
    auto *actions = new QWidget(bar);
    auto *actionRow = rowIn(actions, {}, 4);
    parts.mode = new ListViewModeAction(QStringLiteral("products"),
                                        {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                                        actions);
    actionRow->addWidget(parts.mode);
    parts.scan = new VIconButton(VIconData::barcode, std::move(onScan), {}, actions);
    parts.scan->setObjectName(QStringLiteral("productScan"));
    actionRow->addWidget(parts.scan);
    parts.more = productMenuButton(MaterialIcon::moreVert, actions, &parts.moreMenu);
    parts.more->setObjectName(QStringLiteral("productMore"));
    actionRow->addWidget(parts.more);
    parts.sort = productMenuButton(MaterialIcon::filterList, actions, &parts.sortMenu);
    parts.sort->setObjectName(QStringLiteral("productSort"));
    actionRow->addWidget(parts.sort);
    // Desktop lists have no pull-down gesture; this reloads from the first page as it would.
    parts.refresh = new VIconButton(VIconData::sync, std::move(onRefresh), {}, actions);
    parts.refresh->setObjectName(QStringLiteral("productRefresh"));
    actionRow->addWidget(parts.refresh);
    bar->addTrailing(actions);
    return parts;
}

} // namespace velmora
