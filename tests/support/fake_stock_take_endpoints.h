#pragma once

// The stock take side of the fake tenant, as a tenant answers the device's queued stock take
// writes and the pull's list:
//
// - POST "/stock-take/store": a new stock take in progress with the body's lines ("counted_quantity"
//   kept as "physical_quantity"), its "reference" also as "reference_number", "date" as
//   "started_at" and the request's Idempotency-Key as "idempotency_key"; answered with
//   {"stock_take": {"id": ...}}; a body without a list of items is refused with 422;
// - POST "/stock-take/count": the line of "stock_take_id" whose "product_id" (and "variant_id", when
//   given) match takes "physical_quantity" and its variance; 404 for an unknown stock take, 422 for
//   a line it does not have or one that is no longer in progress;
// - POST "/stock-take/complete": the stock take "id" takes the "status"; a completion takes the
//   lines' counts from "items" too; 404 for an unknown one, 422 for one completed or cancelled;
// - POST "/stock-take/cancel": the stock take "id" is forgotten (a deletion the pull is told of);
//   404 for an unknown one;
// - GET "/stock-take/list": the stock takes under "stock_takes", each with its "items".
//
// The store is "stock_takes".

#include "support/fake_tenant.h"

namespace velmora::test {

void serveStockTakeEndpoints(FakeTenant &tenant);

} // namespace velmora::test
