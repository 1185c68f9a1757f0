/*
 * Shows one sale as a column of cards, or a loading, failure or empty face in their place. When
 * the frame's reading of the sale ends, _readEnds stores the answer, picks a phase and calls
 * _rebuild, which starts the page afresh and fills it for that phase. _shown holds whichever face
 * or content was built last, and actions() and texts() search inside it. Invalidating the detail
 * provider, after a changed row or from the failure face, is how a new reading is asked for.
 */
#include "features/orders/ui/screens/order_detail_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/theme/order_palette.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "core/utils/formatters.h"
#include "features/currency/providers/currency_providers.h"
#include "features/orders/data/order_detail.h"
#include "features/orders/providers/order_customer_providers.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_customer_card.h"
#include "features/orders/ui/widgets/order_detail_parts.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "features/pos/providers/receipt_settings.h"
#include "features/pos/ui/widgets/print_dialog.h"
#include "shared/filters/repository_streams.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

using namespace order_detail_ui;

OrderDetailScreen::OrderDetailScreen(QString orderId, QWidget *parent)
    : SalePageFrame(std::move(orderId), QStringLiteral("order-details"), 12, parent)
{
    // The closing _rebuild draws whatever phase stands by then, so the page has a face even if no
    // answer has come yet.
    _followSale();
    // A sale read before the push or the pull changed its row is read again, so its sync state, its
    // server id and its re-sync button follow the store's.
    const QString id = this->orderId();
    // The getter gives null outside the ready phase, when _order may be empty. Its pointer reaches
    // into _order and is good only until the next _readEnds replaces that value.
    readAgainWhenRowChanges<Order>(
        this, scope(), orderRowProvider(id), [this] { return _phase == Phase::ready ? &_order->order : nullptr; },
        [this, id] { scope()->invalidate(orderDetailProvider(id)); });
    _rebuild();
}

void OrderDetailScreen::_readEnds(std::optional<OrderWithItems> order, std::optional<QString> failure)
{
    _order = std::move(order);
    _error = failure.value_or(QString());
    // A failure wins even if an order came with it, and missing means neither came. So ready
    // guarantees that _order holds a value, which _buildSections relies on when it dereferences
    // it.
    _phase = failure ? Phase::failed : _order ? Phase::ready : Phase::missing;
    _rebuild();
}

QString OrderDetailScreen::titleFor(const QString &orderId, bool english)
{
    return (english ? QStringLiteral("Order #") : QStringLiteral("طلب #")) + orderReferenceOf(orderId);
}

_ActionButtons *OrderDetailScreen::actions() const
{
    // Searched for on each call, so no second pointer has to be reset when _rebuild replaces the
    // content.
    return _shown ? _shown->findChild<_ActionButtons *>() : nullptr;
}

QStringList OrderDetailScreen::texts() const
{
    return shownTextsIn(_shown);
}

void OrderDetailScreen::_rebuild()
{
    ResponsiveContext ctx(this);
    // The title is worked out again on each rebuild, so it follows the language in force.
    _restartPage(titleFor(orderId(), ctx.l10n()->isEnglish()));
    switch (_phase) {
    case Phase::loading:
        _shown = _showLoadingFace();
        return;
    case Phase::failed: {
        const QString id = orderId();
        // The retry keeps its own copy of the id and asks for the scope when it is pressed, not
        // when the face is built.
        _shown = _showFailureFace(QStringLiteral("orderDetailError"), _error, whileAlive(this, [this, id] {
                                      if (auto *scope = this->scope())
                                          scope->invalidate(orderDetailProvider(id));
                                  }));
        return;
    }
    case Phase::missing:
        _shown = _showEmptyFace(ctx.text(QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات")),
                                QStringLiteral("orderDetailEmpty"));
        return;
    case Phase::ready:
        break;
    }
    _shown = new QWidget(content());
    _buildSections(_shown);
    column()->addWidget(_shown);
    // Comes after the sections are in place, so the page is shown with its cards already built.
    showContent();
}

void OrderDetailScreen::_buildSections(QWidget *content)
{
    ResponsiveContext ctx(this);
    const int inset = int(ctx.contentPadding());
    auto *column = columnIn(content, QMargins(inset, inset, inset, inset), 12);
    const Order &o = _order->order;
    // Read once and handed to the payment, items and billing cards, so all three work with the
    // same scale.
    const int scale = baseScale(ProviderScope::of(this));
    column->addWidget(statusHeaderCard(o, content));
    column->addWidget(paymentSummaryCard(o, scale, content));
    if (present(o.customerId))
        column->addWidget(new _CustomerInfoCard(*o.customerId, content));
    QWidget *info = orderInfoCard(o, content);
    QWidget *payment = paymentInfoCard(o, content);
    // On a tablet the two cards share the row equally, and the top alignment keeps the shorter one
    // from being stretched to the other's height. Elsewhere they are stacked, information first.
    if (ctx.isTablet()) {
        auto *pair = rowIn(nullptr, {}, 12);
        pair->addWidget(info, 1, Qt::AlignTop);
        pair->addWidget(payment, 1, Qt::AlignTop);
        column->addLayout(pair);
    } else {
        column->addWidget(info);
        column->addWidget(payment);
    }
    column->addWidget(itemsCard(*_order, scale, content));
    column->addWidget(billingSummaryCard(*_order, scale, content));
    column->addWidget(new _ActionButtons(*_order, content));
    // Takes up the spare height, so a short sale's cards stay together at the top.
    column->addStretch(1);
}

namespace {
// Nothing refers to this object by name: constructing it during static initialisation is what
// registers the route.
const ScreenRegistration orderDetailRoutes{
    {"/orders/:id", [](const RouteMatch &m) -> QWidget * { return new OrderDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};
} // namespace

} // namespace velmora
