#pragma once

// How the tenant keeps the books of a sale and of what comes back of it: every figure is worked out
// of the lines as the server would (quantity × factor for the stock, the line's discount off,
// tax inside the price or on top of it, each line's money rounded once at the base currency's
// places), never taken from what the till says its totals are. What was given back of a sale,
// by refunds and by returns, is one figure per line that both draw on and neither may pass.

#include "support/fake_tenant_routes.h"

#include <optional>
#include <variant>
#include <vector>

namespace velmora::test::tenant_routes {

// One line of a sale as the tenant reckons it.
struct SaleLineBook {
    Json productId;
    Json variantId;   // null for the product itself
    Json warehouseId; // the line's, else the sale's
    Json unitId;      // null for the base unit
    QString name;
    double quantity = 0.0; // in the line's unit
    double factor = 1.0;   // base units in one of the line's unit
    double price = 0.0;    // of one line unit
    double cost = 0.0;     // of one base unit
    double tax = 0.0;      // the whole line's
    double discount = 0.0; // the whole line's
    bool taxInclusive = false;
    double net = 0.0;   // price × quantity − discount, rounded once
    double gross = 0.0; // what the customer pays for the line: the net, with the tax on top unless inside
    double soldBase() const { return quantity > 0 ? quantity * factor : 0.0; }
};

struct SaleBook {
    std::vector<SaleLineBook> lines;
    double total = 0.0;
    double tax = 0.0;
    double discount = 0.0;
    double cost = 0.0;
};

// The lines of a sale as the till sent them ("cart") or as a seeded shop holds them ("order_details").
SaleBook saleBook(FakeTenant &t, const Json &sale);

// The refusal of a document whose stated figure differs from the tenant's own by more than half a
// unit of the last place: "<field>: stated <x>, the lines make <y>". None when it is not stated.
std::optional<QString> statedFigureRefusal(FakeTenant &t, const Json &document, const char *field, double own);

// An order as the order list serves it, its totals and lines worked out here, with what was given
// back of each line and the refunds of it.
Json presentSale(FakeTenant &t, const Json &record);
// A sale from the till: stored with the tenant's totals, its stock taken in base units, and its
// receipt booked as the till books it (what was paid to the money account of its payment method,
// the rest to the customer's receivable, the revenue, the output tax, the cost of the goods).
std::variant<Json, QString> createSale(FakeTenant &t, const Json &body);
// A refund of a sale, refused past what the sale has left of a line.
std::variant<Json, QString> createSaleRefund(FakeTenant &t, Json body);
// What a receipt of a sale (a tender in several currencies) brings to it: its paid figure rises by
// the receipt's net, up to the sale's total.
void applySaleReceipt(FakeTenant &t, const Json &receipt);

// Whether a sales return of these lines may stand beside what the sale gave back already: the
// refusal naming the first line past it. `except` leaves a return out (the one being approved);
// drafts count unless `approvedOnly`.
std::optional<QString> salesReturnRefusal(FakeTenant &t, const Json &salesReturn, std::optional<qint64> except, bool approvedOnly);
// The voucher lines of an approved sales return: the revenue and output tax back, the money out of
// the account its refund method names (the cash box, the bank, or the customer's receivable), the
// goods' cost back into stock.
Json salesReturnVoucherLines(FakeTenant &t, const Json &salesReturn, double total, double tax);
// The sale's return status after its refunds and approved returns: "none", "partial" or "full".
void markSaleGivenBack(FakeTenant &t, const Json &orderId);

} // namespace velmora::test::tenant_routes
