/*
 * Shows the purchase orders as a grid of cards and leads from there to a new or an existing order.
 * The shared list base does the work common to filterable lists; this class hands it the look, the
 * row query with its filter page, a card for each order and a suggested preset name. The
 * constructor sets all this up and starts the list with its last call, after which the base asks
 * _buildItem() for cards.
 */
#include "features/purchase/ui/screens/purchase_order_list_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "features/purchase/ui/widgets/purchase_orders_filter_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/v_floating_button.h"

namespace velmora {

namespace {

const ScreenRegistration purchaseOrderListScreens{
    {"/purchase-orders", [](const RouteMatch &) -> QWidget * { return new PurchaseOrderListScreen; }},
};

} // namespace

PurchaseOrderListScreen::PurchaseOrderListScreen(QWidget *parent)
    : FilterableList({.screenKey = screenKey,
                      .component = QStringLiteral("PurchaseOrderListScreen"),
                      .title = {QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")},
                      .empty = {QStringLiteral("No purchase orders found"), QStringLiteral("لا توجد أوامر شراء")},
                      .emptyIcon = MaterialIcon::receiptLong,
                      .reload = FilterableListLook::Reload::keepShown,
                      .errorName = QStringLiteral("poListError"),
                      .emptyName = QStringLiteral("poListEmpty"),
                      .gridName = QStringLiteral("poGrid"),
                      // Room under the last card, so the button never covers it.
                      .gridPadding = QMarginsF(16, 4, 16, VFloatingButton::clearance + 8)},
                     parent)
{
    setObjectName(QStringLiteral("purchaseOrderList"));
    // Without a router above the screen a press does nothing; the tap on a card below works the
    // same way.
    _new = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] {
        if (auto router = AppRouter::of(this))
            router->pushNamed(QStringLiteral("purchase-order-new"));
    }), this);
    _new->setObjectName(QStringLiteral("newPurchaseOrder"));
    _describeRows(&PurchaseOrdersFilterQuery::watchMatching, &showPurchaseOrdersFilterPage);
    // Last on purpose: the row source is set by now, and _new exists for _retranslate(), which
    // uses it unchecked.
    _start();
}

PurchaseOrderListScreen::~PurchaseOrderListScreen() = default;

void PurchaseOrderListScreen::_retranslate()
{
    FilterableList::_retranslate();
    _new->setToolTip(ResponsiveContext(this).text(QStringLiteral("New Purchase Order"), QStringLiteral("أمر شراء جديد")));
}

std::optional<QString> PurchaseOrderListScreen::_suggestedPresetName() const
{
    return PurchaseFilterText::orderPresetName(filter(), ResponsiveContext(this).isRtl());
}

QWidget *PurchaseOrderListScreen::_buildItem(const PurchaseOrder &order, QWidget *parent)
{
    // Copied out, since the tap handler outlives the call that lent the order.
    const QString id = order.id;
    auto *card = new PoCard(order, std::nullopt, whileAlive(this, [this, id] {
        if (auto router = AppRouter::of(this))
            router->pushNamed(QStringLiteral("purchase-order-detail"), {{QStringLiteral("id"), id}});
    }), parent);
    // The card starts without a supplier name and takes it from here when it is read. The guard is
    // on the card, not the screen: the grid can drop a card while the screen lives on, and the
    // callback writes to that card.
    watchPurchaseName(card, poSupplierNameProvider(order.supplierId),
                      whileAlive(card, [card](std::optional<QString> name) { card->setSupplierName(std::move(name)); }));
    return card;
}

QList<PoCard *> PurchaseOrderListScreen::cards() const
{
    return builtItemsOf<PoCard>(grid());
}

} // namespace velmora
