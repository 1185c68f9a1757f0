#pragma once

// Chooses the product of a new return line among the products it is given, narrowed as the user
// types: a product stays when its name or its code contains the text, in any letter case. The
// sheet rises to 70 % of the window and may take up to 95 % of it. The sales return's picker also
// shows each product's stock, in red at 0 or less; a product out of stock can still be chosen.

#include "core/db/tables/products_table.h"
#include "features/returns/ui/widgets/return_picker_parts.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class ReturnProductPickerSheet : public ReturnSearchPicker {
    Q_OBJECT
public:
    // The line under a product's name: its code (nothing without one), " - " and a price.
    using Subtitle = std::function<QString(const Product &)>;
    // The purchase return's: the code and the purchase price.
    static QString purchaseSubtitle(const Product &product);
    // The sales return's: the code and the selling price.
    static QString salesSubtitle(const Product &product);
    // The stock at a row's end: the quantity rounded to a whole number, a blank and "In Stock".
    static QString stockText(const Product &product, const QString &inStock);

    ReturnProductPickerSheet(std::vector<Product> products, Subtitle subtitle, bool showStock = false, QWidget *parent = nullptr);

    static ReturnProductPickerSheet *open(QWidget *context, std::vector<Product> products, Subtitle subtitle = &purchaseSubtitle,
                                          bool showStock = false);
    // None when the sheet is closed without a choice.
    static QCoro::Task<std::optional<Product>> show(QWidget *context, std::vector<Product> products,
                                                    Subtitle subtitle = &purchaseSubtitle, bool showStock = false);

    static bool matches(const Product &product, const QString &query);

    void setQuery(const QString &query) override;
    void choose(int index);

private:
    std::vector<Product> _products;
    Subtitle _subtitle;
    bool _showStock;
    QString _inStock;
};

} // namespace velmora
