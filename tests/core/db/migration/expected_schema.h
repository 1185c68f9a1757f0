/*
 * Gives schema tests fixed lists of tables, columns and indexes to hold against what SQLite
 * reports for a file. Columns and indexes are coded as single lines of text, so a comparison is
 * plain string equality and a changed type, default or flag shows up as a different line. Most
 * lists are built once, on the first call, and handed out by const reference; the new-file index
 * list is put together afresh on each call from naming patterns and single entries. The lists
 * depend on each other: a new rejected_at column, for instance, needs an entry among the SQL-text
 * columns and another among the indexes.
 */
#pragma once

// What a database file of the current version holds beyond the typed columns, written out on its
// own so the tests compare the files against it rather than against the code that made them.

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora::test {

// The typed tables in creation order.
inline const QStringList &expectedTypedTables()
{
    // The position counts as well as the name: a new table belongs where it is created, not where
    // it would sort.
    static const QStringList tables = {
        "products",          "product_variants",       "categories",            "contacts",
        "accounts",          "orders",                 "order_items",           "vouchers",
        "voucher_items",     "sync_queue",             "brands",                "units",
        "unit_conversions",  "purchase_orders",        "purchase_order_items",  "stock_takes",
        "stock_take_items",  "employee_salaries",      "attendances",           "payrolls",
        "payroll_items",     "fixed_assets",           "sales_returns",         "sales_return_items",
        "purchase_returns",  "purchase_return_items",  "admin_roles",           "subscription_types",
        "customer_subscriptions", "subscription_invoices", "currencies",        "sync_archive",
        "goods_received_notes", "goods_received_note_items", "tax_configurations", "cost_centers",
        "purchase_invoices", "purchase_invoice_items", "supplier_payments",     "partners",
        "warehouses",        "warehouse_stocks",       "stock_transfers",       "stock_transfer_items",
        "product_batches",
    };
    return tables;
}

// The first five names also have their columns listed in expectedRawLayouts(); the search tables
// are listed by name only. Each full-text index accounts for six names, itself plus its _config,
// _content, _data, _docsize and _idx tables, so adding or dropping one changes six entries here.
inline const QStringList &expectedRawTables()
{
    static const QStringList tables = {"saved_filters", "number_pools", "number_pool_audit", "opening_inventories",
                                       "opening_inventory_items",
                                       // The product and variant search indexes and the tables the search engine keeps for them.
                                       "products_search", "products_search_config", "products_search_content",
                                       "products_search_data", "products_search_docsize", "products_search_idx",
                                       "product_variants_search", "product_variants_search_config",
                                       "product_variants_search_content", "product_variants_search_data",
                                       "product_variants_search_docsize", "product_variants_search_idx"};
    return tables;
}

// The raw tables' columns as PRAGMA table_info shows them on a new file ("name TYPE[ NOT NULL][
// DEFAULT d][ PK]").
inline const std::vector<std::pair<QString, QStringList>> &expectedRawLayouts()
{
    // Columns stand in table order, and defaults are the SQL text, not its value: a text default
    // keeps its quotes, as in 'draft', and strftime appears as the unevaluated call. NOT NULL is
    // written out beside PK because SQLite does not imply it for a TEXT primary key; a column
    // declared just "id TEXT PRIMARY KEY" would read "id TEXT PK".
    static const std::vector<std::pair<QString, QStringList>> layouts = {
        {"saved_filters",
         {"id TEXT NOT NULL PK", "screen_key TEXT NOT NULL", "user_server_id INTEGER", "name TEXT NOT NULL",
          "icon_code_point INTEGER", "color_value INTEGER", "filter_json TEXT NOT NULL DEFAULT '{}'",
          "is_pinned INTEGER NOT NULL DEFAULT 0", "last_used_at INTEGER",
          "created_at INTEGER NOT NULL DEFAULT strftime('%s','now')",
          "updated_at INTEGER NOT NULL DEFAULT strftime('%s','now')"}},
        {"number_pools",
         {"id TEXT NOT NULL PK", "entity TEXT NOT NULL", "range_start INTEGER NOT NULL", "range_end INTEGER NOT NULL",
          "next_unused INTEGER NOT NULL", "format TEXT NOT NULL DEFAULT '{n}'", "reservation_id TEXT",
          "reserved_at INTEGER NOT NULL", "expires_at INTEGER NOT NULL", "exhausted INTEGER NOT NULL DEFAULT 0"}},
        {"number_pool_audit",
         {"id TEXT NOT NULL PK", "entity TEXT NOT NULL", "number INTEGER NOT NULL", "formatted TEXT NOT NULL",
          "issued_at INTEGER NOT NULL", "used_by TEXT"}},
        {"opening_inventories",
         {"id TEXT NOT NULL PK", "server_id TEXT", "inventory_number TEXT NOT NULL DEFAULT ''",
          "inventory_date INTEGER NOT NULL", "description TEXT", "total_value REAL NOT NULL DEFAULT 0",
          "status TEXT NOT NULL DEFAULT 'draft'", "synced INTEGER NOT NULL DEFAULT 0", "idempotency_key TEXT",
          "created_at INTEGER NOT NULL DEFAULT strftime('%s','now')",
          "updated_at INTEGER NOT NULL DEFAULT strftime('%s','now')", "currency_id TEXT", "exchange_rate REAL"}},
        {"opening_inventory_items",
         {"id TEXT NOT NULL PK", "opening_inventory_id TEXT NOT NULL", "server_id TEXT", "product_id TEXT NOT NULL",
          "product_name TEXT NOT NULL DEFAULT ''", "variant_id TEXT", "quantity REAL NOT NULL DEFAULT 0",
          "unit_cost REAL NOT NULL DEFAULT 0", "total_cost REAL NOT NULL DEFAULT 0", "notes TEXT", "warehouse_id TEXT",
          "batch_number TEXT", "expiry_date TEXT", "manufacture_date TEXT"}},
    };
    return layouts;
}

// The columns that only SQL text adds to typed tables, per table in the order a new file gets them.
inline const std::vector<std::pair<QString, QStringList>> &expectedSqlTextColumns()
{
    // Shared spellings, so that a column has the same definition in each table that uses it. They
    // must be declared before the list below, which copies them when it is first built.
    static const QString del = QStringLiteral("pending_deletion INTEGER NOT NULL DEFAULT 0");
    static const QString delAt = QStringLiteral("deletion_enqueued_at INTEGER");
    static const QString key = QStringLiteral("idempotency_key TEXT");
    static const QString rej = QStringLiteral("rejected_at INTEGER");
    static const QString rejWhy = QStringLiteral("rejection_reason TEXT");
    static const QString wh = QStringLiteral("warehouse_id TEXT");
    // ALTER TABLE appends a column at the end, so the order inside the braces is the order in the
    // file: orders gets warehouse_id before pending_deletion, while vouchers gets order_id and
    // return_ref last. A table without such columns has no entry. An indexed column may also be
    // missing here, as idempotency_key is for supplier_payments; it then has to be among the typed
    // columns.
    static const std::vector<std::pair<QString, QStringList>> columns = {
        {"products", {del, delAt, key}},
        {"product_variants", {del, delAt, key}},
        {"categories", {del, delAt, key}},
        {"contacts", {del, delAt, key}},
        {"accounts", {del, delAt, key}},
        {"orders", {wh, del, delAt, key, rej, rejWhy}},
        {"order_items", {wh}},
        {"vouchers", {del, delAt, key, rej, rejWhy, "order_id TEXT", "return_ref TEXT"}},
        {"brands", {del, delAt, key}},
        {"units", {del, delAt, key}},
        {"unit_conversions", {del, delAt}},
        {"purchase_orders", {key, rej, rejWhy}},
        {"stock_takes", {wh, key, rej, rejWhy}},
        {"employee_salaries", {key}},
        {"attendances", {key}},
        {"payrolls", {key}},
        {"payroll_items", {key}},
        {"fixed_assets", {key}},
        {"sales_returns", {wh, key, rej, rejWhy}},
        {"purchase_returns", {wh, key, rej, rejWhy}},
        {"currencies", {del, delAt, key}},
        {"goods_received_notes", {key, rej, rejWhy}},
        {"purchase_invoices", {wh, "currency_id TEXT", "exchange_rate REAL", key, rej, rejWhy}},
        {"purchase_invoice_items", {wh, "batch_number TEXT", "expiry_date TEXT", "manufacture_date TEXT"}},
        {"supplier_payments", {rej, rejWhy}},
    };
    return columns;
}

// Finds the entry by a linear search and returns a copy of its columns.
inline QStringList sqlTextColumnsOf(const QString &table)
{
    for (const auto &[name, columns] : expectedSqlTextColumns()) {
        if (name == table)
            return columns;
    }
    // A table with no SQL-only columns and a misspelled name both end here, with an empty list.
    return {};
}

// An index as PRAGMA index_list and index_info show it: "name table UNIQUE|- PARTIAL|- (columns)".
inline QStringList expectedNewFileIndexes()
{
    // Entries are collected group by group in no particular order; the sort at the end settles it.
    QStringList out;
    // The two flags are unique first, then partial. For orders the first loop passes true, true
    // and gets "uq_orders_server_id orders UNIQUE PARTIAL (server_id)"; a plain index gets "-" in
    // both places. PARTIAL tells only that the index has a WHERE clause; the text of the clause is
    // not part of the line.
    const auto add = [&out](const QString &name, const QString &table, bool unique, bool partial, const QString &columns) {
        out << QStringLiteral("%1 %2 %3 %4 (%5)")
                   .arg(name, table, unique ? QStringLiteral("UNIQUE") : QStringLiteral("-"),
                        partial ? QStringLiteral("PARTIAL") : QStringLiteral("-"), columns);
    };
    // Tables whose server_id index follows the uq_ pattern: unique, but only among the rows its
    // WHERE clause covers.
    const QStringList serverId = {
        "orders",           "vouchers",          "contacts",          "accounts",           "categories",
        "brands",           "units",             "currencies",        "purchase_orders",    "purchase_invoices",
        "supplier_payments", "sales_returns",    "purchase_returns",  "stock_takes",        "goods_received_notes",
        "product_variants", "employee_salaries", "attendances",       "payrolls",           "payroll_items",
        "fixed_assets",     "products",          "unit_conversions",  "tax_configurations", "cost_centers",
        "admin_roles",      "subscription_types", "customer_subscriptions", "subscription_invoices", "partners",
        "warehouses",       "warehouse_stocks",  "stock_transfers",   "product_batches"};
    for (const QString &t : serverId)
        add(QStringLiteral("uq_%1_server_id").arg(t), t, true, true, QStringLiteral("server_id"));
    // Not unique, so these indexes speed up a lookup by key but do not stop two rows from sharing
    // one. unit_conversions has a server_id index above but no key column, and so is left out
    // here.
    const QStringList keys = {
        "orders",         "vouchers",          "contacts",       "accounts",           "categories",
        "brands",         "units",             "currencies",     "products",           "product_variants",
        "purchase_orders", "purchase_invoices", "sales_returns",  "purchase_returns",   "stock_takes",
        "goods_received_notes", "employee_salaries", "attendances", "payrolls",         "payroll_items",
        "fixed_assets",   "supplier_payments", "warehouses",     "stock_transfers",    "product_batches"};
    for (const QString &t : keys)
        add(QStringLiteral("ix_%1_idempotency_key").arg(t), t, false, true, QStringLiteral("idempotency_key"));
    // The same nine tables that get rejected_at in expectedSqlTextColumns(); the two lists have to
    // change together.
    const QStringList rejected = {"orders",        "vouchers",         "purchase_invoices", "purchase_orders",
                                  "supplier_payments", "sales_returns", "purchase_returns", "stock_takes",
                                  "goods_received_notes"};
    for (const QString &t : rejected)
        add(QStringLiteral("ix_%1_rejected").arg(t), t, false, true, QStringLiteral("rejected_at"));
    // Pairs of table and column for plain indexes, neither unique nor partial, since many rows may
    // share one parent. {"order_items", "order_id"} becomes "ix_order_items_order_id order_items -
    // - (order_id)".
    const std::vector<std::pair<QString, QString>> children = {
        {"order_items", "order_id"},
        {"voucher_items", "voucher_id"},
        {"purchase_order_items", "purchase_order_id"},
        {"purchase_invoice_items", "purchase_invoice_id"},
        {"stock_take_items", "stock_take_id"},
        {"sales_return_items", "sales_return_id"},
        {"purchase_return_items", "purchase_return_id"},
        {"goods_received_note_items", "goods_received_note_id"},
        {"payroll_items", "payroll_id"},
        {"accounts", "parent_id"},
        {"categories", "parent_id"},
        {"stock_transfer_items", "stock_transfer_id"},
        {"warehouse_stocks", "warehouse_id"}};
    for (const auto &[t, c] : children)
        add(QStringLiteral("ix_%1_%2").arg(t, c), t, false, false, c);
    // From here on come indexes that do not fit a pattern above. Column order matters: with
    // product_id first, the batches of one product are read in order of expiry_date. Columns are
    // joined by a comma without a space, and the compared text must do the same.
    add("ix_product_batches_fefo", "product_batches", false, false, "product_id,expiry_date");
    // Within the rows the WHERE clause covers, an entity_type and entity_id pair can occur once;
    // rows outside it may repeat the pair.
    add("uq_sync_queue_active_create", "sync_queue", true, true, "entity_type,entity_id");
    add("ix_products_code", "products", false, true, "code");
    add("ix_product_variants_code", "product_variants", false, true, "code");
    add("ix_product_variants_barcode", "product_variants", false, true, "barcode");
    // Its name would fit the parent list above, but it is partial, which that loop cannot express.
    add("ix_vouchers_order_id", "vouchers", false, true, "order_id");
    add("ix_vouchers_return_ref", "vouchers", false, true, "return_ref");
    // The prefix is ux_, not uq_, so this table cannot simply join the server_id list.
    add("ux_opening_inventories_server_id", "opening_inventories", true, true, "server_id");
    add("ix_opening_inventories_status", "opening_inventories", false, false, "status");
    // The name ends in _parent instead of the column's name, which keeps it out of the parent list
    // too.
    add("ix_opening_inventory_items_parent", "opening_inventory_items", false, false, "opening_inventory_id");
    // A search for one entity and one exhausted value can go on to a range of expires_at within
    // the same index; with expires_at earlier in the list it could not.
    add("ix_number_pools_entity_active", "number_pools", false, false, "entity,exhausted,expires_at");
    add("ix_number_pool_audit_used_by", "number_pool_audit", false, true, "used_by");
    add("idx_saved_filters_scope", "saved_filters", false, false, "screen_key,user_server_id");
    // Made at every open, whatever the version.
    add("ix_vouchers_status_date", "vouchers", false, false, "status,voucher_date");
    add("ix_voucher_items_account_id", "voucher_items", false, false, "account_id");
    add("ix_orders_created_at", "orders", false, false, "created_at");
    add("ix_sales_returns_status_date", "sales_returns", false, false, "status,return_date");
    add("ix_purchase_returns_status_date", "purchase_returns", false, false, "status,return_date");
    add("ix_products_active_created_at", "products", false, false, "active,created_at");
    add("ix_products_grid_name", "products", false, true, "name");
    // Within one category_id the entries are ordered by name; the index above covers the ordering
    // by name across categories.
    add("ix_products_grid_category", "products", false, true, "category_id,name");
    // Makes the result independent of the order of the add() calls. A list read from a file has to
    // be sorted the same way before the two are compared.
    out.sort();
    return out;
}

// Only an upgrade makes these.
inline const QStringList &upgradeOnlyIndexes()
{
    // Bare names, unlike the full lines of expectedNewFileIndexes(), so they can be matched by
    // name only. None of them is in that list: an upgraded file may hold them in addition, while a
    // new file that had one would no longer match.
    static const QStringList names = {"idx_supplier_payments_supplier", "idx_supplier_payments_invoice",
                                      "idx_contacts_is_system", "ix_accounts_currency_id",
                                      "ix_warehouse_stocks_product_id"};
    return names;
}

} // namespace velmora::test
