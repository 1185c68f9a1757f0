#pragma once

// Chooses one active variant of a product for a purchase line: each row names the variant, its
// purchase price and its stock in whole units. A product without active variants shows nothing
// and gives none at once.
//
//     auto choosing = showPurchaseVariantPicker(this, product);
//     const std::optional<ProductVariant> variant = co_await choosing;

#include "core/db/tables/products_table.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class ReturnPickList;

class PurchaseVariantPicker : public QWidget {
    Q_OBJECT
public:
    PurchaseVariantPicker(Product product, std::vector<ProductVariant> variants, bool rtl, QWidget *parent = nullptr);

    // "Purchase Price: 12.50  |  Stock: 7" in the picker's language.
    static QString rowSubtitle(const ProductVariant &variant, bool rtl);

    ReturnPickList *list() const { return _list; }
    const std::vector<ProductVariant> &variants() const { return _variants; }
    void choose(int index);

private:
    std::vector<ProductVariant> _variants;
    ReturnPickList *_list;
};

QCoro::Task<std::optional<ProductVariant>> showPurchaseVariantPicker(QWidget *context, Product product);

} // namespace velmora
