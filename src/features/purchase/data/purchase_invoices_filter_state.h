#pragma once

// The filter of the purchase invoice list: an immutable value that the list holds, the filter sheet
// and the chip row edit copies of, and saved presets store under "purchase_invoices" as its toJson
// text. Presets are recognised by comparing that text character for character, so its key order
// and number forms must not change. Older presets named one supplier ("supplier_id"), one product
// ("product_id") and a selling-price range as "product_price_min"/"_max"; they are still read.

#include "core/platform/json.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The order of the product pick list in the filter sheet: by name, or by how many purchase invoice
// lines name each product. Saved with the filter, but no criterion.
enum class ProductPickSort { name, mostUsed, leastUsed };
QString productPickSortName(ProductPickSort sort);
// Unknown or absent: name.
ProductPickSort productPickSortFromName(const Json &value);

// The fields a copy replaces; a field left empty is kept. A range or text condition is cleared by
// giving an empty one, a list by giving an empty list.
struct PurchaseInvoicesFilterChanges {
    std::optional<QString> status;
    std::optional<DateRange> dateRange;
    std::optional<QStringList> supplierIds;
    std::optional<TextFilter> supplierName;
    std::optional<QStringList> productIds;
    std::optional<TextFilter> productName;
    std::optional<AmountRange> productSellingPrice;
    std::optional<AmountRange> productPurchasePrice;
    std::optional<QStringList> categoryIds;
    std::optional<QStringList> brandIds;
    std::optional<QStringList> unitIds;
    std::optional<TernaryFlag> hasVariantsFlag;
    std::optional<TernaryFlag> hasExpiryFlag;
    std::optional<StockFlag> stockFlag;
    std::optional<AmountRange> productQuantityRange;
    std::optional<ProductPickSort> productPickSort;
    std::optional<TextFilter> invoiceNumber;
    std::optional<AmountSort> sort;
    std::optional<AmountRange> amountRange;
    // Makes status absent, whatever status is given.
    bool clearStatus = false;
};

struct PurchaseInvoicesFilterState {
    std::optional<QString> status; // one invoice status; none: any
    DateRange dateRange;           // the invoice date
    QStringList supplierIds;       // local contact ids
    TextFilter supplierName;
    QStringList productIds;
    TextFilter productName;
    AmountRange productSellingPrice;
    AmountRange productPurchasePrice;
    QStringList categoryIds;
    QStringList brandIds;
    QStringList unitIds;
    TernaryFlag hasVariantsFlag = TernaryFlag::any;
    TernaryFlag hasExpiryFlag = TernaryFlag::any;
    // low: at or below the reorder level; high: above it (the product's overall quantity).
    StockFlag stockFlag = StockFlag::any;
    AmountRange productQuantityRange;
    ProductPickSort productPickSort = ProductPickSort::name;
    // The invoice's own number or the supplier's.
    TextFilter invoiceNumber;
    // none: newest created first.
    AmountSort sort = AmountSort::none;
    AmountRange amountRange; // the invoice total

    PurchaseInvoicesFilterState copyWith(const PurchaseInvoicesFilterChanges &changes) const;

    bool supplierIsActive() const { return !supplierIds.isEmpty() || supplierName.isActive(); }
    // Whether any criterion beyond the chosen products turns into a read of the products.
    bool productNeedsRead() const;
    // No product criterion of any kind (the pick order is none).
    bool _productIsEmpty() const;
    bool isEmpty() const;
    // Active groups, 0 to 7: status, date, supplier, product (once however many product criteria),
    // invoice number, sort, amount.
    int activeCount() const;

    // Every key, always, in a fixed order; absent values as null, dates as whole milliseconds.
    Json toMap() const;
    QString toJson() const;
    // Each key read by itself; a value of the wrong type throws FilterFormatError.
    static PurchaseInvoicesFilterState fromMap(const Json &map);
    // Never fails: empty text, text that is not a JSON object, or one fromMap refuses gives the
    // default state.
    static PurchaseInvoicesFilterState fromJson(const QString &text);

    bool operator==(const PurchaseInvoicesFilterState &) const = default;
};

} // namespace velmora
