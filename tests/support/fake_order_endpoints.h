#pragma once

// The sales side of the fake tenant: sales placed at the counter and their refunds, as a tenant
// answers the device's direct and queued requests.
//
// - POST "/pos/place/order" (and batch operations of type "order"): a sale in the store "orders";
// - POST "/order/refund/{id}": a refund of the sale with that server id (404 for an unknown one),
//   stored in "refunds" with the body and "order_id"; batch operations of type "refund" store
//   their data there too.

#include "support/fake_tenant.h"

namespace velmora::test {

void serveOrderEndpoints(FakeTenant &tenant);

} // namespace velmora::test
