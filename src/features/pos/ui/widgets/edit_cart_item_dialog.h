#pragma once

#include "core/utils/money.h"
#include "core/utils/number_text.h"

#include <QString>
#include <QWidget>

class QLineEdit;

namespace velmora {

class VButton;
class VText;

// The line edit dialog: a quantity or a line total, each following the other.
class EditCartItemDialog : public QWidget {
    Q_OBJECT
public:
    // The price at the cart's scale: the line total is money at that scale.
    EditCartItemDialog(Money price, double quantity, QWidget *parent = nullptr);
    QLineEdit *quantityField() const { return _qtyController; }
    QLineEdit *totalField() const { return _totalController; }
    double quantity() const { return _quantity; }
    Money total() const { return _total; }
    QString note() const;
    // Why the typed quantity or total is not taken (empty while it is); "Save" is off meanwhile.
    QString quantityError() const;
    QString totalError() const;
    VButton *saveButton() const { return _save; }

    void _onQuantityChanged(const QString &text);
    void _onTotalChanged(const QString &text);

private:
    void _refreshNote();
    void _showRefusal(VText *label, const QString &text, const NumberField &field);
    Money _price;
    double _quantity;
    Money _total;
    QString _lead = QStringLiteral("none");
    bool _quantityTyped = false;
    QLineEdit *_qtyController;
    QLineEdit *_totalController;
    VText *_note;
    VText *_quantityError;
    VText *_totalError;
    VButton *_save;
};

} // namespace velmora
