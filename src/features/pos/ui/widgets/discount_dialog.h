#pragma once

#include <QWidget>

class QLineEdit;

namespace velmora {

// The discount of one cart line, at most its price; the dialog finishes with the discount chosen.
class DiscountDialog : public QWidget {
public:
    DiscountDialog(double current, double price, QWidget *parent = nullptr);

private:
    double _price;
    QLineEdit *_field;
};

} // namespace velmora
