#pragma once

// The sheet in which one purchase line is composed: a product found by search (or handed in), its
// variant, the unit it is bought in, the quantity, the unit price, the tax and the discount of the
// whole line. Confirm closes it with the line; dismissing it gives none. It only reads the
// catalogue. The tax field starts as the catalogue's rate applied to the line (rate × quantity ×
// price ÷ 100) and follows quantity and price until the user types a tax of their own.
//
//     auto asking = PoItemSheetExports::show(this, products);
//     if (const std::optional<PurchaseOrderItemInput> line = co_await asking)
//         items->addItem(*line);
//
//     QWidget *card = PoItemSheetExports::buildItemCard(line, [=] { edit(i); }, [=] { items->removeItem(i); }, parent);

#include "core/db/query_executor.h"
#include "core/db/tables/products_table.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/providers/po_line_units.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class BusyRing;
class ProductRepository;
class ReturnPickList;
class VButton;
class VDropdownField;
class VIconButton;
class VSearchBar;
class VText;
class VTextField;

class PoItemSheet : public QWidget {
    Q_OBJECT
public:
    PoItemSheet(std::shared_ptr<ProductRepository> products, std::optional<Product> preselectedProduct,
                std::optional<PurchaseOrderItemInput> existingItem, bool rtl, QWidget *parent = nullptr);
    ~PoItemSheet() override;

    // While no product is selected the sheet searches; once one is, it composes the line.
    bool isComposing() const { return _product.has_value(); }
    const std::optional<Product> &product() const { return _product; }
    const std::optional<ProductVariant> &variant() const { return _variant; }
    const std::vector<PoUnitOption> &unitOptions() const { return _unitOptions; }
    const std::optional<PoUnitOption> &selectedUnit() const { return _selectedUnit; }
    bool isLoadingUnits() const { return _loadingUnits; }
    // The products the search list shows now (none until the first result arrives).
    const std::vector<Product> &products() const { return *_products; }
    bool hasProducts() const { return _productsArrived; }
    // The search whose answer the list shows.
    const QString &listedSearch() const { return _listedSearch; }

    VText *title() const { return _title; }
    VSearchBar *searchBar() const { return _search; }
    ReturnPickList *productList() const { return _list; }
    VText *emptyText() const { return _empty; }
    VText *productTitle() const { return _productTitle; }
    VDropdownField *unitField() const { return _unitField; }
    VTextField *quantityField() const { return _quantity; }
    VTextField *priceField() const { return _price; }
    VTextField *taxField() const { return _tax; }
    VTextField *discountField() const { return _discount; }
    VButton *confirmButton() const { return _confirmButton; }
    VIconButton *clearProductButton() const { return _clearProduct; }

    // The search text the list is filtered by (what the search bar last reported).
    void _setSearch(QString text);
    QCoro::Task<void> _selectProduct(Product product);
    QCoro::Task<void> _restoreExistingItem(PurchaseOrderItemInput line);
    void _chooseUnit(const QString &unitId);
    void _clearSelectedProduct();
    // Closes the sheet with the line, or does nothing when the texts make none.
    void _confirm();

private:
    void _watchProducts();
    void _showProducts(std::vector<Product> rows);
    void _showComposing();
    QCoro::Task<void> _loadAvailableUnits(Product product, quint64 generation);
    void _showUnits();
    void _taxFollow();
    void _setPriceAndTax(double unitPrice, double taxRate);

    std::shared_ptr<ProductRepository> _repository;
    bool _rtl;
    std::optional<Product> _product;
    std::optional<ProductVariant> _variant;
    std::vector<PoUnitOption> _unitOptions;
    std::optional<PoUnitOption> _selectedUnit;
    bool _loadingUnits = false;
    // Moves on with every selected or cleared product, so units read for an earlier product are
    // dropped when they arrive.
    quint64 _unitGeneration = 0;
    // The catalogue's tax rate of the selected product or variant, while the tax field follows it.
    std::optional<double> _followedTaxRate;
    QString _searchText;
    // The emptied field reports "" once; the list keeps its last search until the user types.
    bool _keepSearchOnce = false;
    WatchSubscription _subscription;
    // Shared with the list's row source, which formats a row from it only when the row is shown.
    std::shared_ptr<const std::vector<Product>> _products = std::make_shared<const std::vector<Product>>();
    // The last long list no longer shown (see _showProducts).
    std::shared_ptr<const std::vector<Product>> _parked;
    bool _productsArrived = false;
    QString _listedSearch;

    VText *_title;
    QStackedWidget *_pages;
    QWidget *_searchPage;
    VSearchBar *_search;
    QStackedWidget *_results;
    BusyRing *_ring;
    ReturnPickList *_list;
    VText *_empty;
    QWidget *_composePage;
    VText *_productTitle;
    VIconButton *_clearProduct;
    BusyRing *_unitRing;
    VText *_unitLabel;
    VDropdownField *_unitField;
    VTextField *_quantity;
    VTextField *_price;
    VTextField *_tax;
    VTextField *_discount;
    VButton *_confirmButton;
};

struct PoItemSheetExports {
    // Opens the sheet over the window of `context` and hands it back (tests drive it).
    static PoItemSheet *open(QWidget *context, std::shared_ptr<ProductRepository> products,
                             std::optional<PurchaseOrderItemInput> existingItem = std::nullopt,
                             std::optional<Product> preselectedProduct = std::nullopt);
    // The confirmed line, or none when the sheet is dismissed; the caller adds or replaces it.
    static QCoro::Task<std::optional<PurchaseOrderItemInput>> show(QWidget *context, std::shared_ptr<ProductRepository> products,
                                                                   std::optional<PurchaseOrderItemInput> existingItem = std::nullopt);
    // The same, starting from a product already chosen (a scanned code).
    static QCoro::Task<std::optional<PurchaseOrderItemInput>> showFor(QWidget *context, std::shared_ptr<ProductRepository> products,
                                                                      Product preselectedProduct);
    // The card of a line (a PoItemCard).
    static QWidget *buildItemCard(PurchaseOrderItemInput line, std::function<void()> onEdit, std::function<void()> onDelete,
                                  QWidget *parent = nullptr);
};

} // namespace velmora
