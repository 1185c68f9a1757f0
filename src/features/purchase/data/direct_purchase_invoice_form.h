#pragma once

// What the direct purchase invoice screen computes from the lines being entered: the totals it
// shows, which are the ones the service stores (so the list and the detail agree with the screen),
// and the invoice lines it hands over.

#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct DirectInvoiceTotals {
    double subtotal = 0.0;   // Σ quantity × unit price
    double tax = 0.0;        // Σ the lines' tax amounts
    double discount = 0.0;   // Σ the lines' discounts (a negative discount counts as none, as stored)
    double grandTotal = 0.0; // subtotal + tax − discount

    bool operator==(const DirectInvoiceTotals &) const = default;
};

DirectInvoiceTotals directInvoiceTotals(const std::vector<PurchaseOrderItemInput> &lines);
// Grand total − paid, 0 when that is negative.
double directInvoiceRemaining(const DirectInvoiceTotals &totals, double paid);

// The tax rate is the tax as a percent of quantity × unit price (0 when that is not above 0); the
// line total is quantity × unit price + tax − discount.
std::vector<PurchaseInvoiceLineItem> directInvoiceLines(const std::vector<PurchaseOrderItemInput> &lines);

// The trimmed text as a number; none when it does not read as one.
std::optional<double> directInvoiceNumber(const QString &text);
// A text typed as an amount: 0 when it does not read as a finite number.
double directInvoiceAmount(const QString &text);
// A whole rate without decimals (1, not 1.0), any other in its shortest decimal form.
QString directInvoiceRateText(double rate);

} // namespace velmora
