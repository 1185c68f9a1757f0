#pragma once

// The voucher side of the fake tenant: the voucher and account records ("/vouchers", "/accounts":
// list, create, show, update, delete, under the stores "vouchers" and "accounts") and the three
// voucher actions, POST "/vouchers/{id}/approve", "/vouchers/{id}/reverse" and
// "/vouchers/{id}/cancel". An approval marks the record approved; a reversal marks the original
// cancelled and creates an approved reversal that names it in "reverse_of", and answers both; a
// cancellation marks the record cancelled. An id the store lacks is answered 404.

#include "support/fake_tenant.h"

#include <optional>

namespace velmora::test {

class FakeVoucherEndpoints {
public:
    // Serves the endpoints on the tenant for as long as both live.
    explicit FakeVoucherEndpoints(FakeTenant &tenant);

    // Every later approval is refused with this status and {"message": message}, and changes
    // nothing, until acceptApprovals().
    void refuseApprovals(int status, QString message) { _refusal = Refusal{status, std::move(message)}; }
    void acceptApprovals() { _refusal.reset(); }

private:
    struct Refusal {
        int status;
        QString message;
    };
    FakeTenant &_tenant;
    std::optional<Refusal> _refusal;
};

} // namespace velmora::test
