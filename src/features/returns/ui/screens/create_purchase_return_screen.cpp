#include "features/returns/ui/screens/create_purchase_return_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/returns/data/return_repository.h"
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
    _addItem = new VButton(QString(), whileAlive(this, [this] {
        auto adding = addProductLine(false);
        Q_UNUSED(adding);
    }), {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, this);
    _addItem->setObjectName(QStringLiteral("returnAddItem"));
    linesHeadingSlot()->addWidget(_addItem, 0, Qt::AlignVCenter);
}

ReturnFormScreen::Texts CreatePurchaseReturnScreen::texts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Create Purchase Return"), QStringLiteral("إنشاء مرتجع مشتريات")),
            ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")),
            ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
            ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون"))};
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
    QPointer<CreatePurchaseReturnScreen> self(this);
    auto reading = readOrShow<PurchaseInvoicePreload>(
        [id = *_purchaseInvoiceId](const ReturnFormReader &reader) { return reader.purchaseInvoicePreload(id); });
    const std::optional<PurchaseInvoicePreload> preload = co_await reading;
    if (!self || !preload || !self->takePreload(preload->fullyReturned, preload->lines, preload->supplier))
        co_return;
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
    auto picking = pickPartyFrom([](const ReturnFormReader &reader) { return reader.suppliers(); });
    Q_UNUSED(picking);
}

} // namespace velmora
