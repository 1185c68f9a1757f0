#include "core/db/migration/schema_migration.h"

#include "core/db/migration/migration_sql.h"
#include "core/db/migration/raw_tables.h"

namespace velmora {

namespace {

constexpr const char *kSafeDeleteTables[] = {
    "unit_conversions", "contacts", "categories", "brands",   "accounts", "products",
    "product_variants", "vouchers", "orders",     "units",    "currencies",
};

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

// A chain of statements in which a failure skips the rest.
bool chain(MigrationSql &sql, std::initializer_list<QString> statements)
{
    for (const QString &statement : statements) {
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
        sql.addColumn(s(table), {"pending_deletion", "INTEGER NOT NULL DEFAULT 0"});
        sql.addColumn(s(table), {"deletion_enqueued_at", "INTEGER"});
    }
}

void SchemaMigration::_ensureIdempotencyKeyColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : kIdempotencyKeyTables) {
        const QString t = s(table);
        if (!sql.tableExists(t))
            continue;
        sql.addColumn(t, {"idempotency_key", "TEXT"});
        sql.tryExecute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_idempotency_key ON %1(idempotency_key) "
                                      "WHERE idempotency_key IS NOT NULL")
                           .arg(t));
    }
}

void SchemaMigration::_ensureRejectionColumns(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : kRejectionTables) {
        const QString t = s(table);
        if (!sql.tableExists(t))
            continue;
        sql.addColumn(t, {"rejected_at", "INTEGER"});
        sql.addColumn(t, {"rejection_reason", "TEXT"});
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_rejected ON %1(rejected_at) WHERE rejected_at IS NOT NULL").arg(t));
    }
}

void SchemaMigration::_ensureServerIdUniqueIndexes(Migrator &m)
{
    MigrationSql sql(m);
    for (const char *table : kServerIdIndexTables) {
        const QString t = s(table);
        if (!sql.tableExists(t))
            continue;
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
    sql.addColumn(QStringLiteral("vouchers"), {"return_ref", "TEXT"});
    sql.tryExecute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_vouchers_return_ref ON vouchers(return_ref) WHERE return_ref IS NOT NULL"));
}

void SchemaMigration::_dedupeAndIndex(Migrator &m, const char *table, std::span<const ChildFk> children)
{
    MigrationSql sql(m);
    const QString t = s(table);
    // Only references that exist can be moved; a child table or column the file lacks holds none.
    std::vector<ChildFk> present;
    for (const ChildFk &child : children) {
        if (sql.hasColumn(s(child.table), s(child.column)))
            present.push_back(child);
    }
    try {
        const auto shared = sql.select(
            QStringLiteral("SELECT server_id FROM %1 WHERE server_id IS NOT NULL GROUP BY server_id HAVING COUNT(*) > 1").arg(t));
        for (const auto &group : shared) {
            const auto ids = sql.select(QStringLiteral("SELECT id FROM %1 WHERE server_id = ? ORDER BY rowid ASC").arg(t),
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
                for (const ChildFk &child : present) {
                    if (!sql.tryExecute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(s(child.table), s(child.column)),
                                        {survivor, removed})) {
                        moved = false;
                        break;
                    }
                }
                if (moved)
                    moved = sql.tryExecute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(t), {removed});
                if (!moved)
                    sql.tryExecute(QStringLiteral("ROLLBACK TO merge_row"));
                sql.tryExecute(QStringLiteral("RELEASE merge_row"));
            }
        }
    } catch (const std::exception &) {
        // A failed select ends the merge; what was merged stays merged.
    }
    sql.tryExecute(
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_%1_server_id ON %1(server_id) WHERE server_id IS NOT NULL").arg(t));
}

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
        sql.tryExecute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS ix_product_batches_fefo ON product_batches(product_id, expiry_date)"));
        _ensureSafeDeleteColumns(m);
        _ensureRawOnlyTables(m);
        _ensureIdempotencyKeyColumns(m);
        _ensureNumberPoolTables(m);
        _ensureRejectionColumns(m);
        _ensureServerIdUniqueIndexes(m);
        _ensureChildFkIndexes(m);
        sql.tryExecute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_sync_queue_active_create ON "
                                      "sync_queue(entity_type, entity_id) WHERE operation = 'create' AND status IN "
                                      "('pending','in_progress','failed')"));
        _ensureAccountingLinkColumns(m);
        _ensureReturnVoucherLinkColumn(m);
        sql.execute(QStringLiteral("RELEASE create_schema"));
    } catch (...) {
        sql.tryExecute(QStringLiteral("ROLLBACK TO create_schema"));
        sql.tryExecute(QStringLiteral("RELEASE create_schema"));
        throw;
    }
}

} // namespace velmora
