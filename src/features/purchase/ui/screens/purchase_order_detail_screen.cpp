#include "features/purchase/ui/screens/purchase_order_detail_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/purchase_order_colors.h"
#include "core/utils/formatters.h"
#include "features/purchase/providers/po_line_units.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration purchaseOrderDetailScreens{
    {"/purchase-orders/:id",
     [](const RouteMatch &m) -> QWidget * { return new PurchaseOrderDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

QWidget *divider(QWidget *parent, int thickness, const QColor &color)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(thickness);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

// Price " x " quantity reads left to right in both languages.
QString priceTimesQuantity(double price, double quantity)
{
    return QChar(0x2066) + Formatters::amount(price) + QStringLiteral(" x ") + poQuantityText(quantity) + QChar(0x2069);
}

} // namespace

PurchaseOrderDetailScreen::PurchaseOrderDetailScreen(QString id, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _id(std::move(id))
{
    setObjectName(QStringLiteral("purchaseOrderDetail"));
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    QPointer<PurchaseOrderDetailScreen> self(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("Purchase Order Detail"), QStringLiteral("تفاصيل أمر الشراء")), this);
    layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _loading = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_loading);
    _error = new QWidget(_body);
    {
        auto *column = new QVBoxLayout(_error);
        column->addStretch(1);
        column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, k.danger, _error), 0, Qt::AlignHCenter);
        auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), texts.titleMedium.withWeight(700), _error);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        _errorText = new VText(QString(), texts.bodyMedium.withColor(k.muted), _error);
        _errorText->setAlignment(Qt::AlignHCenter);
        column->addWidget(_errorText);
        auto *retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), [self] {
            if (self)
                self->_refresh();
        }, {.variant = VButtonVariant::outlined, .icon = MaterialIcon::refresh}, _error);
        retry->setObjectName(QStringLiteral("poDetailRetry"));
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    _body->addWidget(_error);
    _notFound = new VEmptyState(ctx.text(QStringLiteral("No purchase orders found"), QStringLiteral("لا توجد أوامر شراء")),
                                {.icon = MaterialIcon::receiptLong, .tone = VEmptyTone::neutral}, _body);
    _body->addWidget(_notFound);
    auto *scroll = new QScrollArea(_body);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    const int inset = int(ctx.contentPadding());
    _column->setContentsMargins(inset, inset, inset, inset);
    _column->setSpacing(12);
    scroll->setWidget(_content);
    _body->addWidget(scroll);
    layout->addWidget(_body, 1);

    if (_scope) {
        _scope->watch(this, purchaseOrderDetailProvider(_id),
                      std::function<void(const QFuture<std::optional<PurchaseOrderWithItems>> &)>(
                          [self](const QFuture<std::optional<PurchaseOrderWithItems>> &future) {
                              if (!self)
                                  return;
                              // A refresh keeps the order in view until the new read arrives.
                              if (!self->_shown)
                                  self->_body->setCurrentWidget(self->_loading);
                              self->_await(future, ++self->_generation);
                          }));
    }
}

PurchaseOrderDetailScreen::~PurchaseOrderDetailScreen() = default;

void PurchaseOrderDetailScreen::_refresh()
{
    if (_scope)
        _scope->invalidate(purchaseOrderDetailProvider(_id));
}

QCoro::Task<void> PurchaseOrderDetailScreen::_await(QFuture<std::optional<PurchaseOrderWithItems>> future, quint64 generation)
{
    QPointer<PurchaseOrderDetailScreen> self(this);
    std::optional<PurchaseOrderWithItems> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await future;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self || generation != self->_generation)
        co_return;
    if (failure) {
        self->_errorText->setText(*failure);
        self->_body->setCurrentWidget(self->_error);
        co_return;
    }
    self->_showOrder(std::move(loaded));
}

void PurchaseOrderDetailScreen::_showOrder(std::optional<PurchaseOrderWithItems> loaded)
{
    _shown = std::move(loaded);
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _badge = nullptr;
    _info.clear();
    _itemNames.clear();
    _buttons.clear();
    if (!_shown) {
        _body->setCurrentWidget(_notFound);
        return;
    }
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    const PurchaseOrder &order = _shown->order;
    QPointer<PurchaseOrderDetailScreen> self(this);

    _badge = new PoStatusBadge(order.status, true, _content);
    _column->addWidget(_badge, 0, Qt::AlignHCenter);

    // Details.
    auto *info = new QWidget;
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(8);
    const auto addRow = [&](std::optional<MaterialIcon> icon, const QString &label, const QString &value) -> VText * {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        if (icon)
            row->addWidget(new MaterialIconView(*icon, 16, k.muted, info));
        auto *labelText = new VText(label, texts.bodyMedium.withColor(k.muted), info);
        row->addWidget(labelText);
        auto *valueText = new VText(value, texts.bodyMedium.withWeight(600).withColor(k.text), info);
        valueText->setAlignment(Qt::AlignTrailing);
        row->addWidget(valueText, 1);
        infoColumn->addLayout(row);
        _info << qMakePair(labelText, valueText);
        return valueText;
    };
    addRow(std::nullopt, ctx.text(QStringLiteral("PO Number"), QStringLiteral("رقم أمر الشراء")), order.poNumber);
    VText *supplier = addRow(MaterialIcon::store, ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), order.supplierId);
    QPointer<VText> supplierGuard(supplier);
    const QString supplierId = order.supplierId;
    watchPurchaseName(supplier, poSupplierNameProvider(supplierId), [supplierGuard, supplierId](std::optional<QString> name) {
        if (supplierGuard)
            supplierGuard->setText(name.value_or(supplierId));
    });
    addRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), Formatters::date(order.date));
    if (order.expectedDate)
        addRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Expected Delivery Date"), QStringLiteral("تاريخ التسليم المتوقع")),
               Formatters::date(*order.expectedDate));
    if (order.notes && !order.notes->isEmpty())
        addRow(std::nullopt, ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), *order.notes);
    addRow(std::nullopt, ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")), Formatters::amount(order.totalAmount));
    _column->addWidget(new VCard(info, {.title = ctx.text(QStringLiteral("Purchase Order Detail"), QStringLiteral("تفاصيل أمر الشراء"))}, _content));

    // Items.
    auto *table = new QWidget;
    auto *tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(6);
    auto *head = new QHBoxLayout;
    const TextStyle headStyle = texts.labelMedium.withWeight(600).withColor(k.muted);
    head->addWidget(new VText(ctx.text(QStringLiteral("Product Name"), QStringLiteral("اسم المنتج")), headStyle, table), 3);
    auto *qtyHead = new VText(ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), headStyle, table);
    qtyHead->setAlignment(Qt::AlignHCenter);
    head->addWidget(qtyHead, 1);
    auto *totalHead = new VText(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), headStyle, table);
    totalHead->setAlignment(Qt::AlignTrailing);
    head->addWidget(totalHead, 2);
    tableColumn->addLayout(head);
    for (size_t i = 0; i < _shown->items.size(); ++i) {
        const PurchaseOrderItem &item = _shown->items[i];
        tableColumn->addWidget(divider(table, 1, k.border));
        auto *row = new QHBoxLayout;
        auto *nameColumn = new QVBoxLayout;
        nameColumn->setSpacing(2);
        auto *name = new VText(item.productId, texts.bodyMedium.withWeight(600).withColor(k.text), table);
        name->setMaxLines(2);
        name->setElide(true);
        _itemNames << name;
        QPointer<VText> nameGuard(name);
        const QString productId = item.productId;
        watchPurchaseName(name, poProductNameProvider(productId), [nameGuard, productId](std::optional<QString> n) {
            if (nameGuard)
                nameGuard->setText(n.value_or(productId));
        });
        nameColumn->addWidget(name);
        nameColumn->addWidget(new VText(priceTimesQuantity(item.unitPrice, item.quantity),
                                        texts.bodySmall.withColor(k.muted), table));
        row->addLayout(nameColumn, 3);
        auto *qty = new VText(poQuantityText(item.quantity), texts.bodyMedium.withColor(k.text), table);
        qty->setAlignment(Qt::AlignHCenter);
        row->addWidget(qty, 1);
        auto *total = new VText(Formatters::amount(item.total), texts.bodyMedium.withWeight(600).withColor(k.text), table);
        total->setAlignment(Qt::AlignTrailing);
        row->addWidget(total, 2);
        tableColumn->addLayout(row);
    }
    tableColumn->addWidget(divider(table, 2, k.textSoft));
    auto *foot = new QHBoxLayout;
    foot->addWidget(new VText(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                              texts.titleSmall.withWeight(700).withColor(k.text), table),
                    1);
    foot->addWidget(new VText(Formatters::amount(order.totalAmount), texts.titleSmall.withWeight(700).withColor(k.primary), table));
    tableColumn->addLayout(foot);
    _column->addWidget(new VCard(table, {.title = ctx.text(QStringLiteral("Items"), QStringLiteral("عناصر الطلب")) + QStringLiteral(" (")
                                                   + QString::number(_shown->items.size()) + QStringLiteral(")")},
                                 _content));

    // Actions.
    const auto button = [&](const QString &label, std::function<void()> run, VButtonOptions options) {
        options.size = VButtonSize::lg;
        options.expanded = true;
        auto *b = new VButton(label, std::move(run), options, _content);
        _buttons << b;
        _column->addWidget(b);
    };
    if (order.status == PurchaseOrderStatus::draft) {
        button(ctx.text(QStringLiteral("Approve"), QStringLiteral("اعتماد")), [self] { if (self) self->_handleApprove(); },
               {.icon = MaterialIcon::checkCircle, .color = PurchaseOrderColors::success});
        button(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")), [self] { if (self) self->_handleEdit(); },
               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::edit});
        button(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), [self] { if (self) self->_handleDelete(); },
               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::deleteOutline, .color = k.danger});
    } else {
        // An order goes on being received and invoiced until nothing is left of it: a partly
        // received or received order is still invoiced, an open one still received.
        if (PurchaseOrderRepository::canInvoice(*_shown))
            button(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")), [self] { if (self) self->_handleCreateInvoice(); },
                   {.icon = MaterialIcon::receiptLong});
        if (PurchaseOrderRepository::canReceiveGoods(*_shown))
            button(ctx.text(QStringLiteral("Receive Goods"), QStringLiteral("استلام البضاعة")), [self] { if (self) self->_handleReceiveGoods(); },
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::inventory2});
        if (order.status == PurchaseOrderStatus::approved) {
            button(ctx.text(QStringLiteral("Mark as Received"), QStringLiteral("تأكيد الاستلام")), [self] { if (self) self->_handleMarkReceived(); },
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::checkCircle});
            button(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), [self] { if (self) self->_handleCancel(); },
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::cancel, .color = k.danger});
        }
    }
    _column->addStretch(1);
    _setBusy(_busy);
    _body->setCurrentWidget(_scroll);
}

void PurchaseOrderDetailScreen::_setBusy(bool busy)
{
    _busy = busy;
    for (int i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setEnabled(!busy);
        if (i == 0)
            _buttons[i]->setLoading(busy);
    }
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleApprove()
{
    return _run(Action::approve);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleMarkReceived()
{
    return _run(Action::markReceived);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleCancel()
{
    return _run(Action::cancel);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleDelete()
{
    return _run(Action::remove);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_run(Action action)
{
    if (_busy || !_scope)
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    const ResponsiveContext ctx(this);
    QString title, message, done;
    VConfirmOptions options;
    std::optional<bool> ok = true;
    switch (action) {
    case Action::approve:
        title = ctx.text(QStringLiteral("Approve Purchase Order"), QStringLiteral("اعتماد أمر الشراء"));
        message = ctx.text(QStringLiteral("Are you sure you want to approve this purchase order?"),
                           QStringLiteral("هل أنت متأكد من اعتماد أمر الشراء هذا؟"));
        options.confirmLabel = ctx.text(QStringLiteral("Approve"), QStringLiteral("اعتماد"));
        done = ctx.text(QStringLiteral("Purchase order approved successfully"), QStringLiteral("تم اعتماد أمر الشراء بنجاح"));
        break;
    case Action::markReceived:
        title = ctx.text(QStringLiteral("Mark as Received"), QStringLiteral("تأكيد الاستلام"));
        // Receiving records the goods on the order; they come into stock with its invoice.
        message = ctx.text(QStringLiteral("Are you sure you want to mark this purchase order as received? Every ordered quantity is "
                                          "recorded as received; stock rises when the order is invoiced."),
                           QStringLiteral("هل أنت متأكد من تأكيد استلام أمر الشراء هذا؟ ستُسجَّل كل الكميات المطلوبة كمستلمة، "
                                          "ويزداد المخزون عند إصدار فاتورة الأمر."));
        options.confirmLabel = ctx.text(QStringLiteral("Confirm"), QStringLiteral("تأكيد"));
        done = ctx.text(QStringLiteral("Purchase order marked as received"), QStringLiteral("تم تأكيد استلام أمر الشراء"));
        break;
    case Action::cancel:
        title = ctx.text(QStringLiteral("Cancel Purchase Order"), QStringLiteral("إلغاء أمر الشراء"));
        message = ctx.text(QStringLiteral("Are you sure you want to cancel this purchase order?"),
                           QStringLiteral("هل أنت متأكد من إلغاء أمر الشراء هذا؟"));
        options.destructive = true;
        done = ctx.text(QStringLiteral("Purchase order cancelled"), QStringLiteral("تم إلغاء أمر الشراء"));
        ok.reset();
        break;
    case Action::remove:
        title = ctx.text(QStringLiteral("Delete Purchase Order"), QStringLiteral("حذف أمر الشراء"));
        message = ctx.text(QStringLiteral("Are you sure you want to delete this purchase order? This action cannot be undone."),
                           QStringLiteral("هل أنت متأكد من حذف أمر الشراء هذا؟ لا يمكن التراجع عن هذا الإجراء."));
        options.destructive = true;
        options.dsIcon = VIconData::trash;
        done = ctx.text(QStringLiteral("Purchase order deleted"), QStringLiteral("تم حذف أمر الشراء"));
        ok.reset();
        break;
    }
    auto asking = VConfirmDialog::show(this, message, title, options);
    const bool confirmed = co_await asking;
    if (!self || !confirmed || self->_busy)
        co_return;
    self->_setBusy(true);
    std::shared_ptr<PurchaseOrderRepository> orders = self->_scope->read(purchaseOrderRepositoryProvider);
    const QString id = self->_id;
    const QString errorPrefix = ResponsiveContext(self).text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    std::optional<QString> failure;
    try {
        switch (action) {
        case Action::approve: {
            auto step = orders->approve(id);
            co_await step;
            break;
        }
        case Action::markReceived: {
            auto step = orders->markReceived(id);
            co_await step;
            break;
        }
        case Action::cancel: {
            auto step = orders->cancel(id);
            co_await step;
            break;
        }
        case Action::remove: {
            auto step = orders->remove(id);
            co_await step;
            break;
        }
        }
    } catch (const PurchaseOrderValidationException &e) {
        failure = e.message();
    } catch (...) {
        failure = QString(errorPrefix + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (failure) {
        self->_toast(*failure, false);
    } else {
        self->_toast(done, ok);
        if (action == Action::remove) {
            self->_scope->invalidate(purchaseOrderListProvider);
            if (std::shared_ptr<AppRouter> router = AppRouter::of(self); router && router->canPop()) {
                router->pop();
                co_return;
            }
        } else {
            self->_scope->invalidate(purchaseOrderListProvider);
            self->_refresh();
        }
    }
    if (self)
        self->_setBusy(false);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleCreateInvoice()
{
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    if (!router)
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    auto pushing = router->pushNamed(QStringLiteral("purchase-invoice"), {{QStringLiteral("id"), _id}});
    co_await pushing;
    if (!self || !self->_scope)
        co_return;
    self->_refresh();
    self->_scope->invalidate(purchaseOrderListProvider);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleReceiveGoods()
{
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    if (!router)
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    auto pushing = router->push(QStringLiteral("/purchase-orders/") + _id + QStringLiteral("/grn/new"));
    co_await pushing;
    if (!self || !self->_scope)
        co_return;
    self->_refresh();
    self->_scope->invalidate(purchaseOrderListProvider);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleEdit()
{
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    if (!router)
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    auto pushing = router->pushNamed(QStringLiteral("purchase-order-edit"), {{QStringLiteral("id"), _id}});
    co_await pushing;
    if (self)
        self->_refresh();
}

void PurchaseOrderDetailScreen::_toast(const QString &message, std::optional<bool> ok)
{
    VToast::removeAll(this);
    VToast::show(this, message, {.durationMs = 2600, .kind = !ok ? VToastKind::neutral : (*ok ? VToastKind::ok : VToastKind::danger)});
}

bool PurchaseOrderDetailScreen::showsLoading() const
{
    return _body->currentWidget() == _loading;
}

bool PurchaseOrderDetailScreen::showsNotFound() const
{
    return _body->currentWidget() == _notFound;
}

QString PurchaseOrderDetailScreen::errorText() const
{
    return _body->currentWidget() == _error ? _errorText->text() : QString();
}

QStringList PurchaseOrderDetailScreen::actionLabels() const
{
    QStringList out;
    for (VButton *b : _buttons)
        out << b->label();
    return out;
}

QList<QPair<QString, QString>> PurchaseOrderDetailScreen::infoRows() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &[label, value] : _info)
        out << qMakePair(label->text(), value->text());
    return out;
}

QStringList PurchaseOrderDetailScreen::itemNames() const
{
    QStringList out;
    for (VText *n : _itemNames)
        out << n->text();
    return out;
}

} // namespace velmora
