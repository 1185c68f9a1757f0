#pragma once

#include "core/utils/money.h"

#include <QWidget>

class QLineEdit;

namespace velmora {

// The discount of one cart line, at most its price; the dialog finishes with the discount chosen.
class DiscountDialog : public QWidget {
public:
    // Both at the cart's scale; the dialog finishes with the discount per unit as money.
    DiscountDialog(Money current, Money price, QWidget *parent = nullptr);

private:
    Money _price;
    QLineEdit *_field;
};

} // namespace velmora
