#pragma once

// Stored products in a grid, read a page at a time by search, category and stock level: prices,
// quantity, code, tax, discount, references and expiry are changed in place, each changed row is
// marked, and Save Changes writes them all. The grid's state lives in QuickProductEditModel; this
// screen shows it, pages on scroll and reports what a save did.

#include "features/products/ui/widgets/quick_grid_page.h"

#include <QCoroTask>
#include <QWidget>

#include <map>

class QStackedWidget;
class QLabel;

namespace velmora {

class BusyRing;
class QuickCountBadge;
class QuickProductEditModel;
class QuickProductGrid;
class QuickStockChip;
class VButton;
class VDropdownField;
class VEmptyState;
class VSearchBar;
class VText;

class QuickProductEditScreen : public QuickGridPage {
    Q_OBJECT
public:
    enum class Face { empty, loading, grid };

    explicit QuickProductEditScreen(QWidget *parent = nullptr);

    QuickProductEditModel *model() const { return _model; }
    QuickProductGrid *grid() const { return _grid; }
    VButton *saveButton() const { return _save; }
    QuickCountBadge *saveBadge() const { return _badge; }
    VSearchBar *searchBar() const { return _search; }
    VDropdownField *categoryFilter() const { return _category; }
    QuickStockChip *stockChip(const QString &value) const;
    VButton *loadButton() const { return _load; }
    VEmptyState *emptyState() const { return _empty; }
    VText *countText() const { return _count; }
    QLabel *modifiedPill() const { return _modified; }
    VButton *footerSaveButton() const { return _footerSave; }
    VText *endLine() const { return _end; }
    QWidget *footer() const { return _footer; }
    Face face() const;

    QCoro::Task<void> loadProducts();
    QCoro::Task<void> saveChanges();
    QCoro::Task<void> pickExpiry(int row);

private:
    void _onScroll();
    void _refresh();
    void _refreshCategories();
    void _retranslate();

    QuickProductEditModel *_model = nullptr;
    VButton *_save = nullptr;
    QuickCountBadge *_badge = nullptr;
    VSearchBar *_search = nullptr;
    VDropdownField *_category = nullptr;
    std::map<QString, QuickStockChip *> _chips;
    VButton *_load = nullptr;
    QStackedWidget *_body = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_gridPage = nullptr;
    QuickProductGrid *_grid = nullptr;
    BusyRing *_moreRing = nullptr;
    VText *_end = nullptr;
    QWidget *_footer = nullptr;
    VText *_count = nullptr;
    QLabel *_modified = nullptr;
    VButton *_footerSave = nullptr;
};

} // namespace velmora
