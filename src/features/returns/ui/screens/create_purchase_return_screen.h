#pragma once

// Goods sent back to a supplier, on their own or against one purchase invoice, saved as a draft or
// saved and approved at once. Opened with an invoice, the form starts from what that invoice still
// has to give back.

#include "core/db/tables/purchase_invoices_table.h"
#include "features/returns/ui/screens/return_form_screen.h"

namespace velmora {

class CreatePurchaseReturnScreen : public ReturnFormScreen {
    Q_OBJECT
public:
    explicit CreatePurchaseReturnScreen(std::optional<QString> purchaseInvoiceId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<PurchaseInvoice> &linkedInvoice() const { return _linkedInvoice; }

protected:
    QCoro::Task<void> startUp() override;
    Texts texts() const override;
    ReturnSaveController::Create creator() const override;
    QString fallbackLocation() const override { return QStringLiteral("/returns/purchase"); }
    void retranslateOwn() override;
    void pickParty() override;
    void addLine() override;
    void unlinkSource() override;

private:
    std::optional<QString> _purchaseInvoiceId;
    std::optional<PurchaseInvoice> _linkedInvoice;
};

} // namespace velmora
