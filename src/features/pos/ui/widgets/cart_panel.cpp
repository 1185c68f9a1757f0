/*
 * Draws the cart and sends the cashier's changes back to it. CartPanel watches the cart and, on a
 * change, throws away its lines and summary and builds new ones; a CartLine adds what is known of
 * units and warehouses and wraps it into a CartItemTile, which draws and reports taps through
 * callbacks. A tap thus travels up to the cart notifier, and the result comes down again as a
 * redraw. Widgets can therefore vanish while a dialog is open, so the coroutines here either hold
 * guarded pointers or copy what they need before waiting.
 */
#include "features/pos/ui/widgets/cart_panel.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/discount_dialog.h"
#include "features/pos/ui/widgets/edit_cart_item_dialog.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/data/cart_stock_check.h"
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/units/data/unit_l10n.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "features/warehouses/ui/widgets/device_warehouse_chip.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dashed_divider.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using TapText = Tappable<VText>;

// Line prices are shown in the base currency, unlike the summary, which uses the display currency.
// Without a scope the symbol is empty.
QString baseAmount(const QWidget *w, Money value)
{
    auto *scope = ProviderScope::of(w);
    const QString symbol = scope ? scope->read(baseCurrencySymbolProvider) : QString();
    return Formatters::amount(value, symbol);
}

// The base currency's symbol may be Arabic in an English screen: without a mark of the screen's
// own direction a label takes its direction from that symbol and reads its figures backwards.
QString inScreenDirection(const QWidget *w, const QString &text)
{
    // 0x200F is the right-to-left mark and 0x200E the left-to-right mark; both are invisible and
    // affect the ordering of the text alone.
    return QChar(w->isRightToLeft() ? 0x200F : 0x200E) + text;
}

} // namespace

QString CartItemTile::priceRowText(const QString &unitPrice, const QString &quantity, bool rightToLeft)
{
    // A mark of the screen's direction after each part: the "x" is a left-to-right letter and
    // the symbol may be Arabic, and either would otherwise pull the quantity's digits against the
    // price's ("x 17.88" for 7.88 x 1 in Arabic).
    const QChar mark(rightToLeft ? 0x200F : 0x200E);
    // For "7.88" and "1" the visible text is "7.88 x 1  ✎". The opening mark comes before the
    // price so that the first character with a direction is the screen's own and not one from the
    // symbol.
    return mark + unitPrice + mark + QStringLiteral(" x") + mark + QStringLiteral(" ") + quantity + mark + QStringLiteral("  ✎");
}

namespace {

const TextTheme &textsOf(const QWidget *w)
{
    return ResponsiveContext(w).theme()->textTheme;
}

// The panel's figures and names in the body face; `weight` 400 leaves it regular.
TextStyle bodyText(const QWidget *w, const QColor &color, int weight = 400)
{
    return textsOf(w).bodyMedium.withWeight(weight).withColor(color);
}

VText *oneLine(VText *text)
{
    text->setMaxLines(1);
    return text;
}

} // namespace

// ---- CartItemTile ----

QString CartItemTile::quantityText(double quantity)
{
    // Two places at least for a part of a unit, and every place the quantity has: 0.125 kg stays
    // 0.125.
    return Formatters::number(quantity, {.minDecimals = quantity == std::floor(quantity) ? 0 : 2});
}

// A tile shows one fixed state of a line and has no way to update it; a changed line gets a new
// tile. The callbacks in `actions` may be empty, so they are tested before being called.
CartItemTile::CartItemTile(CartItem item, CartItemActions actions, CartLineChips chips, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("cartItemTile"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    outer->addWidget(new VCard(body, {.padding = QMargins(10, 8, 10, 8)}, this));
    auto *column = columnIn(body, {}, 4);

    auto *top = new QHBoxLayout;
    _thumb = new ProductPicture(_item.image, MaterialIcon::inventory2, 48, this);
    _thumb->setObjectName(QStringLiteral("_ProductThumb"));
    top->addWidget(_thumb, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new VText(_item.displayName(), bodyText(this, kit.text, 600), this));
    // The price text doubles as the button for the edit dialog, which is why it ends in a pencil.
    auto *priceRow = new TapText(whileAlive(this, [this] { _showEditDialog(); }), priceRowText(baseAmount(this, _item.unitPrice()), quantityText(_item.quantity), isRightToLeft()),
                                  textsOf(this).bodySmall.withColor(kit.textSoft), this);
    priceRow->setObjectName(QStringLiteral("cartItemPriceRow"));
    texts->addWidget(oneLine(priceRow));
    // The amount shown is the discount on one unit, not on the whole line, and the row is left out
    // when there is none.
    if (_item.unitDiscount().isPositive()) {
        _discount = new TapText(whileAlive(this, [this] {
                                    if (_actions.onDiscountTap)
                                        _actions.onDiscountTap();
                                }),
                                 QString(ctx.text(QStringLiteral("Item Discount"), QStringLiteral("خصم المنتج")) + QStringLiteral(": -") +
                                     baseAmount(this, _item.unitDiscount())),
                                textsOf(this).bodySmall.withColor(kit.danger), this);
        texts->addWidget(oneLine(_discount));
    }
    top->addLayout(texts, 1);
    _delete = new VIconButton(VIconData::trash, whileAlive(this, [this] {
        if (_actions.onRemove)
            _actions.onRemove();
    }), {.color = kit.danger, .size = 30, .iconSize = 16}, this);
    _delete->setObjectName(QStringLiteral("cartItemDelete"));
    top->addWidget(_delete, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    // Both stepper buttons work from the quantity the tile was built with: at 2.5, minus asks for
    // 1.5 and plus for 3.5. They rely on the redraw after a change; a tile that stayed would send
    // the same number again. What a quantity of 0 or less means is left to the receiver of the
    // callback.
    const double quantity = _item.quantity;
    _minus = new VButton(QStringLiteral("−"), whileAlive(this, [this, quantity] {
        if (_actions.onQuantityChanged)
            _actions.onQuantityChanged(quantity - 1);
    }), {.variant = VButtonVariant::outlined, .size = VButtonSize::sm, .color = quantity <= 0.01 ? std::optional<QColor>(kit.danger) : std::nullopt}, this);
    _minus->setFixedSize(30, 30);
    _minus->setObjectName(QStringLiteral("cartItemMinus"));
    bottom->addWidget(_minus);
    _quantity = oneLine(new VText(quantityText(quantity), bodyText(this, kit.text, 700), this));
    _quantity->setMinimumWidth(32);
    _quantity->setAlignment(Qt::AlignCenter);
    bottom->addWidget(_quantity);
    _plus = new VButton(QStringLiteral("+"), whileAlive(this, [this, quantity] {
        if (_actions.onQuantityChanged)
            _actions.onQuantityChanged(quantity + 1);
    }), {.variant = VButtonVariant::outlined, .size = VButtonSize::sm}, this);
    _plus->setFixedSize(30, 30);
    _plus->setObjectName(QStringLiteral("cartItemPlus"));
    bottom->addWidget(_plus);
    // The chips get a row of their own: beside the stepper and the total they would not fit the
    // panel's width with Arabic unit names.
    auto *chipRow = rowIn(nullptr, {}, 6);
    // The chip needs both the caller's wish and at least one option, as its picker would otherwise
    // open empty.
    if (chips.showUnitChip && !chips.unitOptions.empty()) {
        _unitChip = new _UnitChip(_item, chips.unitOptions, whileAlive(this, [this](const UnitOption &option) {
            if (_actions.onUnitChosen)
                _actions.onUnitChosen(option);
        }), this);
        chipRow->addWidget(_unitChip);
    }
    if (chips.showWarehouseChip) {
        _warehouseChip = new _WarehouseChip(chips.warehouseName, whileAlive(this, [this] {
            if (_actions.onWarehouseTap)
                _actions.onWarehouseTap();
        }), this);
        chipRow->addWidget(_warehouseChip);
    }
    if (_unitChip || _warehouseChip) {
        chipRow->addStretch(1);
        column->addLayout(chipRow);
    } else {
        // The row was made without a parent and was not added to the column, so nothing else would
        // delete it.
        delete chipRow;
    }
    bottom->addStretch(1);
    // The gross is the line's whole amount and gets the direction mark because it stands in a
    // label of its own, without priceRowText().
    _gross = oneLine(new VText(inScreenDirection(this, baseAmount(this, _item.lineGross())), bodyText(this, kit.text, 700), this));
    _gross->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    bottom->addWidget(_gross);
    column->addLayout(bottom);
}

QString CartItemTile::grossText() const
{
    return _gross->text();
}

// Asks for a new quantity and passes it on as the stepper does. The tile may be replaced while the
// dialog is open; the guarded pointer is then null and the answer is dropped. A dismissed dialog
// gives no value and changes nothing.
QCoro::Task<void> CartItemTile::_showEditDialog()
{
    QPointer<CartItemTile> self(this);
    auto *content = new EditCartItemDialog(_item.unitPrice(), _item.quantity);
    auto shown = VDialog::show<double>(this, content, {.maxWidth = 420, .stretch = true});
    const std::optional<double> quantity = co_await shown;
    if (quantity && self && self->_actions.onQuantityChanged)
        self->_actions.onQuantityChanged(*quantity);
}

// ---- _UnitChip ----

_UnitChip::_UnitChip(CartItem item, std::vector<UnitOption> options, std::function<void(const UnitOption &)> onChosen,
                     QWidget *parent)
    : VChip(QString(), {}, parent), _item(std::move(item)), _options(std::move(options)), _onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("_UnitChip"));
    const ResponsiveContext ctx(parent ? parent : this);
    // A line that names no unit is sold in the base unit, so the chip says that in the screen's
    // language.
    setLabel(_item.unitName ? localizedUnitName(ctx.isRtl(), *_item.unitName)
                            : ctx.text(QStringLiteral("Base Unit"), QStringLiteral("الوحدة الأساسية")));
    setToolTip(ctx.text(QStringLiteral("Select Unit"), QStringLiteral("اختر الوحدة")));
    setOnTap(whileAlive(this, [this] { _showUnitPicker(); }));
}

// The comparison with 1.0 is exact. A factor of 1 gives the base unit's caption, while 12 gives
// "x12".
QString _UnitChip::factorBadge(double factor, const QString &baseUnit)
{
    if (factor == 1.0)
        return baseUnit;
    return QStringLiteral("x") + shortestDecimal(factor);
}

QCoro::Task<void> _UnitChip::_showUnitPicker()
{
    const ResponsiveContext ctx(this);
    const QString baseUnit = ctx.text(QStringLiteral("Base Unit"), QStringLiteral("الوحدة الأساسية"));
    QList<ChoiceSheetRow> rows;
    // The rows follow the order of `_options` one for one, because the sheet's answer is a row
    // position. The current row is found by the stored unit name and not by the translated title;
    // a line without a unit marks the option whose factor is 1.
    for (const UnitOption &option : _options)
        rows.push_back({.title = localizedUnitName(ctx.isRtl(), option.unitName),
                        .badge = factorBadge(option.factor, baseUnit),
                        .chosen = _item.unitName ? option.unitName == *_item.unitName : option.factor == 1.0});
    auto *sheet = new ChoiceSheet(ctx.text(QStringLiteral("Select Unit"), QStringLiteral("اختر الوحدة")), rows, this);
    sheet->setObjectName(QStringLiteral("unitPicker"));
    // The chip goes with the line's next drawing; what the cashier picks must still reach the cart.
    const std::vector<UnitOption> options = _options;
    auto onChosen = _onChosen;
    auto choosing = showChoiceSheet(this, sheet);
    const std::optional<int> chosen = co_await choosing;
    // The position indexes the local copy, and no member is touched after the wait.
    if (chosen && onChosen)
        onChosen(options[size_t(*chosen)]);
}

// ---- _WarehouseChip ----

_WarehouseChip::_WarehouseChip(std::optional<QString> name, std::function<void()> onTap, QWidget *parent)
    : VChip(QString(), {}, parent)
{
    setObjectName(QStringLiteral("_WarehouseChip"));
    const ResponsiveContext ctx(parent ? parent : this);
    const QString pick = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع"));
    // `_label` keeps the full name, which also becomes the accessible name; the drawn label may be
    // a shortened form of it. An absent name and an empty one both show the invitation to pick.
    _label = name && !name->isEmpty() ? *name : pick;
    setToolTip(pick);
    setAccessibleName(_label);
    // The name is measured in this font, so the font must match the one the chip draws with;
    // otherwise the cut would come too early or too late.
    const QFontMetricsF fm(kit::fontOf(kit::textStyle(12, 500, 1.2, QColor())));
    setLabel(fm.elidedText(_label, Qt::ElideRight, maxLabelWidth));
    setOnTap(std::move(onTap));
}

// ---- CartLine ----

CartLine::CartLine(CartItem item, CartItemActions actions, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this)), _item(std::move(item)), _actions(std::move(actions))
{
    // The line watches four sources that can change after it was added: the product's units, its
    // stock by warehouse, the device's warehouse and the list of warehouses. A change in one of
    // them redraws this line without touching the rest of the panel.
    setObjectName(QStringLiteral("cartLine"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_scope) {
        // The callback accepts a value of whatever type and ignores it, since _rebuild() reads the
        // sources afresh. That is why the watches below have to name their type through
        // std::function.
        auto again = whileAlive(this, [this](const auto &) {
            if (_ready)
                _rebuild();
        });
        const QString productId = _item.productId;
        _scope->watch(this, _productAvailableUnitsProvider(productId), std::function<void(const UnitOptionsSnapshot &)>(again));
        _scope->watch(this, productStockByWarehouseProvider(productId), std::function<void(const ProductStockSnapshot &)>(again));
        _scope->watch(this, defaultDeviceWarehouseProvider, std::function<void(const std::optional<QString> &)>(again));
        _scope->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(again));
    }
    // Until here `_ready` holds back calls that arrive during the subscribing, so the first tile
    // is built once, with the watches in place.
    _ready = true;
    _rebuild();
}

void CartLine::_rebuild()
{
    CartLineChips chips;
    // The tap on the warehouse chip is filled in below for this build, on a copy, so `_actions`
    // keeps what the panel handed over.
    CartItemActions actions = _actions;
    if (_scope) {
        // Options that are not read yet, or could not be, count as an empty list: the unit chip
        // stays away and appears with a later redraw.
        chips.unitOptions = _scope->read(_productAvailableUnitsProvider(_item.productId)).data.value_or(std::vector<UnitOption>{});
        const ProductStockSnapshot stock = _scope->read(productStockByWarehouseProvider(_item.productId));
        const std::optional<QString> device = _scope->read(defaultDeviceWarehouseProvider);
        const WarehousesSnapshot warehouses = _scope->read(warehousesStreamProvider);
        std::vector<LineWarehouseOption> options;
        if (stock.data) {
            options = lineWarehouseOptions(*stock.data, _item.variantId);
            // A line that has no warehouse yet is given one as soon as the stock is known.
            // `_warehousePicked` is set before the change is sent, so a redraw that comes first
            // does not queue a second one.
            if (!_item.warehouseId && !_warehousePicked) {
                if (const auto picked = resolveLineWarehouse(*stock.data, _item.variantId, device)) {
                    _warehousePicked = true;
                    // Never while the line is being drawn: the cart's change redraws the panel.
                    auto notifier = _scope->notifier(cartProvider);
                    // The key and id are copied into the timer's callback. With the line as
                    // context object, Qt drops the call if the line is destroyed before it runs.
                    QTimer::singleShot(0, this, [notifier, key = _item.cartKey(), id = *picked] {
                        notifier->updateItemWarehouse(key, id);
                    });
                }
            }
        }
        // The line stores an id, and the name comes from the warehouse list. While that list is
        // loading, or when the id is not in it, the name stays absent and the chip shows its
        // invitation to pick.
        if (_item.warehouseId && warehouses.data) {
            const QString language = ResponsiveContext(this).l10n()->languageCode();
            for (const Warehouse &w : *warehouses.data)
                if (w.id == *_item.warehouseId) {
                    chips.warehouseName = localizedWarehouseName(w.name, language);
                    break;
                }
        }
        // A chip is worth its room when there is a choice, so one option hides it: two units or
        // two warehouses are the least that show one.
        chips.showUnitChip = chips.unitOptions.size() > 1;
        chips.showWarehouseChip = options.size() > 1;
        if (chips.showWarehouseChip) {
            actions.onWarehouseTap = whileAlive(this, [this] { _chooseWarehouse(); });
        } else {
            actions.onWarehouseTap = nullptr;
        }
    }
    // The old tile leaves the layout and the screen at once, so the two are not seen together, but
    // is deleted from the event loop. A handler of that tile still running then keeps a valid
    // object.
    if (_tile) {
        layout()->removeWidget(_tile);
        _tile->hide();
        _tile->deleteLater();
    }
    // `actions` and `chips` are moved from here and must not be used below; `_item` is copied, as
    // the next redraw needs it again.
    _tile = new CartItemTile(_item, std::move(actions), std::move(chips), this);
    layout()->addWidget(_tile);
}

QCoro::Task<void> CartLine::_chooseWarehouse()
{
    if (!_scope)
        co_return;
    // The notifier and the line's key are taken before the wait, and nothing of the line is used
    // after it. The choice therefore reaches the cart even when the line was redrawn while the
    // selector was open.
    auto notifier = _scope->notifier(cartProvider);
    const QString key = _item.cartKey();
    auto choosing = showLineWarehouseSelector(this, _item.warehouseId, _item.productId, _item.variantId);
    const std::optional<QString> chosen = co_await choosing;
    if (chosen)
        notifier->updateItemWarehouse(key, *chosen);
}

// ---- CartSummary ----

CartSummary::CartSummary(const CartState &cart, std::function<void()> onCheckout, QWidget *parent) : QWidget(parent)
{
    // The summary is a snapshot of one cart state: it watches nothing, and the panel makes a new
    // one when the cart or the display currency changes.
    setObjectName(QStringLiteral("cartSummary"));
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    auto *scope = ProviderScope::of(parent ? parent : this);
    // Totals appear in the display currency. The formatting takes doubles, so the conversion from
    // Money happens at the last step, after the cart has done its sums.
    const DisplayMoney money = scope ? scope->read(displayMoneyProvider) : DisplayMoney{};
    auto *column = columnIn(this, QMargins(12, 6, 12, 12), 4);
    column->addWidget(new VDashedDivider(this));
    // Adds a caption and value pair to the column and returns the value's label, so that the grand
    // total can be kept for grandTotalText(). The helper captures locals by reference and is used
    // in this constructor alone.
    auto row = [&](const QString &caption, const QString &value, const QColor &color, bool big) -> VText * {
        auto *line = new QHBoxLayout;
        auto *c = oneLine(new VText(caption, big ? bodyText(this, kit.text, 700) : bodyText(this, kit.textSoft), this));
        c->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        line->addWidget(c);
        line->addStretch(1);
        // The grand total is the one figure of the panel.
        const TextStyle figure = big ? textsOf(this).headlineMedium.withWeight(800).withColor(color) : bodyText(this, color, 600);
        auto *v = oneLine(new VText(value + QStringLiteral(" ") + money.symbolLabel(), figure, this));
        v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        line->addWidget(v);
        column->addLayout(line);
        return v;
    };
    row(ctx.text(QStringLiteral("Subtotal"), QStringLiteral("المجموع الفرعي")), money.formatBare(cart.subtotal().toDouble()), kit.text, false);
    row(ctx.text(QStringLiteral("Tax"), QStringLiteral("الضريبة")), money.formatBare(cart.totalTax().toDouble()), kit.text, false);
    // The cart holds the discount as a positive amount, so the minus sign is put in front here;
    // with no discount the row is left out.
    if (cart.totalDiscount().isPositive())
        row(ctx.text(QStringLiteral("Discount"), QStringLiteral("الخصم")), QStringLiteral("-") + money.formatBare(cart.totalDiscount().toDouble()),
            kit.danger, false);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    _grand = row(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")), money.formatBare(cart.grandTotal().toDouble()),
                 kit.text, true);
    _checkout = new VButton(QStringLiteral("F9 · ") + ctx.text(QStringLiteral("Proceed to Checkout"), QStringLiteral("متابعة الدفع")),
                            std::move(onCheckout),
                            {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::payments},
                            this);
    _checkout->setObjectName(QStringLiteral("checkoutButton"));
    // Checkout cannot be started on an empty cart, even if a caller builds a summary for one.
    _checkout->setEnabled(!cart.isEmpty());
    column->addWidget(_checkout);
}

QString CartSummary::grandTotalText() const
{
    return _grand->text();
}

// ---- CartPanel ----

CartPanel::CartPanel(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    // The header, the list and the empty notice are made once and kept; the lines and the summary
    // are made anew by _rebuild(). The scope is looked up from the parent, so a panel has to be
    // created under a widget that can reach one.
    setObjectName(QStringLiteral("cartPanel"));
    _column = columnIn(this);
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 6);
    header->addWidget(new VIconTile(MaterialIcon::shoppingCart, {.size = 34, .iconSize = 18, .tone = VIconTileTone::accentSoft}, this));
    _title = oneLine(new VText(QString(), textsOf(this).titleLarge.withColor(kit.text), this));
    _title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->addWidget(_title);
    _countBadge = new VStatusBadge(QString(), {.variant = VBadgeVariant::ok}, this);
    _countBadge->setObjectName(QStringLiteral("cartCountBadge"));
    header->addWidget(_countBadge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    _clear = new VIconButton(VIconData::trash, whileAlive(this, [this] { _confirmClear(); }), {.color = kit.danger}, this);
    _clear->setObjectName(QStringLiteral("cartClear"));
    header->addWidget(_clear);
    _column->addLayout(header);

    auto *scroll = pageScroll(this);
    _list = new QWidget;
    _listLayout = columnIn(_list, QMargins(12, 4, 12, 4), 8);
    scroll->setWidget(_list);
    _scroll = scroll;
    _column->addWidget(scroll, 1);
    _empty = new VEmptyState(ctx.text(QStringLiteral("Cart is empty"), QStringLiteral("السلة فارغة")),
                             {.icon = MaterialIcon::shoppingCart,
                              .subtitle = ctx.text(QStringLiteral("Tap products to add them to cart"),
                                                   QStringLiteral("اضغط على المنتجات لإضافتها للسلة")),
                              .tone = VEmptyTone::neutral},
                             this);
    _empty->setObjectName(QStringLiteral("cartEmpty"));
    // The empty notice has the same stretch as the scroll area above it. _rebuild() shows one of
    // the two, and that one fills the panel.
    _column->addWidget(_empty, 1);

    if (_scope) {
        _scope->watch(this, cartProvider, whileAlive(this, [this](const CartState &) { _rebuild(); }));
        // The summary's figures are formatted when it is built, so a change of display currency
        // needs a redraw although the cart is the same.
        _scope->watch(this, displayMoneyProvider, whileAlive(this, [this](const DisplayMoney &) { _rebuild(); }));

    }
    _rebuild();
}

QList<CartItemTile *> CartPanel::tiles() const
{
    QList<CartItemTile *> out;
    // The layout ends in a stretch item, which has no widget; the cast gives null for it and it is
    // skipped.
    for (int i = 0; i < _listLayout->count(); ++i)
        if (auto *line = qobject_cast<CartLine *>(_listLayout->itemAt(i)->widget()))
            out << line->tile();
    return out;
}

// Replaces the lines and the summary in full instead of comparing old and new. Anything that must
// survive a change therefore belongs in the cart, as state kept in a line's widgets is lost here.
void CartPanel::_rebuild()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    // The cart is copied, so the loop below runs over one fixed state even if the provider moves
    // on.
    const CartState cart = _scope->read(cartProvider);
    // The count is cut to its whole part: 2.5 items show as 2, and the badge is hidden below 1.
    const auto count = qint64(cart.itemCount());
    _title->setText(ctx.text(QStringLiteral("Cart"), QStringLiteral("السلة")));
    _countBadge->setLabel(QString::number(count) + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")));
    _countBadge->setVisible(count >= 1);
    _clear->setVisible(count > 0);
    _clear->setTooltip(ctx.text(QStringLiteral("Clear Cart"), QStringLiteral("إفراغ السلة")));

    // Clearing starts at position 0 and so takes the closing stretch along with the lines; left in
    // place, a stretch would pile up with each redraw.
    dropLayoutItems(_listLayout, 0, true);
    if (_summary) {
        _summary->hide();
        _summary->deleteLater();
        // Cleared here because the early return for an empty cart makes no new summary, and the
        // pointer would go on naming the old one.
        _summary = nullptr;
    }
    _scroll->setVisible(!cart.isEmpty());
    _empty->setVisible(cart.isEmpty());
    if (cart.isEmpty())
        return;
    auto notifier = _scope->notifier(cartProvider);
    for (const CartItem &line : cart.items) {
        // The callbacks find their line by key and not by position, so they still hit the right
        // one when lines before it have been removed.
        const QString key = line.cartKey();
        // Callbacks that use the panel, for a toast or a dialog, are tied to its lifetime.
        // Removing a line and changing its unit need just the notifier and the key, so they work
        // without the panel.
        CartItemActions actions{
            .onQuantityChanged = whileAlive(this, [this, notifier, key](double quantity) {
                // A false answer means the new quantity was refused, and the toast tells the
                // cashier why the figure did not change.
                if (!notifier->updateQuantity(key, quantity))
                    VToast::show(this, cartTooLargeText(ResponsiveContext(this)), {.icon = MaterialIcon::warning, .kind = VToastKind::danger});
            }),
            .onRemove = [notifier, key] { notifier->removeItem(key); },
            .onDiscountTap = whileAlive(this, [this, line] { _showItemDiscountDialog(line); }),
            .onUnitChosen = [notifier, key](const UnitOption &option) {
                notifier->updateUnit(key, option.unitId, option.unitName, option.factor);
            },
        };
        _listLayout->addWidget(new CartLine(line, std::move(actions), _list));
    }
    // The stretch comes after the last line and keeps a short cart at the top of the list.
    _listLayout->addStretch(1);
    _summary = new CartSummary(cart, whileAlive(this, [this] { _openCheckoutSheet(); }), this);

    // The summary goes into the panel's column and not into the scrolled list, so the totals and
    // the checkout button stay in sight with a long cart.
    _column->addWidget(_summary);
}

// Shared by the panel's toasts and the sale screen's, so that a refused amount reads the same in
// both.
QString cartTooLargeText(const ResponsiveContext &ctx)
{
    return ctx.text(QStringLiteral("The total would pass the largest amount the till holds"),
                    QStringLiteral("سيتجاوز الإجمالي أكبر مبلغ يمكن حفظه"));
}

void CartPanel::_openCheckoutSheet()
{
    // Made under the panel so that it reads the panel's scope; the sheet takes it over.
    auto *sheet = new CheckoutSheet(this);
    VBottomSheet::open(this, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .maxWidth = CheckoutSheet::kMaxWidth,
                                     .dragHandle = true});
}

QCoro::Task<void> CartPanel::_confirmClear()
{
    // The panel may be gone or its sheet closed by the time the question is answered; the cart is
    // cleared after a yes and while the panel still exists.
    QPointer<CartPanel> self(this);
    const ResponsiveContext ctx(this);
    auto asking = VConfirmDialog::show(this, ctx.text(QStringLiteral("Confirm"), QStringLiteral("تأكيد")),
                                       ctx.text(QStringLiteral("Clear Cart"), QStringLiteral("إفراغ السلة")), {.destructive = true});
    const bool confirmed = co_await asking;
    if (confirmed && self && self->_scope)
        self->_scope->notifier(cartProvider)->clear();
}

// The item is taken by value, since the line it came from can be redrawn while the dialog is open.
// The dialog starts from the present discount on one unit and is given the unit price beside it.
QCoro::Task<void> CartPanel::_showItemDiscountDialog(CartItem item)
{
    QPointer<CartPanel> self(this);
    auto shown = VDialog::show<Money>(this, new DiscountDialog(item.unitDiscount(), item.unitPrice()), {.maxWidth = 380, .stretch = true});
    const std::optional<Money> discount = co_await shown;
    // The order of the tests matters: the update runs after the checks for an answer, the panel
    // and the scope, and the toast is shown when the update was tried and refused. A dismissed
    // dialog ends here silently.
    if (discount && self && self->_scope && !self->_scope->notifier(cartProvider)->updateItemDiscount(item.cartKey(), *discount))
        VToast::show(self, cartTooLargeText(ResponsiveContext(self)), {.icon = MaterialIcon::warning, .kind = VToastKind::danger});
}

} // namespace velmora
