#pragma once

// What the purchase invoice detail screen does besides showing: approving a draft on the server
// (queued when the server cannot be reached, refused when it says no), bringing the server's
// invoices down again, and reading what a printed invoice shows.

#include "core/db/app_database.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "features/purchase/data/purchase_sources.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class HttpClient;
class PullService;
class SyncQueueDao;
struct ReceiptData;
struct ReceiptLabels;

enum class PurchaseInvoiceApproval {
    approved,    // the server accepted; the local row is "approved"
    notSynced,   // the invoice has no server id yet: nothing sent
    refused,     // the server answered 400 to 499: nothing stored or queued
    queued,      // no usable answer: the approval waits in the outbound queue
    alreadyQueued // no usable answer, and an approval of this invoice already waits there
};

struct PurchaseInvoiceApprovalResult {
    PurchaseInvoiceApproval outcome = PurchaseInvoiceApproval::notSynced;
    QString refusal; // the reply's body, or the failure's message, when refused
};

// The names a printed or listed invoice line shows.
struct PurchaseInvoiceLineNames {
    QString productName;                // the product's name, else the line's product id
    std::optional<QString> variantName; // the variant's name when the line names a variant that exists
};

class PurchaseInvoiceDetailService {
public:
    // The database, queue, tenant client and pull service.
    using Sources = PurchaseSources;

    explicit PurchaseInvoiceDetailService(Sources sources);

    // Sends the approval of a draft with a server id. A 2xx answer sets the local status
    // "approved"; 400 to 499 is a refusal; any other failure queues the approval (update,
    // priority 1), unless one is already waiting for this invoice. A failure of the queuing is
    // logged and reported as queued.
    QCoro::Task<PurchaseInvoiceApprovalResult> approve(QString invoiceId);

    // Brings down the purchase invoices the server changed since the last pull, with their lines.
    // Throws when the invoice cannot be read; the pull logs its own failures.
    QCoro::Task<void> refresh(QString invoiceId);

    QCoro::Task<std::optional<PurchaseInvoice>> invoice(QString invoiceId) const;
    QCoro::Task<std::vector<PurchaseInvoiceItem>> lines(QString invoiceId) const;
    // The product in the language asked for: its Arabic name in Arabic where it has one.
    QCoro::Task<PurchaseInvoiceLineNames> lineNames(QString productId, std::optional<QString> variantId, bool arabic = false) const;
    // The receipt of an invoice: its lines in the order read, the supplier's name, no currency
    // symbol; "cash" when paid in full or more, else "credit".
    QCoro::Task<ReceiptData> receipt(PurchaseInvoice invoice, ReceiptLabels labels, bool rtl) const;

    // The approval's body: the server id as a number when it reads as a whole number, else as text.
    static Json approvalBody(const QString &serverId);
    // "cash" once what is paid covers the total, "credit" before; both at the invoice currency's places.
    static QString paymentLabel(Money total, Money paid);

private:
    std::shared_ptr<AppDatabase> _db() const;
    Sources _sources;
};

std::shared_ptr<PurchaseInvoiceDetailService> makePurchaseInvoiceDetailService(Ref &ref);

inline const Provider<std::shared_ptr<PurchaseInvoiceDetailService>> purchaseInvoiceDetailServiceProvider{
    "purchaseInvoiceDetailServiceProvider", &makePurchaseInvoiceDetailService};

} // namespace velmora
