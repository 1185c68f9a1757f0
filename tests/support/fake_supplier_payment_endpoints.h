#pragma once

// The supplier payment side of the fake tenant, as a tenant answers the device's direct requests
// and queued writes:
//
// - POST "/purchase/payment/store": a new payment numbered "SP-" + its id, with the voucher the
//   server books for it under "transection_id" (ids from 5000 up), answered 201 under "payment".
//   A body that is not an object, or without "supplier_id", "account_id" or a positive "amount",
//   is refused with 422 and nothing is stored.
// - POST "/purchase/payment/reverse" (by "id"): the payment becomes "reversed"; an unknown id is
//   answered with 404, one reversed before with 422 {"message": "Payment already reversed"}.
//
// The store is "supplier_payments".

#include "support/fake_tenant.h"

namespace velmora::test {

void serveSupplierPaymentEndpoints(FakeTenant &tenant);

} // namespace velmora::test
