/*
 * Builds the form for goods going back to a supplier and registers it under its route, where an
 * invoice id may come along. With an id, startUp() reads that invoice's preload, hands its lines
 * and supplier to the base form, and keeps the invoice as the link. The link then decides both the
 * source banner and the invoice id that creator() puts into the draft, until unlinkSource() drops
 * it.
 */
#include "features/returns/ui/screens/create_purchase_return_screen.h"

#include "core/router/ui/screen_registry.h"
#include "core/utils/formatters.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "shared/extensions/responsive_context.h"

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
}

ReturnFormScreen::Texts CreatePurchaseReturnScreen::texts() const
{
    const ResponsiveContext ctx(this);
    return {ctx.text(QStringLiteral("Create Purchase Return"), QStringLiteral("إنشاء مرتجع مشتريات")),
            ctx.text(QStringLiteral("Supplier"), QStringLiteral("مورد")),
            ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
            ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")),
            notOnSourceText(this, ReturnKind::Purchase)};
}

void CreatePurchaseReturnScreen::retranslateOwn()
{
    // Runs again after the preload links an invoice, so the banner is filled then as well; a
    // return on its own has none to show.
    if (_linkedInvoice) {
        const PurchaseInvoice &invoice = *_linkedInvoice;
        showSource(QStringLiteral("مرتجع للفاتورة #") + invoice.invoiceNumber,
                   Formatters::amount(invoice.total) + QStringLiteral(" — ") + Formatters::date(invoice.invoiceDate));
    }
}

ReturnSaveController::Create CreatePurchaseReturnScreen::creator() const
{
    auto draft = this->draft<NewPurchaseReturn>();
    // Taken from the linked invoice, not from the id the screen was opened with: after unlinking,
    // or when the preload was not accepted, the return is stored without an invoice.
    draft.purchaseInvoiceId = _linkedInvoice ? std::optional<QString>(_linkedInvoice->id) : std::nullopt;
    // The draft is captured by value, so edits made while a save runs do not reach it.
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
    // The screen may have been destroyed during the read, so self is tested before anything else
    // touches it. A preload that takePreload() turns down leaves the form unlinked.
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

void CreatePurchaseReturnScreen::addLine()
{
    // Dropping the task does not cancel it: a QCoro coroutine starts at the call and runs on by
    // itself.
    auto adding = addProductLine(false);
    Q_UNUSED(adding);
}

void CreatePurchaseReturnScreen::pickParty()
{
    auto picking = pickPartyFrom([](const ReturnFormReader &reader) { return reader.suppliers(); });
    Q_UNUSED(picking);
}

} // namespace velmora
