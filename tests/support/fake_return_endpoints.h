#pragma once

// The returns side of the fake tenant: sales and purchase returns as a tenant keeps them, and the
// vouchers their approvals book.
//
// - POST "/sales-returns" and "/purchase-returns" (stores "sales_returns" and "purchase_returns"):
//   a create, refused with 422 when a reference ("contact_id", "order_id", "purchase_invoice_id" or a
//   line's "product_id") is not a server id (a device's local id that reached the server);
// - POST "/sales-returns/{id}/approve" and "/purchase-returns/{id}/approve": the return becomes
//   "approved" and gets a voucher of its own (store "vouchers"), named in its "voucher_id"; 404 for
//   an unknown return, 422 for one that is no longer a draft;
// - POST "/sales-returns/{id}/reverse" and "/purchase-returns/{id}/reverse": an approved return
//   becomes "reversed"; 404 for an unknown return, 422 for one that is not approved;
// - GET "/sales-return/list" and "/purchase-return/list" (under "sales_returns" and
//   "purchase_returns") and GET "/vouchers" (under "vouchers"): the lists the document pulls read.
//
// Like every mutating route of the tenant, a request repeated under its Idempotency-Key gets the
// first answer again and changes nothing.

#include "support/fake_tenant.h"

#include <functional>

namespace velmora::test {

class FakeReturnEndpoints {
public:
    // Serves the endpoints on the tenant for as long as both live.
    explicit FakeReturnEndpoints(FakeTenant &tenant);

    // The lines of the voucher an approval books, from the approved return's record and its kind
    // ("sales_return" or "purchase_return"); none when unset.
    std::function<Json(const QString &kind, const Json &record)> voucherItems;

    int approvals() const { return _approvals; }
    int reversals() const { return _reversals; }

private:
    FakeTenant &_tenant;
    int _approvals = 0;
    int _reversals = 0;
};

} // namespace velmora::test
