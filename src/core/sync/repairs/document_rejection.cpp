// A document the server refused for good: marked with the moment and the reason, so that the
// screens and the reconciliation can show it, and later rolled back: the document, its lines and
// its queued entries go, and a sale also gives back its stock and takes back its local vouchers.
//
// A rollback is one transaction from the first statement to the last: a failure at any step undoes
// all of it and reaches the caller. A half-done rollback would leave a sale's voucher reversed but
// its stock still taken, or stock given back for an order that is still there.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/sync/repairs/document_deletion.h"
#include "features/pos/data/order_service.h"
#include "features/returns/data/return_repository.h"

#include <exception>
#include <map>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("DataSyncService");

// A document's lines: the line table and its column holding the document's local id.
struct LineTable {
    const char *table;
    const char *parentColumn;
};

// What a rollback of each type deletes besides the document row (the sale has its own steps).
const std::map<QString, std::optional<LineTable>> &plainRollbacks()
{
    static const std::map<QString, std::optional<LineTable>> kRollbacks = {
        {QStringLiteral("voucher"), LineTable{"voucher_items", "voucher_id"}},
        {QStringLiteral("purchase_invoice"), LineTable{"purchase_invoice_items", "purchase_invoice_id"}},
        {QStringLiteral("sales_return"), LineTable{"sales_return_items", "sales_return_id"}},
        {QStringLiteral("purchase_return"), LineTable{"purchase_return_items", "purchase_return_id"}},
        {QStringLiteral("supplier_payment"), std::nullopt},
    };
    return kRollbacks;
}

// Runs one step of a rollback; a failure is printed with the step's words and rethrown, which
// undoes the whole rollback.
template <typename Step> QCoro::Task<void> step(QString failureText, Step run)
{
    std::exception_ptr failure;
    try {
        auto work = run();
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugLog(failureText, exceptionText(failure));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> removeVouchersOfOrder(QueryExecutor tx, QString orderId)
{
    auto linked = EntityPullService::_vouchersLinkedToOrder(tx, orderId);
    const QStringList vouchers = co_await linked;
    for (const QString &voucherId : vouchers) {
        auto takeBack = takeBackLocalVoucher(tx, voucherId);
        co_await takeBack;
        // A receipt queued for the sale (a multi-currency tender) must not reach the server for a
        // sale that is gone.
        auto queued = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {voucherId},
                                      TableSet{"sync_queue"});
        co_await queued;
        debugLog(QStringLiteral("_rollbackOrder"),
                 QStringLiteral("reversed + removed voucher ") + voucherId + QStringLiteral(" for order ") + orderId);
    }
}

// Gives back what each line took: its base quantity to the variant (the varied product's total
// then follows its active variants) or to the product, and to the warehouse it was taken from.
QCoro::Task<void> restoreStockOfOrder(QueryExecutor tx, QString orderId, QDateTime now)
{
    auto query = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, quantity, conversion_factor, warehouse_id "
                                                "FROM order_items WHERE order_id = ?"),
                                 {orderId});
    auto read = query.get();
    const std::vector<QueryRow> lines = co_await read;
    for (const QueryRow &line : lines) {
        const QString product = line.read<QString>(u"product_id");
        const std::optional<QString> variant = line.readNullable<QString>(u"variant_id");
        const double base = line.readNullable<double>(u"quantity").value_or(0.0)
                            * line.readNullable<double>(u"conversion_factor").value_or(1.0);
        if (variant && !variant->isEmpty()) {
            auto give = tx.customUpdate(QStringLiteral("UPDATE product_variants SET quantity = quantity + ? WHERE id = ?"),
                                        {base, *variant}, TableSet{"product_variants"});
            co_await give;
            auto total = tx.customUpdate(
                QStringLiteral("UPDATE products SET quantity = (SELECT COALESCE(SUM(quantity), 0) FROM product_variants "
                               "WHERE product_id = ? AND active = 1) WHERE id = ?"),
                {product, product}, TableSet{"products"});
            co_await total;
        } else {
            auto give = tx.customUpdate(QStringLiteral("UPDATE products SET quantity = quantity + ? WHERE id = ?"),
                                        {base, product}, TableSet{"products"});
            co_await give;
        }
        const QString warehouse = line.readNullable<QString>(u"warehouse_id").value_or(QString());
        if (!warehouse.isEmpty()) {
            // The sale took the base quantity from this row; taking the opposite gives it back.
            auto back = OrderService::_decrementWarehouseStock(tx, product, variant, warehouse, -base, now);
            co_await back;
        }
    }
}

// The voucher a return approved here booked for itself until the server has the return: it goes
// with the return, its booking taken back. One the server holds already is the server's.
QCoro::Task<void> removeReturnPlaceholder(QueryExecutor tx, QString type, QString returnId)
{
    auto query = tx.customSelect(QStringLiteral("SELECT id FROM vouchers WHERE return_ref = ? AND server_id IS NULL"),
                                 {QString(type + QLatin1Char(':') + returnId)});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    for (const QueryRow &row : rows) {
        const QString voucherId = row.read<QString>(u"id");
        auto takeBack = takeBackLocalVoucher(tx, voucherId);
        co_await takeBack;
        auto queued = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {voucherId}, TableSet{"sync_queue"});
        co_await queued;
        debugLog(QStringLiteral("rollbackRejectedEntity"),
                 QStringLiteral("reversed + removed placeholder voucher ") + voucherId + QStringLiteral(" for ") + type + QLatin1Char('/') + returnId);
    }
}

// A refund is a negative order of its sale: taking it back takes back the stock it gave back
// (its lines' negative base quantities), and the sale it completed reads as not refunded again.
QCoro::Task<void> rollbackRefund(QueryExecutor tx, QString refundId, QDateTime now)
{
    auto read = tx.customSelect(QStringLiteral("SELECT customer_id FROM orders WHERE id = ?"), {refundId}).getSingleOrNull();
    const std::optional<QueryRow> refund = co_await read;
    const QString customer = refund ? refund->readNullable<QString>(u"customer_id").value_or(QString()) : QString();
    if (!customer.startsWith(QLatin1String("refund:"))) {
        debugLog(QStringLiteral("rollbackRejectedEntity"), QStringLiteral("no refund ") + refundId);
        co_return;
    }
    auto stock = step(QStringLiteral("rollbackRejectedEntity: refund stock take-back failed"),
                      [tx, refundId, now] { return restoreStockOfOrder(tx, refundId, now); });
    co_await stock;
    auto rows = step(QStringLiteral("rollbackRejectedEntity: refund delete failed"),
                     [tx, refundId] { return deleteDocumentWithLines(tx, DocumentLines::orders(), refundId); });
    co_await rows;
    auto sale = tx.customUpdate(QStringLiteral("UPDATE orders SET order_status = 'completed' WHERE id = ? AND order_status = 'refunded'"),
                                {customer.mid(int(qstrlen("refund:")))}, TableSet{"orders"});
    co_await sale;
}

// `keepEntry`: a queued entry of the document that stays (the refused one, parked with its reason).
QCoro::Task<void> rollbackInTransaction(Transaction tx, QString type, QString localId, QDateTime now, std::optional<qint64> keepEntry)
{
    std::optional<QString> returnSource;
    if (type == QLatin1String("sales_return") || type == QLatin1String("purchase_return")) {
        auto placeholder = step(QStringLiteral("rollbackRejectedEntity: placeholder voucher cleanup failed"),
                                [tx, type, localId] { return removeReturnPlaceholder(tx, type, localId); });
        co_await placeholder;
        // What its approval moved here goes back with it, or the stock keeps goods that never came.
        auto stock = ReturnRepository::_takeBackApprovalStock(tx, type, localId, now);
        returnSource = co_await stock;
    }
    if (type == QLatin1String("order")) {
        auto sale = EntityPullService::_rollbackOrder(tx, localId, now);
        co_await sale;
    } else if (type == QLatin1String("refund")) {
        auto refund = rollbackRefund(tx, localId, now);
        co_await refund;
    } else if (const auto plain = plainRollbacks().find(type); plain != plainRollbacks().end()) {
        if (plain->second) {
            auto lines = tx.customUpdate(QStringLiteral("DELETE FROM ") + QString::fromLatin1(plain->second->table)
                                             + QStringLiteral(" WHERE ") + QString::fromLatin1(plain->second->parentColumn)
                                             + QStringLiteral(" = ?"),
                                         {localId}, TableSet{QString::fromLatin1(plain->second->table)});
            co_await lines;
        }
        const QString table = *EntityPullService::_rejectionTableFor(type);
        auto document = tx.customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {localId},
                                        TableSet{table});
        co_await document;
    } else {
        debugLog(QStringLiteral("rollbackRejectedEntity"), QStringLiteral("no rollback defined for ") + type);
    }

    if (returnSource) {
        auto status = ReturnRepository::_recomputeSourceStatus(tx, type, *returnSource);
        co_await status;
    }

    auto purge = step(QStringLiteral("rollbackRejectedEntity: sync_queue purge failed"), [tx, localId, keepEntry] {
        return keepEntry ? tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ? AND id <> ?"), {localId, *keepEntry},
                                           TableSet{"sync_queue"})
                         : tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {localId}, TableSet{"sync_queue"});
    });
    co_await purge;
}

} // namespace

bool EntityPullService::_tracksRejection(const QString &table)
{
    return SyncEntityRegistry::rejectionTables().contains(table);
}

std::optional<QString> EntityPullService::_rejectionTableFor(const QString &entityType)
{
    const SyncQueueType *type = SyncEntityRegistry::queueType(entityType);
    if (!type || !type->rejectionTable)
        return std::nullopt;
    return QString::fromLatin1(type->rejectionTable);
}

QCoro::Task<void> EntityPullService::markEntityRejected(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock,
                                                      QString entityType, QString localId, QString reason, int status)
{
    const std::optional<QString> table = _rejectionTableFor(entityType);
    if (!table) {
        debugLog(kComponent, QStringLiteral("markEntityRejected: no table for ") + entityType);
        co_return;
    }
    const QString stored = PushRefusalText::rejectionReason(status, reason);
    try {
        auto update = db->customUpdate(QStringLiteral("UPDATE ") + *table
                                           + QStringLiteral(" SET rejected_at = ?, rejection_reason = ? WHERE id = ?"),
                                       {clock->nowMs(), stored, localId}, TableSet{*table});
        co_await update;
        debugLog(kComponent, QStringLiteral("marked ") + entityType + QLatin1Char('/') + localId + QStringLiteral(" REJECTED (")
                                 + stored + QLatin1Char(')'));
    } catch (...) {
        debugLog(kComponent, QStringLiteral("markEntityRejected ") + entityType + QLatin1Char('/') + localId
                                 + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> EntityPullService::markEntityRejected(QString entityType, QString localId, QString reason, int status)
{
    auto self = shared_from_this();
    auto mark = markEntityRejected(db(), clock(), std::move(entityType), std::move(localId), std::move(reason), status);
    co_await mark;
}

QCoro::Task<void> EntityPullService::rollbackRejectedEntity(QString entityType, QString localId)
{
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> database = db();
    auto rollback = database->transaction("DataSyncService.rollbackRejectedEntity", &rollbackInTransaction, entityType, localId,
                                          _now().toLocalTime(), std::optional<qint64>());
    co_await rollback;
}

bool EntityPullService::_undoesRefusal(const QString &entityType)
{
    return entityType == QLatin1String("refund") || entityType == QLatin1String("sales_return");
}

namespace {

// A return the server holds as a draft whose approval it refused: the approval's effect goes (its
// stock, its placeholder voucher) and the return is a draft again, as on the server.
QCoro::Task<void> revertApprovalInTransaction(Transaction tx, QString type, QString localId, QDateTime now)
{
    auto placeholder = removeReturnPlaceholder(tx, type, localId);
    co_await placeholder;
    auto stock = ReturnRepository::_takeBackApprovalStock(tx, type, localId, now);
    const std::optional<QString> source = co_await stock;
    const QString table = *EntityPullService::_rejectionTableFor(type);
    auto draft = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET status = 'draft' WHERE id = ?"), {localId},
                                 TableSet{table});
    co_await draft;
    if (source) {
        auto status = ReturnRepository::_recomputeSourceStatus(tx, type, *source);
        co_await status;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::undoRefusedGiveBack(std::shared_ptr<AppDatabase> db, QString entityType, QString localId,
                                                         qint64 refusedEntry, bool approval, QDateTime now)
{
    if (approval) {
        auto revert = db->transaction("DataSyncService.undoRefusedApproval", &revertApprovalInTransaction, entityType, localId, now);
        co_await revert;
    } else {
        auto undo = db->transaction("DataSyncService.undoRefusedGiveBack", &rollbackInTransaction, entityType, localId, now,
                                    std::optional<qint64>(refusedEntry));
        co_await undo;
    }
    debugLog(kComponent, QStringLiteral("undid refused ") + entityType + QLatin1Char('/') + localId);
}

QCoro::Task<QStringList> EntityPullService::_vouchersLinkedToOrder(QueryExecutor on, QString orderId)
{
    QStringList ids;
    std::exception_ptr failure;
    try {
        // A voucher the server holds (a pulled one that names the sale) is not the device's to undo.
        auto query = on.customSelect(QStringLiteral("SELECT id FROM vouchers WHERE order_id = ? AND server_id IS NULL"), {orderId});
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &row : rows) {
            const QString id = row.readNullable<QString>(u"id").value_or(QString());
            if (!id.isEmpty() && !ids.contains(id))
                ids.append(id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Going on without the vouchers would give the stock back and leave the sale's money booked.
    if (failure) {
        debugLog(QStringLiteral("_vouchersLinkedToOrder"), QStringLiteral("order_id lookup failed: ") + exceptionText(failure));
        std::rethrow_exception(failure);
    }
    co_return ids;
}

QCoro::Task<void> EntityPullService::_rollbackOrder(QueryExecutor on, QString orderId, QDateTime now)
{
    // An order that holds a server id is the server's: the stock and the money it stands for were
    // booked by the server's copy, and giving them back here would undo what the device never did.
    auto owner = on.customSelect(QStringLiteral("SELECT server_id FROM orders WHERE id = ?"), {orderId});
    auto readOwner = owner.getSingleOrNull();
    const std::optional<QueryRow> order = co_await readOwner;
    if (order && !order->at(0).isNull() && !(order->at(0).isText() && order->at(0).text().isEmpty())) {
        debugLog(QStringLiteral("_rollbackOrder"), QStringLiteral("order ") + orderId + QStringLiteral(" is held by the server (server_id=")
                                                       + order->at(0).toSqlLiteral() + QStringLiteral("); nothing rolled back"));
        co_return;
    }
    auto vouchers = step(QStringLiteral("_rollbackOrder voucher cleanup failed"),
                         [on, orderId] { return removeVouchersOfOrder(on, orderId); });
    co_await vouchers;
    auto stock = step(QStringLiteral("_rollbackOrder stock restore failed"),
                      [on, orderId, now] { return restoreStockOfOrder(on, orderId, now); });
    co_await stock;
    auto rows = step(QStringLiteral("_rollbackOrder delete failed"),
                     [on, orderId] { return deleteDocumentWithLines(on, DocumentLines::orders(), orderId); });
    co_await rows;
}

} // namespace velmora
