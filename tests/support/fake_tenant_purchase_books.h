#pragma once

// How the tenant books the documents of purchasing, stock and people from their lines, as a server
// must: it never takes the totals a device states, it works them out (quantity × price, each
// line's tax and discount, rounded once at the currency's places) and refuses, naming the field, a
// document whose stated figure differs from its own by more than half a unit of the last place.

#include "support/fake_tenant.h"

#include <functional>
#include <optional>
#include <variant>

namespace velmora::test::tenant_routes {

// The places of the currency a document names by its server id; the base currency's when it
// names none the tenant holds.
int currencyPlaces(FakeTenant &t, const Json &currencyId);
// An amount rounded once, half away from zero, at `places`.
double atPlaces(double amount, int places);

// A purchase invoice's create body booked: each line's "net", "tax_amount", "discount" and "total"
// (its "line_total" kept as stated), the invoice's "subtotal", "tax", "tax_amount", "discount" and
// "total"; or the refusal naming the first stated figure that is off.
std::variant<Json, QString> bookPurchaseInvoice(FakeTenant &t, Json body);
// A purchase order's lines and "total_amount" worked out the same way (line total = quantity ×
// price + tax − discount), or the refusal.
std::variant<Json, QString> bookPurchaseOrder(FakeTenant &t, Json fields);
// A purchase return's lines ("total" = quantity × price + tax) with its "total_amount" and
// "tax_amount", or the refusal.
std::variant<Json, QString> bookPurchaseReturn(FakeTenant &t, Json body);

// A purchase return's approval would take a warehouse's stock of a product (or variant) below
// zero: "Only 151 in stock" (the warehouse's stock of it), else none. `warehouseOf` names the
// warehouse a line's goods leave (null: the default one).
std::optional<QString> refusePastStock(FakeTenant &t, const Json &record, const std::function<Json(const Json &line)> &warehouseOf);

// A month's net pay: base + allowances − deductions − the absent days' share of the base (base ×
// days / 30, rounded once), never below 0, at the base currency's places.
double payrollNet(FakeTenant &t, double base, double allowances, double deductions, int absentDays);

} // namespace velmora::test::tenant_routes
