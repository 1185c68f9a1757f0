#pragma once

#include "support/fake_tenant.h"

namespace velmora::demo {

// Fills an empty tenant with a believable small grocery: categories, brands, units and their
// conversions, taxes, two currencies, two warehouses with stock, over two hundred products with
// Arabic and English names and barcodes, customers, suppliers and a chart of accounts. The same
// shop every time: nothing depends on chance.
void seedShop(test::FakeTenant &tenant);

} // namespace velmora::demo
