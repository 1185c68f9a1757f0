#pragma once

// What the variant sheet checks and shows, and how its texts become the values the variant store
// is given.

#include "core/db/tables/product_variants_table.h"
#include "core/utils/number_text.h"
#include "features/products/data/product_variant_repository.h"

#include <QString>

#include <optional>

namespace velmora {

// The sheet's texts as typed.
struct VariantFormInput {
    QString name;
    QString nameAr;
    QString code;
    QString barcode;
    QString sellingPrice;
    QString purchasePrice;
    QString quantity;
    QString tax;
    QString discount;
    QString reorderLevel;
};

struct VariantForm {
    // The texts the sheet starts with: empty names and prices, "0" for the other figures when
    // adding; the stored values when editing (prices with at least two decimals and all those
    // they hold, so a save untouched keeps them).
    static VariantFormInput startTexts(const std::optional<ProductVariant> &variant);

    // A selling price that is blank or does not read as a number an amount can hold.
    // A price as the product's takes it; a variant's may be below 0.
    static NumberField priceField();
    static std::optional<QString> sellingPriceError(const QString &text, bool english);

    // The values to save. A quantity still showing the text the sheet started with keeps the
    // stored quantity exactly, so opening and saving a variant of 2.5 never makes it 2; a typed
    // quantity reads as a decimal number.
    static VariantValues values(const VariantFormInput &input, const std::optional<ProductVariant> &variant);
};

} // namespace velmora
