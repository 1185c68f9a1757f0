#include "features/returns/ui/screens/create_purchase_return_screen.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_product_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"

#include <QHBoxLayout>
#include <QPointer>

namespace velmora {

namespace {

const ScreenRegistration purchaseReturnScreens{
    {"/returns/purchase/create", [](const RouteMatch &m) -> QWidget * {
         return new CreatePurchaseReturnScreen(m.extraMapText(QStringLiteral("purchase_invoice_id")));
     }},
};

} // namespace

CreatePurchaseReturnScreen::CreatePurchaseReturnScreen(std::optional<QString> purchaseInvoiceId, QWidget *parent)
    : ReturnFormScreen(&ReturnRepository::approvePurchaseReturn, parent), _purchaseInvoiceId(std::move(purchaseInvoiceId))
{
    setObjectName(QStringLiteral("createPurchaseReturn"));
    QPointer<CreatePurchaseReturnScreen> self(this);
    _addItem = new VButton(QString(), [self] {
        if (self) {
            auto adding = self->_addItemFlow();
            Q_UNUSED(adding);
        }
    }, {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, this);
    _addItem->setObjectName(QStringLiteral("returnAddItem"));
    linesHeadingSlot()->addWidget(_addItem, 0, Qt::AlignVCenter);
}

ReturnFormScreen::Texts CreatePurchaseReturnScreen::texts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Create Purchase Return"), QStringLiteral("إنشاء مرتجع مشتريات")),
            ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")),
            ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد"))};
}

void CreatePurchaseReturnScreen::retranslateOwn()
{
    _addItem->setLabel(ResponsiveContext(this).text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")));
    if (_linkedInvoice) {
        const PurchaseInvoice &invoice = *_linkedInvoice;
        showSource(QStringLiteral("مرتجع للفاتورة #") + invoice.invoiceNumber,
                   Formatters::amount(invoice.total) + QStringLiteral(" — ") + Formatters::date(invoice.invoiceDate));
    }
}

ReturnSaveController::Create CreatePurchaseReturnScreen::creator() const
{
    NewPurchaseReturn draft;
    draft.contactId = partyId();
    draft.items = lines();
    draft.notes = notesText();
    draft.purchaseInvoiceId = _linkedInvoice ? std::optional<QString>(_linkedInvoice->id) : std::nullopt;
    draft.reason = reasonText();
    draft.returnDate = returnDate();
    return [draft](std::shared_ptr<ReturnRepository> repository) { return repository->createPurchaseReturn(draft); };
}

QCoro::Task<void> CreatePurchaseReturnScreen::startUp()
{
    if (!_purchaseInvoiceId)
        co_return;
    auto preload = _preloadFromInvoiceId(*_purchaseInvoiceId);
    co_await preload;
}

QCoro::Task<void> CreatePurchaseReturnScreen::_preloadFromInvoiceId(QString invoiceId)
{
    QPointer<CreatePurchaseReturnScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::optional<PurchaseInvoicePreload> preload;
    try {
        auto reading = reader->purchaseInvoicePreload(invoiceId);
        preload = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self || !preload)
        co_return;
    if (preload->fullyReturned) {
        // Arabic in both languages.
        self->showFullyReturned(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد"));
        co_return;
    }
    if (auto notifier = self->items())
        notifier->replaceAll(preload->lines);
    if (preload->supplier)
        self->setParty(preload->supplier->id, preload->supplier->name);
    self->_linkedInvoice = preload->invoice;
    self->retranslateOwn();
}

void CreatePurchaseReturnScreen::unlinkSource()
{
    _linkedInvoice.reset();
    ReturnFormScreen::unlinkSource();
}

void CreatePurchaseReturnScreen::pickParty()
{
    auto picking = _pickSupplier();
    Q_UNUSED(picking);
}

QCoro::Task<void> CreatePurchaseReturnScreen::_pickSupplier()
{
    QPointer<CreatePurchaseReturnScreen> self(this);
    std::shared_ptr<ReturnFormReader> reader = scope() ? scope()->read(returnFormReaderProvider) : nullptr;
    if (!reader)
        co_return;
    std::vector<Contact> suppliers;
    try {
        auto reading = reader->suppliers();
        suppliers = co_await reading;
    } catch (...) {
        if (self)
            self->showError(exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    const ResponsiveContext ctx(self);
    auto picking = ReturnContactPickerSheet::show(self, std::move(suppliers), ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                                                  ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")));
    const std::optional<Contact> picked = co_await picking;
    if (!self || !picked)
        co_return;
    self->setParty(picked->id, picked->name);
}

QCoro::Task<void> CreatePurchaseReturnScreen::_addItemFlow()
{
    QPointer<CreatePurchaseReturnScreen> self(this);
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
    auto picking = ReturnProductPickerSheet::show(self, std::move(products));
    const std::optional<Product> product = co_await picking;
    if (!self || !product)
        co_return;
    auto asking = ReturnItemQuantityDialog::show(self, *product);
    const std::optional<ReturnItemInput> line = co_await asking;
    if (!self || !line)
        co_return;
    if (auto notifier = self->items())
        notifier->addItem(*line);
}

} // namespace velmora
