#pragma once

// The categories: a tree from the roots, or a flat list in the grid modes and while a search is
// typed; each row leads to the category form and can be deleted.

#include "core/db/tables/categories_table.h"
#include "shared/widgets/master_page_frame.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;

namespace velmora {

class AdaptiveItemGridBase;
class CategoryTreeTile;
class ListViewModeAction;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;
template <typename Tile, typename Row> class TreeListBody;

class CategoryListScreen : public MasterPageFrame {
    Q_OBJECT
public:
    explicit CategoryListScreen(QWidget *parent = nullptr);
    ~CategoryListScreen() override;

    ListViewModeAction *modeAction() const { return _modeAction; }
    VSearchBar *searchBar() const { return _search; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const;
    AdaptiveItemGridBase *flatList() const;
    QScrollArea *tree() const;
    // Whether the tree (not the flat list) is the list shown once rows are there.
    bool showsTree() const;
    // The categories of the flat list, in order; empty while the tree shows.
    std::vector<Category> flatCategories() const;
    // The root rows of the tree, in order; empty while the flat list shows.
    QList<CategoryTreeTile *> rootTiles() const;

protected:
    void retranslate() override;
    void refresh() override;

private:
    QWidget *_buildFlatTile(const Category &category, QWidget *parent);
    QCoro::Task<void> _confirmDelete(Category category);
    void _openAdd();
    void _openEdit(const QString &id);

    ListViewModeAction *_modeAction = nullptr;
    VSearchBar *_search = nullptr;
    std::unique_ptr<TreeListBody<CategoryTreeTile, Category>> _body;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
