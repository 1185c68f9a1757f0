/*
 * Builds the two sheets that start a purchase invoice. The choice sheet closes its modal layer
 * with 0 or 1. The order sheet subscribes to the repository's orders: each delivery is filtered
 * and ranked by purchaseInvoicePickableOrders, then handed to _show, which rebuilds the rows from
 * scratch. A tap on a row goes to pick, which closes the layer with the order's id and status.
 */
#include "features/purchase/ui/widgets/purchase_invoice_create_sheets.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The row itself is the tap area, so a tap anywhere on it runs `onTap`. The icon and both texts
// are its children and go away with it.
QWidget *optionRow(MaterialIcon icon, const QString &title, const QString &subtitle, std::function<void()> onTap, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *row = new VTapArea(std::move(onTap), parent);
    row->setObjectName(QStringLiteral("createOption"));
    auto *line = rowIn(row, QMargins(16, 10, 16, 10), 12);
    line->addWidget(new MaterialIconView(icon, 24, ctx.theme()->kit.primary, row));
    // Created without a widget because it is nested: addLayout below hands it to the row's own
    // layout. The texts therefore name `row` as their parent themselves.
    auto *texts = columnIn(nullptr, {}, 2);
    texts->addWidget(new VText(title, ctx.theme()->textTheme.bodyLarge.withWeight(600).withColor(ctx.theme()->kit.text), row));
    texts->addWidget(new VText(subtitle, ctx.theme()->textTheme.bodySmall.withColor(ctx.theme()->kit.muted), row));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

PurchaseInvoiceCreateOptionsSheet::PurchaseInvoiceCreateOptionsSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseInvoiceCreateOptions"));
    const ResponsiveContext ctx(parent);
    auto *column = columnIn(this, QMargins(0, 0, 0, 16), 0);
    column->addWidget(optionRow(MaterialIcon::add, ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")),
                                QStringLiteral("فاتورة مباشرة (بدون أمر شراء)"),
                                whileAlive(this, [this] { VModalLayer::of(this)->finish(0); }),
                                this));
    column->addWidget(optionRow(MaterialIcon::shoppingCart, ctx.text(QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")),
                                QStringLiteral("إنشاء فاتورة من أمر شراء موجود"),
                                whileAlive(this, [this] { VModalLayer::of(this)->finish(1); }),
                                this));
}

std::vector<PurchaseOrder> purchaseInvoicePickableOrders(std::vector<PurchaseOrder> orders)
{
    // Filtering comes first, so the ranking below only has to order what is offered.
    std::erase_if(orders, [](const PurchaseOrder &o) { return o.status == u"cancelled" || o.status == u"received"; });
    // Any status other than approved or draft ranks 2, an unknown one included.
    const auto rank = [](const PurchaseOrder &o) { return o.status == u"approved" ? 0 : o.status == u"draft" ? 1 : 2; };
    // The sort must be stable to keep the given order within a rank: draft A, approved B, draft C
    // come out as B, A, C.
    std::stable_sort(orders.begin(), orders.end(), [&](const PurchaseOrder &a, const PurchaseOrder &b) { return rank(a) < rank(b); });
    return orders;
}

// ---- the order pick sheet ----

PurchaseOrderPickSheet::PurchaseOrderPickSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseOrderPickSheet"));
    const ResponsiveContext ctx(parent);
    auto *column = columnIn(this);
    auto *title = new VText(ctx.text(QStringLiteral("Purchase Orders"), QStringLiteral("أوامر الشراء")),
                            ctx.theme()->textTheme.titleMedium.withWeight(700).withColor(ctx.theme()->kit.text), this);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 4, 16, 12);
    titleRow->addWidget(title);
    column->addLayout(titleRow);
    auto *divider = invoiceDivider(this);
    column->addWidget(divider);
    // Two pages: the empty text at index 0 and the scrolling list at index 1. _show selects the
    // list by that index, so the order of the addWidget calls matters.
    _body = new QStackedWidget(this);
    _empty = new VText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                       ctx.theme()->textTheme.bodyMedium.withColor(ctx.theme()->kit.muted), _body);
    static_cast<VText *>(_empty)->setAlignment(Qt::AlignCenter);
    _body->addWidget(_empty);
    auto *scroll = new QScrollArea(_body);
    // Makes the list follow the viewport's width, so the amounts sit at the row's end.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget(scroll);
    // The layout installs itself on _list; _show fetches it back from there and casts it to this
    // type.
    new QVBoxLayout(_list);
    scroll->setWidget(_list);
    _body->addWidget(scroll);
    // The empty page stands until the first rows arrive, so showsEmpty is also true before any
    // delivery.
    _body->setCurrentWidget(_empty);
    column->addWidget(_body, 1);

    ProviderScope *scope = ProviderScope::of(parent);
    std::shared_ptr<PurchaseOrderRepository> orders = scope ? scope->read(purchaseOrderRepositoryProvider) : nullptr;
    // Without a scope or a repository the sheet stays on its empty page.
    if (!orders)
        return;
    // Subscribed last, because _show uses _body, _empty and _list. An error is only logged, which
    // leaves the rows shown last in place; its handler captures nothing of the sheet.
    _subscription = orders->watchAll(
        std::nullopt, std::nullopt,
        whileAlive(this, [this](std::vector<PurchaseOrder> rows) { _show(purchaseInvoicePickableOrders(std::move(rows))); }),
        [](std::exception_ptr error) { debugLog(QStringLiteral("PurchaseOrderPickSheet"), exceptionText(error)); });
}

bool PurchaseOrderPickSheet::showsEmpty() const
{
    return _body->currentWidget() == _empty;
}

void PurchaseOrderPickSheet::pick(const PurchaseOrder &order)
{
    // Outside a modal layer this does nothing. The result is positional: the id first, then the
    // status.
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(QStringList{order.id, order.status});
}

void PurchaseOrderPickSheet::_show(std::vector<PurchaseOrder> rows)
{
    _orders = std::move(rows);
    auto *layout = static_cast<QVBoxLayout *>(_list->layout());
    // Runs before the empty test and before new rows are added; otherwise the previous rows and
    // their trailing stretch would stay in the layout.
    dropLayoutItems(layout);
    if (_orders.empty()) {
        _body->setCurrentWidget(_empty);
        return;
    }
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    for (const PurchaseOrder &order : _orders) {
        const bool approved = order.status == u"approved";
        // The order is captured by value: the next delivery replaces _orders, and a reference into
        // it would then dangle.
        auto *row = new VTapArea(whileAlive(this, [this, order] { pick(order); }), _list);
        row->setObjectName(QStringLiteral("pickOrder"));
        auto *line = rowIn(row, QMargins(16, 8, 16, 8), 12);
        line->addWidget(new MaterialIconView(MaterialIcon::receipt, 22, approved ? PurchaseInvoiceColors::approved : theme->kit.muted, row));
        auto *texts = columnIn(nullptr, {}, 2);
        auto *head = rowIn(nullptr, {}, 6);
        head->addWidget(new VText(order.poNumber, theme->textTheme.bodyLarge.withWeight(600).withColor(theme->kit.text), row));
        // Only approved orders get their own colour; every other status shares the draft colour
        // and is told apart by its label.
        head->addWidget(invoiceTonePill(PoStatusBadge::labelOf(order.status, ctx.isRtl()),
                                        approved ? PurchaseInvoiceColors::approved : PurchaseInvoiceColors::draft, false, row));
        head->addStretch(1);
        texts->addLayout(head);
        // An empty id is turned into nullopt, which the label treats as no supplier. A failed
        // lookup reads "—" too, in place of the label's default "...".
        texts->addWidget(new InvoiceSupplierNameLabel(order.supplierId.isEmpty() ? std::nullopt : std::optional<QString>(order.supplierId),
                                                      row, QStringLiteral("—")));
        line->addLayout(texts, 1);
        auto *amount = new VText(plainAmount(order.totalAmount, Formatters::amountDecimals()), theme->textTheme.bodyLarge.withWeight(700).withColor(theme->kit.text), row);
        amount->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(amount);
        layout->addWidget(row);
    }
    // Takes the spare height, so a short list stays at the top instead of spreading its rows.
    layout->addStretch(1);
    _body->setCurrentIndex(1);
}

// ---- the screen ----

} // namespace velmora
