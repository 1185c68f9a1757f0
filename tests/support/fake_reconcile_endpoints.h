#pragma once

// The tenant's lists as the divergence scan reads them: one store per compared entity, named as the
// entity ("brands", "goods_received_notes"), listed at the path the scan asks under the first of
// its list keys, plus the sub-category list ("sub_categories" at "/sub/category/list") that the
// scan adds to the categories. Pages as every list of the fake tenant: "limit" the page size,
// "offset" the page number from 1.
//
//     PullFixture f;
//     QVERIFY(f.start(reconcileListEndpoints()));
//     f.store("brands").create({{"name", "Acme"}});

#include "support/fake_tenant.h"

#include <vector>

namespace velmora::test {

std::vector<EntityEndpoint> reconcileListEndpoints();

} // namespace velmora::test
