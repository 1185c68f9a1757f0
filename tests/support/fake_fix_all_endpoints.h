#pragma once

// The tenant as a fix-all meets it: every list the divergence scan reads (which the pulls of
// contacts, accounts and products read too), the creates that the rebuilt requests of contacts,
// accounts and vouchers post to those lists' paths, and the product create at "/product/store",
// stored with the product list.
//
//     SyncFixture f;
//     std::unique_ptr<FakeFixAllEndpoints> endpoints;
//     f.start({.serve = [&](FakeTenant &t) { endpoints = std::make_unique<FakeFixAllEndpoints>(t); }});

#include "support/fake_tenant.h"

namespace velmora::test {

class FakeFixAllEndpoints {
public:
    // Serves the endpoints on the tenant for as long as both live.
    explicit FakeFixAllEndpoints(FakeTenant &tenant);

private:
    FakeTenant &_tenant;
};

} // namespace velmora::test
