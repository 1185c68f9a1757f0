#pragma once

#include "core/utils/money.h"

#include <QWidget>

class QLineEdit;

namespace velmora {

class VText;

// The discount of one cart line, at most its price; the dialog finishes with the discount chosen.
class DiscountDialog : public QWidget {
public:
    // Both at the cart's scale; the dialog finishes with the discount per unit as money.
    DiscountDialog(Money current, Money price, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    // Why the typed discount is not taken (empty while it is); "Save" then keeps the dialog open.
    QString error() const;
    void save();

private:
    Money _price;
    QLineEdit *_field;
    VText *_error;
};

} // namespace velmora
