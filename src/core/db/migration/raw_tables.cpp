/*
 * Returns the SQL text of a handful of tables and their indexes; nothing runs until a caller
 * executes it. Each statement says IF NOT EXISTS, so it can be run again, but it also leaves an
 * older table of that name as it is: a new column needs a step that adds it, besides the changed
 * text. A table's create must run before its indexes.
 */
#include "core/db/migration/raw_tables.h"

namespace velmora::RawTables {

// TEXT keys need the written NOT NULL, since SQLite otherwise lets NULL into a primary key that is
// not INTEGER. strftime returns the seconds since 1970 as text, which the INTEGER affinity stores
// as a number. The default works at insert only, so a later write has to set updated_at itself.
QString savedFiltersCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS saved_filters ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "screen_key TEXT NOT NULL, "
                          "user_server_id INTEGER, "
                          "name TEXT NOT NULL, "
                          "icon_code_point INTEGER, "
                          "color_value INTEGER, "
                          "filter_json TEXT NOT NULL DEFAULT '{}', "
                          "is_pinned INTEGER NOT NULL DEFAULT 0, "
                          "last_used_at INTEGER, "
                          "created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), "
                          "updated_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
}

QString savedFiltersScopeIndex()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS idx_saved_filters_scope ON saved_filters(screen_key, user_server_id)");
}

// UNIQUE(entity, range_start) compares the start of a range only: with a range from 100 to 199
// stored, another of the same entity starting at 100 fails. reserved_at and expires_at have no
// default, so an insert must give both.
QString numberPoolsCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS number_pools ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "entity TEXT NOT NULL, "
                          "range_start INTEGER NOT NULL, "
                          "range_end INTEGER NOT NULL, "
                          "next_unused INTEGER NOT NULL, "
                          "format TEXT NOT NULL DEFAULT '{n}', "
                          "reservation_id TEXT, "
                          "reserved_at INTEGER NOT NULL, "
                          "expires_at INTEGER NOT NULL, "
                          "exhausted INTEGER NOT NULL DEFAULT 0, "
                          "UNIQUE(entity, range_start))");
}

// The two columns compared for equality come before the one compared by range, so a search for an
// entity's unexhausted pools that expire after a given time reads one stretch of the index.
QString numberPoolsActiveIndex()
{
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_number_pools_entity_active ON number_pools(entity, exhausted, expires_at)");
}

// A number can be recorded once per entity. used_by may be NULL; when two copies of a document
// merge, it is rewritten to the id that stays.
QString numberPoolAuditCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS number_pool_audit ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "entity TEXT NOT NULL, "
                          "number INTEGER NOT NULL, "
                          "formatted TEXT NOT NULL, "
                          "issued_at INTEGER NOT NULL, "
                          "used_by TEXT, "
                          "UNIQUE(entity, number))");
}

// Rows without a used_by are left out of the index; a search with used_by = ? can still take it,
// because equality rules out NULL.
QString numberPoolAuditUsedByIndex()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS ix_number_pool_audit_used_by ON number_pool_audit(used_by) "
                          "WHERE used_by IS NOT NULL");
}

QString openingInventoriesCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS opening_inventories ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "server_id TEXT, "
                          "inventory_number TEXT NOT NULL DEFAULT '', "
                          "inventory_date INTEGER NOT NULL, "
                          "description TEXT, "
                          "total_value REAL NOT NULL DEFAULT 0, "
                          "status TEXT NOT NULL DEFAULT 'draft', "
                          "synced INTEGER NOT NULL DEFAULT 0, "
                          "idempotency_key TEXT, "
                          "created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), "
                          "updated_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
}

// Documents without a server id stay outside the index, so several can exist side by side, while
// two with the same server id are refused.
QString openingInventoriesServerIdIndex()
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_opening_inventories_server_id ON "
                          "opening_inventories(server_id) WHERE server_id IS NOT NULL");
}

QString openingInventoriesStatusIndex()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS ix_opening_inventories_status ON opening_inventories(status)");
}

// The parent column has no REFERENCES clause, so SQLite neither checks it nor removes the lines
// with their document.
QString openingInventoryItemsCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS opening_inventory_items ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "opening_inventory_id TEXT NOT NULL, "
                          "server_id TEXT, "
                          "product_id TEXT NOT NULL, "
                          "product_name TEXT NOT NULL DEFAULT '', "
                          "variant_id TEXT, "
                          "quantity REAL NOT NULL DEFAULT 0, "
                          "unit_cost REAL NOT NULL DEFAULT 0, "
                          "total_cost REAL NOT NULL DEFAULT 0, "
                          "notes TEXT)");
}

QString openingInventoryItemsParentIndex()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS ix_opening_inventory_items_parent ON "
                          "opening_inventory_items(opening_inventory_id)");
}

// No index comes with this table; those on server_id, idempotency_key and rejected_at are made by
// the steps that list it by name.
QString supplierPaymentsCreate()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS supplier_payments ("
                          "id TEXT NOT NULL PRIMARY KEY, "
                          "server_id TEXT, "
                          "payment_number TEXT, "
                          "supplier_id TEXT NOT NULL, "
                          "purchase_invoice_id TEXT, "
                          "payment_account_id TEXT NOT NULL, "
                          "amount REAL NOT NULL, "
                          "payment_method TEXT NOT NULL DEFAULT 'cash', "
                          "check_number TEXT, "
                          "payment_date INTEGER NOT NULL DEFAULT (strftime('%s','now')), "
                          "notes TEXT, "
                          "idempotency_key TEXT, "
                          "voucher_id TEXT, "
                          "synced INTEGER NOT NULL DEFAULT 0, "
                          "created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), "
                          "deleted_at INTEGER)");
}

} // namespace velmora::RawTables
