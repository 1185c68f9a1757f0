#pragma once

// One purchase line in a list: the product's name (its id until the name is read, and when no
// product has it), the variant and unit when the line has them, quantity, price, tax and discount,
// and the line total. A tap anywhere, or the edit button, edits the line; the delete button removes
// it without asking.

#include "features/purchase/data/purchase_order_repository.h"

#include <QWidget>

#include <functional>

namespace velmora {

class VCard;
class VIconButton;
class VText;

class PoItemCard : public QWidget {
    Q_OBJECT
public:
    PoItemCard(PurchaseOrderItemInput line, std::function<void()> onEdit, std::function<void()> onDelete,
               QWidget *parent = nullptr);

    const PurchaseOrderItemInput &line() const { return _line; }
    QString titleText() const;
    // The texts of the quantity, price, tax and discount blocks, in that order.
    QStringList statTexts() const;
    QString totalText() const;
    // Empty when the line has no variant or no unit.
    QString variantText() const;
    QString unitText() const;
    VIconButton *editButton() const { return _edit; }
    VIconButton *deleteButton() const { return _delete; }
    VCard *card() const { return _card; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    PurchaseOrderItemInput _line;
    std::function<void()> _onEdit;
    std::function<void()> _onDelete;
    bool _watching = false;
    VCard *_card;
    VText *_title;
    VText *_variant = nullptr;
    VText *_unit = nullptr;
    QList<VText *> _stats;
    VText *_total;
    VIconButton *_edit;
    VIconButton *_delete;
};

} // namespace velmora
