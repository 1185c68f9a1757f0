#pragma once

// One line of a supplier's account: its voucher's type, number and date, what it paid or owed and
// the balance that stood after it. Tapping it opens its voucher.

#include "features/purchase/data/supplier_detail_filter_state.h"
#include "shared/widgets/v_tap_area.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace velmora {

class VText;

// Owed while what is outstanding reads as more than 0 at the shop's places, else settled.
QColor supplierBalanceColor(double balance);

class SupplierTransactionRow : public VTapArea {
    Q_OBJECT
public:
    SupplierTransactionRow(SupplierTransactionWithBalance line, std::function<void(const SupplierTransaction &)> onTap,
                           QWidget *parent = nullptr);

    const SupplierTransactionWithBalance &line() const { return _line; }
    QString debitText() const;
    QString creditText() const;
    QString balanceText() const;
    QColor balanceColor() const { return _balanceColor; }
    QColor typeColor() const { return _typeColor; }

private:
    SupplierTransactionWithBalance _line;
    VText *_debit;
    VText *_credit;
    VText *_balance;
    QColor _balanceColor;
    QColor _typeColor;
};

} // namespace velmora
