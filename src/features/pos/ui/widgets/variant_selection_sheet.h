#pragma once

// The choice of a variant before a product with variants goes into the cart.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class VariantSelectionSheet : public QWidget {
    Q_OBJECT
public:
    VariantSelectionSheet(const Product &product, std::vector<ProductVariant> variants, QWidget *parent = nullptr);
    // The tiles in list order; an out-of-stock one is disabled.
    QList<QWidget *> tiles() const { return _tiles; }
    // Closes the sheet with that variant, unless it is out of stock.
    void choose(int index);

private:
    std::vector<ProductVariant> _variants;
    QList<QWidget *> _tiles;
};

// Opens the sheet over the context's window; none when it is closed without a choice.
QCoro::Task<std::optional<ProductVariant>> showVariantSelectionDialog(QWidget *context, Product product,
                                                                     std::vector<ProductVariant> variants);

} // namespace velmora
