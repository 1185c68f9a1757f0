#pragma once

// The purchasing side of the fake tenant: purchase orders, goods receipts and purchase invoices,
// as a tenant answers the device's direct requests and queued writes.
//
// - POST "/purchase/order/store": a new order in "draft" (answered under "purchase_order");
//   "/purchase/order/update" (by "id"; a non-draft order is refused with 422);
//   "/purchase/order/approve" (by "id": "status" when given, else a draft becomes "approved" and an
//   approved order "received"); "/purchase/order/cancel" (by "id": "cancelled");
// - POST "/purchase/grn/store": a new receipt numbered "GRN-" + its id, in "draft" (under "grn");
//   "/purchase/grn/confirm" (by "id": "confirmed");
// - POST "/purchase/invoice/store": a new invoice numbered "PI-" + its id (under "invoice").
// An unknown id is answered with 404, a body that is not an object with 422.
//
// The stores are "purchase_orders", "grns" and "invoices".

#include "support/fake_tenant.h"

namespace velmora::test {

void servePurchaseEndpoints(FakeTenant &tenant);

} // namespace velmora::test
