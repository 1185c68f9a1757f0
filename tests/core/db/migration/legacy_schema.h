/*
 * Turns a schema version number into a list of SQL statements and plays that list into a SQLite
 * file, so that tests can start from a database of that age. legacySchema combines the two
 * constant lists, the fixed layouts and today's typed descriptions: it first emits the create
 * statements without later columns, then the ALTER statements version by version, then the
 * indexes, which may name columns that the ALTERs brought. LegacyFile first checks that the typed
 * descriptions are there, because legacySchema passes over an undescribed table in silence. It
 * then runs the list in one transaction and stamps user_version. Rows added afterwards get their
 * filler values from the column information of the file itself, not from the typed descriptions.
 */
#pragma once

// Database files as older versions of the program left them, written with plain SQL: which tables
// a file of a given schema version has, which of today's columns it lacks and which indexes it
// already carries. The history is told here on its own (when each table and column first appeared
// and what the early rebuilt layouts looked like); only the columns a table has had from its start
// are read from today's table descriptions.

#include "core/db/table_schema.h"
#include "../database_test_support.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <utility>
#include <vector>

namespace velmora::test {

// The version whose upgrade step first made each typed table (1: from the start).
struct TableOrigin {
    // Must equal the name a typed schema reports, since typedSchema compares the two as they
    // stand.
    const char *table;
    // The first version that has the table, so a file of exactly this version already contains it.
    int since;
};

// Create statements come out in this order. A table may stand here once: a second entry would
// overwrite its version in the lookup and emit a second CREATE TABLE, which SQLite refuses. Tables
// known just as SQL text (saved_filters, number_pools and the like) are not listed, so the helpers
// that look up a table's origin treat them as absent.
inline constexpr TableOrigin kTableOrigins[] = {
    {"products", 1},
    {"product_variants", 26},
    {"categories", 1},
    {"contacts", 1},
    {"accounts", 1},
    {"orders", 1},
    {"order_items", 1},
    {"vouchers", 1},
    {"voucher_items", 1},
    {"sync_queue", 1},
    {"brands", 2},
    {"units", 2},
    {"unit_conversions", 8},
    {"purchase_orders", 3},
    {"purchase_order_items", 3},
    {"stock_takes", 4},
    {"stock_take_items", 4},
    {"employee_salaries", 5},
    {"attendances", 5},
    {"payrolls", 5},
    {"payroll_items", 5},
    {"fixed_assets", 9},
    {"sales_returns", 10},
    {"sales_return_items", 10},
    {"purchase_returns", 10},
    {"purchase_return_items", 10},
    {"admin_roles", 14},
    {"subscription_types", 15},
    {"customer_subscriptions", 15},
    {"subscription_invoices", 15},
    {"currencies", 16},
    {"sync_archive", 19},
    {"goods_received_notes", 20},
    {"goods_received_note_items", 20},
    {"tax_configurations", 22},
    {"cost_centers", 25},
    {"purchase_invoices", 30},
    {"purchase_invoice_items", 30},
    {"supplier_payments", 34},
    {"partners", 45},
    {"warehouses", 51},
    {"warehouse_stocks", 51},
    {"stock_transfers", 51},
    {"stock_transfer_items", 51},
    {"product_batches", 55},
};

// A column that appeared after its table: the version that added it and how it was added.
struct AddedColumn {
    // Has to be a table from kTableOrigins, otherwise the entry produces no ALTER statement.
    const char *table;
    const char *column;
    // Must be greater than the table's own first version. With an equal or smaller number the
    // column would be taken out of the create statement and never added again.
    int since;
    // Type and constraints without the column name, pasted as they are into ALTER TABLE ... ADD
    // COLUMN. SQLite accepts a NOT NULL column there only with a constant default that is not
    // null, which is why the NOT NULL entries carry DEFAULT 0, 1, '' or a word.
    const char *definition;
};

// Works in two directions: entries are taken out of the typed create statement and put back by
// ALTER from their version on. A new column in a typed description therefore needs an entry here,
// or it would appear in old files from the table's first version. For the tables with a fixed text
// layout the list just adds. Entries of one version keep their order, which decides the order of
// the columns in the file.
inline constexpr AddedColumn kAddedColumns[] = {
    {"products", "reorder_level", 6, "INTEGER NOT NULL DEFAULT 0"},
    {"products", "expiry_date", 8, "INTEGER"},
    {"products", "expiry_alert_days", 8, "INTEGER"},
    {"products", "multi_unit_enabled", 8, "INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "unit_id", 8, "TEXT"},
    {"order_items", "unit_quantity", 8, "REAL"},
    {"order_items", "conversion_factor", 8, "REAL"},
    {"purchase_order_items", "unit_id", 8, "TEXT"},
    {"purchase_order_items", "unit_quantity", 8, "REAL"},
    {"purchase_order_items", "conversion_factor", 8, "REAL"},
    {"stock_takes", "scope_type", 11, "TEXT NOT NULL DEFAULT 'full'"},
    {"stock_takes", "scope_value", 11, "TEXT"},
    {"payroll_items", "server_id", 12, "TEXT"},
    {"order_items", "purchase_price", 13, "REAL NOT NULL DEFAULT 0"},
    {"products", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"contacts", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"categories", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"brands", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"units", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"vouchers", "version", 17, "INTEGER NOT NULL DEFAULT 1"},
    {"sync_queue", "idempotency_key", 18, "TEXT NOT NULL DEFAULT ''"},
    {"purchase_orders", "invoice_status", 21, "TEXT NOT NULL DEFAULT 'no'"},
    {"purchase_order_items", "qty_invoiced", 21, "REAL NOT NULL DEFAULT 0"},
    {"vouchers", "tax_config_id", 22, "TEXT"},
    {"vouchers", "tax_amount", 22, "REAL NOT NULL DEFAULT 0"},
    {"voucher_items", "tax_line_type", 22, "TEXT"},
    {"voucher_items", "tax_config_id", 22, "TEXT"},
    {"accounts", "sub_type", 23, "TEXT"},
    {"accounts", "reconcile", 23, "INTEGER NOT NULL DEFAULT 0"},
    {"accounts", "deprecated", 23, "INTEGER NOT NULL DEFAULT 0"},
    {"vouchers", "hash", 24, "TEXT"},
    {"voucher_items", "cost_center_id", 25, "TEXT"},
    {"products", "has_variants", 26, "INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "variant_id", 26, "TEXT"},
    {"purchase_order_items", "variant_id", 26, "TEXT"},
    {"stock_take_items", "variant_id", 26, "TEXT"},
    {"sales_return_items", "variant_id", 26, "TEXT"},
    {"purchase_return_items", "variant_id", 26, "TEXT"},
    {"goods_received_note_items", "variant_id", 26, "TEXT"},
    {"orders", "paid_amount", 27, "REAL NOT NULL DEFAULT 0"},
    {"vouchers", "reverse_of_id", 28, "TEXT"},
    {"vouchers", "reversed_by_voucher_id", 28, "TEXT"},
    {"vouchers", "reversed_at", 28, "INTEGER"},
    // 29: the safe-delete pair
    {"unit_conversions", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"unit_conversions", "deletion_enqueued_at", 29, "INTEGER"},
    {"contacts", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"contacts", "deletion_enqueued_at", 29, "INTEGER"},
    {"categories", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"categories", "deletion_enqueued_at", 29, "INTEGER"},
    {"brands", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"brands", "deletion_enqueued_at", 29, "INTEGER"},
    {"accounts", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"accounts", "deletion_enqueued_at", 29, "INTEGER"},
    {"products", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"products", "deletion_enqueued_at", 29, "INTEGER"},
    {"product_variants", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"product_variants", "deletion_enqueued_at", 29, "INTEGER"},
    {"vouchers", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"vouchers", "deletion_enqueued_at", 29, "INTEGER"},
    {"orders", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"orders", "deletion_enqueued_at", 29, "INTEGER"},
    {"units", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"units", "deletion_enqueued_at", 29, "INTEGER"},
    {"currencies", "pending_deletion", 29, "INTEGER NOT NULL DEFAULT 0"},
    {"currencies", "deletion_enqueued_at", 29, "INTEGER"},
    {"purchase_orders", "version", 30, "INTEGER NOT NULL DEFAULT 1"},
    {"purchase_order_items", "version", 30, "INTEGER NOT NULL DEFAULT 1"},
    {"goods_received_notes", "version", 30, "INTEGER NOT NULL DEFAULT 1"},
    {"goods_received_note_items", "version", 30, "INTEGER NOT NULL DEFAULT 1"},
    {"orders", "return_status", 32, "TEXT NOT NULL DEFAULT 'none'"},
    {"orders", "returned_at", 32, "INTEGER"},
    {"purchase_invoices", "return_status", 32, "TEXT NOT NULL DEFAULT 'none'"},
    {"purchase_invoices", "returned_at", 32, "INTEGER"},
    {"contacts", "is_system", 35, "INTEGER NOT NULL DEFAULT 0"},
    // 40: the idempotency key where the typed table had none
    {"orders", "idempotency_key", 40, "TEXT"},
    {"vouchers", "idempotency_key", 40, "TEXT"},
    {"contacts", "idempotency_key", 40, "TEXT"},
    {"accounts", "idempotency_key", 40, "TEXT"},
    {"categories", "idempotency_key", 40, "TEXT"},
    {"brands", "idempotency_key", 40, "TEXT"},
    {"units", "idempotency_key", 40, "TEXT"},
    {"currencies", "idempotency_key", 40, "TEXT"},
    {"products", "idempotency_key", 40, "TEXT"},
    {"product_variants", "idempotency_key", 40, "TEXT"},
    {"purchase_orders", "idempotency_key", 40, "TEXT"},
    {"purchase_invoices", "idempotency_key", 40, "TEXT"},
    {"sales_returns", "idempotency_key", 40, "TEXT"},
    {"purchase_returns", "idempotency_key", 40, "TEXT"},
    {"stock_takes", "idempotency_key", 40, "TEXT"},
    {"goods_received_notes", "idempotency_key", 40, "TEXT"},
    {"employee_salaries", "idempotency_key", 40, "TEXT"},
    {"attendances", "idempotency_key", 40, "TEXT"},
    {"payrolls", "idempotency_key", 40, "TEXT"},
    {"payroll_items", "idempotency_key", 40, "TEXT"},
    {"fixed_assets", "idempotency_key", 40, "TEXT"},
    // 42: rejection
    {"orders", "rejected_at", 42, "INTEGER"},
    {"orders", "rejection_reason", 42, "TEXT"},
    {"vouchers", "rejected_at", 42, "INTEGER"},
    {"vouchers", "rejection_reason", 42, "TEXT"},
    {"purchase_invoices", "rejected_at", 42, "INTEGER"},
    {"purchase_invoices", "rejection_reason", 42, "TEXT"},
    {"purchase_orders", "rejected_at", 42, "INTEGER"},
    {"purchase_orders", "rejection_reason", 42, "TEXT"},
    {"supplier_payments", "rejected_at", 42, "INTEGER"},
    {"supplier_payments", "rejection_reason", 42, "TEXT"},
    {"sales_returns", "rejected_at", 42, "INTEGER"},
    {"sales_returns", "rejection_reason", 42, "TEXT"},
    {"purchase_returns", "rejected_at", 42, "INTEGER"},
    {"purchase_returns", "rejection_reason", 42, "TEXT"},
    {"stock_takes", "rejected_at", 42, "INTEGER"},
    {"stock_takes", "rejection_reason", 42, "TEXT"},
    {"goods_received_notes", "rejected_at", 42, "INTEGER"},
    {"goods_received_notes", "rejection_reason", 42, "TEXT"},
    {"stock_take_items", "counted_at", 43, "INTEGER"},
    {"sync_queue", "claimed_at", 47, "INTEGER"},
    {"sync_queue", "next_attempt_at", 47, "INTEGER"},
    {"vouchers", "order_id", 49, "TEXT"},
    {"accounts", "opening_balance", 49, "REAL NOT NULL DEFAULT 0"},
    {"products", "pricing_currency_id", 50, "TEXT"},
    {"products", "price_in_pricing_currency", 50, "REAL"},
    {"voucher_items", "currency_id", 50, "TEXT"},
    {"voucher_items", "exchange_rate", 50, "REAL"},
    {"voucher_items", "amount_currency", 50, "REAL"},
    {"accounts", "currency_id", 50, "TEXT"},
    {"orders", "currency_id", 50, "TEXT"},
    {"orders", "exchange_rate", 50, "REAL"},
    {"orders", "warehouse_id", 51, "TEXT"},
    {"purchase_invoices", "warehouse_id", 51, "TEXT"},
    {"stock_takes", "warehouse_id", 51, "TEXT"},
    {"sales_returns", "warehouse_id", 51, "TEXT"},
    {"purchase_returns", "warehouse_id", 51, "TEXT"},
    {"purchase_invoice_items", "warehouse_id", 52, "TEXT"},
    {"purchase_invoices", "currency_id", 52, "TEXT"},
    {"purchase_invoices", "exchange_rate", 52, "REAL"},
    {"order_items", "warehouse_id", 53, "TEXT"},
    {"vouchers", "return_ref", 54, "TEXT"},
    {"stock_takes", "deleted_at", 57, "INTEGER"},
    {"employee_salaries", "version", 58, "INTEGER NOT NULL DEFAULT 1"},
    {"tax_configurations", "version", 59, "INTEGER NOT NULL DEFAULT 1"},
    {"accounts", "version", 59, "INTEGER NOT NULL DEFAULT 1"},
    {"currencies", "version", 59, "INTEGER NOT NULL DEFAULT 1"},
    {"partners", "version", 59, "INTEGER NOT NULL DEFAULT 1"},
    {"fixed_assets", "version", 59, "INTEGER NOT NULL DEFAULT 1"},
};

// The layouts that the early rebuild gave four tables (and that they had before it, products
// without its low-stock threshold until that column came).
struct RebuiltLayout {
    // Matched against the names in kTableOrigins; a match switches the typed description off for
    // that table.
    const char *table;
    // Name and definition pairs in file order. Columns that kAddedColumns brings later must stay
    // out, or the ALTER would meet a column that already exists; reorder_level is the one
    // exception and legacySchema handles it by version.
    std::vector<std::pair<const char *, const char *>> columns;
};

// These tables do not take their columns from the typed descriptions, so a change to today's
// products or order_items leaves their old layout as it is.
inline const std::vector<RebuiltLayout> &rebuiltLayouts()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid and later calls cost nothing.
    static const std::vector<RebuiltLayout> layouts = {
        {"products",
         {{"id", "TEXT NOT NULL PRIMARY KEY"},
          {"server_id", "TEXT"},
          {"name", "TEXT NOT NULL"},
          {"name_ar", "TEXT"},
          {"code", "TEXT"},
          {"selling_price", "REAL NOT NULL"},
          {"purchase_price", "REAL NOT NULL DEFAULT 0"},
          {"quantity", "REAL NOT NULL DEFAULT 0"},
          {"tax", "REAL NOT NULL DEFAULT 0"},
          {"discount", "REAL NOT NULL DEFAULT 0"},
          {"discount_type", "TEXT NOT NULL DEFAULT 'flat'"},
          {"category_id", "TEXT"},
          {"brand_id", "TEXT"},
          {"unit_id", "TEXT"},
          {"supplier_id", "TEXT"},
          {"image", "TEXT"},
          {"product_type", "TEXT NOT NULL DEFAULT 'physical'"},
          {"active", "INTEGER NOT NULL DEFAULT 1"},
          {"reorder_level", "INTEGER NOT NULL DEFAULT 0"},
          {"synced", "INTEGER NOT NULL DEFAULT 0"},
          {"last_synced", "INTEGER"},
          {"created_at", "INTEGER NOT NULL DEFAULT (strftime('%s','now'))"},
          {"updated_at", "INTEGER NOT NULL DEFAULT (strftime('%s','now'))"}}},
        {"order_items",
         {{"id", "TEXT NOT NULL PRIMARY KEY"},
          {"order_id", "TEXT NOT NULL"},
          {"product_id", "TEXT NOT NULL"},
          {"product_name", "TEXT NOT NULL"},
          {"quantity", "REAL NOT NULL"},
          {"price", "REAL NOT NULL"},
          {"tax", "REAL NOT NULL DEFAULT 0"},
          {"discount", "REAL NOT NULL DEFAULT 0"}}},
        {"purchase_order_items",
         {{"id", "TEXT NOT NULL PRIMARY KEY"},
          {"purchase_order_id", "TEXT NOT NULL"},
          {"product_id", "TEXT NOT NULL"},
          {"quantity", "REAL NOT NULL"},
          {"unit_price", "REAL NOT NULL"},
          {"tax", "REAL NOT NULL DEFAULT 0"},
          {"discount", "REAL NOT NULL DEFAULT 0"},
          {"total", "REAL NOT NULL"},
          {"received_quantity", "REAL NOT NULL DEFAULT 0"},
          {"synced", "INTEGER NOT NULL DEFAULT 0"}}},
        {"stock_take_items",
         {{"id", "TEXT NOT NULL PRIMARY KEY"},
          {"stock_take_id", "TEXT NOT NULL"},
          {"product_id", "TEXT NOT NULL"},
          {"product_name", "TEXT NOT NULL"},
          {"system_quantity", "REAL NOT NULL"},
          {"counted_quantity", "REAL NOT NULL DEFAULT 0"},
          {"variance", "REAL NOT NULL DEFAULT 0"},
          {"notes", "TEXT"},
          {"synced", "INTEGER NOT NULL DEFAULT 0"}}},
    };
    return layouts;
}

// Looks through the registry one by one and returns the registry's own entry, or nullptr when no
// schema has exactly this name. Callers must test the result.
inline const TableSchema *typedSchema(const QString &table)
{
    for (const TableSchema *schema : SchemaRegistry::tables()) {
        if (schema->name() == table)
            return schema;
    }
    return nullptr;
}

// The typed tables the program knows that a legacy file cannot be built without.
inline QStringList missingTypedTables()
{
    // Checks the whole origin list whatever version is wanted, including tables whose layout is
    // fixed text. Building even a version 1 file thus requires a description of product_batches,
    // which first appears at 55.
    QStringList out;
    for (const TableOrigin &origin : kTableOrigins) {
        if (!typedSchema(QString::fromUtf8(origin.table)))
            out << QString::fromUtf8(origin.table);
    }
    return out;
}

// The create statements, extra columns and indexes of a file at `version`.
inline QStringList legacySchema(int version)
{
    QStringList out;
    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    // Table name to first version, for the existence test below.
    QHash<QString, int> origin;
    for (const TableOrigin &o : kTableOrigins)
        origin.insert(u(o.table), o.since);
    // True for a typed table that a file of this version has. The contains test matters because
    // value returns 0 for an unknown name, which would otherwise pass as older than every version.
    const auto exists = [&](const QString &table) { return origin.contains(table) && origin.value(table) <= version; };

    QSet<QString> later; // "table.column" of every column that came after its table
    for (const AddedColumn &c : kAddedColumns)
        later.insert(u(c.table) + QLatin1Char('.') + u(c.column));

    for (const TableOrigin &o : kTableOrigins) {
        // For a version below 1 every entry is skipped and no table is created; at version 1 just
        // the tables marked 1 remain.
        const QString table = u(o.table);
        if (o.since > version)
            continue;
        // Collects the parts between the brackets of CREATE TABLE; an item may be one column, a
        // whole run of columns or a key clause, since they are simply joined with commas.
        QStringList declarations;
        bool rebuilt = false;
        for (const RebuiltLayout &layout : rebuiltLayouts()) {
            if (table != u(layout.table))
                continue;
            // Keeps the typed branch below from adding the same columns a second time.
            rebuilt = true;
            // For products, a version 6 file gets 22 columns here and reorder_level from an ALTER,
            // so it stands last. From version 7 on all 23 come from the layout and reorder_level
            // follows active. Before version 6 the column is absent altogether.
            for (const auto &[name, definition] : layout.columns) {
                // Before the rebuild the threshold was added at the end.
                if (version < 7 && QLatin1String(name) == QLatin1String("reorder_level"))
                    continue;
                declarations << u(name) + QLatin1Char(' ') + u(definition);
            }
        }
        // The columns of this table at version 34, as one text. It already holds idempotency_key,
        // so the version 40 entries of kAddedColumns do not list this table; rejected_at and
        // rejection_reason do come from there at 42.
        if (table == QLatin1String("supplier_payments")) {
            declarations << QStringLiteral(
                "id TEXT NOT NULL PRIMARY KEY, server_id TEXT, payment_number TEXT, supplier_id TEXT NOT NULL, "
                "purchase_invoice_id TEXT, payment_account_id TEXT NOT NULL, amount REAL NOT NULL, payment_method "
                "TEXT NOT NULL DEFAULT 'cash', check_number TEXT, payment_date INTEGER NOT NULL DEFAULT "
                "(strftime('%s','now')), notes TEXT, idempotency_key TEXT, voucher_id TEXT, synced INTEGER NOT NULL "
                "DEFAULT 0, created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), deleted_at INTEGER");
        } else if (!rebuilt) {
            const TableSchema *schema = typedSchema(table);
            // Leaves the table out without a message, while its ALTER and index statements would
            // still be emitted. Callers therefore need an empty missingTypedTables before they run
            // the result, as the LegacyFile constructor makes sure.
            if (!schema)
                continue;
            // Today's columns minus the later ones. For orders this drops paid_amount,
            // return_status, warehouse_id and the others listed for it, whatever the version;
            // those the version should have come back through the ALTER loop.
            for (const ColumnSchema &c : schema->columns) {
                if (!later.contains(table + QLatin1Char('.') + c.name()))
                    declarations << c.declaration();
            }
            // SQLite allows AUTOINCREMENT only in the column's own INTEGER PRIMARY KEY definition
            // and refuses a table with two primary keys, so such a table gets no key clause here.
            if (!schema->hasAutoIncrement())
                declarations << QStringLiteral("PRIMARY KEY (\"id\")");
        }
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(table, declarations.join(QStringLiteral(", ")));
    }
    // Later columns, in the order the versions added them.
    for (int v = 2; v <= version; ++v) {
        // ADD COLUMN puts a column at the end of its table, so going up version by version gives
        // the order an upgraded file would have, even if an entry were listed out of turn. For
        // example, products at version 17 gets expiry_date, expiry_alert_days and
        // multi_unit_enabled from step 8, then version from step 17.
        for (const AddedColumn &c : kAddedColumns) {
            // The existence test keeps unknown tables out, and the origin test admits a column
            // only when its table is older than the step. From version 7 on reorder_level is left
            // out because the rebuilt layout already contains it, and adding it again would fail
            // with a duplicate column.
            if (c.since == v && exists(u(c.table)) && origin.value(u(c.table)) < v
                && !(version >= 7 && QLatin1String(c.column) == QLatin1String("reorder_level")))
                out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(u(c.table), u(c.column), u(c.definition));
        }
    }

    // Tables that only SQL text made.
    if (version >= 38) {
        // With no typed description behind them, the tables from here on are spelled out in full
        // and tied to their version by a plain comparison. A change to them has to be made in this
        // text.
        out << QStringLiteral(
            "CREATE TABLE saved_filters (id TEXT NOT NULL PRIMARY KEY, screen_key TEXT NOT NULL, user_server_id "
            "INTEGER, name TEXT NOT NULL, icon_code_point INTEGER, color_value INTEGER, filter_json TEXT NOT NULL "
            "DEFAULT '{}', is_pinned INTEGER NOT NULL DEFAULT 0, last_used_at INTEGER, created_at INTEGER NOT NULL "
            "DEFAULT (strftime('%s','now')), updated_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
        out << QStringLiteral("CREATE INDEX idx_saved_filters_scope ON saved_filters(screen_key, user_server_id)");
    }
    if (version >= 41) {
        // The UNIQUE clause lets an entity have several ranges as long as they start at different
        // numbers; overlapping ranges are not refused by the table itself.
        out << QStringLiteral(
            "CREATE TABLE number_pools (id TEXT NOT NULL PRIMARY KEY, entity TEXT NOT NULL, range_start INTEGER NOT "
            "NULL, range_end INTEGER NOT NULL, next_unused INTEGER NOT NULL, format TEXT NOT NULL DEFAULT '{n}', "
            "reservation_id TEXT, reserved_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, exhausted INTEGER NOT "
            "NULL DEFAULT 0, UNIQUE(entity, range_start))");
        out << QStringLiteral("CREATE TABLE number_pool_audit (id TEXT NOT NULL PRIMARY KEY, entity TEXT NOT NULL, "
                              "number INTEGER NOT NULL, formatted TEXT NOT NULL, issued_at INTEGER NOT NULL, used_by "
                              "TEXT, UNIQUE(entity, number))");
    }
    if (version >= 46) {
        out << QStringLiteral(
            "CREATE TABLE opening_inventories (id TEXT NOT NULL PRIMARY KEY, server_id TEXT, inventory_number TEXT "
            "NOT NULL DEFAULT '', inventory_date INTEGER NOT NULL, description TEXT, total_value REAL NOT NULL "
            "DEFAULT 0, status TEXT NOT NULL DEFAULT 'draft', synced INTEGER NOT NULL DEFAULT 0, idempotency_key "
            "TEXT, created_at INTEGER NOT NULL DEFAULT (strftime('%s','now')), updated_at INTEGER NOT NULL DEFAULT "
            "(strftime('%s','now')))");
        out << QStringLiteral(
            "CREATE TABLE opening_inventory_items (id TEXT NOT NULL PRIMARY KEY, opening_inventory_id TEXT NOT NULL, "
            "server_id TEXT, product_id TEXT NOT NULL, product_name TEXT NOT NULL DEFAULT '', variant_id TEXT, "
            "quantity REAL NOT NULL DEFAULT 0, unit_cost REAL NOT NULL DEFAULT 0, total_cost REAL NOT NULL DEFAULT "
            "0, notes TEXT)");
        // Stands here and not among the index lists below, because those test kTableOrigins, where
        // this table does not appear.
        out << QStringLiteral("CREATE UNIQUE INDEX ux_opening_inventories_server_id ON opening_inventories(server_id) "
                              "WHERE server_id IS NOT NULL");
    }
    // These columns cannot go into kAddedColumns, since the ALTER loop skips tables it has no
    // origin for. The two create statements of version 46 are always in the list by this point,
    // because 52 implies 46.
    if (version >= 52) {
        out << QStringLiteral("ALTER TABLE opening_inventory_items ADD COLUMN warehouse_id TEXT");
        out << QStringLiteral("ALTER TABLE opening_inventories ADD COLUMN currency_id TEXT");
        out << QStringLiteral("ALTER TABLE opening_inventories ADD COLUMN exchange_rate REAL");
    }

    // The indexes each version had made by then.
    const auto index = [&](int since, const QString &table, const QString &statement) {
        // Both conditions count, so an index appears at the later of its own version and its
        // table's. An index of step 48 on warehouses shows up from 51 on, when the table exists.
        if (version >= since && exists(table))
            out << statement;
    };
    // All of these tables exist by version 34, so a version 39 file gets the full set. products is
    // missing on purpose: it has its server_id index from 36.
    const QStringList step39 = {"orders",          "vouchers",          "contacts",         "accounts",
                                "categories",      "brands",            "units",            "currencies",
                                "purchase_orders", "purchase_invoices", "supplier_payments", "sales_returns",
                                "purchase_returns", "stock_takes",      "goods_received_notes", "product_variants",
                                "employee_salaries", "attendances",     "payrolls",         "payroll_items",
                                "fixed_assets"};
    // Repeats the step 39 tables. A file at 48 or later therefore gets the same statement twice
    // for orders, and IF NOT EXISTS turns the second into a no-op.
    const QStringList allServerIds = step39 + QStringList{"products",    "unit_conversions",    "tax_configurations",
                                                          "cost_centers", "admin_roles",        "subscription_types",
                                                          "customer_subscriptions", "subscription_invoices", "partners",
                                                          "warehouses",  "warehouse_stocks",    "stock_transfers",
                                                          "product_batches"};
    const auto serverId = [](const QString &t) {
        // Rows whose server_id is NULL stay outside the index, so many of them can live side by
        // side. An empty string is not NULL: two rows with '' would clash.
        return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_%1_server_id ON %1(server_id) WHERE server_id IS NOT NULL").arg(t);
    };
    // A version 36 to 47 file gets this index from here; from 48 on the longer list issues it once
    // more without effect.
    index(36, "products", serverId("products"));
    for (const QString &t : step39)
        index(39, t, serverId(t));
    for (const QString &t : allServerIds)
        index(48, t, serverId(t));
    // The tables that gained the column at step 40, plus four that have it from their first
    // version: supplier_payments in its fixed text, and warehouses, stock_transfers and
    // product_batches through their typed descriptions. The last three are younger than 40, so
    // their index waits for the table.
    const QStringList keyTables = {"orders",          "vouchers",          "contacts",      "accounts",
                                   "categories",      "brands",            "units",         "currencies",
                                   "products",        "product_variants",  "purchase_orders", "purchase_invoices",
                                   "sales_returns",   "purchase_returns",  "stock_takes",   "goods_received_notes",
                                   "employee_salaries", "attendances",     "payrolls",      "payroll_items",
                                   "fixed_assets",    "supplier_payments", "warehouses",    "stock_transfers",
                                   "product_batches"};
    for (const QString &t : keyTables)
        index(40, t, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_idempotency_key ON %1(idempotency_key) WHERE "
                                    "idempotency_key IS NOT NULL").arg(t));
    // Must match the tables that get rejected_at at version 42 in kAddedColumns; an index on a
    // column the table lacks is an error in SQLite.
    const QStringList rejectionTables = {"orders",        "vouchers",         "purchase_invoices", "purchase_orders",
                                         "supplier_payments", "sales_returns", "purchase_returns", "stock_takes",
                                         "goods_received_notes"};
    for (const QString &t : rejectionTables)
        index(42, t, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_rejected ON %1(rejected_at) WHERE rejected_at IS NOT NULL").arg(t));
    // Table and the column that points to its parent row. A version 48 file gets eleven of these
    // thirteen indexes; stock_transfer_items and warehouse_stocks follow at 51 with their tables.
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
        index(48, t, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_%2 ON %1(%2)").arg(t, c));
    // From version 47 on a second create row for the same entity is refused while one is pending,
    // in progress or failed. Rows with another operation or status may repeat, and files up to 46
    // accept such duplicates, so a test that needs them has to use an older version.
    index(47, "sync_queue", QStringLiteral("CREATE UNIQUE INDEX uq_sync_queue_active_create ON sync_queue(entity_type, "
                                           "entity_id) WHERE operation = 'create' AND status IN ('pending','in_progress','failed')"));
    // This and the single indexes below have no IF NOT EXISTS, so they may be issued just once per
    // file.
    index(34, "supplier_payments", QStringLiteral("CREATE INDEX idx_supplier_payments_supplier ON supplier_payments(supplier_id)"));
    index(34, "supplier_payments",
          QStringLiteral("CREATE INDEX idx_supplier_payments_invoice ON supplier_payments(purchase_invoice_id)"));
    index(35, "contacts", QStringLiteral("CREATE INDEX idx_contacts_is_system ON contacts(is_system)"));
    // The column comes from the ALTER of the same version 49, which is why the indexes must stay
    // behind the ALTER loop.
    index(49, "vouchers", QStringLiteral("CREATE INDEX ix_vouchers_order_id ON vouchers(order_id) WHERE order_id IS NOT NULL"));
    index(50, "accounts",
          QStringLiteral("CREATE INDEX ix_accounts_currency_id ON accounts(currency_id) WHERE currency_id IS NOT NULL"));
    index(51, "warehouse_stocks", QStringLiteral("CREATE INDEX ix_warehouse_stocks_product_id ON warehouse_stocks(product_id)"));
    index(54, "vouchers",
          QStringLiteral("CREATE INDEX ix_vouchers_return_ref ON vouchers(return_ref) WHERE return_ref IS NOT NULL"));
    // These two blocks test the version directly, as index would look for the tables in
    // kTableOrigins and drop the statements.
    if (version >= 41)
        out << QStringLiteral("CREATE INDEX ix_number_pools_entity_active ON number_pools(entity, exhausted, expires_at)")
            << QStringLiteral("CREATE INDEX ix_number_pool_audit_used_by ON number_pool_audit(used_by) WHERE used_by IS NOT NULL");
    if (version >= 46)
        out << QStringLiteral("CREATE INDEX ix_opening_inventories_status ON opening_inventories(status)")
            << QStringLiteral("CREATE INDEX ix_opening_inventory_items_parent ON opening_inventory_items(opening_inventory_id)");
    return out;
}

// A file at an older version, written as that version left it; rows go in with plain SQL.
class LegacyFile {
public:
    // The path must lead to a file without these tables, because the create statements carry no IF
    // NOT EXISTS. The version decides both the schema and the stamp.
    LegacyFile(const QString &path, int version) : _db(path), _version(version)
    {
        // Runs before BEGIN, so a missing description ends in an exception that names the tables
        // and not in a half-described file.
        const QStringList missing = missingTypedTables();
        if (!missing.isEmpty())
            throw std::runtime_error("typed tables missing: " + missing.join(QStringLiteral(", ")).toStdString());
        // One transaction covers the schema and the version stamp, so a file with tables but no
        // matching user_version is not committed; it also saves a commit per statement.
        exec(QStringLiteral("BEGIN"));
        for (const QString &statement : legacySchema(version))
            exec(statement);
        exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        exec(QStringLiteral("COMMIT"));
    }

    // The version the file was built with. It does not follow a later change of user_version made
    // through exec or db.
    int version() const { return _version; }
    // The same connection that exec and select use; the reference is valid as long as this object
    // lives.
    RawDatabase &db() { return _db; }

    void exec(const QString &sql, const SqlArgs &args = {}) { finish(_db.customStatement(sql, args)); }
    std::vector<QueryRow> select(const QString &sql, const SqlArgs &args = {})
    {
        return result(_db.customSelect(sql, args).get());
    }

    // Inserts one row; every other NOT NULL column without default gets a plain filler (0 or '').
    void insert(const QString &table, const std::vector<std::pair<QString, SqlValue>> &values)
    {
        // A batch of one row, so the filler rules are the same as for insertRows.
        insertRows(table, {values});
    }

    // Inserts rows that all name the same columns, in batches.
    void insertRows(const QString &table, const std::vector<std::vector<std::pair<QString, SqlValue>>> &rows)
    {
        if (rows.empty())
            return;
        // The first row alone supplies the column names. Values of the later rows are bound by
        // position and their names are not compared, so all rows need the same columns in the same
        // order.
        QStringList names;
        for (const auto &[name, value] : rows.front())
            names << name;
        QStringList fillers;
        QStringList fillerValues;
        // Columns the caller names are kept from the fillers, so a given value always wins. Naming
        // just id for a version 1 product gives INSERT INTO products (id,name,selling_price)
        // VALUES (?,'',0).
        for (const auto &column : requiredColumns(table)) {
            if (!names.contains(column.first)) {
                fillers << column.first;
                fillerValues << column.second;
            }
        }
        // An INSERT with an empty column list is not valid SQL, so a row with nothing to write
        // takes the DEFAULT VALUES form, one statement per row.
        if (names.isEmpty() && fillers.isEmpty()) {
            for (size_t i = 0; i < rows.size(); ++i)
                exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
            return;
        }
        // One question mark per named column, followed by the fillers as literal SQL, which
        // therefore use up no bound parameters.
        QStringList parts(names.size(), QStringLiteral("?"));
        parts << fillerValues;
        const QString marks = QLatin1Char('(') + parts.join(u',') + QLatin1Char(')');
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, (names + fillers).join(u','));
        // Keeps a statement at about 900 bound values, below SQLite's long-standing default limit
        // of 999. Seven columns give 128 rows and 896 values. The inner maximum avoids a division
        // by zero when just fillers are written, the outer one keeps the step at one row or more
        // for very wide rows, since a step of 0 would loop forever.
        const size_t batch = std::max<size_t>(1, 900 / std::max<qsizetype>(1, names.size()));
        for (size_t at = 0; at < rows.size(); at += batch) {
            // The last batch may be shorter, so its number of value groups is worked out afresh.
            const size_t end = std::min(rows.size(), at + batch);
            QStringList groups;
            SqlArgs args;
            for (size_t i = at; i < end; ++i) {
                groups << marks;
                // The values must be appended row by row in the order of the question marks, as
                // SQLite matches them by position alone.
                for (const auto &[name, value] : rows[i])
                    args.push_back(value);
            }
            // No transaction is opened around the batches, so a caller who wants all rows or none
            // has to run BEGIN and COMMIT through exec.
            exec(head + groups.join(u','), args);
        }
    }

    void close() { finish(_db.close()); }

private:
    // Pairs of column name and SQL literal for the columns an INSERT may not leave out. An unknown
    // table yields an empty list, and the INSERT that follows is what reports it.
    std::vector<std::pair<QString, QString>> requiredColumns(const QString &table)
    {
        // The list is read once per table, so a table changed through exec after its first insert
        // keeps the earlier list.
        auto it = _required.find(table);
        if (it != _required.end())
            return *it;
        std::vector<std::pair<QString, QString>> out;
        for (const auto &row : select(QStringLiteral("SELECT name, type, \"notnull\" AS nn, dflt_value, pk FROM pragma_table_info(?)"), {table})) {
            // Nullable columns and those with a default can simply be left out of the INSERT. Key
            // columns are skipped because a fixed filler would give every row the same key, so the
            // caller has to name the id of a table with a text key.
            if (row.read<qint64>(u"nn") == 0 || !row.value(u"dflt_value").isNull() || row.read<qint64>(u"pk") != 0)
                continue;
            const QString type = row.read<QString>(u"type").toUpper();
            // Just the exact type TEXT gets an empty string; REAL, INTEGER and whatever else is
            // declared get 0.
            out.emplace_back(row.read<QString>(u"name"), type == QLatin1String("TEXT") ? QStringLiteral("''") : QStringLiteral("0"));
        }
        _required.insert(table, out);
        return out;
    }

    RawDatabase _db;
    int _version;
    // Filler lists by table name, filled by requiredColumns on the first insert into a table.
    QHash<QString, std::vector<std::pair<QString, QString>>> _required;
};

} // namespace velmora::test
