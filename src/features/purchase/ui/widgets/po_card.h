#pragma once

// A purchase order's status badge and its list card.
//
// PoStatusBadge: a rounded label whose text and colours follow the status and the theme's
// brightness; "received" reads "Delivered", a status the program does not name reads as stored.
// The compact form sits on the card, the large one on the detail screen.
//
// PoCard: the order number with its badge, the supplier (its id while no name is given), the order
// date and the total, behind a tile in the status colour; a tap runs the action.

#include "core/db/tables/purchase_orders_table.h"
#include "shared/widgets/v_fill_box.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class VCard;
class VText;

class PoStatusBadge : public VFillBox {
    Q_OBJECT
public:
    PoStatusBadge(QString status, bool large, QWidget *parent = nullptr);

    static QString labelOf(const QString &status, bool rtl);
    QString text() const;
    QColor backgroundColor() const { return fill(); }
    QColor textColor() const;
    bool isLarge() const { return _large; }

private:
    void _restyle();
    QString _status;
    bool _large;
    VText *_label;
};

class PoCard : public QWidget {
    Q_OBJECT
public:
    PoCard(PurchaseOrder order, std::optional<QString> supplierName, std::function<void()> onTap, QWidget *parent = nullptr);

    const PurchaseOrder &order() const { return _order; }
    void setSupplierName(std::optional<QString> name);
    QString supplierText() const;
    QString totalText() const;
    QString dateText() const;
    PoStatusBadge *badge() const { return _badge; }
    QColor tileColor() const;
    VCard *card() const { return _card; }

private:
    PurchaseOrder _order;
    VCard *_card;
    PoStatusBadge *_badge;
    VText *_supplier;
    VText *_date;
    VText *_total;
};

} // namespace velmora
