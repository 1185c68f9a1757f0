/*
 * Shows one purchase order, chosen by the id in its path, and runs the actions its status allows.
 * Each load arrives in _showOrder(), which redraws the whole column from _shown: badge, details,
 * item table and buttons. Actions that change the order in place go through _run(), which
 * confirms, calls the repository and reports with a toast; those that need another page go through
 * _openThenRefresh(). Both then invalidate providers instead of editing _shown, so the fresh order
 * comes back by the same path as the first load. The _busy flag keeps two repository actions from
 * running at once and outlives a redraw.
 */
#include "features/purchase/ui/screens/purchase_order_detail_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/purchase_order_colors.h"
#include "core/utils/while_alive.h"
#include "core/utils/formatters.h"
#include "features/purchase/providers/po_line_units.h"
#include "features/purchase/providers/purchase_name_providers.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_name_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_read_faces.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration purchaseOrderDetailScreens{
    {"/purchase-orders/:id",
     [](const RouteMatch &m) -> QWidget * { return new PurchaseOrderDetailScreen(m.pathParameter(QStringLiteral("id"))); }},
};

// Price " x " quantity reads left to right in both languages.
QString priceTimesQuantity(double price, double quantity)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the pair must stay together.
    // Without it, an Arabic paragraph could place the quantity before the price.
    return QChar(0x2066) + Formatters::amount(price) + QStringLiteral(" x ") + poQuantityText(quantity) + QChar(0x2069);
}

} // namespace

PurchaseOrderDetailScreen::PurchaseOrderDetailScreen(QString id, QWidget *parent)
    : DocumentFrame(QString(), {.plainScroll = true}, parent), _id(std::move(id))
{
    setObjectName(QStringLiteral("purchaseOrderDetail"));
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Purchase Order Detail"), QStringLiteral("تفاصيل أمر الشراء")));
    auto *loading = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body());
    // Retry reads the same provider and id that followDocument() listens to below, so a successful
    // second attempt reaches _showOrder() like a first load.
    const RetryFace failed = documentFailureFace(readAgain(purchaseOrderDetailProvider(_id)), body());
    _errorText = failed.text;
    failed.retry->setObjectName(QStringLiteral("poDetailRetry"));
    auto *notFound = new VEmptyState(ctx.text(QStringLiteral("No purchase orders found"), QStringLiteral("لا توجد أوامر شراء")),
                                     {.icon = MaterialIcon::receiptLong, .tone = VEmptyTone::neutral}, body());
    setFaces(loading, failed.face, notFound);

    // A refresh keeps the order in view until the new read arrives.
    followDocument(
        purchaseOrderDetailProvider(_id), [this](std::optional<PurchaseOrderWithItems> loaded) { _showOrder(std::move(loaded)); },
        [this](const QString &failure) {
            // The text is set before the error view is brought up, so the view does not appear
            // with an earlier failure's message.
            _errorText->setText(failure);
            showError();
        },
        [this] { return _shown.has_value(); });
    // The getter hands out a pointer into _shown, or null while no order is loaded. It must be
    // asked for again each time and not kept, since the next load replaces the order it points to.
    readAgainWhenRowChanges<PurchaseOrder>(
        this, scope(), purchaseOrderRowProvider(_id), [this] { return _shown ? &_shown->order : nullptr; }, [this] { _refresh(); });
}

PurchaseOrderDetailScreen::~PurchaseOrderDetailScreen() = default;

// Draws nothing itself: it marks the read as stale, and the new order comes in through the
// followDocument() callback. The scope is checked because it can be null here.
void PurchaseOrderDetailScreen::_refresh()
{
    if (scope())
        scope()->invalidate(purchaseOrderDetailProvider(_id));
}

void PurchaseOrderDetailScreen::_showOrder(std::optional<PurchaseOrderWithItems> loaded)
{
    // The new order is stored first because everything below reads it. The widget lists are
    // emptied before each drawing; otherwise a second load would append to them, and infoRows()
    // and actionLabels() would return the old entries along with the new.
    _shown = std::move(loaded);
    _badge = nullptr;
    _info.clear();
    _itemNames.clear();
    _buttons.clear();
    // The rest of the method dereferences _shown, so it relies on redrawColumn() returning false
    // when it is told there is no order.
    if (!redrawColumn(_shown.has_value()))
        return;
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    // A reference into _shown, good for this call but not for callbacks that run later: those copy
    // the ids they need.
    const PurchaseOrder &order = _shown->order;

    _badge = new PoStatusBadge(order.status, true, content());
    column()->addWidget(_badge, 0, Qt::AlignHCenter);

    // Details.
    auto *info = new QWidget;
    auto *infoColumn = columnIn(info, {}, 8);
    // Adds one label and value line and returns the value's widget, so that a caller can replace
    // the text later, as the supplier row does. The value takes the stretch and is aligned to the
    // trailing edge, which lines the values up whatever the label's length.
    const auto addRow = [&](std::optional<MaterialIcon> icon, const QString &label, const QString &value) -> VText * {
        auto *row = rowIn(nullptr, {}, 8);
        if (icon)
            row->addWidget(new MaterialIconView(*icon, 16, k.muted, info));
        auto *labelText = new VText(label, texts.bodyMedium.withColor(k.muted), info);
        row->addWidget(labelText);
        auto *valueText = new VText(value, texts.bodyMedium.withWeight(600).withColor(k.text), info);
        valueText->setAlignment(Qt::AlignTrailing);
        row->addWidget(valueText, 1);
        infoColumn->addLayout(row);
        // Keeps the widgets and not their strings, so infoRows() reports a supplier name that
        // arrived after the drawing.
        _info << qMakePair(labelText, valueText);
        return valueText;
    };
    addRow(std::nullopt, ctx.text(QStringLiteral("PO Number"), QStringLiteral("رقم أمر الشراء")), order.poNumber);
    VText *supplier = addRow(MaterialIcon::store, ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")), order.supplierId);
    // Copied because the name can arrive after another load has replaced the order behind the
    // reference.
    const QString supplierId = order.supplierId;
    // The row starts out with the supplier's id and switches to the name once it is known. If the
    // name is missing, or is lost later, the id is put back, so the row is not left blank.
    watchPurchaseName(supplier, poSupplierNameProvider(supplierId), whileAlive(supplier, [supplier, supplierId](std::optional<QString> name) {
        supplier->setText(name.value_or(supplierId));
    }));
    addRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), Formatters::date(order.date));
    // The expected date and the notes are optional and get a row only when there is something to
    // show; notes that are present but empty are treated like absent ones.
    if (order.expectedDate)
        addRow(MaterialIcon::calendarToday, ctx.text(QStringLiteral("Expected Delivery Date"), QStringLiteral("تاريخ التسليم المتوقع")),
               Formatters::date(*order.expectedDate));
    if (order.notes && !order.notes->isEmpty())
        addRow(std::nullopt, ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), *order.notes);
    addRow(std::nullopt, ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")), Formatters::amount(order.totalAmount));
    column()->addWidget(new VCard(info, {.title = ctx.text(QStringLiteral("Purchase Order Detail"), QStringLiteral("تفاصيل أمر الشراء"))}, content()));

    // Items.
    auto *table = new QWidget;
    auto *tableColumn = columnIn(table, {}, 6);
    auto *head = new QHBoxLayout;
    const TextStyle headStyle = texts.labelMedium.withWeight(600).withColor(k.muted);
    // The stretches 3, 1 and 2 are repeated in each item row below and must be changed together,
    // or the headings drift away from their columns. In 600 free pixels they give roughly 300, 100
    // and 200.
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
        tableColumn->addWidget(fillLine(table, k.border));
        auto *row = new QHBoxLayout;
        auto *nameColumn = columnIn(nullptr, {}, 2);
        // As with the supplier, the product id stands in until the name is known and returns if
        // there is none.
        auto *name = new VText(item.productId, texts.bodyMedium.withWeight(600).withColor(k.text), table);
        name->setMaxLines(2);
        name->setElide(true);
        _itemNames << name;
        const QString productId = item.productId;
        // The key includes the language as well as the product, so the name asked for is the one
        // for the current reading direction.
        watchPurchaseName(name, poProductNameProvider({productId, ctx.isRtl()}), whileAlive(name, [name, productId](std::optional<QString> n) {
            name->setText(n.value_or(productId));
        }));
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
    tableColumn->addWidget(fillLine(table, k.textSoft, Qt::Horizontal, 2));
    auto *foot = new QHBoxLayout;
    foot->addWidget(new VText(ctx.text(QStringLiteral("Grand Total"), QStringLiteral("الإجمالي النهائي")),
                              texts.titleSmall.withWeight(700).withColor(k.text), table),
                    1);
    // This is the order's stored totalAmount, the same figure as in the details card, and not a
    // sum of the rows above. It has no stretch, so the label beside it takes the free width and
    // pushes it to the trailing edge.
    foot->addWidget(new VText(Formatters::amount(order.totalAmount), texts.titleSmall.withWeight(700).withColor(k.primary), table));
    tableColumn->addLayout(foot);
    column()->addWidget(new VCard(table, {.title = ctx.text(QStringLiteral("Items"), QStringLiteral("عناصر الطلب")) + QStringLiteral(" (")
                                                   + QString::number(_shown->items.size()) + QStringLiteral(")")},
                                 content()));

    // Actions.
    const auto button = [&](const QString &label, std::function<void()> run, VButtonOptions options) {
        // Size and width are set here for all actions and override whatever the caller passed; the
        // callers choose the colour, icon and variant.
        options.size = VButtonSize::lg;
        options.expanded = true;
        auto *b = new VButton(label, std::move(run), options, content());
        // The order of these calls is the order on screen and in _buttons, and _setBusy() treats
        // the first entry differently, so the main action of a status should be added first.
        _buttons << b;
        column()->addWidget(b);
    };
    // A draft can be approved, edited or deleted. For other statuses the buttons depend on what is
    // left of the order: an approved one that passes both checks below gets Create Invoice,
    // Receive Goods, Mark as Received and Cancel, while a non-draft that passes neither and is not
    // approved gets no buttons.
    if (order.status == PurchaseOrderStatus::draft) {
        button(ctx.text(QStringLiteral("Approve"), QStringLiteral("اعتماد")), whileAlive(this, [this] { _handleApprove(); }),
               {.icon = MaterialIcon::checkCircle, .color = PurchaseOrderColors::success});
        button(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")), whileAlive(this, [this] { _handleEdit(); }),
               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::edit});
        button(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), whileAlive(this, [this] { _handleDelete(); }),
               {.variant = VButtonVariant::outlined, .icon = MaterialIcon::deleteOutline, .color = k.danger});
    } else {
        // An order goes on being received and invoiced until nothing is left of it: a partly
        // received or received order is still invoiced, an open one still received.
        if (PurchaseOrderRepository::canInvoice(*_shown))
            button(ctx.text(QStringLiteral("Create Invoice"), QStringLiteral("إنشاء فاتورة")), whileAlive(this, [this] { _handleCreateInvoice(); }),
                   {.icon = MaterialIcon::receiptLong});
        // Tested apart from invoicing, so an order can offer both, one or neither.
        if (PurchaseOrderRepository::canReceiveGoods(*_shown))
            button(ctx.text(QStringLiteral("Receive Goods"), QStringLiteral("استلام البضاعة")), whileAlive(this, [this] { _handleReceiveGoods(); }),
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::inventory2});
        if (order.status == PurchaseOrderStatus::approved) {
            button(ctx.text(QStringLiteral("Mark as Received"), QStringLiteral("تأكيد الاستلام")), whileAlive(this, [this] { _handleMarkReceived(); }),
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::checkCircle});
            button(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), whileAlive(this, [this] { _handleCancel(); }),
                   {.variant = VButtonVariant::outlined, .icon = MaterialIcon::cancel, .color = k.danger});
        }
    }
    column()->addStretch(1);
    // A reload can arrive while an action is still running. The buttons just created start out
    // enabled, so the current flag has to be applied to them as well.
    _setBusy(_busy);
    showContent();
}

// Stores the flag and passes it to the buttons now on screen: all of them are disabled, and the
// first one carries the loading mark whichever action is running. Before the first load the list
// is empty and only the flag changes.
void PurchaseOrderDetailScreen::_setBusy(bool busy)
{
    _busy = busy;
    for (int i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setEnabled(!busy);
        if (i == 0)
            _buttons[i]->setLoading(busy);
    }
}

// Not a coroutine itself: it hands back the task that _run() creates. The three handlers after it
// do the same, each with its own action.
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

// Carries one action from question to result. The switch picks the texts, the dialog is awaited,
// then the matching repository method runs with the buttons disabled, and a toast tells the
// outcome. The screen may be destroyed during either await, so after each one self is tested
// before anything of the screen is used.
QCoro::Task<void> PurchaseOrderDetailScreen::_run(Action action)
{
    if (_busy || !scope())
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    const ResponsiveContext ctx(this);
    QString title, message, done;
    VConfirmOptions options;
    // Decides the look of the success toast: true gives the positive one. Cancel and delete reset
    // it to empty, which _toast() shows as neutral, since their success takes something away.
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
    // _busy is tested a second time because it is not set while the dialog is open, so another
    // action may have started in the meantime.
    if (!self || !confirmed || self->_busy)
        co_return;
    self->_setBusy(true);
    // The shared pointer keeps the repository alive for the whole call even if the screen goes
    // away. The id and the error prefix are copied for the same reason: the code inside the try
    // and the catch blocks then needs nothing from the screen.
    std::shared_ptr<PurchaseOrderRepository> orders = self->scope()->read(purchaseOrderRepositoryProvider);
    const QString id = self->_id;
    const QString errorPrefix = ResponsiveContext(self).text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    // The catch blocks only record the text. Whether it can be shown is decided after them, once
    // self has been tested.
    std::optional<QString> failure;
    try {
        using Step = QCoro::Task<void> (PurchaseOrderRepository::*)(QString);
        // The four methods share one signature, so a single call below serves them all. The last
        // branch is remove and catches whatever is not named before it, so a new action must get
        // its own branch here or it would delete the order.
        const Step run = action == Action::approve        ? &PurchaseOrderRepository::approve
                         : action == Action::markReceived ? &PurchaseOrderRepository::markReceived
                         : action == Action::cancel       ? &PurchaseOrderRepository::cancel
                                                          : &PurchaseOrderRepository::remove;
        auto step = (orders.get()->*run)(id);
        co_await step;
    } catch (const PurchaseOrderValidationException &e) {
        // A validation message is shown as it stands. Any other exception gets the translated
        // prefix, so a text of "timeout" reads "Error: timeout".
        failure = e.message();
    } catch (...) {
        failure = QString(errorPrefix + QStringLiteral(": ") + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (failure) {
        // After a failure nothing is invalidated: the order stays as drawn, and the buttons come
        // back at the end for another try.
        self->_toast(*failure, false);
    } else {
        self->_toast(done, ok);
        if (action == Action::remove) {
            // The list is refreshed but this order is not read again, since it has just been
            // deleted.
            self->scope()->invalidate(purchaseOrderListProvider);
            if (std::shared_ptr<AppRouter> router = AppRouter::of(self); router && router->canPop()) {
                router->pop();
                // Leaves the buttons disabled on purpose of the return: the screen is closing, and
                // its order no longer exists. When there is no page to go back to, control falls
                // through and the buttons are enabled again.
                co_return;
            }
        } else {
            self->scope()->invalidate(purchaseOrderListProvider);
            // Brings in the new status, and with it a different set of buttons, through
            // _showOrder().
            self->_refresh();
        }
    }
    if (self)
        self->_setBusy(false);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleCreateInvoice()
{
    // The lambda holds its own copy of the id and so does not depend on this screen.
    const QString id = _id;
    return _openThenRefresh([id](AppRouter &router) { return router.pushNamed(QStringLiteral("purchase-invoice"), {{QStringLiteral("id"), id}}); },
                            true);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleReceiveGoods()
{
    // Goes by path where the other two pages go by route name: an id of "a1" gives
    // "/purchase-orders/a1/grn/new".
    const QString location = QStringLiteral("/purchase-orders/") + _id + QStringLiteral("/grn/new");
    return _openThenRefresh([location](AppRouter &router) { return router.push(location); }, true);
}

QCoro::Task<void> PurchaseOrderDetailScreen::_handleEdit()
{
    const QString id = _id;
    return _openThenRefresh(
        [id](AppRouter &router) { return router.pushNamed(QStringLiteral("purchase-order-edit"), {{QStringLiteral("id"), id}}); }, false);
}

// Opens another page, waits for the push to finish and then reads the order again. The page's
// result is dropped, so the refresh happens even if the user came back without saving. listChanges
// adds a refresh of the order list; invoicing and receiving ask for it, editing does not.
QCoro::Task<void> PurchaseOrderDetailScreen::_openThenRefresh(std::function<QCoro::Task<std::optional<QVariant>>(AppRouter &)> open,
                                                              bool listChanges)
{
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    if (!router)
        co_return;
    QPointer<PurchaseOrderDetailScreen> self(this);
    auto pushing = open(*router);
    co_await pushing;
    // The screen may have been closed while the other page was open; then there is nothing to
    // refresh.
    if (!self)
        co_return;
    if (!listChanges) {
        self->_refresh();
        co_return;
    }
    // _refresh() tests the scope for itself, but the list is invalidated directly here and needs
    // its own test.
    if (!self->scope())
        co_return;
    self->_refresh();
    self->scope()->invalidate(purchaseOrderListProvider);
}

void PurchaseOrderDetailScreen::_toast(const QString &message, std::optional<bool> ok)
{
    // Earlier toasts are removed first, so quick successive results replace each other and do not
    // pile up.
    VToast::removeAll(this);
    // Three states share one argument: empty is neutral, true is the success look and false is the
    // danger look. The empty case must be tested first, because reading the value of an empty
    // optional is undefined.
    VToast::show(this, message, {.durationMs = 2600, .kind = !ok ? VToastKind::neutral : (*ok ? VToastKind::ok : VToastKind::danger)});
}

bool PurchaseOrderDetailScreen::showsLoading() const
{
    return showing(loadingFace());
}

bool PurchaseOrderDetailScreen::showsNotFound() const
{
    return showing(notFoundFace());
}

QString PurchaseOrderDetailScreen::errorText() const
{
    // The label keeps its last message after the view changes, so the text is returned only while
    // the error view is showing.
    return showing(errorFace()) ? _errorText->text() : QString();
}

// Gives the labels from top to bottom as drawn by the last load, whether or not the buttons are
// disabled; the list is empty when no order is shown.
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
    // Reads the widgets as they are now, so an item whose name has not arrived yet is listed by
    // its product id.
    return shownTexts(_itemNames);
}

} // namespace velmora
