#pragma once

// The totals of an invoice about to be made from an order: the line count with the subtotal, the
// tax total (amber while above zero), the order's discount while there is one, and the grand total.

#include <QWidget>

namespace velmora {

class InvoiceSummaryCard : public QWidget {
    Q_OBJECT
public:
    InvoiceSummaryCard(double subtotal, double taxTotal, double grandTotal, int itemCount, QWidget *parent = nullptr,
                       double discountTotal = 0.0);

    QString subtotalLabel() const { return _subtotalLabel; }
    QColor taxColor() const { return _taxColor; }

private:
    QString _subtotalLabel;
    QColor _taxColor;
};

} // namespace velmora
