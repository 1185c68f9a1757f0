#pragma once

// The cart: its header, one tile per line with the stepper and the line dialogs, and the summary
// whose button opens checkout. It keeps no copy of the cart: every change goes through the
// cart's own operations and the panel is drawn again from the cart.

#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/product_units_provider.h"
#include "shared/widgets/v_chip.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class ChoiceSheet;
class ResponsiveContext;

// What the till says when an add or a change is refused because the line's total, or the cart's,
// would pass the largest amount it holds.
QString cartTooLargeText(const ResponsiveContext &ctx);

class ProductPicture;
class ProviderScope;
class VButton;
class VEmptyState;
class VIconButton;
class VStatusBadge;
class VText;

// The actions of a line tile.
struct CartItemActions {
    std::function<void(double)> onQuantityChanged;
    std::function<void()> onRemove;
    std::function<void()> onDiscountTap;
    std::function<void(const UnitOption &)> onUnitChosen;
    std::function<void()> onWarehouseTap; // only while the warehouse chip may show
};

// What a line shows beyond the cart's own values.
struct CartLineChips {
    bool showUnitChip = false; // more than one unit option
    std::vector<UnitOption> unitOptions;
    bool showWarehouseChip = false; // more than one warehouse holds stock of the line
    std::optional<QString> warehouseName;
};

// The unit a line is sold in; a tap opens the picker of the product's units.
class _UnitChip : public VChip {
    Q_OBJECT
public:
    _UnitChip(CartItem item, std::vector<UnitOption> options, std::function<void(const UnitOption &)> onChosen,
              QWidget *parent = nullptr);
    // Opens the picker; a chosen row goes to the unit action.
    QCoro::Task<void> _showUnitPicker();
    // The badge of a unit option: "x12.0", "x0.5", or the base unit's caption for a factor of exactly 1.
    static QString factorBadge(double factor, const QString &baseUnit);

private:
    CartItem _item;
    std::vector<UnitOption> _options;
    std::function<void(const UnitOption &)> _onChosen;
};

// The warehouse a line takes its stock from; a tap runs the warehouse action.
class _WarehouseChip : public VChip {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 72;
    _WarehouseChip(std::optional<QString> name, std::function<void()> onTap, QWidget *parent = nullptr);
    QString fullLabel() const { return _label; }

private:
    QString _label;
};

class CartItemTile : public QWidget {
    Q_OBJECT
public:
    // The unit price, " x " and the quantity, reading in the screen's direction whatever the
    // symbol's script.
    static QString priceRowText(const QString &unitPrice, const QString &quantity, bool rightToLeft);
    CartItemTile(CartItem item, CartItemActions actions, CartLineChips chips = {}, QWidget *parent = nullptr);
    const CartItem &item() const { return _item; }
    ProductPicture *thumb() const { return _thumb; }
    _UnitChip *unitChip() const { return _unitChip; }
    _WarehouseChip *warehouseChip() const { return _warehouseChip; }
    VButton *minusButton() const { return _minus; }
    VButton *plusButton() const { return _plus; }
    VIconButton *deleteButton() const { return _delete; }
    VText *quantityLabel() const { return _quantity; }
    VText *discountLabel() const { return _discount; }
    QString grossText() const;
    // Opens the line's edit dialog over the window.
    QCoro::Task<void> _showEditDialog();

    // A quantity as the cart shows it: the whole number alone, else two decimals.
    static QString quantityText(double quantity);

private:
    CartItem _item;
    CartItemActions _actions;
    ProductPicture *_thumb;
    _UnitChip *_unitChip = nullptr;
    _WarehouseChip *_warehouseChip = nullptr;
    VButton *_minus;
    VButton *_plus;
    VIconButton *_delete;
    VText *_quantity;
    VText *_discount = nullptr;
    VText *_gross;
};

class CartSummary : public QWidget {
    Q_OBJECT
public:
    CartSummary(const CartState &cart, std::function<void()> onCheckout, QWidget *parent = nullptr);
    VButton *checkoutButton() const { return _checkout; }
    QString grandTotalText() const;

private:
    VButton *_checkout;
    VText *_grand;
};

// One line of the cart: it follows the product's units, where its stock lies, the device's
// warehouse and the warehouse names by itself, so a change to one product's stock redraws only
// that product's lines; it gives a line without a warehouse one once the stock rows are known.
class CartLine : public QWidget {
    Q_OBJECT
public:
    CartLine(CartItem item, CartItemActions actions, QWidget *parent = nullptr);
    CartItemTile *tile() const { return _tile; }

private:
    void _rebuild();
    QCoro::Task<void> _chooseWarehouse();
    ProviderScope *_scope;
    CartItem _item;
    CartItemActions _actions;
    CartItemTile *_tile = nullptr;
    bool _ready = false;
    bool _warehousePicked = false;
};

class CartPanel : public QWidget {
    Q_OBJECT
public:
    explicit CartPanel(QWidget *parent = nullptr);
    QList<CartItemTile *> tiles() const;
    CartSummary *summary() const { return _summary; }
    VEmptyState *emptyState() const { return _empty; }
    VStatusBadge *countBadge() const { return _countBadge; }
    VIconButton *clearButton() const { return _clear; }

    void _openCheckoutSheet();
    QCoro::Task<void> _showItemDiscountDialog(CartItem item);
    QCoro::Task<void> _confirmClear();

private:
    void _rebuild();
    ProviderScope *_scope;
    VText *_title;
    VStatusBadge *_countBadge;
    VIconButton *_clear;
    QWidget *_list;
    QVBoxLayout *_listLayout;
    QWidget *_scroll;
    VEmptyState *_empty;
    CartSummary *_summary = nullptr;
    QVBoxLayout *_column;
};

} // namespace velmora
