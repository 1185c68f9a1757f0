/*
 * Builds the form for goods a customer gives back and registers it under its route, adding a
 * refund method and a button that loads a past sale. A sale arrives by the route's id or from the
 * order picker, and both ways end in _preloadFromOrderId(), which links the order together with
 * its balance. While both are set, new lines are chosen from what the sale has left; otherwise any
 * product can be added. creator() puts the linked order and the chosen refund method into the
 * draft that the save stores.
 */
#include "features/returns/ui/screens/create_sales_return_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_order_picker_sheet.h"
#include "features/returns/ui/widgets/return_sale_line_picker_sheet.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenRegistration salesReturnScreens{
    {"/returns/sales/create", [](const RouteMatch &m) -> QWidget * {
         return new CreateSalesReturnScreen(m.extraMapText(QStringLiteral("order_id")));
     }},
};

} // namespace

CreateSalesReturnScreen::CreateSalesReturnScreen(std::optional<QString> orderId, QWidget *parent)
    : ReturnFormScreen(&ReturnRepository::approveSalesReturn, parent), _orderId(std::move(orderId)), _refundMethod(RefundMethod::cash)
{
    setObjectName(QStringLiteral("createSalesReturn"));
    // The label stays empty here, as do those of the refund caption and the chips;
    // retranslateOwn() fills them in the current language.
    _loadFromOrderButton = new VButton(QString(), whileAlive(this, [this] {
        auto loading = _loadFromOrder();
        Q_UNUSED(loading);
    }), {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true, .icon = MaterialIcon::receipt}, this);
    _loadFromOrderButton->setObjectName(QStringLiteral("returnLoadFromOrder"));
    extraFieldsSlot()->addSpacing(6);
    extraFieldsSlot()->addWidget(_loadFromOrderButton);

    _refundLabel = new VText(QString(), {}, this);
    extraFieldsSlot()->addSpacing(6);
    extraFieldsSlot()->addWidget(_refundLabel);
    auto *chips = rowIn(nullptr, {}, 8);
    for (const QString &method : {RefundMethod::cash, RefundMethod::bank, RefundMethod::receivable}) {
        auto *chip = new VChip(QString(), {.selected = method == _refundMethod, .onTap = whileAlive(this, [this, method] { setRefundMethod(method); })},
                               this);
        chip->setObjectName(QStringLiteral("refundMethod:") + method);
        chips->addWidget(chip);
        // The method is kept beside its chip, since both the selection and the label are worked
        // out from that value later.
        _refundChips.emplace_back(method, chip);
    }
    chips->addStretch(1);
    extraFieldsSlot()->addLayout(chips);
}

void CreateSalesReturnScreen::setRefundMethod(QString method)
{
    _refundMethod = std::move(method);
    // Every chip is set anew from the one stored value, so picking bank after cash clears cash in
    // the same pass.
    for (auto &[value, chip] : _refundChips)
        chip->setSelected(value == _refundMethod);
    // The refund method is part of the draft, so changing it has to count as a change of the form
    // like any other field.
    formChanged();
}

ReturnFormScreen::Texts CreateSalesReturnScreen::texts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Create Sales Return"), QStringLiteral("إنشاء مرتجع مبيعات")),
            ctx.text(QStringLiteral("Customer"), QStringLiteral("عميل")),
            ctx.text(QStringLiteral("Select Customer"), QStringLiteral("اختر عميل")),
            ctx.text(QStringLiteral("No customers found"), QStringLiteral("لا يوجد عملاء")),
            notOnSourceText(this, ReturnKind::Sales)};
}

void CreateSalesReturnScreen::retranslateOwn()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    _refundLabel->setTextStyle(theme->textTheme.labelLarge.withWeight(600).withColor(theme->kit.textSoft));
    _refundLabel->setText(ctx.text(QStringLiteral("Refund Method"), QStringLiteral("طريقة الاسترداد")));
    _loadFromOrderButton->setLabel(ctx.text(QStringLiteral("Load from Order"), QStringLiteral("تحميل من طلب")));
    for (auto &[value, chip] : _refundChips) {
        const RefundMethodWords words = refundMethodWords(value);
        chip->setLabel(ctx.text(words.english, words.arabic));
    }
    if (_linkedOrder) {
        const Order &order = *_linkedOrder;
        showSource(QStringLiteral("مرتجع للفاتورة #") + ReturnOrderPickerSheet::labelOf(order),
                   Formatters::amount(order.orderAmount) + QStringLiteral(" — ") + Formatters::date(order.createdAt));
    }
}

ReturnSaveController::Create CreateSalesReturnScreen::creator() const
{
    auto draft = this->draft<NewSalesReturn>();
    // Only a sale that is still linked is named; after unlinkSource() the same lines are stored as
    // a return without a sale.
    draft.orderId = _linkedOrder ? std::optional<QString>(_linkedOrder->id) : std::nullopt;
    draft.refundMethod = _refundMethod;
    // The lambda owns its copy of the draft, so it does not depend on the screen still being there
    // when the save calls it.
    return [draft](std::shared_ptr<ReturnRepository> repository) { return repository->createSalesReturn(draft); };
}

QCoro::Task<void> CreateSalesReturnScreen::startUp()
{
    if (!_orderId)
        co_return;
    auto preload = _preloadFromOrderId(*_orderId);
    co_await preload;
}

void CreateSalesReturnScreen::unlinkSource()
{
    // Order and balance go together: a balance left behind would belong to a sale the form no
    // longer names.
    _linkedOrder.reset();
    _saleBalance.reset();
    ReturnFormScreen::unlinkSource();
}

void CreateSalesReturnScreen::addLine()
{
    auto adding = _addItem();
    Q_UNUSED(adding);
}

void CreateSalesReturnScreen::pickParty()
{
    auto picking = _pickCustomer();
    Q_UNUSED(picking);
}

QCoro::Task<void> CreateSalesReturnScreen::_pickCustomer()
{
    auto picking = pickPartyFrom([](const ReturnFormReader &reader) { return reader.customers(); });
    co_await picking;
}

QCoro::Task<void> CreateSalesReturnScreen::_preloadFromOrderId(QString orderId)
{
    QPointer<CreateSalesReturnScreen> self(this);
    auto reading = readOrShow<OrderPreload>([orderId](const ReturnFormReader &reader) { return reader.orderPreload(orderId); });
    const std::optional<OrderPreload> preload = co_await reading;
    // The screen is tested first, as it may have closed during the read. When takePreload()
    // answers false, the order and balance linked before are not replaced here.
    if (!self || !preload || !self->takePreload(preload->fullyReturned, preload->lines, preload->customer))
        co_return;
    // Linked only once the lines and customer have been taken over, so the banner and the draft
    // never name a sale whose preload was turned down.
    self->_linkedOrder = preload->order;
    self->_saleBalance = preload->balance;
    self->retranslateOwn();
}

QCoro::Task<void> CreateSalesReturnScreen::_loadFromOrder()
{
    QPointer<CreateSalesReturnScreen> self(this);
    auto reading = readOrShow<std::vector<Order>>([](const ReturnFormReader &reader) { return reader.completedOrders(); });
    std::optional<std::vector<Order>> orders = co_await reading;
    // No value means the read gave nothing and the flow just ends; an empty list is a successful
    // read without completed orders and gets its own message below.
    if (!self || !orders)
        co_return;
    if (orders->empty()) {
        self->showError(ResponsiveContext(self).text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
        co_return;
    }
    auto picking = ReturnOrderPickerSheet::show(self, std::move(*orders));
    const std::optional<Order> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // The picker yields just the order, so its lines, customer and balance are read by the same
    // path as for a sale named by the route.
    auto preload = self->_preloadFromOrderId(picked->id);
    co_await preload;
}

QCoro::Task<void> CreateSalesReturnScreen::_addItem()
{
    // Without a linked sale there is no balance to hold the line against, so the line comes from
    // the general product picker.
    if (!_linkedOrder || !_saleBalance) {
        auto adding = addProductLine(true);
        co_await adding;
        co_return;
    }
    QPointer<CreateSalesReturnScreen> self(this);
    // A return of a sale takes back what the sale sold, no more of it than it has left.
    std::vector<ReturnItemInput> left = saleLinesLeft(*_saleBalance, lines());
    // The lines already on the form are passed in along with the balance, so this can also be
    // reached after lines were added here, not only for a sale with nothing left at the start.
    if (left.empty()) {
        showError(ResponsiveContext(this).text(QStringLiteral("Nothing of this sale is left to give back"),
                                               QStringLiteral("لم يتبقَّ من هذه الفاتورة شيء للإرجاع")));
        co_return;
    }
    // Nothing has been awaited yet on this path, so this is still valid here; after each wait
    // below, self is tested instead.
    auto picking = ReturnSaleLinePickerSheet::show(this, std::move(left));
    const std::optional<ReturnItemInput> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // The picked line goes on to the quantity dialog, and closing either one without a choice adds
    // nothing.
    auto asking = ReturnItemQuantityDialog::showSaleLine(self, *picked);
    const std::optional<ReturnItemInput> line = co_await asking;
    if (!self || !line)
        co_return;
    // The line is added to the shared list through its notifier; when there is none, the line is
    // dropped without a message.
    if (auto notifier = self->items())
        notifier->addItem(*line);
}

} // namespace velmora
