#pragma once

// The cards of a purchase invoice's detail: its header, its lines, its totals and its notes. Each
// says back what it shows, for the screen's tests.

#include "core/db/tables/purchase_invoices_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace velmora {

class VButton;

struct InvoiceHeaderShown {
    QString status;
    QString returned; // the return badge, empty when there is none
    bool pendingSync = false;
};
QWidget *invoiceHeaderCard(const PurchaseInvoice &inv, InvoiceHeaderShown *shown, QWidget *parent);

// Each line's product and variant name, by line; empty while they are read.
using InvoiceLineNames = std::vector<std::pair<QString, std::optional<QString>>>;
// The lines, "name[ (variant)] — quantity × price — total" each in `texts`; without lines, the face
// whose button (`refreshButton`) reads them from the server again.
QWidget *invoiceLinesCard(const std::vector<PurchaseInvoiceItem> &lines, const InvoiceLineNames &lineNames, QStringList *texts,
                          std::function<void()> refresh, VButton **refreshButton, QWidget *parent);

struct InvoiceTotalRow {
    QString label;
    QString value;
    bool emphasised = false;
};
QWidget *invoiceTotalsCard(const PurchaseInvoice &inv, std::vector<InvoiceTotalRow> *shown, QWidget *parent);
QWidget *invoiceNotesCard(const QString &text, QWidget *parent);

} // namespace velmora
