#pragma once

// The purchase invoices of the device that match the list's filter, live: an invoice stored,
// pulled or changed anywhere shows at once. A card opens the invoice; in the list layout a swipe
// (or the card's menu) starts a purchase return for it. The button at the end corner offers a
// direct invoice or an invoice from a purchase order picked in a sheet. The filter lives as long
// as the screen; presets keep it under "purchase_invoices".

#include "core/db/tables/purchase_invoices_table.h"
#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/ui/widgets/purchase_invoice_create_sheets.h"
#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"
#include "shared/filters/ui/filterable_list.h"

#include <QList>

namespace velmora {

class InvoiceSwipeSurface;
class PurchaseInvoiceCard;
class VButton;

class PurchaseInvoiceListScreen
    : public FilterableList<PurchaseInvoicesFilterState, PurchaseInvoice, PurchaseInvoicesActiveChips> {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("purchase_invoices");

    explicit PurchaseInvoiceListScreen(QWidget *parent = nullptr);
    ~PurchaseInvoiceListScreen() override;

    VButton *createButton() const { return endActionButton(); }
    const std::vector<PurchaseInvoice> &invoices() const { return rows(); }
    QList<PurchaseInvoiceCard *> cards() const;
    QList<InvoiceSwipeSurface *> swipeSurfaces() const;

    QCoro::Task<void> _showCreateOptions();
    QCoro::Task<void> _showSelectPO();
    // Always answers no: the card stays in the list.
    QCoro::Task<bool> _confirmPurchaseReturn(PurchaseInvoice invoice);
    void _openInvoice(const PurchaseInvoice &invoice);

private:
    void _retranslate() override;
    QWidget *_buildItem(const PurchaseInvoice &invoice, QWidget *parent) override;
    int _activeCount() const override;
    std::optional<QString> _suggestedPresetName() const override;
    void _emptyActionTapped() override;
    void _endActionTapped() override;
};

} // namespace velmora
