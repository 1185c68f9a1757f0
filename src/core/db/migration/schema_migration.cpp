/*
 * Brings a file's tables, columns, indexes and triggers to the shape the program reads, and merges
 * rows sharing one server id. Steps test for what exists or say IF NOT EXISTS, so they can be run
 * again. createSqlTextParts runs the creation steps inside one savepoint, tables before the
 * columns added to them. Most steps let a single statement fail, but the search index steps can
 * throw half-way, so their callers must hold a transaction. The merge moves what names a row to
 * the row that stays, then deletes it.
 */
#include "core/db/migration/schema_migration.h"

#include "core/db/migration/migration_sql.h"
#include "core/db/migration/raw_tables.h"
#include "core/platform/debug_log.h"

#include <algorithm>

namespace velmora {

namespace {

// Tables whose rows carry a deletion mark. The names go into SQL text unquoted, so an entry in
// this and the following lists must be a plain identifier.
constexpr const char *kSafeDeleteTables[] = {
    "unit_conversions", "contacts", "categories", "brands",   "accounts", "products",
    "product_variants", "vouchers", "orders",     "units",    "currencies",
};

// Tables that get idempotency_key and a partial index on it. A file may lack some of them, so the
// list is filtered by existingTables before use.
constexpr const char *kIdempotencyKeyTables[] = {
    "orders",         "vouchers",          "contacts",       "accounts",           "categories",
    "brands",         "units",             "currencies",     "products",           "product_variants",
    "purchase_orders", "purchase_invoices", "sales_returns",  "purchase_returns",   "stock_takes",
    "goods_received_notes", "employee_salaries", "attendances", "payrolls",         "payroll_items",
    "fixed_assets",   "supplier_payments", "warehouses",     "stock_transfers",    "product_batches",
};

constexpr const char *kRejectionTables[] = {
    "orders",        "vouchers",         "purchase_invoices", "purchase_orders",      "supplier_payments",
    "sales_returns", "purchase_returns", "stock_takes",       "goods_received_notes",
};

// opening_inventories is not here because its unique server id index is made together with the
// table.
constexpr const char *kServerIdIndexTables[] = {
    "orders",           "vouchers",          "contacts",          "accounts",           "categories",
    "brands",           "units",             "currencies",        "purchase_orders",    "purchase_invoices",
    "supplier_payments", "sales_returns",    "purchase_returns",  "stock_takes",        "goods_received_notes",
    "product_variants", "employee_salaries", "attendances",       "payrolls",           "payroll_items",
    "fixed_assets",     "products",          "unit_conversions",  "tax_configurations", "cost_centers",
    "admin_roles",      "subscription_types", "customer_subscriptions", "subscription_invoices", "partners",
    "warehouses",       "warehouse_stocks",  "stock_transfers",   "product_batches",
};

constexpr const char *kDocumentWarehouseTables[] = {
    "orders", "purchase_invoices", "stock_takes", "sales_returns", "purchase_returns",
};

// Each pair is a table and the column that holds its parent's id; accounts and categories point
// back into themselves.
constexpr SchemaMigration::ChildFk kChildFkIndexPairs[] = {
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
    {"warehouse_stocks", "warehouse_id"},
};

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The tables of the list that the file has: a file from before a table existed lacks it.
QStringList existingTables(MigrationSql &sql, std::span<const char *const> tables)
{
    QStringList present;
    for (const char *table : tables) {
        if (sql.tableExists(s(table)))
            present << s(table);
    }
    return present;
}

// A chain of statements in which a failure skips the rest.
bool chain(MigrationSql &sql, std::initializer_list<QString> statements)
{
    for (const QString &statement : statements) {
        // Statements are ordered by need: an index comes after the table it is laid on, so once
        // the table fails the index is not tried.
        if (!sql.tryExecute(statement))
            return false;
    }
    return true;
}

} // namespace

std::span<const char *const> SchemaMigration::safeDeleteTables()
{
    return kSafeDeleteTables;
}
std::span<const char *const> SchemaMigration::idempotencyKeyTables()
{
    return kIdempotencyKeyTables;
}
std::span<const char *const> SchemaMigration::rejectionTables()
{
    return kRejectionTables;
}
std::span<const char *const> SchemaMigration::serverIdIndexTables()
{
    return kServerIdIndexTables;
}
std::span<const char *const> SchemaMigration::documentWarehouseTables()
{
    return kDocumentWarehouseTables;
}
std::span<const SchemaMigration::ChildFk> SchemaMigration::childFkIndexPairs()
{
    return kChildFkIndexPairs;
}

// The two tables are independent: a failure with the documents table or its indexes does not stop
// the lines table from being tried. Column steps for these tables must run later, since addColumn
// does nothing without a table.
void SchemaMigration::_ensureOpeningInventoryTables(Migrator &m)
{
    MigrationSql sql(m);
    if (sql.tryExecute(RawTables::openingInventoriesCreate()) && sql.tryExecute(RawTables::openingInventoriesServerIdIndex()))
        sql.tryExecute(RawTables::openingInventoriesStatusIndex());
    if (sql.tryExecute(RawTables::openingInventoryItemsCreate()))
        sql.tryExecute(RawTables::openingInventoryItemsParentIndex());
}

void SchemaMigration::_ensureNumberPoolTables(Migrator &m)
{
    MigrationSql sql(m);
    if (sql.tryExecute(RawTables::numberPoolsCreate()))
        sql.tryExecute(RawTables::numberPoolsActiveIndex());
    if (sql.tryExecute(RawTables::numberPoolAuditCreate()))
        sql.tryExecute(RawTables::numberPoolAuditUsedByIndex());
}

void SchemaMigration::_ensureRawOnlyTables(Migrator &m)
{
    MigrationSql sql(m);
    chain(sql, {RawTables::savedFiltersCreate(), RawTables::savedFiltersScopeIndex()});
}

void SchemaMigration::_ensureDocumentWarehouseColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : kDocumentWarehouseTables)
        sql.addColumn(s(table), {"warehouse_id", "TEXT"});
}

// Needs the opening inventory tables to exist already, or their columns are silently left out. The
// currency and rate columns are nullable, so old rows read NULL there and not a made-up rate such
// as 1.
void SchemaMigration::_ensureLineWarehouseCurrencyColumns(Migrator &m)
{
    MigrationSql sql(m);
    sql.addColumn(QStringLiteral("purchase_invoice_items"), {"warehouse_id", "TEXT"});
    sql.addColumn(QStringLiteral("opening_inventory_items"), {"warehouse_id", "TEXT"});
    sql.addColumn(QStringLiteral("purchase_invoices"), {"currency_id", "TEXT"});
    sql.addColumn(QStringLiteral("purchase_invoices"), {"exchange_rate", "REAL"});
    sql.addColumn(QStringLiteral("opening_inventories"), {"currency_id", "TEXT"});
    sql.addColumn(QStringLiteral("opening_inventories"), {"exchange_rate", "REAL"});
}

void SchemaMigration::_ensureOrderLineWarehouseColumn(Migrator &m)
{
    MigrationSql sql(m);
    sql.addColumn(QStringLiteral("order_items"), {"warehouse_id", "TEXT"});
}

void SchemaMigration::_ensureItemBatchColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : {"purchase_invoice_items", "opening_inventory_items"}) {
        sql.addColumn(s(table), {"batch_number", "TEXT"});
        sql.addColumn(s(table), {"expiry_date", "TEXT"});
        sql.addColumn(s(table), {"manufacture_date", "TEXT"});
    }
}

void SchemaMigration::_ensureSafeDeleteColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : kSafeDeleteTables) {
        // SQLite adds a NOT NULL column only with a non-NULL default; with it, existing rows read
        // 0, not marked for deletion.
        sql.addColumn(s(table), {"pending_deletion", "INTEGER NOT NULL DEFAULT 0"});
        sql.addColumn(s(table), {"deletion_enqueued_at", "INTEGER"});
    }
}

void SchemaMigration::_ensureIdempotencyKeyColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const QString &t : existingTables(sql, kIdempotencyKeyTables)) {
        sql.addColumn(t, {"idempotency_key", "TEXT"});
        // For orders this makes ix_orders_idempotency_key on orders(idempotency_key), since arg
        // fills every %1. The index is not unique: it finds a key quickly but does not refuse a
        // second row with it.
        sql.tryExecute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_idempotency_key ON %1(idempotency_key) "
                                      "WHERE idempotency_key IS NOT NULL")
                           .arg(t));
    }
}

void SchemaMigration::_ensureRejectionColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const QString &t : existingTables(sql, kRejectionTables)) {
        sql.addColumn(t, {"rejected_at", "INTEGER"});
        sql.addColumn(t, {"rejection_reason", "TEXT"});
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_rejected ON %1(rejected_at) WHERE rejected_at IS NOT NULL").arg(t));
    }
}

// Shares its index name, uq_orders_server_id for orders, with _dedupeAndIndex, so whichever runs
// first makes the index and the other finds it there. Rows without a server id stay outside it, so
// many of them can coexist.
void SchemaMigration::_ensureServerIdUniqueIndexes(Migrator &m)
{
    MigrationSql sql(m);
    for (const QString &t : existingTables(sql, kServerIdIndexTables)) {
        // Fails (and is left for a later step) while the table still holds duplicates.
        sql.tryExecute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_%1_server_id ON %1(server_id) "
                                      "WHERE server_id IS NOT NULL")
                           .arg(t));
    }
}

void SchemaMigration::_ensureChildFkIndexes(Migrator &m)
{
    MigrationSql sql(m);
    for (const ChildFk &pair : kChildFkIndexPairs) {
        const QString t = s(pair.table);
        if (!sql.tableExists(t))
            continue;
        // For order_items and order_id this gives ix_order_items_order_id on
        // order_items(order_id). Finding a document's lines, and moving them in a merge, then
        // needs no full read of the lines table.
        sql.tryExecute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_%2 ON %1(%2)").arg(t, s(pair.column)));
    }
}

void SchemaMigration::_ensureAccountingLinkColumns(Migrator &m)
{
    MigrationSql sql(m);
    if (sql.tableExists(QStringLiteral("vouchers"))) {
        sql.addColumn(QStringLiteral("vouchers"), {"order_id", "TEXT"});
        sql.tryExecute(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_vouchers_order_id ON vouchers(order_id) WHERE order_id IS NOT NULL"));
    }
    // The typed accounts table declares it; only files from before it existed lack it.
    sql.addColumn(QStringLiteral("accounts"), {"opening_balance", "REAL NOT NULL DEFAULT 0"});
}

void SchemaMigration::_ensureReturnVoucherLinkColumn(Migrator &m)
{
    MigrationSql sql(m);
    if (!sql.tableExists(QStringLiteral("vouchers")))
        return;
    // Column first, then the index over it. Vouchers without a return_ref are left out; a search
    // for a given reference can still use the index, because equality excludes NULL.
    sql.addColumn(QStringLiteral("vouchers"), {"return_ref", "TEXT"});
    sql.tryExecute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_vouchers_return_ref ON vouchers(return_ref) WHERE return_ref IS NOT NULL"));
}

// Builds the trigram copy of products, its triggers and the code index. Only the creation of the
// virtual table may fail quietly; a failure in the fill or the triggers throws, so the caller's
// transaction must undo the half-made index. Trigrams are runs of three characters, milk giving
// mil and ilk, so a MATCH on fewer than three characters finds nothing.
void SchemaMigration::_ensureProductSearchIndex(Migrator &m)
{
    MigrationSql sql(m);
    if (!sql.tableExists(QStringLiteral("products")))
        return;
    // A LIKE '%text%' over every product reads the whole table; trigrams let the sale screen's search
    // (and a scanner typing into it) touch only the rows that hold the text. The index keeps its own
    // copy of the three searched columns under the product's rowid, so it is rebuilt whole here and
    // follows every later write through the triggers, whoever writes (pulls, edits, sales).
    if (!sql.tryExecute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS products_search USING "
                                       "fts5(name, name_ar, code, tokenize = 'trigram')"))) {
        // Without it the search falls back to reading the whole table; nothing else depends on it.
        return;
    }
    // Emptied first, because on a second run the table is already filled and the insert would meet
    // rowids that exist.
    sql.execute(QStringLiteral("DELETE FROM products_search"));
    // Keeping the product's rowid lets a search hit be joined back to products and lets the
    // triggers find the one row to replace.
    sql.execute(QStringLiteral("INSERT INTO products_search(rowid, name, name_ar, code) "
                               "SELECT rowid, name, name_ar, code FROM products"));
    sql.execute(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS trg_products_search_insert AFTER INSERT ON products BEGIN "
        "INSERT INTO products_search(rowid, name, name_ar, code) VALUES (new.rowid, new.name, new.name_ar, new.code); END"));
    // The OF list makes it fire only for updates that set a searched column, so a change to other
    // columns costs nothing here. old.rowid removes the former text before the new text goes in;
    // without the delete the insert would meet the existing rowid.
    sql.execute(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS trg_products_search_update AFTER UPDATE OF name, name_ar, code ON products BEGIN "
        "DELETE FROM products_search WHERE rowid = old.rowid; "
        "INSERT INTO products_search(rowid, name, name_ar, code) VALUES (new.rowid, new.name, new.name_ar, new.code); END"));
    sql.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_products_search_delete AFTER DELETE ON products BEGIN "
                               "DELETE FROM products_search WHERE rowid = old.rowid; END"));
    // Exact code lookups: a scanned code is a product's code or a variant's code or barcode.
    sql.tryExecute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_code ON products(code) WHERE code IS NOT NULL"));
    _ensureVariantSearchIndex(m);
}

// Does nothing without product_variants. From the virtual table on, a failure throws and the
// caller must roll back: ensureSearchIndexes takes the table's presence as proof that the fill and
// the triggers are complete, so it would not finish a table left half-made.
void SchemaMigration::_ensureVariantSearchIndex(Migrator &m)
{
    MigrationSql sql(m);
    if (sql.tableExists(QStringLiteral("product_variants"))) {
        sql.tryExecute(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_product_variants_code ON product_variants(code) WHERE code IS NOT NULL"));
        sql.tryExecute(QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ix_product_variants_barcode ON product_variants(barcode) WHERE barcode IS NOT NULL"));
        // The product list's search also looks into the variants (a barcode typed or scanned);
        // without trigrams of their four searched columns it reads every variant.
        sql.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS product_variants_search USING "
                                   "fts5(name, name_ar, code, barcode, tokenize = 'trigram')"));
        sql.execute(QStringLiteral("DELETE FROM product_variants_search"));
        sql.execute(QStringLiteral("INSERT INTO product_variants_search(rowid, name, name_ar, code, barcode) "
                                   "SELECT rowid, name, name_ar, code, barcode FROM product_variants"));
        sql.execute(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_product_variants_search_insert AFTER INSERT ON product_variants BEGIN "
            "INSERT INTO product_variants_search(rowid, name, name_ar, code, barcode) "
            "VALUES (new.rowid, new.name, new.name_ar, new.code, new.barcode); END"));
        // All four indexed columns are in the OF list. Adding a searched column means changing the
        // table, the fill and both writing triggers together.
        sql.execute(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_product_variants_search_update AFTER UPDATE OF name, name_ar, code, barcode "
            "ON product_variants BEGIN DELETE FROM product_variants_search WHERE rowid = old.rowid; "
            "INSERT INTO product_variants_search(rowid, name, name_ar, code, barcode) "
            "VALUES (new.rowid, new.name, new.name_ar, new.code, new.barcode); END"));
        sql.execute(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_product_variants_search_delete AFTER DELETE ON product_variants BEGIN "
            "DELETE FROM product_variants_search WHERE rowid = old.rowid; END"));
    }
}

// Runs at an open, so a failure is logged and the file opens anyway. It must not be called inside
// a transaction, since SQLite refuses a BEGIN within one.
void SchemaMigration::ensureSearchIndexes(Migrator &m) noexcept
{
    try {
        MigrationSql sql(m);
        // The variants' index came after the step that made the products' one: a file already at
        // the current version may lack it. Made once, in one transaction, whoever wrote the file.
        if (!sql.tableExists(QStringLiteral("product_variants")) || sql.tableExists(QStringLiteral("product_variants_search")))
            return;
        // IMMEDIATE takes the write lock at once, so a file another connection is writing to fails
        // here, before anything is made, and not half-way through the fill.
        sql.execute(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            _ensureVariantSearchIndex(m);
            sql.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // Guarded, so that a failing rollback does not replace the first error, which the
            // rethrow hands to the logging below.
            sql.tryExecute(QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (const std::exception &e) {
        // The search then reads every variant, as before the index; nothing else depends on it.
        debugLog(QStringLiteral("Database"), QStringLiteral("the variants' search index was not made: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        // noexcept would end the program on an exception that is not a std::exception, so those
        // are caught as well.
        debugLog(QStringLiteral("Database"), QStringLiteral("the variants' search index was not made"));
    }
}

namespace {

// The lines of a document: when two copies of one server document merge, one set of them stays.
// `match` names the column that tells which line of the other copy a line stands for.
struct LinePair {
    const char *table;
    const char *column;
    const char *match;
};

// Voucher lines are matched by account and payroll lines by contact, the others by product. A
// child pair that is not listed here is moved to the survivor as it stands, without comparing
// lines.
constexpr LinePair kDocumentLines[] = {
    {"order_items", "order_id", "product_id"},
    {"voucher_items", "voucher_id", "account_id"},
    {"purchase_order_items", "purchase_order_id", "product_id"},
    {"purchase_invoice_items", "purchase_invoice_id", "product_id"},
    {"sales_return_items", "sales_return_id", "product_id"},
    {"purchase_return_items", "purchase_return_id", "product_id"},
    {"stock_take_items", "stock_take_id", "product_id"},
    {"goods_received_note_items", "goods_received_note_id", "product_id"},
    {"stock_transfer_items", "stock_transfer_id", "product_id"},
    {"payroll_items", "payroll_id", "contact_id"},
    {"opening_inventory_items", "opening_inventory_id", "product_id"},
};

// References beyond a merge's own child list, by the table they point into, so that a merged-away
// row is named by nothing afterwards.
struct Reference {
    const char *parent;
    SchemaMigration::ChildFk child;
};

// Entries the caller already lists are skipped, and so are columns the file lacks. The last
// entry's parent is itself a line table: it is used when mergeLines drops a purchase order line
// that an invoice line names.
constexpr Reference kFurtherReferences[] = {
    {"orders", {"sales_returns", "order_id"}},
    {"orders", {"vouchers", "order_id"}},
    {"vouchers", {"sales_returns", "voucher_id"}},
    {"vouchers", {"purchase_returns", "voucher_id"}},
    {"vouchers", {"subscription_invoices", "voucher_id"}},
    {"vouchers", {"subscription_invoices", "payment_voucher_id"}},
    {"contacts", {"products", "supplier_id"}},
    {"contacts", {"employee_salaries", "contact_id"}},
    {"contacts", {"attendances", "contact_id"}},
    {"contacts", {"payroll_items", "contact_id"}},
    {"contacts", {"customer_subscriptions", "contact_id"}},
    {"accounts", {"subscription_types", "revenue_account_id"}},
    {"accounts", {"tax_configurations", "output_account_id"}},
    {"accounts", {"tax_configurations", "input_account_id"}},
    {"units", {"order_items", "unit_id"}},
    {"units", {"purchase_order_items", "unit_id"}},
    {"units", {"unit_conversions", "from_unit_id"}},
    {"units", {"unit_conversions", "to_unit_id"}},
    {"currencies", {"accounts", "currency_id"}},
    {"currencies", {"orders", "currency_id"}},
    {"currencies", {"voucher_items", "currency_id"}},
    {"currencies", {"purchase_invoices", "currency_id"}},
    {"currencies", {"products", "pricing_currency_id"}},
    {"currencies", {"opening_inventories", "currency_id"}},
    {"purchase_orders", {"goods_received_notes", "purchase_order_id"}},
    {"purchase_invoices", {"purchase_returns", "purchase_invoice_id"}},
    {"product_variants", {"warehouse_stocks", "variant_id"}},
    {"product_variants", {"product_batches", "variant_id"}},
    {"product_variants", {"stock_transfer_items", "variant_id"}},
    {"product_variants", {"opening_inventory_items", "variant_id"}},
    {"products", {"warehouse_stocks", "product_id"}},
    {"products", {"product_batches", "product_id"}},
    {"products", {"stock_transfer_items", "product_id"}},
    {"products", {"opening_inventory_items", "product_id"}},
    {"tax_configurations", {"vouchers", "tax_config_id"}},
    {"tax_configurations", {"voucher_items", "tax_config_id"}},
    {"cost_centers", {"voucher_items", "cost_center_id"}},
    {"subscription_types", {"customer_subscriptions", "subscription_type_id"}},
    {"customer_subscriptions", {"subscription_invoices", "subscription_id"}},
    {"warehouses", {"orders", "warehouse_id"}},
    {"warehouses", {"order_items", "warehouse_id"}},
    {"warehouses", {"purchase_invoices", "warehouse_id"}},
    {"warehouses", {"purchase_invoice_items", "warehouse_id"}},
    {"warehouses", {"stock_takes", "warehouse_id"}},
    {"warehouses", {"sales_returns", "warehouse_id"}},
    {"warehouses", {"purchase_returns", "warehouse_id"}},
    {"warehouses", {"product_batches", "warehouse_id"}},
    {"warehouses", {"opening_inventory_items", "warehouse_id"}},
    {"purchase_order_items", {"purchase_invoice_items", "purchase_order_item_id"}},
};

// Points the rows that name `removed` by id alone (the outbound queue, its archive, the number
// pool's record of which document used a number) at `survivor`. False when a statement failed.
bool repointIdMentions(MigrationSql &sql, const SqlValue &removed, const SqlValue &survivor)
{
    const QString from = removed.isText() ? removed.text() : QString::number(removed.integer());
    const QString to = survivor.isText() ? survivor.text() : QString::number(survivor.integer());
    // Id 42 becomes %LOCAL_42%. The closing percent sign keeps 4 from matching inside 42. replace
    // and instr take the signs literally; they are no LIKE wildcards.
    const QString fromPlaceholder = QStringLiteral("%LOCAL_") + from + QLatin1Char('%');
    const QString toPlaceholder = QStringLiteral("%LOCAL_") + to + QLatin1Char('%');
    // A payload names records by their local ids as JSON texts; an integer id could be any number.
    const QString fromText = removed.isText() ? QLatin1Char('"') + from + QLatin1Char('"') : fromPlaceholder;
    // With the quotes, text id a1 is replaced only as a whole JSON string, so a12 stays. When both
    // ids are integers, both pairs are the placeholders, and the second replace finds nothing left
    // to change.
    const QString toText = removed.isText() ? QLatin1Char('"') + to + QLatin1Char('"') : toPlaceholder;
    // The order matters: entity_id moves first, what the unique index kept back is deleted next,
    // and only then are payloads and endpoints rewritten. Deleting first would lose queue entries
    // that could have moved. The instr tests leave rows without the id untouched.
    for (const char *queue : {"sync_queue", "sync_archive"}) {
        const QString q = QString::fromUtf8(queue);
        if (!sql.hasColumn(q, QStringLiteral("entity_id")))
            continue;
        // A second active create of the survivor is refused by the queue's unique index: the
        // survivor's own create stands for both, so the removed copy's goes.
        if (!sql.tryExecute(QStringLiteral("UPDATE OR IGNORE %1 SET entity_id = ? WHERE entity_id = ?").arg(q), {to, from})
            || !sql.tryExecute(QStringLiteral("DELETE FROM %1 WHERE entity_id = ?").arg(q), {from})
            || !sql.tryExecute(QStringLiteral("UPDATE %1 SET payload = replace(replace(payload, ?, ?), ?, ?), endpoint = "
                                              "replace(endpoint, ?, ?) WHERE instr(payload, ?) > 0 OR instr(endpoint, ?) > 0")
                                   .arg(q),
                               {fromPlaceholder, toPlaceholder, fromText, toText, fromPlaceholder, toPlaceholder, from,
                                fromPlaceholder}))
            return false;
    }
    if (sql.hasColumn(QStringLiteral("number_pool_audit"), QStringLiteral("used_by"))
        && !sql.tryExecute(QStringLiteral("UPDATE number_pool_audit SET used_by = ? WHERE used_by = ?"), {to, from}))
        return false;
    return true;
}

// Keeps one set of lines for the merged document. The survivor's own lines stay: they were written
// together with the header that stays, and the removed copy's lines describe the same server
// document again. Only a survivor without lines takes the removed copy's.
bool mergeLines(MigrationSql &sql, const LinePair &lines, const SqlValue &removed, const SqlValue &survivor)
{
    const QString table = QString::fromUtf8(lines.table);
    const QString column = QString::fromUtf8(lines.column);
    const QString match = QString::fromUtf8(lines.match);
    const bool survivorHasLines =
        !sql.select(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, column), {survivor}).empty();
    // The lines keep their own ids when they change document, so nothing that names them needs
    // repointing.
    if (!survivorHasLines)
        return sql.tryExecute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(table, column), {survivor, removed});
    // Without the match column no twin can be looked up; the removed copy's lines are then only
    // deleted.
    const bool canMatch = sql.hasColumn(table, match);
    for (const auto &line : sql.select(QStringLiteral("SELECT id%3 FROM %1 WHERE %2 = ?")
                                           .arg(table, column, canMatch ? QStringLiteral(", ") + match : QString()),
                                       {removed})) {
        const SqlValue lineId = line.value(u"id");
        if (canMatch) {
            // What named the dropped line now names the survivor's line that stands for it.
            const auto twin = sql.select(
                QStringLiteral("SELECT id FROM %1 WHERE %2 = ? AND %3 IS ? ORDER BY rowid LIMIT 1").arg(table, column, match),
                {survivor, line.value(match)});
            // The twin is the survivor's first line with the same match value; IS also pairs NULL
            // with NULL, where = would not. If the removed copy has two lines of product p1 and
            // the survivor one, both lead to that one.
            if (!twin.empty()) {
                const SqlValue twinId = twin.front().value(u"id");
                // A false here travels up to mergeSharedServerIds, which rolls the whole row back,
                // including lines already handled.
                if (!repointIdMentions(sql, lineId, twinId))
                    return false;
                // For order_items no entry has a matching parent and the loop changes nothing; for
                // purchase_order_items it moves purchase_order_item_id of the invoice lines to the
                // twin.
                for (const Reference &ref : kFurtherReferences) {
                    if (table != QLatin1String(ref.parent)
                        || !sql.hasColumn(QString::fromUtf8(ref.child.table), QString::fromUtf8(ref.child.column)))
                        continue;
                    if (!sql.tryExecute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                                            .arg(QString::fromUtf8(ref.child.table), QString::fromUtf8(ref.child.column)),
                                        {twinId, lineId}))
                        return false;
                }
            }
        }
        if (!sql.tryExecute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {lineId}))
            return false;
    }
    return true;
}

// Table and column must both match: payroll_items by payroll_id is a set of lines, while
// payroll_items by contact_id is an ordinary reference that is just moved. found is written only
// on true and points into the static list.
bool isLinePair(const SchemaMigration::ChildFk &child, const LinePair **found)
{
    for (const LinePair &lines : kDocumentLines) {
        if (qstrcmp(lines.table, child.table) == 0 && qstrcmp(lines.column, child.column) == 0) {
            *found = &lines;
            return true;
        }
    }
    return false;
}

} // namespace

// The merge has to come first, because SQLite refuses a unique index over duplicates. A row whose
// merge was rolled back still shares its server id; the index is then not made and the failure is
// swallowed.
void SchemaMigration::_dedupeAndIndex(Migrator &m, const char *table, std::span<const ChildFk> children)
{
    mergeSharedServerIds(m, table, children, MergeSurvivor::firstInserted);
    MigrationSql sql(m);
    sql.tryExecute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_%1_server_id ON %1(server_id) WHERE server_id IS NOT NULL")
                       .arg(QString::fromUtf8(table)));
}

// Keeps one row per server id and removes the others after moving what refers to them. The table
// needs id and server_id, and updated_at for changedLast; a failed select of the shared ids ends
// the work without an exception. Each removed row has its own savepoint, so one that cannot be
// moved stays while the others still merge.
void SchemaMigration::mergeSharedServerIds(Migrator &m, const char *table, std::span<const ChildFk> children,
                                           MergeSurvivor survivorRule)
{
    MigrationSql sql(m);
    const QString t = s(table);
    // Only references that exist can be moved; a child table or column the file lacks holds none.
    std::vector<ChildFk> present;
    std::vector<const LinePair *> lines;
    // Sorts a reference into one of two lists: document lines are merged as a set, anything else
    // is an id to overwrite.
    const auto take = [&](const ChildFk &child) {
        if (!sql.hasColumn(s(child.table), s(child.column)))
            return;
        const LinePair *pair = nullptr;
        if (isLinePair(child, &pair))
            lines.push_back(pair);
        else
            present.push_back(child);
    };
    for (const ChildFk &child : children)
        take(child);
    for (const Reference &ref : kFurtherReferences) {
        if (qstrcmp(ref.parent, table) != 0)
            continue;
        // Without this check a pair named by both lists would be taken twice, and its lines merged
        // twice.
        const bool listed = std::any_of(children.begin(), children.end(), [&](const ChildFk &c) {
            return qstrcmp(c.table, ref.child.table) == 0 && qstrcmp(c.column, ref.child.column) == 0;
        });
        if (!listed)
            take(ref.child);
    }
    // With rowid 3 updated at 100 and rowid 5 updated at 200, firstInserted keeps 3 and
    // changedLast keeps 5. On equal times the lower rowid wins, so the choice does not vary
    // between runs.
    const QString order = survivorRule == MergeSurvivor::changedLast ? QStringLiteral("updated_at DESC, rowid ASC")
                                                                     : QStringLiteral("rowid ASC");
    try {
        const auto shared = sql.select(
            QStringLiteral("SELECT server_id FROM %1 WHERE server_id IS NOT NULL GROUP BY server_id HAVING COUNT(*) > 1").arg(t));
        for (const auto &group : shared) {
            const auto ids = sql.select(QStringLiteral("SELECT id FROM %1 WHERE server_id = ? ORDER BY %2").arg(t, order),
                                        {group.value(u"server_id")});
            if (ids.size() < 2)
                continue;
            const SqlValue survivor = ids.front().value(u"id");
            for (size_t i = 1; i < ids.size(); ++i) {
                const SqlValue removed = ids[i].value(u"id");
                // All references move and the row goes, or nothing changes and the row stays.
                if (!sql.tryExecute(QStringLiteral("SAVEPOINT merge_row")))
                    continue;
                bool moved = true;
                try {
                    for (const LinePair *pair : lines) {
                        if (!(moved = mergeLines(sql, *pair, removed, survivor)))
                            break;
                    }
                    for (size_t c = 0; moved && c < present.size(); ++c) {
                        const ChildFk &child = present[c];
                        moved = sql.tryExecute(
                            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(s(child.table), s(child.column)),
                            {survivor, removed});
                    }
                    if (moved)
                        moved = repointIdMentions(sql, removed, survivor);
                } catch (const std::exception &) {
                    // mergeLines runs selects that may throw. Caught here, the error costs this
                    // row only; the outer catch would end the whole merge and leave the savepoint
                    // open.
                    moved = false;
                }
                // The row goes only after its references have moved; the other way round they
                // would for a time name a missing row, which enforced foreign keys can refuse.
                if (moved)
                    moved = sql.tryExecute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(t), {removed});
                if (!moved)
                    sql.tryExecute(QStringLiteral("ROLLBACK TO merge_row"));
                // ROLLBACK TO undoes the changes but keeps the savepoint, so the release is needed
                // on both paths. Without it the next merge_row would nest inside this one.
                sql.tryExecute(QStringLiteral("RELEASE merge_row"));
            }
        }
    } catch (const std::exception &) {
        // A failed select ends the merge; what was merged stays merged.
    }
}

// The order of the calls is part of this method: the opening inventory tables exist before columns
// are added to them, and the search indexes, the step that can throw on a failed statement, come
// last. Guarded statements may fail and creation goes on; an exception undoes all of it.
void SchemaMigration::createSqlTextParts(Migrator &m)
{
    MigrationSql sql(m);
    // One transaction (or a part of the caller's): far fewer writes to the disk, and a file that
    // stops half-way is made again at the next open (it still has no schema version then).
    sql.execute(QStringLiteral("SAVEPOINT create_schema"));
    try {
        _ensureOpeningInventoryTables(m);
        _ensureDocumentWarehouseColumns(m);
        _ensureLineWarehouseCurrencyColumns(m);
        _ensureOrderLineWarehouseColumn(m);
        _ensureItemBatchColumns(m);
        // Within one product the batches come in order of expiry, so the earliest can be read
        // first without a sort.
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_product_batches_fefo ON product_batches(product_id, expiry_date)"));
        _ensureSafeDeleteColumns(m);
        _ensureRawOnlyTables(m);
        _ensureIdempotencyKeyColumns(m);
        _ensureNumberPoolTables(m);
        _ensureRejectionColumns(m);
        _ensureServerIdUniqueIndexes(m);
        _ensureChildFkIndexes(m);
        // Allows one create per record in the three listed statuses: a second pending create of
        // the same order is refused, while an update, or a create in another status, is not
        // counted. repointIdMentions counts on this when it moves queue rows to a survivor.
        sql.tryExecute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_sync_queue_active_create ON "
                                      "sync_queue(entity_type, entity_id) WHERE operation = 'create' AND status IN "
                                      "('pending','in_progress','failed')"));
        _ensureAccountingLinkColumns(m);
        _ensureReturnVoucherLinkColumn(m);
        _ensureProductSearchIndex(m);
        sql.execute(QStringLiteral("RELEASE create_schema"));
    } catch (...) {
        // The savepoint outlives ROLLBACK TO, so it is released as well; a caller's surrounding
        // transaction then goes on as it was before the savepoint.
        sql.tryExecute(QStringLiteral("ROLLBACK TO create_schema"));
        sql.tryExecute(QStringLiteral("RELEASE create_schema"));
        throw;
    }
}

} // namespace velmora
