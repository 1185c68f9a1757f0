#pragma once

// The cart: its header, one tile per line with the stepper and the line dialogs, and the summary
// whose button opens checkout. It keeps no copy of the cart: every change goes through the
// cart's own operations and the panel is drawn again from the cart.

#include "features/pos/providers/cart_provider.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace velmora {

class ProviderScope;
class VButton;
class VEmptyState;
class VIconButton;

// The actions of a line tile.
struct CartItemActions {
    std::function<void(double)> onQuantityChanged;
    std::function<void()> onRemove;
    std::function<void()> onDiscountTap;
};

class CartItemTile : public QWidget {
    Q_OBJECT
public:
    CartItemTile(CartItem item, CartItemActions actions, QWidget *parent = nullptr);
    const CartItem &item() const { return _item; }
    VButton *minusButton() const { return _minus; }
    VButton *plusButton() const { return _plus; }
    VIconButton *deleteButton() const { return _delete; }
    QLabel *quantityLabel() const { return _quantity; }
    QLabel *discountLabel() const { return _discount; }
    QString grossText() const;
    // Opens the line's edit dialog over the window.
    QCoro::Task<void> _showEditDialog();

    // A quantity as the cart shows it: the whole number alone, else two decimals.
    static QString quantityText(double quantity);

private:
    CartItem _item;
    CartItemActions _actions;
    VButton *_minus;
    VButton *_plus;
    VIconButton *_delete;
    QLabel *_quantity;
    QLabel *_discount = nullptr;
    QLabel *_gross;
};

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
    QLabel *_note;
    VButton *_save;
};

class CartSummary : public QWidget {
    Q_OBJECT
public:
    CartSummary(const CartState &cart, std::function<void()> onCheckout, QWidget *parent = nullptr);
    VButton *checkoutButton() const { return _checkout; }
    QString grandTotalText() const;

private:
    VButton *_checkout;
    QLabel *_grand;
};

class CartPanel : public QWidget {
    Q_OBJECT
public:
    explicit CartPanel(QWidget *parent = nullptr);
    QList<CartItemTile *> tiles() const;
    CartSummary *summary() const { return _summary; }
    VEmptyState *emptyState() const { return _empty; }
    QLabel *countBadge() const { return _countBadge; }
    VIconButton *clearButton() const { return _clear; }

    void _openCheckoutSheet();
    QCoro::Task<void> _showItemDiscountDialog(CartItem item);
    QCoro::Task<void> _confirmClear();

private:
    void _rebuild();
    ProviderScope *_scope;
    QLabel *_title;
    QLabel *_countBadge;
    VIconButton *_clear;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QWidget *_scroll;
    VEmptyState *_empty;
    CartSummary *_summary = nullptr;
    QVBoxLayout *_column;
};

} // namespace velmora
