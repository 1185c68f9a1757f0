#pragma once

// An HR page of one card per item: the app bar with its view modes, the loading, failure and empty
// faces over the grid, and the page's one action on the empty face and on a floating button. A
// screen of that kind gives its texts, its card and the list it follows; the page does the rest.

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/hr/ui/widgets/hr_page_parts.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/material_icon.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>

namespace velmora {

class ListViewModeAction;
class PageAppBar;
class VButton;
class VEmptyState;

class HrGridPage : public QWidget {
    Q_OBJECT
public:
    struct Words {
        QString en;
        QString ar;
    };
    struct Description {
        QString name;
        // Keys the view modes and the grid's remembered mode.
        QString listKey;
        Words title;
        Words empty;
        // The action's label; an icon-only button shows it as its tooltip.
        Words action;
        MaterialIcon emptyIcon = MaterialIcon::add;
        QString buttonName;
        bool iconOnlyButton = false;
        // Room under the last card for the floating button.
        int bottomRoom = 80;
        std::function<void()> onAction;
        // Reads the list again when none is given.
        std::function<void()> onRetry;
    };

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    HrStateView *states() const { return _states; }
    VEmptyState *emptyState() const { return _empty; }

protected:
    HrGridPage(Description description, QWidget *parent);

    // The padding the screen's grid is built with.
    QMarginsF gridPadding() const;
    VButton *floatingButton() const { return _button; }

    // The screen's grid, keyed by the list key: one card per item, each tile as large as the
    // sample card.
    template <typename T>
    AdaptiveItemGrid<T> *makeGrid(const QString &name, typename AdaptiveItemGrid<T>::ItemBuilder card,
                                  std::function<QWidget *(QWidget *parent)> sample)
    {
        auto *grid = new AdaptiveItemGrid<T>(_description.listKey, {}, std::move(card), gridPadding());
        grid->setObjectName(name);
        fitGridTilesToCards(grid, std::move(sample));
        return grid;
    }

    // The last step of the screen's constructor: puts the grid under the faces and follows the
    // list, the theme and the language. `list` is a provider, which lives for the program.
    template <typename T, typename P> void showList(AdaptiveItemGrid<T> *grid, const P &list)
    {
        if (!_description.onRetry)
            _description.onRetry = [this, provider = &list] {
                if (auto *scope = ProviderScope::of(this))
                    scope->invalidate(*provider);
            };
        _place(grid);
        _refresh = [this, grid, provider = &list] {
            auto *scope = ProviderScope::of(this);
            if (!scope)
                return;
            const auto items = scope->read(*provider);
            if (!hrListReady(_states, items))
                return;
            grid->setItems(*items.data);
            _states->showContent();
        };
        if (auto *scope = ProviderScope::of(this))
            scope->watch(this, list, whileAlive(this, [this](const auto &) { _refresh(); }));
        _follow();
    }

    void resizeEvent(QResizeEvent *event) override;

private:
    void _place(QWidget *grid);
    void _follow();
    void _retranslate();

    Description _description;
    std::function<void()> _refresh;
    PageAppBar *_bar;
    ListViewModeAction *_modeAction;
    HrStateView *_states = nullptr;
    VEmptyState *_empty = nullptr;
    VButton *_button = nullptr;
};

} // namespace velmora
