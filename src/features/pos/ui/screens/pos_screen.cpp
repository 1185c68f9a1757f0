/*
 * Builds the sale screen and turns taps on products into cart lines. The constructor makes the
 * widgets once; afterwards _retranslate() renews texts and colours when language or theme changes,
 * and _layoutForWidth() switches between the tablet and phone arrangement on a resize. Search text
 * and category choice go into providers of the scope, and the cart is read back from its provider,
 * so the screen holds no sale data of its own. A tap runs as a coroutine that may outlast the
 * screen, which is why it works on copies and checks a guarded pointer after its waits.
 */
#include "features/pos/ui/screens/pos_screen.h"
#include "core/theme/app_metrics.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "features/pos/providers/variant_server_id.h"
#include "features/pos/providers/checkout_controller.h"
#include "features/pos/ui/widgets/checkout_notices.h"
#include "features/pos/ui/widgets/anchored_menu.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "features/pos/ui/widgets/product_grid.h"
#include "features/pos/ui/widgets/variant_selection_sheet.h"
#include "features/warehouses/ui/widgets/device_warehouse_chip.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The screen is made without a parent here, and its scope is looked up once, in the constructor;
// the methods below therefore allow for `_scope` being null.
const ScreenRegistration posScreens{
    {"/pos", [](const RouteMatch &) -> QWidget * { return new PosScreen; }},
};

} // namespace

PosScreen::PosScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("pos"));
    // The notices need a checkout controller even when no scope was found, so the root scope
    // stands in.
    new CheckoutNotices((_scope ? _scope : ProviderScope::root())->read(checkoutControllerProvider), this);
    auto *column = columnIn(this);

    // The app bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("posAppBar"));
    bar->setFixedHeight(68);
    auto *barRow = rowIn(bar, QMargins(16, 8, 12, 8), 8);
    auto *titles = columnIn(nullptr);
    _title = new VText(QString(), {}, bar);
    _title->setObjectName(QStringLiteral("posTitle"));
    _caption = new VText(QStringLiteral("نقطة البيع · Cashier"), {}, bar);
    for (VText *line : {_title, _caption}) {
        line->setMaxLines(1);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    titles->addWidget(_title);
    titles->addWidget(_caption);
    barRow->addLayout(titles, 1);
    _warehouseChip = new DeviceWarehouseChip(bar);
    barRow->addWidget(_warehouseChip);
    _currencyToggle = new _DisplayCurrencyToggle(bar);
    barRow->addWidget(_currencyToggle);
    _scanButton = new VIconButton(VIconData::barcode, [this] { _onScanBarcode(); },
                                  {.variant = VButtonVariant::outlined, .size = 36, .iconSize = 18}, bar);
    _scanButton->setObjectName(QStringLiteral("posScan"));
    barRow->addWidget(_scanButton);
    _cartButton = new VIconButton(VIconData::cart, [this] { _openCartSheet(); },
                                  {.variant = VButtonVariant::outlined, .size = 36, .iconSize = 18}, bar);
    _cartButton->setObjectName(QStringLiteral("posCartButton"));
    barRow->addWidget(_cartButton);
    // The badge is a child of the button and belongs to no layout; _layoutForWidth() places it by
    // hand.
    _badge = new QLabel(_cartButton);
    _badge->setObjectName(QStringLiteral("posCartBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    // In a right-to-left screen the plus of "99+" would move to the other side of the digits; a
    // fixed direction keeps it after them.
    _badge->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(bar);

    // The body: the product area, and on a tablet the cart beside it.
    auto *body = rowIn(nullptr);
    auto *area = new QWidget(this);
    auto *areaColumn = columnIn(area);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 8, 12, 4);
    _search = new VSearchBar(
        [this](const QString &text) {
            if (!_scope)
                return;
            _scope->notifier(posSearchQueryProvider)->set(text);
            // A typed search drops the category and subcategory, so the text is not narrowed by a
            // choice made earlier. Emptying the field leaves the categories as they are.
            if (!text.isEmpty()) {
                _scope->notifier(selectedCategoryProvider)->set(std::nullopt);
                _scope->notifier(selectedSubcategoryProvider)->set(std::nullopt);
            }
        },
        {.debounceMs = 300}, area);
    _search->setObjectName(QStringLiteral("posSearch"));
    searchRow->addWidget(_search);
    areaColumn->addLayout(searchRow);
    _tabs = new CategoryTabs(area);
    areaColumn->addWidget(_tabs);
    areaColumn->addSpacing(4);
    _grid = new ProductGrid(
        whileAlive(this, [this](const Product &product) { _onProductTap(product); }),
        area);
    areaColumn->addWidget(_grid, 1);
    // The stretches 6 and 4 share the width 60 to 40 on a tablet, beside the fixed divider. On a
    // phone the panel and the divider are hidden, and a box layout then gives the whole width to
    // this area.
    body->addWidget(area, 6);
    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    body->addWidget(_divider);
    _sidePanel = new CartPanel(this);
    body->addWidget(_sidePanel, 4);
    column->addLayout(body, 1);

    if (_scope) {
        // The cart's watcher sets the badge text; a resize changes its visibility and place but
        // not its text.
        _scope->watch(this, cartProvider, whileAlive(this, [this](const CartState &cart) {
            const QString text = badgeText(cart.itemCount());
            _badge->setText(text);
            _badge->setVisible(!_tablet && cart.itemCount() > 0 && !text.isEmpty());
        }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) { _retranslate(); }));
        ResponsiveContext::watchTheme(this, whileAlive(this, [this](const ThemeData &) { _retranslate(); }));
    }
    // Both calls touch nearly every widget made above, so they have to stay at the end of the
    // constructor.
    _retranslate();
    _layoutForWidth();
}

PosScreen::~PosScreen() = default;

// On a phone the answer comes from a guarded pointer, which turns null by itself once the sheet's
// panel is destroyed.
CartPanel *PosScreen::cartPanel() const
{
    return _tablet ? _sidePanel.data() : _sheetPanel.data();
}

// The count is cut, not rounded: 2.75 gives "2", 99.9 gives "99" and 100 gives "99+".
QString PosScreen::badgeText(double itemCount)
{
    const auto count = qint64(itemCount);
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QString PosScreen::cartBadgeText() const
{
    // isVisibleTo() asks whether the badge would show if the screen were shown, so the answer
    // holds before the window is on display. It also counts a hidden cart button as hiding the
    // badge.
    return _badge->isVisibleTo(this) ? _badge->text() : QString();
}

// Runs at construction and again on a change of language or theme, so whatever depends on either
// belongs here. The caption has the same words in both languages and gets a new style alone.
void PosScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    _title->setText(ctx.text(QStringLiteral("Point of Sale"), QStringLiteral("نقطة البيع")));
    _title->setTextStyle(theme->textTheme.headlineSmall.withColor(kit.text));
    _caption->setTextStyle(theme->textTheme.bodySmall.withColor(kit.muted));
    _scanButton->setTooltip(ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود")));
    _cartButton->setTooltip(ctx.text(QStringLiteral("Cart"), QStringLiteral("السلة")));
    // The radius and font-size pieces are joined to the template before arg() fills it, so they
    // must not contain place markers of their own; %1 is the background and %2 the text colour.
    _badge->setStyleSheet(QString(QStringLiteral("background: %1; color: %2; ") + cssRadius(AppCorner::chip) + QStringLiteral(" ") + cssFontSize(AppTypeSize::badge) + QStringLiteral(" font-weight: 700;"))
                              .arg(kit.dangerDeep.name(), kit.onAccent.name()));
    _divider->setStyleSheet(QStringLiteral("background: %1;").arg(kit.border.name()));
    const QString hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")) + QStringLiteral(" · ") +
                         ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود"));
    // The hint is set through the kit's own line edit; with an editor of another type the search
    // bar simply keeps the hint it has.
    if (auto *edit = dynamic_cast<kit::LineEdit *>(_search->editor()))
        edit->setHint(hint);
}

void PosScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutForWidth();
}

// `_tablet` is settled first because the lines below, the cart's watcher and cartPanel() all go by
// it. Without a scope the count is 0 and the badge stays hidden.
void PosScreen::_layoutForWidth()
{
    _tablet = ResponsiveContext(this).isTablet();
    _sidePanel->setVisible(_tablet);
    _divider->setVisible(_tablet);
    _cartButton->setVisible(!_tablet);
    const double count = _scope ? _scope->read(cartProvider).itemCount() : 0;
    _badge->setVisible(!_tablet && count > 0);
    // The badge sits in the button's top right corner: with a button 36 wide, x is 36 - 18 = 18.
    // Being outside a layout, it must be placed again after a resize and raised over the button's
    // other children.
    _badge->setGeometry(_cartButton->width() - 18, 0, 18, 16);
    _badge->raise();
}

void PosScreen::_onScanBarcode()
{
    openNamed(this, QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), QStringLiteral("pos")}});
}

void PosScreen::_openCartSheet()
{
    // A new panel is made for each opening, with this screen as parent so that its constructor can
    // find the scope. `_sheetPanel` merely watches it and does not own it.
    auto *panel = new CartPanel(this);
    _sheetPanel = panel;
    VBottomSheet::open(this, panel, {.heightFactor = 0.75, .maxHeightFactor = 0.95, .dragHandle = true});
}

QCoro::Task<void> PosScreen::_onProductTap(Product product)
{
    // The coroutine can resume after the screen is destroyed. `self` tells whether it still
    // exists, `scope` is copied out of the member so that it can be used without the screen, and
    // the product is a copy by value.
    QPointer<PosScreen> self(this);
    auto *scope = _scope;
    if (!scope)
        co_return;
    auto repository = scope->read(posRepositoryProvider);
    std::vector<ProductVariant> variants;
    try {
        auto reading = repository->getVariantsByProduct(product.id);
        variants = co_await reading;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("POS"), QStringLiteral("variants could not be read: ") + QString::fromUtf8(e.what()));
    }
    debugLog(QStringLiteral("POS"), QStringLiteral("tapped \"") + product.name + QStringLiteral("\" hasVariants=") +
                                        (product.hasVariants ? QStringLiteral("true") : QStringLiteral("false")) +
                                        QStringLiteral(", dbVariants=") + QString::number(variants.size()) +
                                        QStringLiteral(", qty=") + QString::number(product.quantity));
    // A screen closed during the read adds nothing: no variant could be asked for any more, and
    // the cashier has left.
    if (!self)
        co_return;
    // The notifier is fetched before the next waits and kept in the coroutine, so adding the
    // variant later does not need the screen.
    auto cart = scope->notifier(cartProvider);
    if (!variants.empty()) {
        auto choosing = showVariantSelectionDialog(this, product, variants);
        const std::optional<ProductVariant> chosen = co_await choosing;
        // A dismissed choice, or a screen closed while the choice was open, leaves the cart
        // untouched.
        if (!chosen || !self)
            co_return;
        // The stored id is preferred and the server is asked when there is none. If that finds
        // nothing either, the variant is still added, with an empty server id.
        std::optional<QString> serverId = chosen->serverId;
        if (!serverId) {
            auto resolving = lookUpVariantServerId(scope, product, *chosen);
            serverId = co_await resolving;
        }
        // The screen may have closed meanwhile: the line still goes into the cart, without a toast.
        debugLog(QStringLiteral("POS"), QStringLiteral("selected variant \"") + chosen->name + QStringLiteral("\" id=") +
                                            chosen->id + QStringLiteral(" serverId=") + serverId.value_or(QStringLiteral("null")) +
                                            QStringLiteral(" qty=") + QString::number(chosen->quantity));
        const CartAddResult result = cart->addVariant(*chosen, product, serverId);
        if (self)
            self->_showCartResult(result, product.name + QStringLiteral(" - ") + chosen->name, chosen->quantity);
        // Without this return the plain product would go into the cart as well as its variant.
        co_return;
    }
    // There is no wait between the check of `self` above and this point, so it can be used without
    // another check.
    const CartAddResult result = cart->addProduct(product);
    self->_showCartResult(result, product.name, product.quantity);
}

// `stock` appears in the text for maxStockReached alone, cut to its whole part: 7.5 shows as
// "(7)".
void PosScreen::_showCartResult(CartAddResult result, const QString &label, double stock)
{
    const ResponsiveContext ctx(this);
    const QString outOfStock = ctx.text(QStringLiteral("Out of Stock"), QStringLiteral("غير متوفر"));
    // There is no default branch, so an answer added to the enum later shows no toast until it
    // gets a case here.
    switch (result) {
    case CartAddResult::added:
        VToast::show(this, ctx.text(QStringLiteral("Added to cart"), QStringLiteral("تمت الإضافة للسلة")) + QStringLiteral(": ") + label,
                     {.durationMs = 1400, .icon = MaterialIcon::check, .kind = VToastKind::ok, .position = VToastPosition::topLeft});
        break;
    case CartAddResult::outOfStock:
        VToast::show(this, label + QStringLiteral(": ") + outOfStock,
                     {.icon = MaterialIcon::warning, .kind = VToastKind::danger, .position = VToastPosition::topLeft});
        break;
    case CartAddResult::maxStockReached:
        VToast::show(this, label + QStringLiteral(": ") + outOfStock + QStringLiteral(" (") + QString::number(qint64(stock)) + QStringLiteral(")"),
                     {.icon = MaterialIcon::warning, .kind = VToastKind::warn, .position = VToastPosition::topLeft});
        break;
    case CartAddResult::tooLarge:
        VToast::show(this, label + QStringLiteral(": ") + cartTooLargeText(ctx),
                     {.icon = MaterialIcon::warning, .kind = VToastKind::danger, .position = VToastPosition::topLeft});
        break;
    }
}

} // namespace velmora
