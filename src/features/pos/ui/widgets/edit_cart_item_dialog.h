#pragma once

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
    EditCartItemDialog(double price, double quantity, QWidget *parent = nullptr);
    QLineEdit *quantityField() const { return _qtyController; }
    QLineEdit *totalField() const { return _totalController; }
    double quantity() const { return _quantity; }
    double total() const { return _total; }
    QString note() const;
    VButton *saveButton() const { return _save; }

    void _onQuantityChanged(const QString &text);
    void _onTotalChanged(const QString &text);

private:
    void _refreshNote();
    double _price;
    double _quantity;
    double _total;
    QString _lead = QStringLiteral("none");
    bool _quantityTyped = false;
    QLineEdit *_qtyController;
    QLineEdit *_totalController;
    VText *_note;
    VButton *_save;
};

} // namespace velmora
