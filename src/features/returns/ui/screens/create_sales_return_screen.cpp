#include "features/returns/ui/screens/create_sales_return_screen.h"

#include "core/platform/exception_text.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_order_picker_sheet.h"
#include "features/returns/ui/widgets/return_product_picker_sheet.h"
#include "features/returns/ui/widgets/return_sale_line_picker_sheet.h"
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
    QPointer<CreateSalesReturnScreen> self(this);
    _loadFromOrderButton = new VButton(QString(), [self] {
        if (self) {
            auto loading = self->_loadFromOrder();
            Q_UNUSED(loading);
        }
    }, {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true, .icon = MaterialIcon::receipt}, this);
    _loadFromOrderButton->setObjectName(QStringLiteral("returnLoadFromOrder"));
    extraFieldsSlot()->addSpacing(6);
    extraFieldsSlot()->addWidget(_loadFromOrderButton);

    _refundLabel = new VText(QString(), {}, this);
    extraFieldsSlot()->addSpacing(6);
    extraFieldsSlot()->addWidget(_refundLabel);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString &method : {RefundMethod::cash, RefundMethod::bank, RefundMethod::receivable}) {
        auto *chip = new VChip(QString(), {.selected = method == _refundMethod, .onTap = [self, method] {
                                               if (self)
                                                   self->setRefundMethod(method);
                                           }},
                               this);
        chip->setObjectName(QStringLiteral("refundMethod:") + method);
        chips->addWidget(chip);
        _refundChips.emplace_back(method, chip);
    }
    chips->addStretch(1);
    extraFieldsSlot()->addLayout(chips);

    _addItemButton = new VButton(QString(), [self] {
        if (self) {
            auto adding = self->_addItem();
            Q_UNUSED(adding);
        }
    }, {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, this);
    _addItemButton->setObjectName(QStringLiteral("returnAddItem"));
    linesHeadingSlot()->addWidget(_addItemButton, 0, Qt::AlignVCenter);
}

void CreateSalesReturnScreen::setRefundMethod(QString method)
{
    _refundMethod = std::move(method);
    for (auto &[value, chip] : _refundChips)
        chip->setSelected(value == _refundMethod);
    formChanged();
}

ReturnFormScreen::Texts CreateSalesReturnScreen::texts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Create Sales Return"), QStringLiteral("إنشاء مرتجع مبيعات")),
            ctx.text(QStringLiteral("Customer"), QStringLiteral("عميل")),
            ctx.text(QStringLiteral("Select Customer"), QStringLiteral("اختر عميل"))};
}

void CreateSalesReturnScreen::retranslateOwn()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    _refundLabel->setTextStyle(theme->textTheme.labelLarge.withWeight(600).withColor(theme->kit.textSoft));
    _refundLabel->setText(ctx.text(QStringLiteral("Refund Method"), QStringLiteral("طريقة الاسترداد")));
    _loadFromOrderButton->setLabel(ctx.text(QStringLiteral("Load from Order"), QStringLiteral("تحميل من طلب")));
    _addItemButton->setLabel(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")));
    for (auto &[value, chip] : _refundChips) {
        if (value == RefundMethod::cash)
            chip->setLabel(ctx.text(QStringLiteral("Cash"), QStringLiteral("نقدي")));
        else if (value == RefundMethod::bank)
            chip->setLabel(ctx.text(QStringLiteral("Bank"), QStringLiteral("بنكي")));
        else
            chip->setLabel(ctx.text(QStringLiteral("Receivable"), QStringLiteral("ذمة")));
    }
    if (_linkedOrder) {
        const Order &order = *_linkedOrder;
        showSource(QStringLiteral("مرتجع للفاتورة #") + ReturnOrderPickerSheet::labelOf(order),
                   Formatters::amount(order.orderAmount) + QStringLiteral(" — ") + Formatters::date(order.createdAt));
    }
}

ReturnSaveController::Create CreateSalesReturnScreen::creator() const
{
    NewSalesReturn draft;
    draft.contactId = partyId();
    draft.items = lines();
    draft.notes = notesText();
    draft.orderId = _linkedOrder ? std::optional<QString>(_linkedOrder->id) : std::nullopt;
    draft.reason = reasonText();
    draft.refundMethod = _refundMethod;
    draft.returnDate = returnDate();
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
    _linkedOrder.reset();
    _saleBalance.reset();
    ReturnFormScreen::unlinkSource();
}

void CreateSalesReturnScreen::pickParty()
{
    auto picking = _pickCustomer();
    Q_UNUSED(picking);
}

QCoro::Task<void> CreateSalesReturnScreen::_pickCustomer()
{
    QPointer<CreateSalesReturnScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::vector<Contact> customers;
    try {
        auto reading = reader->customers();
        customers = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    const ResponsiveContext ctx(self);
    auto picking = ReturnContactPickerSheet::show(self, std::move(customers), ctx.text(QStringLiteral("Select Customer"), QStringLiteral("اختر عميل")),
                                                  ctx.text(QStringLiteral("No customers found"), QStringLiteral("لا يوجد عملاء")));
    const std::optional<Contact> picked = co_await picking;
    if (!self || !picked)
        co_return;
    self->setParty(picked->id, picked->name);
}

QCoro::Task<void> CreateSalesReturnScreen::_preloadFromOrderId(QString orderId)
{
    QPointer<CreateSalesReturnScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::optional<OrderPreload> preload;
    try {
        auto reading = reader->orderPreload(orderId);
        preload = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || !preload)
        co_return;
    if (preload->fullyReturned) {
        // Arabic in both languages; the form stays as it was.
        self->showFullyReturned(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد"));
        co_return;
    }
    if (auto notifier = self->items())
        notifier->replaceAll(preload->lines);
    // A sale without a (known) customer leaves the one chosen before.
    if (preload->customer)
        self->setParty(preload->customer->id, preload->customer->name);
    self->_linkedOrder = preload->order;
    self->_saleBalance = preload->balance;
    self->retranslateOwn();
}

QCoro::Task<void> CreateSalesReturnScreen::_loadFromOrder()
{
    QPointer<CreateSalesReturnScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::vector<Order> orders;
    try {
        auto reading = reader->completedOrders();
        orders = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (orders.empty()) {
        self->showError(ResponsiveContext(self).text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")));
        co_return;
    }
    auto picking = ReturnOrderPickerSheet::show(self, std::move(orders));
    const std::optional<Order> picked = co_await picking;
    if (!self || !picked)
        co_return;
    auto preload = self->_preloadFromOrderId(picked->id);
    co_await preload;
}

QCoro::Task<void> CreateSalesReturnScreen::_addItem()
{
    QPointer<CreateSalesReturnScreen> self(this);
    if (_linkedOrder && _saleBalance) {
        // A return of a sale takes back what the sale sold, no more of it than it has left.
        std::vector<ReturnItemInput> left = saleLinesLeft(*_saleBalance, lines());
        if (left.empty()) {
            showError(ResponsiveContext(this).text(QStringLiteral("Nothing of this sale is left to give back"),
                                                   QStringLiteral("لم يتبقَّ من هذه الفاتورة شيء للإرجاع")));
            co_return;
        }
        auto picking = ReturnSaleLinePickerSheet::show(this, std::move(left));
        const std::optional<ReturnItemInput> picked = co_await picking;
        if (!self || !picked)
            co_return;
        auto asking = ReturnItemQuantityDialog::showSaleLine(self, *picked);
        const std::optional<ReturnItemInput> line = co_await asking;
        if (!self || !line)
            co_return;
        if (auto notifier = self->items())
            notifier->addItem(*line);
        co_return;
    }
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::vector<Product> products;
    try {
        auto reading = reader->activeProducts();
        products = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    auto picking = ReturnProductPickerSheet::show(self, std::move(products), &ReturnProductPickerSheet::salesSubtitle, true);
    const std::optional<Product> product = co_await picking;
    if (!self || !product)
        co_return;
    auto asking = ReturnItemQuantityDialog::show(self, *product, ReturnItemQuantityDialog::Kind::sales);
    const std::optional<ReturnItemInput> line = co_await asking;
    if (!self || !line)
        co_return;
    // The same product may come more than once: lines are not merged.
    if (auto notifier = self->items())
        notifier->addItem(*line);
}

} // namespace velmora
