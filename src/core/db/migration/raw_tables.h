#pragma once

// The tables that only SQL text makes: their create statements and indexes, shared by the creation
// of a new file, the upgrade steps and the code that reads and writes them (the saved filter presets
// make their table again before every operation).

#include <QString>

namespace velmora::RawTables {

// saved_filters: the filter presets of the list screens, per screen key and user.
QString savedFiltersCreate();
QString savedFiltersScopeIndex();

// number_pools and number_pool_audit: ranges of document numbers reserved for this device, and
// every number issued from them.
QString numberPoolsCreate();
QString numberPoolsActiveIndex();
QString numberPoolAuditCreate();
QString numberPoolAuditUsedByIndex();

// opening_inventories and opening_inventory_items: opening-stock documents and their lines (the
// warehouse, currency and batch columns are added afterwards by the column routines).
QString openingInventoriesCreate();
QString openingInventoriesServerIdIndex();
QString openingInventoriesStatusIndex();
QString openingInventoryItemsCreate();
QString openingInventoryItemsParentIndex();

// supplier_payments as the upgrade that first brings it makes it (the typed table has the same
// sixteen columns and a CHECK on synced).
QString supplierPaymentsCreate();

} // namespace velmora::RawTables
