#pragma once

// The catalogue's entry point: the active products page by page, narrowed by a search and by a
// category with everything below it, in one of four orders and in the view mode the user chose,
// with the ways to add, open, quick edit, delete, import and export products.

#include "core/db/tables/categories_table.h"
#include "core/db/tables/products_table.h"
#include "features/products/ui/widgets/product_list_parts.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace velmora {

template <typename Row> class AdaptiveItemGrid;
class ListViewModeAction;
class ProductListPager;
class VChip;
class VFloatingButton;
class VIconButton;
class VSearchBar;

class ProductListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    // The page query's orders, in the order the sort menu offers them.
    enum class Sort { nameAsc, priceAsc, priceDesc, newest };
    static QString sortName(Sort sort);

    explicit ProductListScreen(QWidget *parent = nullptr);
    ~ProductListScreen() override;

    ListViewModeAction *viewModeAction() const { return _actions.mode; }
    VIconButton *scanButton() const { return _actions.scan; }
    VIconButton *refreshButton() const { return _actions.refresh; }
    QMenu *moreMenu() const { return _actions.moreMenu; }
    QMenu *sortMenu() const { return _actions.sortMenu; }
    VSearchBar *searchBar() const { return _search; }
    // The chips of the first row ("All" first) and of the second row (empty while it is hidden).
    QList<VChip *> mainChips() const;
    QList<VChip *> subChips() const;
    bool showsSubRow() const;
    VListStates *states() const { return listStates(); }
    AdaptiveItemGridBase *list() const { return grid(); }
    VFloatingButton *addButton() const { return _add; }
    ProductListPager *pager() const { return _pager; }
    const std::optional<QString> &mainCategory() const { return _mainCategory; }
    const std::optional<QString> &subCategory() const { return _subCategory; }
    Sort sort() const { return _sort; }

    // What the screen's controls do, for the controls and for tests.
    QCoro::Task<void> loadPage(bool reset);
    void setSort(Sort sort);
    void selectCategory(std::optional<QString> id);
    void selectSub(std::optional<QString> id);
    QCoro::Task<void> confirmDelete(Product product);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void _retranslate() override;
    void _emptyActionTapped() override { _openAdd(); }

private:
    QWidget *_buildTile(const Product &product, QWidget *parent);
    std::vector<Category> _categories() const;
    void _onSearch(const QString &text);
    void _rebuildChips();
    void _rebuildTiles();
    void _refreshList();
    void _rebuildMenus();
    QCoro::Task<void> _openAdd();
    QCoro::Task<void> _openDetail(QString id);
    void _openRoute(const QString &name);
    void _scanProduct();

    ProductListPager *_pager = nullptr;
    Sort _sort = Sort::nameAsc;
    std::optional<QString> _mainCategory;
    std::optional<QString> _subCategory;

    ProductListBarActions _actions;
    VSearchBar *_search = nullptr;
    std::unique_ptr<ProductChipRow> _mainRow;
    std::unique_ptr<ProductChipRow> _subRow;
    AdaptiveItemGrid<Product> *_tiles = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
