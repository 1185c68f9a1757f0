/*
 * Lets the user pick lines of a sale with whole quantities, a reason and a note, and submits them
 * as a refund. _readEnds sets the phase and rebuilds the page; once an order is ready it also
 * starts one reading of what is left to give back. Ticks and spinners write to _selected and
 * _quantities, keyed by line id, and _refreshLines and _refreshSummary redraw the form from them.
 * The reason and the submitting flag live in providers that outlast the screen, and a change of
 * either refreshes the summary. _confirmAndProcess asks, submits and reports the result.
 */
#include "features/orders/ui/screens/refund_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/theme_provider.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/providers/refund_providers.h"
#include "features/orders/ui/widgets/give_back_limit_text.h"
#include "features/orders/ui/widgets/refund_form_parts.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kUndo{0xe166};

struct ReasonLabel {
    RefundReason reason;
    QString english, arabic;
};

// The combo box lists the reasons in this order but stores each enum value as item data, so
// entries can be moved here without changing which reason is saved.
const QList<ReasonLabel> &reasonLabels()
{
    static const QList<ReasonLabel> labels{
        {RefundReason::customerRequest, QStringLiteral("Customer Request"), QStringLiteral("طلب العميل")},
        {RefundReason::defective, QStringLiteral("Defective"), QStringLiteral("منتج معيب")},
        {RefundReason::wrongItem, QStringLiteral("Wrong Item"), QStringLiteral("منتج خاطئ")},
        {RefundReason::priceError, QStringLiteral("Price Error"), QStringLiteral("خطأ في السعر")},
        {RefundReason::other, QStringLiteral("Other"), QStringLiteral("أخرى")},
    };
    return labels;
}

} // namespace

// The note's controller is created once and owned by the screen, not by the form, so typed text
// survives a rebuild.
RefundScreen::RefundScreen(QString orderId, QWidget *parent)
    : SalePageFrame(std::move(orderId), QStringLiteral("refund"), 0, parent)
    , _note(new VTextController({}, this))
{
    // Must come before _followSale, because the reading's end leads to _rebuild, which uses the
    // action bar's layout.
    addActionBar(QString(), QMargins());
    _followSale();
    if (auto *scope = this->scope()) {
        // Either watch may fire before a form exists; _refreshSummary then returns at once because
        // _process is null.
        scope->watch(this, refundReasonProvider, whileAlive(this, [this](const std::optional<RefundReason> &) { _refreshSummary(); }));
        scope->watch(this, refundLoadingProvider, whileAlive(this, [this](const bool &) { _refreshSummary(); }));
    }
}

void RefundScreen::_readEnds(std::optional<OrderWithItems> order, std::optional<QString> failure)
{
    _order = std::move(order);
    _error = failure.value_or(QString());
    // Failure is tested first and a missing order second, so the status tests below can
    // dereference _order. Cancelled and refunded sales get phases of their own and never reach the
    // form.
    if (failure)
        _phase = Phase::failed;
    else if (!_order)
        _phase = Phase::missing;
    else if (_order->order.orderStatus == QLatin1String("cancelled"))
        _phase = Phase::cancelled;
    else if (_order->order.orderStatus == QLatin1String("refunded"))
        _phase = Phase::refunded;
    else
        _phase = Phase::ready;
    _rebuild();
    // The balance is read once per screen: a later reading of the order rebuilds the form but
    // keeps the balance already held. The read starts after _rebuild, so the widgets it refreshes
    // are in place.
    if (_phase == Phase::ready && !_loaded) {
        auto loading = _loadAlreadyRefunded();
        Q_UNUSED(loading);
    }
}

QCoro::Task<void> RefundScreen::_loadAlreadyRefunded()
{
    // Set before the first wait, so that a second _readEnds arriving meanwhile does not start
    // another read.
    _loaded = true;
    QPointer<RefundScreen> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope || !_order)
        co_return;
    // The shared pointer lives in the coroutine's frame and keeps the repository alive through the
    // wait, even if the screen goes.
    std::shared_ptr<RefundRepository> refunds = scope->read(refundRepositoryProvider);
    std::optional<SaleBalance> balance;
    try {
        auto read = refunds->saleBalance(orderId());
        balance = co_await read;
    } catch (...) {
        // Shown as nothing given back; the repository's own checks still hold.
        co_return;
    }
    if (!self)
        co_return;
    // Until now the lines offered their full sold quantity and the totals stood at zero, so both
    // are drawn again with the balance.
    self->_balance = std::move(balance);
    self->_refreshLines();
    self->_refreshSummary();
}

// Null has two causes: no balance has been read, or the balance has no entry for this line. The
// pointer reaches into _balance and is good until that is replaced.
const SaleLineBalance *RefundScreen::_balanceOf(const OrderItem &line) const
{
    if (!_balance)
        return nullptr;
    for (const SaleLineBalance &held : _balance->lines) {
        if (held.lineId == line.id)
            return &held;
    }
    return nullptr;
}

// Gives one number for each order line, in the order of _order->items; the callers pair the two by
// index.
std::vector<int> RefundScreen::refundable() const
{
    std::vector<int> out;
    if (!_order)
        return out;
    for (const OrderItem &line : _order->items) {
        const SaleLineBalance *held = _balanceOf(line);
        // Without a balance entry the sold quantity is cut to whole units: 2.5 gives 2, and 0.4
        // gives 0, which closes the line. A negative quantity also becomes 0.
        out.push_back(held ? held->leftWholeUnits() : std::max(0, int(std::trunc(line.quantity))));
    }
    return out;
}

// Needs an order and a valid line index; neither is checked here.
int RefundScreen::_chosenQuantity(int line) const
{
    const std::vector<int> remaining = refundable();
    const QString id = _order->items[size_t(line)].id;
    const int chosen = _quantities.value(id, 1);
    // A stored 5 with 3 left gives 3, and a line never touched gives 1. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow. With 0 left
    // the result would be 1, so callers test for that case first.
    return std::clamp(chosen, 1, std::max(1, remaining[size_t(line)]));
}

std::vector<RefundItem> RefundScreen::_getSelectedRefundItems() const
{
    std::vector<RefundItem> items;
    if (!_order)
        return items;
    const std::vector<int> remaining = refundable();
    for (size_t i = 0; i < _order->items.size(); ++i) {
        const OrderItem &line = _order->items[i];
        // A ticked line with nothing left is skipped though its tick stays stored, so the
        // selection need not be cleaned up when the balance arrives.
        if (!_selected.value(line.id, false) || remaining[i] < 1)
            continue;
        RefundItem item;
        item.orderItemId = line.id;
        item.productId = line.productId;
        item.productName = line.productName;
        item.quantity = _chosenQuantity(int(i));
        item.unitPrice = line.price;
        // The line's tax is spread over its sold quantity: 6.00 on 4 units gives 1.50 each. A
        // quantity of zero or less gives no tax instead of a division by zero.
        item.taxPerUnit = line.quantity > 0 ? line.tax / line.quantity : 0.0;
        item.variantId = line.variantId;
        items.push_back(item);
    }
    return items;
}

RefundTotals RefundScreen::totals() const
{
    const std::vector<RefundItem> items = _getSelectedRefundItems();
    // Amounts are worked out only from the balance, so until it is read the figures are zero even
    // with lines ticked.
    if (!_balance || items.empty())
        return {0, Money::zero(), Money::zero(), Money::zero()};
    try {
        // The same planning that yields the totals also enforces what is left, and only its limit
        // exception is turned into zeros; other exceptions pass through.
        return planRefund(*_balance, items).totals;
    } catch (const GiveBackLimitException &) {
        // The spinners stay within what is left; a figure read before another device's refund
        // came in is refused by the refund itself.
        return {0, Money::zero(), Money::zero(), Money::zero()};
    }
}

void RefundScreen::_applyInset()
{
    if (!_lines)
        return;
    // The form has no member of its own and is reached as the parent of _lines. The padding
    // depends on the screen's size, so it is set again on each resize; without a form there is
    // nothing to do.
    if (auto *column = _lines->parentWidget(); column && column->layout()) {
        const int inset = int(ResponsiveContext(this).contentPadding());
        column->layout()->setContentsMargins(inset, inset, inset, inset);
    }
}

void RefundScreen::resizeEvent(QResizeEvent *event)
{
    DocumentFrame::resizeEvent(event);
    _applyInset();
}

void RefundScreen::_rebuild()
{
    ResponsiveContext ctx(this);
    _restartPage(ctx.text(QStringLiteral("Refund Order"), QStringLiteral("استرجاع طلب")));
    // The action bar stays from one rebuild to the next, so the old button must be taken out or a
    // second one would stand beside it.
    clearLayoutTree(actionBar()->layout());
    actionBar()->hide();
    // These point to widgets of the page just replaced. Null also serves as the sign that no form
    // is shown: _applyInset and _refreshLines test _lines, and _refreshSummary tests _process.
    _lines = nullptr;
    _reason = nullptr;
    _itemsRow = _taxRow = _amountRow = nullptr;
    _process = nullptr;
    _boxes.clear();

    const auto empty = [&](const QString &title) { _showEmptyFace(title, QStringLiteral("refundEmpty")); };
    switch (_phase) {
    case Phase::loading:
        _showLoadingFace();
        return;
    case Phase::failed:
        _showFailureFace(QStringLiteral("refundError"), _error, {});
        return;
    case Phase::missing:
        empty(ctx.text(QStringLiteral("No orders found"), QStringLiteral("لا توجد طلبات")));
        return;
    case Phase::cancelled:
        empty(ctx.text(QStringLiteral("Cannot refund a cancelled order"), QStringLiteral("لا يمكن استرجاع طلب ملغي")));
        return;
    case Phase::refunded:
        empty(ctx.text(QStringLiteral("This order has already been fully refunded"), QStringLiteral("تم استرجاع هذا الطلب بالكامل")));
        return;
    case Phase::ready:
        break;
    }

    auto *form = new QWidget(content());
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setSpacing(12);
    _buildForm(formColumn);
    formColumn->addStretch(1);
    column()->addWidget(form);
    showContent();

    const int inset = int(ctx.contentPadding());
    actionBar()->layout()->setContentsMargins(inset, 10, inset, inset);
    _process = new VButton(ctx.text(QStringLiteral("Process Refund"), QStringLiteral("معالجة الاسترجاع")),
                           [this] { _confirmAndProcess(); },
                           {.variant = VButtonVariant::danger, .size = VButtonSize::lg, .expanded = true, .icon = kUndo},
                           actionBar());
    _process->setObjectName(QStringLiteral("processRefund"));
    actionBar()->layout()->addWidget(_process);
    actionBar()->show();
    // The last three calls need the finished form and button. _refreshSummary in particular would
    // return early if _process were not yet set, leaving the figures blank and the button in its
    // initial state.
    _applyInset();
    _refreshLines();
    _refreshSummary();
}

// Builds the form's fixed parts and leaves the line rows and figures empty for _refreshLines and
// _refreshSummary to fill. The column must already belong to a widget, which becomes the parent of
// all that is added.
void RefundScreen::_buildForm(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    ResponsiveContext ctx(content);
    const auto theme = ctx.theme();
    column->addWidget(new _OrderInfoHeader(_order->order, content));
    column->addWidget(new VText(ctx.text(QStringLiteral("Select items to refund"), QStringLiteral("اختر العناصر للاسترجاع")),
                                theme->textTheme.titleMedium.withColor(theme->kit.text), content));
    _lines = new QWidget(content);
    _lines->setObjectName(QStringLiteral("refundLines"));
    columnIn(_lines, {}, 8);
    column->addWidget(_lines);

    column->addWidget(new VText(ctx.text(QStringLiteral("Refund Reason"), QStringLiteral("سبب الاسترجاع")),
                                theme->textTheme.labelMedium.withColor(theme->kit.muted), content));
    _reason = new QComboBox(content);
    _reason->setObjectName(QStringLiteral("refundReason"));
    _reason->setMinimumHeight(44);
    kit::dressComboBox(_reason);
    for (const ReasonLabel &label : reasonLabels())
        _reason->addItem(ctx.text(label.english, label.arabic), int(label.reason));
    // Qt emits activated only for a choice made by the user, so the setCurrentIndex call in
    // _refreshSummary does not write back to the provider.
    connect(_reason, &QComboBox::activated, this, [this](int index) {
        if (auto *scope = ProviderScope::of(this))
            scope->notifier(refundReasonProvider)->set(RefundReason(_reason->itemData(index).toInt()));
    });
    column->addWidget(_reason);

    auto *note = new VTextField({.label = ctx.text(QStringLiteral("Refund Note (optional)"), QStringLiteral("ملاحظة الاسترجاع (اختياري)")),
                                 .controller = _note,
                                 .maxLines = 3},
                                content);
    note->setObjectName(QStringLiteral("refundNote"));
    column->addWidget(note);

    // The card fills this struct with pointers to its three value rows, kept here so that later
    // refreshes change the values without building the card again.
    RefundSummaryRows summary;
    column->addWidget(refundSummaryCard(&summary, content));
    _itemsRow = summary.items;
    _taxRow = summary.tax;
    _amountRow = summary.amount;
}

void RefundScreen::_refreshLines()
{
    if (!_lines || !_order)
        return;
    auto *layout = static_cast<QVBoxLayout *>(_lines->layout());
    // All rows are made anew on each refresh, so everything they show must come from _selected,
    // _quantities and the balance, not from the old widgets.
    clearLayoutTree(layout);
    _boxes.clear();
    const std::vector<int> remaining = refundable();
    for (size_t i = 0; i < _order->items.size(); ++i) {
        const OrderItem &line = _order->items[i];
        const bool open = remaining[i] >= 1;
        // A closed line shows no tick, even if one was stored while it was still open.
        const bool ticked = open && _selected.value(line.id, false);
        const QString id = line.id;
        const SaleLineBalance *held = _balanceOf(line);
        // What was given back is held in base units and divided by the line's factor: 12 base
        // units at a factor of 6 show as 2.
        RefundLineRow::State state{.open = open, .ticked = ticked, .remaining = remaining[i]};
        // Refunded and returned alike, in the line's own unit.
        if (held && held->givenBackBase() > 0)
            state.givenBack = held->givenBackBase() / held->factor;
        if (ticked)
            state.chosen = _chosenQuantity(int(i));
        // The callbacks hold the line's id and not the line, since a new reading of the order
        // replaces the items. Unticking leaves the stored quantity, so ticking again brings the
        // earlier number back.
        auto *row = new RefundLineRow(line, state, whileAlive(this, [this, id](bool on) {
            _selected[id] = on;
            if (on && !_quantities.contains(id))
                _quantities[id] = 1;
            // Rebuilt after the tick has finished its own signal.
            QMetaObject::invokeMethod(this, [this] {
                _refreshLines();
                _refreshSummary();
            }, Qt::QueuedConnection);
        }), whileAlive(this, [this, id](int value) {
            // Stored as it comes; _chosenQuantity brings it within what is left each time it is
            // read.
            _quantities[id] = value;
            // Queued because the refresh removes the very row whose spinner is still sending this
            // signal.
            QMetaObject::invokeMethod(this, [this] {
                _refreshLines();
                _refreshSummary();
            }, Qt::QueuedConnection);
        }), _lines);
        // Added in line order, so a box's position matches that of its order item.
        _boxes << row->tick();
        layout->addWidget(row);
    }
}

void RefundScreen::_refreshSummary()
{
    auto *scope = ProviderScope::of(this);
    if (!_process || !scope)
        return;
    ResponsiveContext ctx(this);
    const std::vector<RefundItem> items = _getSelectedRefundItems();
    const RefundTotals totals = this->totals();
    // The three rows are set together in _buildForm and cleared together in _rebuild, so one test
    // covers them all.
    if (_itemsRow) {
        _itemsRow->setValue(QString::number(totals.quantity));
        _taxRow->setValue(Formatters::amount(totals.tax));
        _amountRow->setValue(Formatters::amount(totals.amount));
    }
    const std::optional<RefundReason> reason = scope->read(refundReasonProvider);
    if (_reason) {
        // An index of -1 shows no choice. A reason kept from an earlier refund is found by its
        // stored enum value and selected as soon as the form is built.
        const int index = reason ? _reason->findData(int(*reason)) : -1;
        if (_reason->currentIndex() != index)
            _reason->setCurrentIndex(index);
    }
    const bool loading = scope->read(refundLoadingProvider);
    _process->setLoading(loading);
    _process->setLabel(loading ? ctx.text(QStringLiteral("Processing..."), QStringLiteral("جاري المعالجة..."))
                               : ctx.text(QStringLiteral("Process Refund"), QStringLiteral("معالجة الاسترجاع")));
    // The button needs at least one line, a reason and no refund under way. _confirmAndProcess
    // tests the same three conditions again, so keep the two in step.
    _process->setEnabled(!items.empty() && reason.has_value() && !loading);
}

QCoro::Task<void> RefundScreen::_confirmAndProcess()
{
    auto *scope = ProviderScope::of(this);
    if (!scope || !_order)
        co_return;
    const std::optional<RefundReason> reason = scope->read(refundReasonProvider);
    // Lines and reason are fixed before the question is asked, so what is submitted is the
    // selection the user confirmed, even if the providers change meanwhile.
    const std::vector<RefundItem> items = _getSelectedRefundItems();
    if (items.empty() || !reason || scope->read(refundLoadingProvider))
        co_return;
    QPointer<RefundScreen> self(this);
    ResponsiveContext ctx(this);
    const RefundTotals totals = this->totals();
    const QString heading = ctx.text(QStringLiteral("Process Refund"), QStringLiteral("معالجة الاسترجاع"));
    const QString question = ctx.text(QStringLiteral("Are you sure you want to process this refund? This action cannot be undone."),
                                      QStringLiteral("هل أنت متأكد من معالجة هذا الاسترجاع؟ لا يمكن التراجع عن هذا الإجراء."))
                             + QStringLiteral("\n\n") + ctx.text(QStringLiteral("Refund Amount"), QStringLiteral("مبلغ الاسترجاع"))
                             + QStringLiteral(": ") + Formatters::amount(totals.amount);
    auto ask = VConfirmDialog::show(this, question, heading, {.confirmLabel = heading, .destructive = true, .icon = kUndo});
    const bool confirmed = co_await ask;
    // After the wait the screen may be gone. Neither a refusal nor a closed screen has touched the
    // flag yet, so nothing needs to be put back.
    if (!confirmed || !self)
        co_return;

    // Held by the notifiers themselves: the flag goes back whether or not the screen is still shown,
    // or the next refund screen would find its button disabled for good.
    auto loading = scope->notifier(refundLoadingProvider);
    // The watch set in the constructor answers this by disabling the button and changing its
    // label.
    loading->set(true);
    std::shared_ptr<RefundRepository> refunds = scope->read(refundRepositoryProvider);
    // The note and the id are copied out before the long wait, because the members cannot be read
    // once the screen is destroyed.
    const QString note = _note->text();
    const QString orderId = this->orderId();
    std::optional<QString> failure;
    // Another refund or return of the sale may have come in since the figures were read: what is
    // left is told in the user's language, not in the store's words.
    std::optional<GiveBackLimitException> limit;
    try {
        // An empty note is sent as no note.
        auto process = refunds->processRefund(items, note.isEmpty() ? std::nullopt : std::optional<QString>(note), orderId, *reason);
        co_await process;
    } catch (const GiveBackLimitException &e) {
        limit = e;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // Both catches lead here, so the flag is cleared on success and on failure, before any of the
    // returns below.
    loading->set(false);
    if (!failure && !limit) {
        // Done before the test of self: the refund has changed the sale, so the detail and the
        // list must be read again even if this screen was closed.
        scope->invalidate(orderDetailProvider(orderId));
        scope->invalidate(orderListProvider);
        if (self) {
            // Earlier toasts are removed first, so an old error does not stand beside the success.
            // The toast comes before the pop, since it needs the screen for its language and
            // place.
            VToast::removeAll(self);
            VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Refund processed successfully"), QStringLiteral("تم معالجة الاسترجاع بنجاح")),
                         {.kind = VToastKind::ok});
            if (auto router = AppRouter::of(self))
                router->pop();
        }
        co_return;
    }
    if (!self)
        co_return;
    VToast::removeAll(self);
    // At this point exactly one of the two is set, so failure can be dereferenced whenever limit
    // is empty. The limit text names the line and what is left of it.
    const QString why = limit ? giveBackLimitText(self, limit->lineName(), limit->left()) : *failure;
    VToast::show(self, ResponsiveContext(self).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + why,
                 {.kind = VToastKind::danger});
}

namespace {
// The same ":id" that opens the order's details names the sale to refund.
const ScreenRegistration refundRoutes{
    {"/orders/:id/refund", [](const RouteMatch &m) -> QWidget * { return new RefundScreen(m.pathParameter(QStringLiteral("id"))); }},
};
} // namespace

} // namespace velmora
