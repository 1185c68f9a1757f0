#pragma once

// What the purchase invoice screens read: the service that makes invoices, and the proposal of
// what an order has left to invoice, computed once per subscription and again when invalidated.

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/purchase/data/purchase_invoice_service.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace velmora {

// The same service, as the invoice screen reads it.
inline const Provider<std::shared_ptr<PurchaseInvoiceService>> createPurchaseInvoiceProvider{
    "createPurchaseInvoiceProvider", [](Ref &ref) { return ref.read(purchaseInvoiceServiceProvider); }};

// The summary of an order by local id; a refusal is the future's exception.
inline const ProviderFamily<QFuture<PurchaseInvoiceSummary>, QString> purchaseInvoiceSummaryProvider{
    "purchaseInvoiceSummaryProvider",
    [](Ref &ref, QString orderId) { return toFuture(ref.watch(purchaseInvoiceServiceProvider)->getInvoiceSummary(orderId)); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
