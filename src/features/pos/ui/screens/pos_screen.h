#pragma once

// The sale screen: search and category chips over the product grid, and the cart beside it on a
// tablet or in a sheet from the app bar on a phone. Taps on a product go to the cart; a product
// with variants asks which one first.

#include "core/db/tables/categories_table.h"
#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "features/currency/data/currency_repository.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/ui/widgets/category_tabs.h"
#include "features/pos/ui/widgets/display_currency_toggle.h"
#include "features/pos/ui/widgets/product_grid.h"

#include <QCoroTask>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace velmora {

class CartPanel;
class DeviceWarehouseChip;
class ImageLoader;
class ProviderScope;
class VChip;
class VIconButton;
class VEmptyState;
class VLoadingShimmer;
class VSearchBar;
class VText;

class PosScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosScreen(QWidget *parent = nullptr);
    ~PosScreen() override;

    VSearchBar *searchBar() const { return _search; }
    CategoryTabs *categoryTabs() const { return _tabs; }
    ProductGrid *productGrid() const { return _grid; }
    // Null on a phone until the cart sheet is open.
    CartPanel *cartPanel() const;
    VIconButton *cartButton() const { return _cartButton; }
    DeviceWarehouseChip *warehouseChip() const { return _warehouseChip; }
    _DisplayCurrencyToggle *currencyToggle() const { return _currencyToggle; }
    QString cartBadgeText() const;
    bool isTabletLayout() const { return _tablet; }

    // The tap on a product card: the variant choice where the product has active variants, then
    // the cart, and a toast with the cart's answer.
    QCoro::Task<void> _onProductTap(Product product);
    void _openCartSheet();

    // The badge's text for a count of items: the whole part, "99+" from 100 on.
    static QString badgeText(double itemCount);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _retranslate();
    void _layoutForWidth();
    void _showCartResult(CartAddResult result, const QString &label, double stock);
    void _onScanBarcode();

    ProviderScope *_scope;
    bool _tablet = false;
    VText *_title;
    VText *_caption;
    DeviceWarehouseChip *_warehouseChip;
    _DisplayCurrencyToggle *_currencyToggle;
    VIconButton *_scanButton;
    VIconButton *_cartButton;
    QLabel *_badge;
    VSearchBar *_search;
    CategoryTabs *_tabs;
    ProductGrid *_grid;
    QWidget *_divider;
    QPointer<CartPanel> _sidePanel;
    QPointer<CartPanel> _sheetPanel;
};

} // namespace velmora
