#pragma once

// The opening inventory, fixed asset and partner side of the fake tenant, as a tenant answers the
// device's queued writes and the pulls' lists. Every answer carries the record under "data";
// an unknown "id" is refused with 404.
//
// - POST "/opening-inventory/store": a draft from the body ("local_id" dropped), its
//   "total_value" the sum of its items' quantity × unit cost; a body without items is refused with
//   422. "/opening-inventory/approve" and "/opening-inventory/cancel" (by "id") move a draft on,
//   and refuse anything else with 422. GET "/opening-inventory/list" under "opening_inventories".
// - POST "/asset/store" (an active asset, its current value the price), "/asset/update" (the body
//   merged in), "/asset/dispose" (status "disposed") and "/asset/delete"; GET "/asset/list" under
//   "assets".
// - POST "/partner/store" (an active partner), "/partner/update" (the body merged in) and
//   "/partner/delete"; GET "/partner/list" under "partners".
//
// The stores are "opening_inventories", "fixed_assets" and "partners".

#include "support/fake_tenant.h"

namespace velmora::test {

void serveOpeningInventoryEndpoints(FakeTenant &tenant);
void serveFixedAssetEndpoints(FakeTenant &tenant);
void servePartnerEndpoints(FakeTenant &tenant);

} // namespace velmora::test
