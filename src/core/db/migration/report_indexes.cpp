#include "core/db/migration/report_indexes.h"

#include "core/db/migration_hooks.h"
#include "core/platform/debug_log.h"

namespace velmora {

QStringList ReportIndexes::statements()
{
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_vouchers_status_date ON vouchers(status, voucher_date)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_voucher_items_account_id ON voucher_items(account_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_orders_created_at ON orders(created_at)"),
        // The return lists show one status, newest first.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sales_returns_status_date ON sales_returns(status, return_date)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_purchase_returns_status_date ON purchase_returns(status, return_date)"),
        // The product list's newest first: its page of the active products read in creation
        // order, not the whole catalogue sorted for twenty rows.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_active_created_at ON products(active, created_at)"),
        // The sale screen's grid reads a page of the active products by name, of all or of some
        // categories, anywhere in the list: a walk along these, never the catalogue sorted. Partial,
        // so only a query that says active = 1 as written can take them: the other reads of the
        // products read the flag unsought or bound, and keep their plans.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_grid_name ON products(name) WHERE active = 1"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_products_grid_category ON products(category_id, name) WHERE active = 1"),
    };
}

void ReportIndexes::ensure(Migrator &m) noexcept
{
    for (const QString &statement : statements()) {
        if (!m.tryExecute(statement))
            debugLog(QStringLiteral("Database"), QStringLiteral("report index not made (the reports read without it): ") + statement);
    }
}

namespace {

const bool kReportIndexesRegistered = [] {
    MigrationHooks::addOpenStep(&ReportIndexes::ensure).keep();
    return true;
}();

} // namespace

} // namespace velmora
