#pragma once

#include "support/fake_tenant.h"

namespace velmora::demo {

// Fills an empty tenant with a believable small grocery: categories, brands, units and their
// conversion (12 pieces a box), taxes, two active currencies, two warehouses with stock, over two
// hundred products with Arabic and English names and barcodes (juice and canned food bought by the
// box), two products sold in variants, customers with balances, suppliers with open purchase
// orders, a chart of accounts with a few approved vouchers, and an owner and a cashier with their
// roles. The same shop every time: nothing depends on chance.
void seedShop(test::FakeTenant &tenant);

} // namespace velmora::demo
