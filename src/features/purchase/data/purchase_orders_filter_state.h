#pragma once

// The filter of the purchase order list: an immutable value that the list holds, the filter sheet
// and the chip row edit copies of, and saved presets store under "purchase_orders" as its toJson
// text. Presets are recognised by comparing that text character for character, so its key order
// and number forms must not change.

#include "core/platform/json.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The fields a copy replaces; a field left empty is kept. A range or text condition is cleared by
// giving an empty one, a list by giving an empty list.
struct PurchaseOrdersFilterChanges {
    std::optional<TextFilter> poNumber;
    std::optional<QString> status;
    std::optional<QString> invoiceStatus;
    std::optional<DateRange> dateRange;
    std::optional<DateRange> expectedDateRange;
    std::optional<QStringList> supplierIds;
    std::optional<TextFilter> supplierName;
    std::optional<QStringList> productIds;
    std::optional<TextFilter> productName;
    std::optional<QStringList> categoryIds;
    std::optional<QStringList> brandIds;
    std::optional<QStringList> unitIds;
    std::optional<AmountRange> amountRange;
    std::optional<TernaryFlag> syncFlag;
    std::optional<AmountSort> sort;
    // Make status / invoiceStatus absent, whatever value is given for them.
    bool clearStatus = false;
    bool clearInvoiceStatus = false;
};

struct PurchaseOrdersFilterState {
    TextFilter poNumber;
    std::optional<QString> status;        // one order status; none: any
    std::optional<QString> invoiceStatus; // "no", "to_invoice", "invoiced"; none: any
    DateRange dateRange;                  // the order date
    DateRange expectedDateRange;          // the expected delivery date
    QStringList supplierIds;              // local contact ids
    TextFilter supplierName;
    QStringList productIds;
    TextFilter productName;
    QStringList categoryIds;
    QStringList brandIds;
    QStringList unitIds;
    AmountRange amountRange; // the order total
    TernaryFlag syncFlag = TernaryFlag::any;
    // none: newest order date first.
    AmountSort sort = AmountSort::none;

    PurchaseOrdersFilterState copyWith(const PurchaseOrdersFilterChanges &changes) const;

    // A supplier chosen or a supplier name typed.
    bool supplierIsActive() const { return !supplierIds.isEmpty() || supplierName.isActive(); }
    // No product criterion of any kind.
    bool _productIsEmpty() const;
    bool isEmpty() const;
    // Active groups, 0 to 10: number, status, invoice status, order date, expected date, supplier,
    // product (once for any number of product criteria), amount, sync, sort.
    int activeCount() const;

    // Every key, always, in a fixed order; absent values as null, dates as whole milliseconds.
    Json toMap() const;
    QString toJson() const;
    // Each key read by itself; a value of the wrong type throws FilterFormatError.
    static PurchaseOrdersFilterState fromMap(const Json &map);
    // Never fails: empty text, text that is not a JSON object, or one fromMap refuses gives the
    // default state.
    static PurchaseOrdersFilterState fromJson(const QString &text);

    bool operator==(const PurchaseOrdersFilterState &) const = default;
};

} // namespace velmora
