/*
 * Carries an older database file to the current schema through a fixed list of numbered steps.
 * onUpgrade walks that list, opens a transaction for each step still due, lets runStep do the work
 * and writes the version reached just before the commit. Static tables of column layouts, merges
 * and queue types feed the loops of the larger steps: the rebuild of four tables, the merging of
 * rows that share a server id, and the filling-in of keys for queued creates. Later steps build on
 * tables and columns that earlier ones made, so the run order must be kept.
 */
#include "core/db/migration/migration_sql.h"
#include "core/db/migration/raw_tables.h"
#include "core/db/migration/schema_migration.h"

#include "core/db/database_error.h"

#include "core/utils/money.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace velmora {

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// ---- the rebuild of four early tables ----

// A column of a rebuilt layout. `fill` replaces a NULL that an old row holds in a column the new
// layout declares NOT NULL, so the copy never stops on an old row (nullptr: the column is nullable).
struct LayoutColumn {
    // Also the key by which an old table's column is matched in the rebuild, so it must be the
    // column's exact SQL name.
    const char *name;
    // Type, constraints and default as they stand after the name in CREATE TABLE.
    const char *definition;
    // An SQL expression pasted into the SELECT, not a bare value: text carries its own quotes, so
    // "''" means an empty text. It is worked out per row, which is why the random id gives every
    // row without an id a different one.
    const char *fill;
};

// A macro and not a constant, so that it joins neighbouring string literals, as in the UPDATE of
// step 43. strftime gives text, hence the cast to a whole number of seconds.
#define NOW_SECONDS "CAST(strftime('%s','now') AS INTEGER)"

// These columns are declared whether or not the old table has them. A column of the old table that
// stands neither here nor in the list of later columns is not carried over by the rebuild.
// reorder_level belongs here because step 6 has added it by the time step 7 rebuilds the table.
constexpr LayoutColumn kProductsLayout[] = {
    {"id", "TEXT NOT NULL PRIMARY KEY", "lower(hex(randomblob(16)))"},
    {"server_id", "TEXT", nullptr},
    {"name", "TEXT NOT NULL", "''"},
    {"name_ar", "TEXT", nullptr},
    {"code", "TEXT", nullptr},
    {"selling_price", "REAL NOT NULL", "0"},
    {"purchase_price", "REAL NOT NULL DEFAULT 0", "0"},
    {"quantity", "REAL NOT NULL DEFAULT 0", "0"},
    {"tax", "REAL NOT NULL DEFAULT 0", "0"},
    {"discount", "REAL NOT NULL DEFAULT 0", "0"},
    {"discount_type", "TEXT NOT NULL DEFAULT 'flat'", "'flat'"},
    {"category_id", "TEXT", nullptr},
    {"brand_id", "TEXT", nullptr},
    {"unit_id", "TEXT", nullptr},
    {"supplier_id", "TEXT", nullptr},
    {"image", "TEXT", nullptr},
    {"product_type", "TEXT NOT NULL DEFAULT 'physical'", "'physical'"},
    {"active", "INTEGER NOT NULL DEFAULT 1", "1"},
    {"reorder_level", "INTEGER NOT NULL DEFAULT 0", "0"},
    {"synced", "INTEGER NOT NULL DEFAULT 0", "0"},
    {"last_synced", "INTEGER", nullptr},
    {"created_at", "INTEGER NOT NULL DEFAULT (strftime('%s','now'))", NOW_SECONDS},
    {"updated_at", "INTEGER NOT NULL DEFAULT (strftime('%s','now'))", NOW_SECONDS},
};

// Columns that later steps add to the table: an old table that already has one (a table that an
// earlier step of the same upgrade made with the current layout) keeps it and its values.
constexpr LayoutColumn kProductsLater[] = {
    {"expiry_date", "INTEGER", nullptr},
    {"expiry_alert_days", "INTEGER", nullptr},
    {"multi_unit_enabled", "INTEGER NOT NULL DEFAULT 0", "0"},
    {"version", "INTEGER NOT NULL DEFAULT 1", "1"},
    {"has_variants", "INTEGER NOT NULL DEFAULT 0", "0"},
    {"pending_deletion", "INTEGER NOT NULL DEFAULT 0", "0"},
    {"deletion_enqueued_at", "INTEGER", nullptr},
    {"idempotency_key", "TEXT", nullptr},
    {"pricing_currency_id", "TEXT", nullptr},
    {"price_in_pricing_currency", "REAL", nullptr},
};

// A NULL in order_id, product_id or product_name becomes an empty text and a NULL quantity or
// price becomes 0: the line is kept rather than dropped.
constexpr LayoutColumn kOrderItemsLayout[] = {
    {"id", "TEXT NOT NULL PRIMARY KEY", "lower(hex(randomblob(16)))"},
    {"order_id", "TEXT NOT NULL", "''"},
    {"product_id", "TEXT NOT NULL", "''"},
    {"product_name", "TEXT NOT NULL", "''"},
    {"quantity", "REAL NOT NULL", "0"},
    {"price", "REAL NOT NULL", "0"},
    {"tax", "REAL NOT NULL DEFAULT 0", "0"},
    {"discount", "REAL NOT NULL DEFAULT 0", "0"},
};

// The unit columns come with step 8, purchase_price with step 13 and variant_id with step 26. A
// table that lacks them at step 7 is rebuilt without them and gains them there.
constexpr LayoutColumn kOrderItemsLater[] = {
    {"unit_id", "TEXT", nullptr},
    {"unit_quantity", "REAL", nullptr},
    {"conversion_factor", "REAL", nullptr},
    {"purchase_price", "REAL NOT NULL DEFAULT 0", "0"},
    {"variant_id", "TEXT", nullptr},
    {"warehouse_id", "TEXT", nullptr},
};

// total is copied as stored and not worked out again from quantity and price; a missing one
// becomes 0.
constexpr LayoutColumn kPurchaseOrderItemsLayout[] = {
    {"id", "TEXT NOT NULL PRIMARY KEY", "lower(hex(randomblob(16)))"},
    {"purchase_order_id", "TEXT NOT NULL", "''"},
    {"product_id", "TEXT NOT NULL", "''"},
    {"quantity", "REAL NOT NULL", "0"},
    {"unit_price", "REAL NOT NULL", "0"},
    {"tax", "REAL NOT NULL DEFAULT 0", "0"},
    {"discount", "REAL NOT NULL DEFAULT 0", "0"},
    {"total", "REAL NOT NULL", "0"},
    {"received_quantity", "REAL NOT NULL DEFAULT 0", "0"},
    {"synced", "INTEGER NOT NULL DEFAULT 0", "0"},
};

// Step 3 makes this table from its typed definition, so in an upgrade that starts below 3 the
// rebuild can meet columns that otherwise arrive with steps 8, 21, 26 and 30.
constexpr LayoutColumn kPurchaseOrderItemsLater[] = {
    {"unit_id", "TEXT", nullptr},
    {"unit_quantity", "REAL", nullptr},
    {"conversion_factor", "REAL", nullptr},
    {"qty_invoiced", "REAL NOT NULL DEFAULT 0", "0"},
    {"variant_id", "TEXT", nullptr},
    {"version", "INTEGER NOT NULL DEFAULT 1", "1"},
};

// A NULL counted_quantity becomes 0, after which it reads the same as a count of 0.
constexpr LayoutColumn kStockTakeItemsLayout[] = {
    {"id", "TEXT NOT NULL PRIMARY KEY", "lower(hex(randomblob(16)))"},
    {"stock_take_id", "TEXT NOT NULL", "''"},
    {"product_id", "TEXT NOT NULL", "''"},
    {"product_name", "TEXT NOT NULL", "''"},
    {"system_quantity", "REAL NOT NULL", "0"},
    {"counted_quantity", "REAL NOT NULL DEFAULT 0", "0"},
    {"variance", "REAL NOT NULL DEFAULT 0", "0"},
    {"notes", "TEXT", nullptr},
    {"synced", "INTEGER NOT NULL DEFAULT 0", "0"},
};

// counted_at must survive the rebuild where it exists, because step 43 fills in counting times
// only when it had to add the column itself.
constexpr LayoutColumn kStockTakeItemsLater[] = {
    {"variant_id", "TEXT", nullptr},
    {"counted_at", "INTEGER", nullptr},
};

// The spans only point at the static arrays above; a layout owns nothing.
struct RebuildLayout {
    const char *table;
    // Declared in every case, in this order, at the front of the new table.
    std::span<const LayoutColumn> columns;
    // Declared only when the old table has the column, after the fixed ones.
    std::span<const LayoutColumn> later;
};

// Step 7 rebuilds these in one transaction. Existing ids are copied unchanged, so references
// between the tables still hold afterwards.
const RebuildLayout kRebuilds[] = {
    {"products", kProductsLayout, kProductsLater},
    {"order_items", kOrderItemsLayout, kOrderItemsLater},
    {"purchase_order_items", kPurchaseOrderItemsLayout, kPurchaseOrderItemsLater},
    {"stock_take_items", kStockTakeItemsLayout, kStockTakeItemsLater},
};

// COUNT(*) without GROUP BY yields exactly one row, even for an empty table, so front() has
// something to read. The table itself must exist; callers test that first.
qint64 rowCount(MigrationSql &sql, const QString &table)
{
    return sql.select(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table)).front().read<qint64>(u"n");
}

// Rebuilds a table to its fixed layout, copying every row by column name (an old table's columns
// need not be in the new order). Runs inside the step's transaction, so it happens whole or not at
// all; a copy left behind by an older program that stopped half-way is taken up again.
void rebuildTable(MigrationSql &sql, const RebuildLayout &layout)
{
    const QString table = s(layout.table);
    // The name is fixed, which is how a copy left from an earlier run is found again.
    const QString tmp = table + QStringLiteral("_tmp");
    const bool haveTable = sql.tableExists(table);
    bool haveCopy = sql.tableExists(tmp);
    if (haveCopy) {
        // Decides which of the two tables holds the real rows. Table missing: the copy does. Table
        // with 0 rows and copy with 120: the copy does, and the empty table goes. Table with 120
        // rows and copy with 80, or both empty: the table does. The missing-table test must come
        // first, since counting the rows of a missing table would fail.
        if (!haveTable || (rowCount(sql, table) == 0 && rowCount(sql, tmp) > 0)) {
            // The rows live only in the copy.
            if (haveTable)
                sql.execute(QStringLiteral("DROP TABLE %1").arg(table));
        } else {
            // The table is the source here, and the old copy must go because CREATE TABLE below
            // needs its name.
            sql.execute(QStringLiteral("DROP TABLE %1").arg(tmp));
            haveCopy = false;
        }
    }
    // CREATE TABLE AS takes over rows and column names but no constraints, defaults or indexes.
    // That is enough, as the copy only feeds the INSERT below. Dropping the original frees its
    // name for the new layout; its indexes and triggers go with it and are not made again here.
    if (!haveCopy && haveTable) {
        sql.execute(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2").arg(tmp, table));
        sql.execute(QStringLiteral("DROP TABLE %1").arg(table));
        haveCopy = true;
    }
    // With neither table nor copy the list is empty, and what comes out is a new empty table with
    // just the fixed columns.
    const QStringList old = haveCopy ? sql.columns(tmp) : QStringList{};

    QStringList declarations;
    // names and values run in parallel: the expression at a position of values fills the column at
    // the same position of names. Anything added to one must be added to the other.
    QStringList names;
    QStringList values;
    // Adds one column to the three lists. `always` is true for the fixed layout and false for
    // later columns, which are passed over when the old table lacks them.
    auto take = [&](const LayoutColumn &c, bool always) {
        const QString name = s(c.name);
        const bool inOld = old.contains(name);
        if (!always && !inOld)
            return;
        declarations << name + QLatin1Char(' ') + s(c.definition);
        if (!inOld) {
            // An old layout without a NOT NULL column: its rows take the column's default, so the
            // copy never stops on a column the old program did not have.
            if (c.fill) {
                // For example, an old products table without discount_type gets the name
                // discount_type with the value 'flat' for every row. A nullable column has no fill
                // and stays out of the INSERT, so its rows hold NULL.
                names << name;
                values << s(c.fill);
            }
            return;
        }
        names << name;
        // With quantity as the example, COALESCE(quantity, 0) keeps 3.5 and turns NULL into 0. A
        // nullable column is copied bare, so its NULL stays NULL.
        values << (c.fill ? QStringLiteral("COALESCE(%1, %2)").arg(name, s(c.fill)) : name);
    };
    for (const LayoutColumn &c : layout.columns)
        take(c, true);
    for (const LayoutColumn &c : layout.later)
        take(c, false);

    // The name is free by now: the old table was either missing or dropped above.
    sql.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, declarations.join(QStringLiteral(", "))));
    if (haveCopy) {
        if (!names.isEmpty())
            sql.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                            .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), tmp));
        // Dropped only after the INSERT has run. If the INSERT throws, the step's rollback brings
        // the original table back.
        sql.execute(QStringLiteral("DROP TABLE %1").arg(tmp));
    }
}

// ---- merges ----

using ChildFk = SchemaMigration::ChildFk;

// The child lists name the columns that hold a local id of the merged table. When a row is
// removed, these are pointed at the row that stays; a new column of this kind belongs in the list
// of its parent.
constexpr ChildFk kOrdersChildren[] = {{"order_items", "order_id"}};
// Two of these references lie in vouchers itself: a voucher that reverses another, or was reversed
// by one, names it by local id, so merging vouchers also changes rows of the table being merged.
constexpr ChildFk kVouchersChildren[] = {{"voucher_items", "voucher_id"},
                                         {"supplier_payments", "voucher_id"},
                                         {"vouchers", "reverse_of_id"},
                                         {"vouchers", "reversed_by_voucher_id"}};
// Customers and suppliers are rows of the same table, so customer_id, supplier_id and contact_id
// all hold ids of contacts.
constexpr ChildFk kContactsChildren[] = {{"orders", "customer_id"},          {"vouchers", "contact_id"},
                                         {"purchase_orders", "supplier_id"}, {"purchase_invoices", "supplier_id"},
                                         {"supplier_payments", "supplier_id"}, {"sales_returns", "contact_id"},
                                         {"purchase_returns", "contact_id"}, {"goods_received_notes", "supplier_id"}};
// parent_id points back into accounts, so the sub-accounts of a removed account move to the one
// that stays.
constexpr ChildFk kAccountsChildren[] = {
    {"voucher_items", "account_id"}, {"accounts", "parent_id"}, {"supplier_payments", "payment_account_id"}};
constexpr ChildFk kCategoriesChildren[] = {{"products", "category_id"}, {"categories", "parent_id"}};
constexpr ChildFk kBrandsChildren[] = {{"products", "brand_id"}};
constexpr ChildFk kUnitsChildren[] = {{"products", "unit_id"}};
constexpr ChildFk kPurchaseOrdersChildren[] = {{"purchase_order_items", "purchase_order_id"},
                                               {"purchase_invoices", "purchase_order_id"}};
// Payments name the invoice they settle, so they must follow it just as its lines do.
constexpr ChildFk kPurchaseInvoicesChildren[] = {{"purchase_invoice_items", "purchase_invoice_id"},
                                                 {"supplier_payments", "purchase_invoice_id"}};
constexpr ChildFk kSalesReturnsChildren[] = {{"sales_return_items", "sales_return_id"}};
constexpr ChildFk kPurchaseReturnsChildren[] = {{"purchase_return_items", "purchase_return_id"}};
constexpr ChildFk kStockTakesChildren[] = {{"stock_take_items", "stock_take_id"}};
constexpr ChildFk kGoodsReceivedNotesChildren[] = {{"goods_received_note_items", "goods_received_note_id"},
                                                   {"purchase_invoices", "goods_received_note_id"}};
// Variants are named by the lines of documents and not by the documents, so the lists of lines are
// what has to be kept up here.
constexpr ChildFk kProductVariantsChildren[] = {
    {"order_items", "variant_id"},           {"stock_take_items", "variant_id"},
    {"purchase_order_items", "variant_id"},  {"purchase_invoice_items", "variant_id"},
    {"sales_return_items", "variant_id"},    {"purchase_return_items", "variant_id"},
    {"goods_received_note_items", "variant_id"}};
constexpr ChildFk kPayrollsChildren[] = {{"payroll_items", "payroll_id"}};
constexpr ChildFk kCostCentersChildren[] = {{"cost_centers", "parent_id"}};
// A transfer names two warehouses, and each column needs its own entry; with one of them left out,
// that end could go on naming a removed warehouse.
constexpr ChildFk kWarehousesChildren[] = {{"warehouse_stocks", "warehouse_id"},
                                           {"stock_transfers", "from_warehouse_id"},
                                           {"stock_transfers", "to_warehouse_id"}};
constexpr ChildFk kStockTransfersChildren[] = {{"stock_transfer_items", "stock_transfer_id"}};

struct Merge {
    const char *table;
    // Empty when no child reference is listed for the table.
    std::span<const ChildFk> children;
};

// Worked through from top to bottom. Parents stand before those of their child tables that are
// merged too: when payroll_items has its turn, its rows have already been pointed at the payrolls
// that stay. products is not here because step 36 has merged it, under another rule for which row
// stays.
const Merge kStep39Merges[] = {
    {"orders", kOrdersChildren},
    {"vouchers", kVouchersChildren},
    {"contacts", kContactsChildren},
    {"accounts", kAccountsChildren},
    {"categories", kCategoriesChildren},
    {"brands", kBrandsChildren},
    {"units", kUnitsChildren},
    {"currencies", {}},
    {"purchase_orders", kPurchaseOrdersChildren},
    {"purchase_invoices", kPurchaseInvoicesChildren},
    {"supplier_payments", {}},
    {"sales_returns", kSalesReturnsChildren},
    {"purchase_returns", kPurchaseReturnsChildren},
    {"stock_takes", kStockTakesChildren},
    {"goods_received_notes", kGoodsReceivedNotesChildren},
    {"product_variants", kProductVariantsChildren},
    {"employee_salaries", {}},
    {"attendances", {}},
    {"payrolls", kPayrollsChildren},
    {"payroll_items", {}},
    {"fixed_assets", {}},
};

// None of these tables is in the list of step 39. partners could not be, since step 45 creates it.
const Merge kStep48Merges[] = {
    {"unit_conversions", {}},      {"tax_configurations", {}},     {"cost_centers", kCostCentersChildren},
    {"admin_roles", {}},           {"subscription_types", {}},     {"customer_subscriptions", {}},
    {"subscription_invoices", {}}, {"partners", {}},
};

// Used by step 36, which runs before the steps that make the warehouse and batch tables, so
// references from those are not listed.
constexpr ChildFk kProductsChildren[] = {
    {"order_items", "product_id"},           {"product_variants", "product_id"},   {"stock_take_items", "product_id"},
    {"purchase_order_items", "product_id"},  {"purchase_invoice_items", "product_id"}, {"sales_return_items", "product_id"},
    {"purchase_return_items", "product_id"}, {"goods_received_note_items", "product_id"},
};

// Lines equal in account, debit, credit and description (a NULL amount counting as 0, a NULL
// description as empty) are a doubling only when dropping the repeats is what balances the
// voucher, or when every line of it is there exactly twice. Two equal lines of a voucher that
// balances with both (5 + 5 against 10) are real and stay: no voucher is left unbalanced.
void removeDoubledVoucherLines(MigrationSql &sql)
{
    try {
        // A first sieve: it finds vouchers with at least one repeated line, and DISTINCT names a
        // voucher once even when several of its lines repeat. Whether anything is deleted is
        // settled below from the sums of the voucher.
        const auto vouchers = sql.select(QStringLiteral(
            "SELECT DISTINCT voucher_id FROM voucher_items GROUP BY voucher_id, account_id, COALESCE(debit, 0), "
            "COALESCE(credit, 0), COALESCE(description, '') HAVING COUNT(*) > 1"));
        for (const auto &voucher : vouchers) {
            // IS instead of = also matches lines whose voucher_id is NULL. The order by rowid
            // makes the line with the lowest rowid count as the first and the ones after it as
            // repeats.
            const auto lines = sql.select(
                QStringLiteral("SELECT rowid AS r, COALESCE(account_id, '') AS account, COALESCE(debit, 0) AS debit, "
                               "COALESCE(credit, 0) AS credit, COALESCE(description, '') AS description FROM voucher_items "
                               "WHERE voucher_id IS ? ORDER BY rowid"),
                {voucher.value(u"voucher_id")});
            // Amounts with the places they were stored with: taken to cents, two lines of a
            // three-place shop a thousandth apart would read as repeats of each other.
            std::map<std::tuple<QString, QString, QString, QString>, int> counts;
            // Rowids of the second and further occurrences, which are the lines to delete if the
            // voucher turns out to be doubled.
            std::vector<qint64> repeats;
            // debit and credit sum every line; keptDebit and keptCredit sum first occurrences
            // only, which is what the voucher would hold without its repeats.
            Money debit, credit, keptDebit, keptCredit;
            for (const auto &line : lines) {
                const Money d = Money::fromDoubleKeepingPlaces(line.read<double>(u"debit"));
                const Money c = Money::fromDoubleKeepingPlaces(line.read<double>(u"credit"));
                debit += d;
                credit += c;
                // A line not met before starts at 0, so the count is 1 on its first occurrence and
                // 2 on the next. Amounts enter the key as decimal text, so equality does not hang
                // on the last bits of a double.
                int &seen = counts[{line.read<QString>(u"account"), d.toString(), c.toString(), line.read<QString>(u"description")}];
                if (++seen > 1) {
                    repeats.push_back(line.read<qint64>(u"r"));
                } else {
                    keptDebit += d;
                    keptCredit += c;
                }
            }
            // Example: debit 10 and credit 10, each stored twice. The voucher balances at 20
            // against 20, so the sums show nothing, but every count is 2 and one set goes, leaving
            // 10 against 10. A line stored three times makes this false.
            const bool everyLineTwice =
                std::all_of(counts.begin(), counts.end(), [](const auto &entry) { return entry.second == 2; });
            // Example: debit 10 stored twice and credit 10 once. All lines give 20 against 10, the
            // first occurrences 10 against 10, so the second debit is the doubling. When both sums
            // are off, the voucher is left as it is.
            const bool balancesOnlyWithout = debit != credit && keptDebit == keptCredit;
            if (repeats.empty() || !(everyLineTwice || balancesOnlyWithout))
                continue;
            // Deleted by rowid, because the repeats equal the kept line in every compared column
            // and could not be told apart by content.
            for (const qint64 rowid : repeats)
                sql.tryExecute(QStringLiteral("DELETE FROM voucher_items WHERE rowid = ?"), {rowid});
        }
    } catch (const std::exception &) {
        // A file without voucher lines (or their columns) has nothing to repair.
    }
}

// Each table is merged and gets its unique server-id index before the next one starts, so the
// order of the list is the order of the work.
void dedupe(Migrator &m, std::span<const Merge> merges)
{
    for (const Merge &merge : merges)
        SchemaMigration::_dedupeAndIndex(m, merge.table, merge.children);
}

// ---- steps ----

void typedCreates(MigrationSql &sql, std::initializer_list<const char *> tables)
{
    // The first table that cannot be made throws and ends the step, which onUpgrade then rolls
    // back.
    for (const char *table : tables)
        sql.createTypedTable(s(table));
}

// The guarded form: results are not looked at, so a table that cannot be made does not keep the
// following ones from being tried.
void tryTypedCreates(MigrationSql &sql, std::initializer_list<const char *> tables)
{
    for (const char *table : tables)
        sql.tryCreateTypedTable(s(table));
}

// The guarded form for columns, for steps that go on when an add fails. A NOT NULL column needs a
// non-NULL default in its definition, since SQLite refuses to add one without it; that default is
// also what existing rows then show.
void addColumns(MigrationSql &sql, const char *table, std::initializer_list<ColumnDef> columns)
{
    for (const ColumnDef &c : columns)
        sql.addColumn(s(table), c);
}

// For columns the step cannot do without: a failure throws, and the version of the step is not
// recorded.
void addColumnsOrThrow(MigrationSql &sql, const char *table, std::initializer_list<ColumnDef> columns)
{
    for (const ColumnDef &c : columns)
        sql.addColumnOrThrow(s(table), s(c.name), s(c.definition));
}

// The queue's entity types of the records that carry an idempotency key.
struct QueueType {
    // Compared with sync_queue.entity_type.
    const char *entityType;
    // The table whose id column sync_queue.entity_id refers to for that type.
    const char *table;
};

// Two types can share a table: voucher and mc_receipt both mean vouchers, goods_received_note and
// grn both mean goods_received_notes. Each type needs its own entry, since the queue is matched by
// type. Some tables, such as product_batches, are made by steps after 40; where one is missing,
// the guarded UPDATE fails and is passed over.
constexpr QueueType kQueueTypes[] = {
    {"order", "orders"},
    {"voucher", "vouchers"},
    {"mc_receipt", "vouchers"},
    {"contact", "contacts"},
    {"account", "accounts"},
    {"category", "categories"},
    {"brand", "brands"},
    {"unit", "units"},
    {"currency", "currencies"},
    {"product", "products"},
    {"product_variant", "product_variants"},
    {"purchase_order", "purchase_orders"},
    {"purchase_invoice", "purchase_invoices"},
    {"sales_return", "sales_returns"},
    {"purchase_return", "purchase_returns"},
    {"stock_take", "stock_takes"},
    {"goods_received_note", "goods_received_notes"},
    {"grn", "goods_received_notes"},
    {"employee_salary", "employee_salaries"},
    {"attendance", "attendances"},
    {"payroll", "payrolls"},
    {"payroll_item", "payroll_items"},
    {"fixed_asset", "fixed_assets"},
    {"supplier_payment", "supplier_payments"},
    {"warehouse", "warehouses"},
    {"stock_transfer", "stock_transfers"},
    {"product_batch", "product_batches"},
};

// No step 56: earlier builds labelled files of version 55 so, and such a file must still run 57.
constexpr int kSteps[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                          22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43,
                          45, 46, 44, 47, 48, 49, 50, 51, 52, 53, 54, 55, 57, 58, 59};

// Allows one waiting create per record. Entries for other operations, or with a status outside the
// three, are not covered and may repeat. Building it fails while duplicates exist, so step 47
// removes those first.
const QString kActiveCreateIndex = QStringLiteral(
    "CREATE UNIQUE INDEX IF NOT EXISTS uq_sync_queue_active_create ON sync_queue(entity_type, entity_id) WHERE "
    "operation = 'create' AND status IN ('pending','in_progress','failed')");

} // namespace

std::vector<int> SchemaMigration::stepOrder()
{
    return {std::begin(kSteps), std::end(kSteps)};
}

// Numbers without a step count as done, so finishing step 30 from version 29 gives 31. A gap in
// finished steps stops the count: from 43, after step 45 the result is still 43 because 44 has not
// run; after 45, 46 and 44 it is 46. A file interrupted between them therefore runs 45 again, so
// those steps must bear being repeated.
int SchemaMigration::versionAfter(int from, const std::vector<int> &completed)
{
    int version = from;
    for (int v = from + 1; v <= kTargetVersion; ++v) {
        const bool isStep = std::find(std::begin(kSteps), std::end(kSteps), v) != std::end(kSteps);
        // The first step not yet done ends the search, even if later ones are done.
        if (isStep && std::find(completed.begin(), completed.end(), v) == completed.end())
            break;
        version = v;
    }
    return version;
}

// Opens no transaction of its own. The caller must supply one where a step has to happen whole,
// above all step 7, which drops tables before it fills their successors.
void SchemaMigration::runStep(Migrator &m, int step)
{
    MigrationSql sql(m);
    switch (step) {
    // Steps 2 to 16, 19 and 20 are unguarded: the first failure ends the upgrade.
    case 2:
        typedCreates(sql, {"brands", "units"});
        break;
    case 3:
        // The table is made from its typed definition, which can already hold columns that later
        // steps add; the lists of later columns in step 7 keep them.
        typedCreates(sql, {"purchase_orders", "purchase_order_items"});
        break;
    case 4:
        typedCreates(sql, {"stock_takes", "stock_take_items"});
        break;
    case 5:
        typedCreates(sql, {"employee_salaries", "attendances", "payrolls", "payroll_items"});
        break;
    case 6:
        addColumnsOrThrow(sql, "products", {{"reorder_level", "INTEGER NOT NULL DEFAULT 0"}});
        break;
    case 7:
        // An exception in any of the four rebuilds undoes all of them, since they share the
        // transaction of the step.
        for (const RebuildLayout &layout : kRebuilds)
            rebuildTable(sql, layout);
        break;
    case 8:
        // Must come after step 7: its rebuild declares these columns only when the old table had
        // them.
        addColumnsOrThrow(sql, "products",
                          {{"expiry_date", "INTEGER"},
                           {"expiry_alert_days", "INTEGER"},
                           {"multi_unit_enabled", "INTEGER NOT NULL DEFAULT 0"}});
        addColumnsOrThrow(sql, "order_items",
                          {{"unit_id", "TEXT"}, {"unit_quantity", "REAL"}, {"conversion_factor", "REAL"}});
        addColumnsOrThrow(sql, "purchase_order_items",
                          {{"unit_id", "TEXT"}, {"unit_quantity", "REAL"}, {"conversion_factor", "REAL"}});
        typedCreates(sql, {"unit_conversions"});
        break;
    case 9:
        typedCreates(sql, {"fixed_assets"});
        break;
    case 10:
        typedCreates(sql, {"sales_returns", "sales_return_items", "purchase_returns", "purchase_return_items"});
        break;
    case 11:
        addColumnsOrThrow(sql, "stock_takes", {{"scope_type", "TEXT NOT NULL DEFAULT 'full'"}, {"scope_value", "TEXT"}});
        break;
    case 12:
        // Step 39 merges payroll_items by server id and depends on this column.
        addColumnsOrThrow(sql, "payroll_items", {{"server_id", "TEXT"}});
        break;
    case 13:
        addColumnsOrThrow(sql, "order_items", {{"purchase_price", "REAL NOT NULL DEFAULT 0"}});
        break;
    case 14:
        typedCreates(sql, {"admin_roles"});
        break;
    case 15:
        typedCreates(sql, {"subscription_types", "customer_subscriptions", "subscription_invoices"});
        break;
    case 16:
        typedCreates(sql, {"currencies"});
        break;

    case 17:
        for (const char *table : {"products", "contacts", "categories", "brands", "units", "vouchers"})
            addColumns(sql, table, {{"version", "INTEGER NOT NULL DEFAULT 1"}});
        break;
    case 18:
        // The empty default stands for no key; step 40 treats it like NULL when it looks for
        // entries to fill.
        addColumns(sql, "sync_queue", {{"idempotency_key", "TEXT NOT NULL DEFAULT ''"}});
        break;
    case 19:
        typedCreates(sql, {"sync_archive"});
        break;
    case 20:
        typedCreates(sql, {"goods_received_notes", "goods_received_note_items"});
        break;
    case 21:
        addColumns(sql, "purchase_orders", {{"invoice_status", "TEXT NOT NULL DEFAULT 'no'"}});
        addColumns(sql, "purchase_order_items", {{"qty_invoiced", "REAL NOT NULL DEFAULT 0"}});
        break;
    case 22:
        tryTypedCreates(sql, {"tax_configurations"});
        addColumns(sql, "vouchers", {{"tax_config_id", "TEXT"}, {"tax_amount", "REAL NOT NULL DEFAULT 0"}});
        addColumns(sql, "voucher_items", {{"tax_line_type", "TEXT"}, {"tax_config_id", "TEXT"}});
        break;
    case 23:
        addColumns(sql, "accounts",
                   {{"sub_type", "TEXT"},
                    {"reconcile", "INTEGER NOT NULL DEFAULT 0"},
                    {"deprecated", "INTEGER NOT NULL DEFAULT 0"}});
        break;
    case 24:
        addColumns(sql, "vouchers", {{"hash", "TEXT"}});
        break;
    case 25:
        tryTypedCreates(sql, {"cost_centers"});
        addColumns(sql, "voucher_items", {{"cost_center_id", "TEXT"}});
        break;
    case 26:
        tryTypedCreates(sql, {"product_variants"});
        addColumns(sql, "products", {{"has_variants", "INTEGER NOT NULL DEFAULT 0"}});
        // Lines from before this step keep NULL here. purchase_invoice_items is not in the list
        // because its table is first made in step 30.
        for (const char *table : {"order_items", "purchase_order_items", "stock_take_items", "sales_return_items",
                                  "purchase_return_items", "goods_received_note_items"})
            addColumns(sql, table, {{"variant_id", "TEXT"}});
        break;
    case 27:
        addColumns(sql, "orders", {{"paid_amount", "REAL NOT NULL DEFAULT 0"}});
        break;
    case 28:
        addColumns(sql, "vouchers",
                   {{"reverse_of_id", "TEXT"}, {"reversed_by_voucher_id", "TEXT"}, {"reversed_at", "INTEGER"}});
        break;
    case 29:
        _ensureSafeDeleteColumns(m);
        break;
    case 30:
        tryTypedCreates(sql, {"purchase_invoices", "purchase_invoice_items"});
        for (const char *table : {"purchase_orders", "purchase_order_items", "goods_received_notes", "goods_received_note_items"})
            addColumns(sql, table, {{"version", "INTEGER NOT NULL DEFAULT 1"}});
        // Step 21 adds the same column under guard, so a file where that add did not succeed gets
        // a second chance here.
        addColumns(sql, "purchase_order_items", {{"qty_invoiced", "REAL NOT NULL DEFAULT 0"}});
        break;

    // From here on every statement is guarded.
    case 32:
        // The columns must exist before the two updates below. Every row starts as 'none'; the
        // updates then raise those with an approved return to 'full'. returned_at stays NULL for
        // them, as no time is filled in.
        addColumns(sql, "orders", {{"return_status", "TEXT NOT NULL DEFAULT 'none'"}, {"returned_at", "INTEGER"}});
        addColumns(sql, "purchase_invoices", {{"return_status", "TEXT NOT NULL DEFAULT 'none'"}, {"returned_at", "INTEGER"}});
        sql.tryExecute(QStringLiteral("UPDATE orders SET return_status = 'full' WHERE id IN (SELECT order_id FROM "
                                      "sales_returns WHERE status = 'approved' AND order_id IS NOT NULL)"));
        sql.tryExecute(QStringLiteral("UPDATE purchase_invoices SET return_status = 'full' WHERE id IN (SELECT "
                                      "purchase_invoice_id FROM purchase_returns WHERE status = 'approved' AND "
                                      "purchase_invoice_id IS NOT NULL)"));
        break;
    case 33:
        // First the waiting creates whose payload names this voucher type are taken out of the
        // queue, then the vouchers themselves are marked as synced. Because of that mark, step 40
        // gives them no idempotency key either.
        sql.tryExecute(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = 'voucher' AND operation = 'create' AND "
                                      "endpoint LIKE '%vouchers%' AND payload LIKE '%PURCHASE_PV%'"));
        sql.tryExecute(QStringLiteral("UPDATE vouchers SET synced = 1 WHERE type = 'PURCHASE_PV'"));
        break;
    case 34:
        // Chained, so that no index is tried when the table could not be made, and the second not
        // when the first failed.
        if (sql.tryExecute(RawTables::supplierPaymentsCreate())
            && sql.tryExecute(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_supplier_payments_supplier ON supplier_payments(supplier_id)")))
            sql.tryExecute(QStringLiteral(
                "CREATE INDEX IF NOT EXISTS idx_supplier_payments_invoice ON supplier_payments(purchase_invoice_id)"));
        break;
    case 35:
        addColumns(sql, "contacts", {{"is_system", "INTEGER NOT NULL DEFAULT 0"}});
        // Needs the column added just above.
        sql.tryExecute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_contacts_is_system ON contacts(is_system)"));
        break;
    case 36:
        // Unlike the other merges, the product changed last stays.
        mergeSharedServerIds(m, "products", kProductsChildren, MergeSurvivor::changedLast);
        // Made only after the merge, since two products with the same server id would make it
        // fail. Products without a server id are left out, so there may be many of them.
        sql.tryExecute(QStringLiteral(
            "CREATE UNIQUE INDEX IF NOT EXISTS uq_products_server_id ON products(server_id) WHERE server_id IS NOT NULL"));
        break;
    case 38:
        _ensureRawOnlyTables(m);
        break;
    case 39:
        dedupe(m, kStep39Merges);
        break;
    case 40:
        // Three stages that build on each other: the columns, then a key for each unsynced record,
        // then a copy of that key into its waiting create. Were the queue handled before the
        // records, the EXISTS test would find no key and the entry would stay empty.
        _ensureIdempotencyKeyColumns(m);
        // Rows not yet pushed get a key of 32 hexadecimal digits; pushed rows and rows with a key keep theirs.
        for (const char *table : idempotencyKeyTables())
            sql.tryExecute(QStringLiteral("UPDATE %1 SET idempotency_key = lower(hex(randomblob(16))) WHERE synced = 0 "
                                          "AND idempotency_key IS NULL")
                               .arg(s(table)));
        // A create still waiting in the queue is sent under its record's key, so that the server
        // knows a repeat of it; entries that have a key of their own keep it.
        for (const QueueType &q : kQueueTypes)
            sql.tryExecute(QStringLiteral("UPDATE sync_queue SET idempotency_key = (SELECT t.idempotency_key FROM %1 t WHERE "
                                          "t.id = sync_queue.entity_id) WHERE operation = 'create' AND entity_type = ? AND "
                                          "COALESCE(idempotency_key, '') = '' AND EXISTS (SELECT 1 FROM %1 t WHERE t.id = "
                                          "sync_queue.entity_id AND t.idempotency_key IS NOT NULL)")
                               .arg(s(q.table)),
                           {s(q.entityType)});
        break;
    case 41:
        _ensureNumberPoolTables(m);
        break;
    case 42:
        _ensureRejectionColumns(m);
        break;
    // A line passes as counted when its counted quantity or its variance is not 0. A count of 0
    // with a variance other than 0 gets a time; a line with 0 in both looks like one never counted
    // and keeps NULL. The time written is that of the upgrade, not of the count.
    case 43:
        // Only lines of files that had no counting time get one.
        if (sql.addedColumn(QStringLiteral("stock_take_items"), QStringLiteral("counted_at"), QStringLiteral("INTEGER")))
            sql.tryExecute(QStringLiteral("UPDATE stock_take_items SET counted_at = " NOW_SECONDS
                                          " WHERE counted_at IS NULL AND (counted_quantity != 0 OR variance != 0)"));
        break;
    case 44:
        // Changes data only, not the schema. Until it has run, the recorded version stays below 44
        // even though 45 and 46 are done.
        removeDoubledVoucherLines(sql);
        break;
    case 45:
        tryTypedCreates(sql, {"partners"});
        break;
    case 46:
        _ensureOpeningInventoryTables(m);
        break;
    case 47:
        // Both columns are nullable, so entries already queued start with no claim and no next
        // attempt.
        addColumns(sql, "sync_queue", {{"claimed_at", "INTEGER"}, {"next_attempt_at", "INTEGER"}});
        // Where a record has a pending create, its failed and in-progress ones go first. Example:
        // entries 4 (failed), 7 and 9 (both pending) for one record; this removes 4. Without it,
        // the next statement would keep 4, the lowest rowid, and drop the pending ones.
        sql.tryExecute(QStringLiteral(
            "DELETE FROM sync_queue WHERE operation = 'create' AND status IN ('in_progress','failed') AND EXISTS (SELECT 1 "
            "FROM sync_queue s2 WHERE s2.entity_type = sync_queue.entity_type AND s2.entity_id = sync_queue.entity_id AND "
            "s2.operation = 'create' AND s2.status = 'pending')"));
        // Of the creates still left for a record, the one with the lowest rowid stays: in the
        // example 7 stays and 9 goes. Entries of other operations or with another status are not
        // touched.
        sql.tryExecute(QStringLiteral(
            "DELETE FROM sync_queue WHERE operation = 'create' AND status IN ('pending','in_progress','failed') AND rowid "
            "NOT IN (SELECT MIN(rowid) FROM sync_queue WHERE operation = 'create' AND status IN "
            "('pending','in_progress','failed') GROUP BY entity_type, entity_id)"));
        // Must follow both deletes, which leave at most one such entry per record.
        sql.tryExecute(kActiveCreateIndex);
        break;
    case 48:
        dedupe(m, kStep48Merges);
        // These routines also run in other steps. They add only what is lacking, so calling them
        // again reaches the tables made since the last call.
        _ensureIdempotencyKeyColumns(m);
        _ensureChildFkIndexes(m);
        // After the merges, because a unique index cannot be made while two rows share a server
        // id.
        _ensureServerIdUniqueIndexes(m);
        break;
    case 49:
        _ensureAccountingLinkColumns(m);
        break;
    case 50:
        // All columns of this step are nullable: existing rows hold NULL, and no currency or rate
        // is filled in for them.
        addColumns(sql, "products", {{"pricing_currency_id", "TEXT"}, {"price_in_pricing_currency", "REAL"}});
        addColumns(sql, "voucher_items", {{"currency_id", "TEXT"}, {"exchange_rate", "REAL"}, {"amount_currency", "REAL"}});
        addColumns(sql, "accounts", {{"currency_id", "TEXT"}});
        addColumns(sql, "orders", {{"currency_id", "TEXT"}, {"exchange_rate", "REAL"}});
        sql.tryExecute(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_accounts_currency_id ON accounts(currency_id) WHERE currency_id IS NOT NULL"));
        break;
    case 51: {
        // The tables come first, because the merges and indexes further down work on them.
        tryTypedCreates(sql, {"warehouses", "warehouse_stocks", "stock_transfers", "stock_transfer_items"});
        _ensureDocumentWarehouseColumns(m);
        // Warehouses go before transfers: when transfers are merged, both their ends have already
        // been pointed at the warehouses that stay.
        _dedupeAndIndex(m, "warehouses", kWarehousesChildren);
        _dedupeAndIndex(m, "stock_transfers", kStockTransfersChildren);
        _ensureIdempotencyKeyColumns(m);
        _ensureChildFkIndexes(m);
        _ensureServerIdUniqueIndexes(m);
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_warehouse_stocks_product_id ON warehouse_stocks(product_id)"));
        break;
    }
    case 52:
        _ensureLineWarehouseCurrencyColumns(m);
        break;
    case 53:
        _ensureOrderLineWarehouseColumn(m);
        break;
    case 54:
        _ensureReturnVoucherLinkColumn(m);
        break;
    case 55:
        // Made before anything else in the step, as the merge and the index below need the table.
        tryTypedCreates(sql, {"product_batches"});
        _ensureItemBatchColumns(m);
        _dedupeAndIndex(m, "product_batches", {});
        // With product first and expiry date second, the batches of one product can be read in
        // order of expiry without sorting.
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_product_batches_fefo ON product_batches(product_id, expiry_date)"));
        _ensureIdempotencyKeyColumns(m);
        _ensureServerIdUniqueIndexes(m);
        _ensureProductSearchIndex(m);
        break;
    // The column adds of steps 57 to 59 throw when they fail: onUpgrade rolls the step back, the
    // file keeps its earlier version and the step is tried again at the next open. A file without
    // the table passes the step with nothing done.
    case 57:
        // Every read of a stock take names the column: a file that has the table must gain it.
        if (sql.tableExists(QStringLiteral("stock_takes")))
            addColumnsOrThrow(sql, "stock_takes", {{"deleted_at", "INTEGER"}});
        break;
    case 58:
        // A salary set-up holds the server's version, so an edit made on an older copy is merged
        // field by field; every set-up the file holds is taken to be the server's first.
        if (sql.tableExists(QStringLiteral("employee_salaries")))
            addColumnsOrThrow(sql, "employee_salaries", {{"version", "INTEGER NOT NULL DEFAULT 1"}});
        break;
    case 59:
        // The tax settings, accounts, currencies, partners and fixed assets hold the server's
        // version too, so an edit made on an older copy is merged field by field; every record the
        // file holds is taken to be the server's first.
        for (const char *table : {"tax_configurations", "accounts", "currencies", "partners", "fixed_assets"}) {
            // Tested table by table, because some come from guarded creates (tax_configurations in
            // step 22, partners in step 45) and may be missing; a missing one must not stop the
            // upgrade for the rest.
            if (sql.tableExists(QString::fromLatin1(table)))
                addColumnsOrThrow(sql, table, {{"version", "INTEGER NOT NULL DEFAULT 1"}});
        }
        break;
    // A number without a step, such as 31, 37 or 56, does nothing.
    default:
        break;
    }
}

void SchemaMigration::onUpgrade(Migrator &m, int from, int to)
{
    MigrationSql sql(m);
    std::vector<int> completed;
    for (const int step : kSteps) {
        // Compared by number while the list keeps its run order. A file at 43 runs 45, 46, 44, 47
        // and onward; a file labelled 56 starts with 57.
        if (step <= from || step > to)
            continue;
        // Entered before the step runs, because the version has to be known inside its
        // transaction. If the step throws, the function is left and the list is gone with it.
        completed.push_back(step);
        // Not simply the step number: after 45 in an upgrade from 43 this is still 43, since 44 is
        // outstanding.
        const int reached = versionAfter(from, completed);
        sql.execute(QStringLiteral("BEGIN"));
        try {
            runStep(m, step);
            // A guarded statement that failed badly (a full disk) can end the transaction early; the
            // step then must not be recorded, so it runs again at the next open.
            if (sql.tryExecute(QStringLiteral("BEGIN"))) {
                // SQLite refuses BEGIN inside an open transaction, so on the normal path the probe
                // fails and the code goes on to the commit. If it succeeds, the step's own
                // transaction is gone, and this closes the empty one the probe has just opened.
                sql.tryExecute(QStringLiteral("ROLLBACK"));
                throw DatabaseException(
                    QStringLiteral("Upgrade step %1 could not finish its transaction; it runs again at the next open").arg(step));
            }
            // The version is stored in the database file and takes part in the transaction.
            // Written before COMMIT, it becomes lasting together with the changes of the step or
            // not at all.
            sql.execute(QStringLiteral("PRAGMA user_version = %1").arg(reached));
            sql.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // Guarded, because the transaction may already have ended and a failing ROLLBACK would
            // otherwise replace the exception being passed on. Steps committed before this one
            // stay in place.
            sql.tryExecute(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

} // namespace velmora
