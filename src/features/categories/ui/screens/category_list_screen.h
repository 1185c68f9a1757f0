#pragma once

// The categories: a tree from the roots, or a flat list in the grid modes and while a search is
// typed; each row leads to the category form and can be deleted.

#include "core/db/tables/categories_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class AdaptiveItemGridBase;
class CategoryTreeTile;
class ListViewModeAction;
class PageAppBar;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;

class CategoryListScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoryListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const { return _states; }
    AdaptiveItemGridBase *flatList() const { return _grid; }
    QScrollArea *tree() const { return _tree; }
    // Whether the tree (not the flat list) is the list shown once rows are there.
    bool showsTree() const { return !_flat; }
    // The categories of the flat list, in order; empty while the tree shows.
    std::vector<Category> flatCategories() const;
    // The root rows of the tree, in order; empty while the flat list shows.
    QList<CategoryTreeTile *> rootTiles() const { return _flat ? QList<CategoryTreeTile *>{} : _rootOrder; }

private:
    QWidget *_buildFlatTile(const Category &category, QWidget *parent);
    QCoro::Task<void> _confirmDelete(Category category);
    void _openAdd();
    void _openEdit(const QString &id);
    void _follow(bool flat);
    void _layoutTree(const std::vector<Category> &roots);
    void _retranslate();
    void _refresh();

    ProviderScope *_scope;
    bool _flat = false;
    bool _following = false;
    ProviderSubscription _rows;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_modeAction = nullptr;
    VSearchBar *_search = nullptr;
    VListStates *_states = nullptr;
    QStackedWidget *_lists = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    QScrollArea *_tree = nullptr;
    QVBoxLayout *_treeColumn = nullptr;
    QHash<QString, CategoryTreeTile *> _rootTiles;
    QList<CategoryTreeTile *> _rootOrder;
    QList<QWidget *> _dividers;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
