#include "core/sync/pull/frames/unsent_local_work.h"

#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"

#include <QHash>

namespace velmora {

namespace {

// The documents whose unsent entries stand for a change of another table's row: the table changed,
// and the SQL giving the local ids of its rows so changed, its one list the active statuses.
struct DependentWork {
    const char *table;
    const char *sql;
};

// "%1" is the list of active statuses.
const DependentWork kDependents[] = {
    // A refund marks its sale refunded; the refund is an orders row naming the sale.
    {"orders", "SELECT substr(r.customer_id, 8) FROM orders r JOIN sync_queue q ON q.entity_id = r.id "
               "WHERE r.customer_id LIKE 'refund:%' AND q.status IN %1"},
    // An approved or reversed return sets its sale's return status.
    {"orders", "SELECT r.order_id FROM sales_returns r JOIN sync_queue q ON q.entity_id = r.id "
               "WHERE r.order_id IS NOT NULL AND q.status IN %1"},
    {"purchase_invoices", "SELECT r.purchase_invoice_id FROM purchase_returns r JOIN sync_queue q ON q.entity_id = r.id "
                          "WHERE r.purchase_invoice_id IS NOT NULL AND q.status IN %1"},
    // An invoice or a receipt moves its purchase order's status and received quantities.
    {"purchase_orders", "SELECT i.purchase_order_id FROM purchase_invoices i JOIN sync_queue q ON q.entity_id = i.id "
                        "WHERE i.purchase_order_id IS NOT NULL AND q.status IN %1"},
    {"purchase_orders", "SELECT g.purchase_order_id FROM goods_received_notes g JOIN sync_queue q ON q.entity_id = g.id "
                        "WHERE g.purchase_order_id IS NOT NULL AND g.purchase_order_id <> '' AND q.status IN %1"},
};

QString textOf(const SqlValue &value)
{
    return value.isText() ? value.text() : value.toSqlLiteral();
}

QCoro::Task<void> addIds(QueryExecutor on, QString sql, QSet<QString> *ids)
{
    auto query = on.customSelect(std::move(sql));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    for (const QueryRow &row : rows) {
        if (!row.at(0).isNull())
            ids->insert(textOf(row.at(0)));
    }
}

} // namespace

QCoro::Task<QSet<QString>> UnsentLocalWork::ofTable(QueryExecutor on, QString table)
{
    const QString active = activeSyncStatusesSql();
    QSet<QString> ids;
    // Every live entry's record: ids are UUIDs, so one of another table never names a row here.
    auto own = addIds(on, QStringLiteral("SELECT DISTINCT entity_id FROM sync_queue WHERE status IN ") + active, &ids);
    co_await own;
    for (const DependentWork &dependent : kDependents) {
        if (table != QLatin1String(dependent.table))
            continue;
        auto more = addIds(on, QString::fromLatin1(dependent.sql).arg(active), &ids);
        co_await more;
    }
    co_return ids;
}

void UnsentLocalWork::noteHeldBack(const QString &pullName, const QString &serverId, const QString &localId)
{
    debugLog(pullName, QStringLiteral("held back server_id=") + serverId + QStringLiteral(" (local ") + localId
                           + QStringLiteral("): a local change is not sent yet"));
}

} // namespace velmora
