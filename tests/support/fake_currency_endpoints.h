#pragma once

// The currency side of the fake tenant, as a tenant answers the device's queued currency writes,
// its direct rate changes and the pull's list.
//
// - POST "/currency/store": a new record from the body (a code the store holds already is refused
//   with 422), answered under "data";
// - PUT "/currency/update" and POST "/currency/delete": the record named by "id" (404 for an
//   unknown one);
// - POST "/currency/update-rate/{id}": the record's "exchange_rate" from the body (404 unknown);
// - GET "/currency/list": the records under "currencies".
//
// The store is "currencies". "/currency/rate-freshness" is left to each test.

#include "support/fake_tenant.h"

namespace velmora::test {

void serveCurrencyEndpoints(FakeTenant &tenant);

} // namespace velmora::test
