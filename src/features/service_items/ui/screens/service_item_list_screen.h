#pragma once

// The service items: a search and the list, each row leading to its edit screen.

#include "core/db/tables/products_table.h"

#include <QWidget>

#include <vector>

namespace velmora {

class AdaptiveItemGridBase;
class PageAppBar;
class ProviderScope;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;

class ServiceItemListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServiceItemListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const { return _states; }
    AdaptiveItemGridBase *list() const { return _grid; }
    std::vector<Product> shownItems() const;

private:
    QWidget *_buildTile(const Product &item, QWidget *parent);
    void _openAdd();
    void _retranslate();
    void _refresh();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VSearchBar *_search = nullptr;
    VListStates *_states = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
