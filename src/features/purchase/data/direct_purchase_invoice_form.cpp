/*
 * Works out the totals and invoice lines of a directly entered purchase, and turns typed text into
 * numbers and rates into text. The functions keep no state. The totals and the invoice lines both
 * rest on the same lineTotal() of each entered line, so the discount derived for the totals fits
 * the line totals handed to the service.
 */
#include "features/purchase/data/direct_purchase_invoice_form.h"

#include "core/utils/number_text.h"
#include "features/purchase/data/purchase_references.h"

#include <algorithm>
#include <cmath>

namespace velmora {

DirectInvoiceTotals directInvoiceTotals(const std::vector<PurchaseOrderItemInput> &lines)
{
    std::vector<double> nets, taxes, discounts;
    for (const PurchaseOrderItemInput &line : lines) {
        // A net of 2 × 50 = 100 with tax 10 and a line total of 105 gives a discount of 100 + 10 −
        // 105 = 5.
        const double net = line.quantity * line.unitPrice;
        nets.push_back(net);
        taxes.push_back(line.tax);
        // The service reads the discount back out of the line total and never stores it below 0.
        discounts.push_back(std::max(0.0, purchaseSum({net, line.tax, -line.lineTotal()})));
    }
    DirectInvoiceTotals t;
    t.subtotal = purchaseSum(nets);
    t.tax = purchaseSum(taxes);
    t.discount = purchaseSum(discounts);
    t.grandTotal = purchaseSum({t.subtotal, t.tax, -t.discount});
    return t;
}

double directInvoiceRemaining(const DirectInvoiceTotals &totals, double paid)
{
    return std::max(0.0, purchaseSum({totals.grandTotal, -paid}));
}

std::vector<PurchaseInvoiceLineItem> directInvoiceLines(const std::vector<PurchaseOrderItemInput> &lines)
{
    std::vector<PurchaseInvoiceLineItem> out;
    out.reserve(lines.size());
    for (const PurchaseOrderItemInput &line : lines) {
        PurchaseInvoiceLineItem item;
        item.productId = line.productId;
        item.variantId = line.variantId;
        item.quantity = line.quantity;
        item.unitPrice = line.unitPrice;
        const double net = line.quantity * line.unitPrice;
        // Tax 9 on a net of 50 gives 18; a free line would divide by zero, so its rate is 0 while
        // its tax amount is kept.
        item.taxRate = net > 0 ? line.tax / net * 100.0 : 0.0;
        item.taxAmount = line.tax;
        item.lineTotal = line.lineTotal();
        // The unit the sheet offered: the service takes the line into stock in base units.
        item.unitId = line.unitId;
        // A missing unit, or a factor that is missing or not above 0, counts the quantity as base
        // units already.
        item.conversionFactor = line.unitId && line.conversionFactor && *line.conversionFactor > 0 ? *line.conversionFactor : 1.0;
        item.warehouseId = line.warehouseId;
        item.batchNumber = line.batchNumber;
        item.expiryDate = line.expiryDate;
        item.manufactureDate = line.manufactureDate;
        out.push_back(std::move(item));
    }
    return out;
}

std::optional<double> directInvoiceNumber(const QString &text)
{
    return NumberText::decimal(text);
}

double directInvoiceAmount(const QString &text)
{
    return directInvoiceNumber(text).value_or(0.0);
}

QString directInvoiceRateText(double rate)
{
    // The bound keeps the cast within qint64; 18.0 gives "18" and 12.5 gives "12.5".
    if (std::isfinite(rate) && rate == std::floor(rate) && std::abs(rate) < 1e15)
        return QString::number(qint64(rate));
    return QString::number(rate, 'g', 15);
}

} // namespace velmora
