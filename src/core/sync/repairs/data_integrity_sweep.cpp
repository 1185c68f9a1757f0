#include "core/sync/repairs/data_integrity_sweep.h"

#include "core/db/expression.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/sync/pull/entities/product_merge.h"
#include "core/sync/repairs/database_steps.h"
#include "core/sync/repairs/document_deletion.h"

#include <exception>
#include <utility>
#include <vector>

namespace velmora {

namespace {

const DebugChannel log{QStringLiteral("SyncEngine._dataIntegritySweep")};

// Each document of `ids` with its lines.
QCoro::Task<void> deleteDocumentsIn(Transaction tx, DocumentLines kind, std::vector<QString> ids)
{
    for (const QString &id : ids) {
        auto removing = deleteDocumentWithLines(tx, kind, id);
        co_await removing;
    }
}

// One cleaning statement: says how many rows it took (`done` words the count as %1), or why it
// failed; a failure leaves the steps after it to run.
QCoro::Task<void> sweepWith(std::shared_ptr<AppDatabase> db, QString statement, QString done, QString failed)
{
    try {
        auto sweep = db->customUpdate(statement);
        const int count = co_await sweep;
        if (count > 0)
            log(done.arg(count));
    } catch (...) {
        log(failed + exceptionText(std::current_exception()));
    }
}

std::vector<QString> idsOf(const std::vector<QueryRow> &rows)
{
    std::vector<QString> ids;
    ids.reserve(rows.size());
    for (const QueryRow &row : rows)
        ids.push_back(row.read<QString>(u"id"));
    return ids;
}

} // namespace

QCoro::Task<void> DataIntegritySweep::run(std::shared_ptr<AppDatabase> db)
{
    try {
        auto first = _purgeOrphanPurchaseVouchers(db);
        co_await first;
    } catch (...) {
        log(QStringLiteral("failed — ") + exceptionText(std::current_exception()));
        co_return;
    }
    auto rest = runInTurn(std::move(db), {&_purgeOrphanInvoiceLines, &_purgeOrphanVoucherLines, &_dedupePurchaseVoucherLines,
                                          &_dedupeOrders, &_dedupeProducts});
    co_await rest;
}

QCoro::Task<void> DataIntegritySweep::_purgeOrphanPurchaseVouchers(std::shared_ptr<AppDatabase> db)
{
    // A voucher whose create is still queued, being sent right now or failed there is spared: it
    // is on its way to the server, not abandoned.
    auto read = db->customSelect(QStringLiteral("SELECT id FROM vouchers WHERE server_id IS NULL AND type = 'PURCHASE_PV' "
                                                "AND id NOT IN (SELECT DISTINCT entity_id FROM sync_queue "
                                                "WHERE entity_type = 'voucher' AND status IN ")
                                 + activeSyncStatusesSql() + QLatin1Char(')'))
                    .get();
    const std::vector<QueryRow> rows = co_await read;
    const std::vector<QString> orphans = idsOf(rows);
    if (orphans.empty())
        co_return;
    log(QStringLiteral("purging ") + QString::number(orphans.size()) + QStringLiteral(" legacy PURCHASE_PV orphans"));
    const QueryExecutor ex = *db;
    auto purge = ex.transaction("DataIntegritySweep.purchaseVouchers", &deleteDocumentsIn, DocumentLines::vouchers(), orphans);
    co_await purge;
}

QCoro::Task<void> DataIntegritySweep::_purgeOrphanInvoiceLines(std::shared_ptr<AppDatabase> db)
{
    return sweepWith(std::move(db),
                     QStringLiteral("DELETE FROM purchase_invoice_items WHERE purchase_invoice_id NOT IN (SELECT id FROM purchase_invoices)"),
                     QStringLiteral("purged %1 orphan purchase_invoice_items"), QStringLiteral("orphan PI items sweep failed: "));
}

QCoro::Task<void> DataIntegritySweep::_purgeOrphanVoucherLines(std::shared_ptr<AppDatabase> db)
{
    return sweepWith(std::move(db), QStringLiteral("DELETE FROM voucher_items WHERE voucher_id NOT IN (SELECT id FROM vouchers)"),
                     QStringLiteral("purged %1 orphan voucher_items"), QStringLiteral("orphan voucher_items sweep failed: "));
}

QCoro::Task<void> DataIntegritySweep::_dedupePurchaseVoucherLines(std::shared_ptr<AppDatabase> db)
{
    // Grouping treats NULL as equal to NULL, so a null debit or credit matches only another null;
    // a null description counts as the empty text.
    return sweepWith(std::move(db),
                     QStringLiteral("DELETE FROM voucher_items WHERE voucher_id IN (SELECT id FROM vouchers WHERE type = 'PURCHASE_PV') "
                                    "AND rowid NOT IN (SELECT MIN(vi.rowid) FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id "
                                    "WHERE v.type = 'PURCHASE_PV' "
                                    "GROUP BY vi.voucher_id, vi.account_id, vi.debit, vi.credit, COALESCE(vi.description, ''))"),
                     QStringLiteral("deduped %1 duplicate PURCHASE_PV items"), QStringLiteral("voucher_items dedup failed: "));
}

QCoro::Task<void> DataIntegritySweep::_dedupeOrders(std::shared_ptr<AppDatabase> db)
{
    try {
        // Rows marked for deletion take part in neither the grouping nor the selection.
        auto read = db->customSelect(QStringLiteral(
                                         "SELECT o.id AS id FROM orders o WHERE o.server_id IS NOT NULL "
                                         "AND COALESCE(o.pending_deletion, 0) = 0 "
                                         "AND o.rowid <> (SELECT MIN(o2.rowid) FROM orders o2 WHERE o2.server_id = o.server_id "
                                         "AND COALESCE(o2.pending_deletion, 0) = 0)"))
                        .get();
        const std::vector<QueryRow> rows = co_await read;
        const std::vector<QString> repeated = idsOf(rows);
        if (repeated.empty())
            co_return;
        const QueryExecutor ex = *db;
        auto purge = ex.transaction("DataIntegritySweep.orders", &deleteDocumentsIn, DocumentLines::orders(), repeated);
        co_await purge;
        log(QStringLiteral("purged ") + QString::number(repeated.size()) + QStringLiteral(" duplicate POS orders"));
    } catch (...) {
        log(QStringLiteral("orders dedup failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> DataIntegritySweep::_dedupeProducts(std::shared_ptr<AppDatabase> db)
{
    try {
        auto shared = db->customSelect(
                            QStringLiteral("SELECT server_id FROM products WHERE server_id IS NOT NULL GROUP BY server_id HAVING COUNT(*) > 1"))
                          .get();
        const std::vector<QueryRow> serverIds = co_await shared;
        int merged = 0;
        for (const QueryRow &group : serverIds) {
            // Equal change times keep the row inserted first, so a second sweep decides alike.
            auto idsRead = db->customSelect(QStringLiteral("SELECT id FROM products WHERE server_id = ? ORDER BY updated_at DESC, rowid ASC"),
                                            {group.at(0)})
                               .get();
            const std::vector<QueryRow> rows = co_await idsRead;
            const std::vector<QString> ids = idsOf(rows);
            if (ids.size() < 2)
                continue;
            const QString kept = ids.front();
            for (size_t i = 1; i < ids.size(); ++i) {
                try {
                    auto merge = ProductMerge::mergeProductInto(*db, ids[i], kept);
                    co_await merge;
                    ++merged;
                } catch (...) {
                    log(QStringLiteral("product merge ") + ids[i] + QStringLiteral(" → ") + kept + QStringLiteral(" failed: ")
                        + exceptionText(std::current_exception()));
                }
            }
        }
        if (merged > 0)
            log(QStringLiteral("merged ") + QString::number(merged) + QStringLiteral(" duplicate product row(s)"));
    } catch (...) {
        log(QStringLiteral("product dedup failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    try {
        auto index = db->customStatement(
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_products_server_id ON products(server_id) WHERE server_id IS NOT NULL"));
        co_await index;
    } catch (...) {
        log(QStringLiteral("uq_products_server_id create failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
