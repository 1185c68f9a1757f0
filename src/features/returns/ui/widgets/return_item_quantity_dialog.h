#pragma once

// Makes one return line of a chosen product: its quantity (1 at first) and its unit price. Add
// does nothing while either is not a number above 0. A purchase return's line starts at the
// product's purchase price and carries no tax; a sales return's starts at the selling price and
// carries the tax the product's rate gives the line: rate × quantity × price ÷ 100. A line of the
// sale a return is made against comes back at what was paid for it, and no more of it than the
// sale has left: Add past that says so and keeps the dialog open.

#include "core/db/tables/products_table.h"
#include "features/returns/data/return_item_input.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace velmora {

class VButton;
class VText;
class VTextField;

class ReturnItemQuantityDialog : public QWidget {
    Q_OBJECT
public:
    enum class Kind { purchase, sales, saleLine };

    explicit ReturnItemQuantityDialog(Product product, Kind kind = Kind::purchase, QWidget *parent = nullptr);
    // A line of the sale: `left` holds what the sale has left of it, at what it was paid.
    explicit ReturnItemQuantityDialog(ReturnItemInput left, QWidget *parent = nullptr);

    static ReturnItemQuantityDialog *open(QWidget *context, Product product, Kind kind = Kind::purchase);
    // None after Cancel or a dismissal.
    static QCoro::Task<std::optional<ReturnItemInput>> show(QWidget *context, Product product, Kind kind = Kind::purchase);
    static QCoro::Task<std::optional<ReturnItemInput>> showSaleLine(QWidget *context, ReturnItemInput left);
    // The tax amount of a sales line of `quantity` at `price` for a product taxed at `ratePercent`.
    static double lineTax(double ratePercent, double quantity, double price);

    // A field's text as a number: 0 for text that is no finite number.
    static double numberOf(const QString &text);
    // The line the fields make, or none while they do not make one.
    std::optional<ReturnItemInput> line() const;

    VTextField *quantityField() const { return _quantity; }
    // What Add said of the fields when they made no line (a quantity of 0 or less, past what the
    // sale has left, a price of 0 or less, figures too large for an amount); empty until then.
    QString limitMessage() const;
    VTextField *priceField() const { return _price; }
    VButton *addButton() const { return _add; }
    VButton *cancelButton() const { return _cancel; }
    void add();
    void cancel();

private:
    void _build(const QString &title, const QString &price);
    QString _refusal() const;

    Product _product;
    Kind _kind;
    std::optional<ReturnItemInput> _left;
    VTextField *_quantity;
    VTextField *_price;
    VText *_limit = nullptr;
    VButton *_cancel;
    VButton *_add;
};

} // namespace velmora
