/*
 * Draws two sideways-scrolling rows of category chips, the top-level categories above and the
 * children of the chosen one below. The choice itself lives in the scope's providers, not in the
 * widget: a tap only writes to the notifiers, and a change in the categories, the selection or the
 * language brings `_rebuild`, which empties both rows and fills them again from what the providers
 * hold. Each tap also empties the search query, and a tap in the top row drops the subcategory as
 * well, so a subcategory does not outlive the parent it was chosen under.
 */
#include "features/pos/ui/widgets/category_tabs.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/utils/shown_name.h"
#include "core/utils/while_alive.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/v_chip.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A row of chips that scrolls sideways.
QScrollArea *chipScroller(QWidget *row, int height, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(height);
    // The scroll area takes ownership of the row and puts it inside its viewport. The row's
    // grandparent is therefore the scroll area, which `chips` and `_rebuild` rely on to reach it;
    // another wrapper in between would break both.
    scroll->setWidget(row);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

} // namespace

CategoryTabs::CategoryTabs(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("categoryTabs"));
    auto *column = columnIn(this, {}, 2);
    _top = new QWidget;
    _topRow = rowIn(_top, QMargins(12, 4, 12, 4), 6);
    column->addWidget(chipScroller(_top, 44, this));
    _sub = new QWidget;
    _subRow = rowIn(_sub, QMargins(12, 2, 12, 2), 6);
    _sub->setObjectName(QStringLiteral("subcategoryRow"));
    auto *subScroll = chipScroller(_sub, 40, this);
    subScroll->setObjectName(QStringLiteral("subcategoryScroll"));
    column->addWidget(subScroll);
    _spinner = nullptr;
    if (_scope) {
        // The generic parameter lets one callback serve providers of different value types. It
        // ignores the value it is handed, since `_rebuild` reads all of them afresh. The search
        // query is not watched because nothing drawn here depends on it.
        auto again = whileAlive(this, [this](const auto &) { _rebuild(); });
        _scope->watch(this, posCategoriesProvider, std::function<void(const StreamSnapshot<std::vector<Category>> &)>(again));
        _scope->watch(this, selectedCategoryProvider, std::function<void(const std::optional<QString> &)>(again));
        _scope->watch(this, selectedSubcategoryProvider, std::function<void(const std::optional<QString> &)>(again));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(again));
    }
}

QString CategoryTabs::_catName(const Category &category, bool rtl)
{
    return shownName(category, rtl);
}

QList<VChip *> CategoryTabs::chips(int row) const
{
    QList<VChip *> out;
    QHBoxLayout *layout = row == 0 ? _topRow : _subRow;
    // `isVisibleTo` asks whether the scroller would show if this widget did, so the answer is
    // right even before the window is on screen. A hidden second row counts as having no chips.
    if (row == 1 && !_sub->parentWidget()->parentWidget()->isVisibleTo(this))
        return out;
    // The layout also holds the trailing stretch, whose `widget()` is null, and at times the
    // progress bar; the cast skips both.
    for (int i = 0; i < layout->count(); ++i)
        if (auto *chip = qobject_cast<VChip *>(layout->itemAt(i)->widget()))
            out << chip;
    return out;
}

bool CategoryTabs::isLoading() const
{
    return _spinner != nullptr;
}

void CategoryTabs::_rebuild()
{
    if (!_scope)
        return;
    dropLayoutItems(_topRow, 0, true);
    dropLayoutItems(_subRow, 0, true);
    // The bar belonged to the row just emptied, so the pointer must not outlast it. `isLoading`
    // reads this pointer as its flag.
    _spinner = nullptr;
    const ResponsiveContext ctx(this);
    const bool rtl = ctx.isRtl();
    const auto snapshot = _scope->read(posCategoriesProvider);
    const auto category = _scope->read(selectedCategoryProvider);
    const auto subcategory = _scope->read(selectedSubcategoryProvider);
    const std::vector<Category> list = snapshot.data.value_or(std::vector<Category>{});
    // The tap handlers capture this pointer and a copy of the id, never the loop's category,
    // because `list` is gone by the time a chip is tapped.
    auto *scope = _scope;

    if (snapshot.isLoading()) {
        auto *bar = new QProgressBar(_top);
        // An equal minimum and maximum makes Qt show a busy indicator instead of a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(20, 20);
        _spinner = bar;
        _topRow->addWidget(bar);
    } else if (!snapshot.error) {
        const QString all = ctx.text(QStringLiteral("All"), QStringLiteral("الكل"));
        _topRow->addWidget(new VChip(all, {.selected = !category, .onTap = [scope] {
                                               scope->notifier(selectedCategoryProvider)->set(std::nullopt);
                                               scope->notifier(selectedSubcategoryProvider)->set(std::nullopt);
                                               scope->notifier(posSearchQueryProvider)->set(QString());
                                           }},
                                     _top));
        for (const auto &c : list) {
            if (c.parentId)
                continue;
            const QString id = c.id;
            _topRow->addWidget(new VChip(_catName(c, rtl), {.selected = category == id, .onTap = [scope, id] {
                                                                 auto chosen = scope->notifier(selectedCategoryProvider);
                                                                 // The state is read at the moment of the tap, so a
                                                                 // second tap on the same chip undoes the first: with
                                                                 // "a" chosen, tapping "a" leaves no category, while
                                                                 // tapping "b" chooses "b".
                                                                 chosen->set(chosen->state() == id ? std::nullopt
                                                                                                   : std::optional<QString>(id));
                                                                 scope->notifier(selectedSubcategoryProvider)->set(std::nullopt);
                                                                 scope->notifier(posSearchQueryProvider)->set(QString());
                                                             }},
                                         _top));
        }
    }
    // Added in every case, so chips or the bar stay packed at the leading edge; after an error the
    // row holds nothing else.
    _topRow->addStretch(1);

    std::vector<Category> children;
    if (category)
        for (const auto &c : list)
            if (c.parentId == *category)
                children.push_back(c);
    auto *subScroll = _sub->parentWidget()->parentWidget();
    // Hides the whole scroller rather than the row, so its fixed height of 40 leaves no blank
    // strip when the category has no children.
    subScroll->setVisible(!children.empty());
    if (!children.empty()) {
        const QString all = ctx.text(QStringLiteral("All"), QStringLiteral("الكل"));
        _subRow->addWidget(new VChip(all, {.selected = !subcategory, .onTap = [scope] {
                                               scope->notifier(selectedSubcategoryProvider)->set(std::nullopt);
                                               scope->notifier(posSearchQueryProvider)->set(QString());
                                           }},
                                     _sub));
        for (const auto &c : children) {
            const QString id = c.id;
            _subRow->addWidget(new VChip(_catName(c, rtl), {.selected = subcategory == id, .onTap = [scope, id] {
                                                                 auto chosen = scope->notifier(selectedSubcategoryProvider);
                                                                 // Tapping the chosen subcategory again clears it but
                                                                 // keeps the category, the same result as this row's
                                                                 // "All" chip.
                                                                 chosen->set(chosen->state() == id ? std::nullopt
                                                                                                   : std::optional<QString>(id));
                                                                 scope->notifier(posSearchQueryProvider)->set(QString());
                                                             }},
                                         _sub));
        }
        _subRow->addStretch(1);
    }
}

} // namespace velmora
