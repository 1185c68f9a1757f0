#pragma once

// The HR side of the fake tenant: salary configurations, attendance and payroll runs, as a tenant
// answers the device's queued writes and the pulls' lists.
//
// - POST "/hr/salary/store" (one configuration per employee: a second is refused with 422),
//   "/hr/salary/update" and "/hr/salary/delete" (by "id"; 404 for an unknown one);
// - POST "/hr/attendance/store": one record per employee ("contact_id") and "date", a repeat
//   changes it;
// - POST "/hr/payroll/generate": a payroll of the "month" and "year" (422 when it exists) with one
//   pending item per active configuration, its days and net pay taken from the server's own
//   attendance (net = base + allowances − deductions − absent × base / 30, never below 0);
//   "/hr/payroll/approve" (by "period") and "/hr/payroll/pay" (an item's "id");
// - GET "/hr/salary/list", "/hr/attendance/list" and "/hr/payroll/list" (under "salaries",
//   "attendance" and "payrolls"; a payroll carries its "items").
//
// The stores are "salaries", "attendance" and "payrolls".

#include "support/fake_tenant.h"

namespace velmora::test {

void serveHrEndpoints(FakeTenant &tenant);

} // namespace velmora::test
