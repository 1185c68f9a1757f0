#pragma once

// Two local rows of one server product (a pull that ran twice, an old file from before the unique
// index) become one: every row that names the removed product is made to name the kept one, and
// the removed product goes. The integrity sweep and the product pull both merge through here, so
// a merge can never leave a line, a stock row or a queued change pointing at a product that no
// longer exists.
//
// What is re-pointed:
// - the lines of orders, stock takes, purchase orders and invoices, sales and purchase returns,
//   goods receipts, stock transfers and opening inventories, and the product's variants;
// - its batches;
// - its stock per warehouse: a row of a warehouse (and variant) the kept product has no row for
//   moves over, and its quantity is added to the kept product's total; where the kept product has
//   a row already, that row stands (both describe the same server stock) and the removed one goes;
// - the product lists of stock takes scoped to products;
// - the outbound queue's active entries and the archive: the entity id of the product's own
//   entries, the "%LOCAL_<id>%" placeholders in endpoints and payloads, and every payload value
//   that is the removed id.
// The removed product's own values (its price, its quantity) are not carried over, and its create
// still waiting in the queue is settled (marked completed): the kept product is already on the
// server, and sending the create would make a second copy there.
//
// A variant merges the same way: the lines, batches and stock rows that name it, and the queue.

#include "core/db/query_executor.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>

namespace velmora {

class ProductMerge {
public:
    ProductMerge() = delete;

    // One transaction (a savepoint when `on` is one): it all happens, or on a failure nothing
    // does and the failure reaches the caller.
    static QCoro::Task<void> mergeProductInto(QueryExecutor on, QString removedId, QString keptId);

    static QCoro::Task<void> mergeVariantInto(QueryExecutor on, QString removedId, QString keptId);

    // Before the product pull stores anything: rows sharing a server id are folded into the one
    // changed last, then each product made here without a server id into the server's product
    // with its code, else its name. Yields how many rows went; a failed merge is logged and
    // skipped, a failed query of the second pass reaches the caller.
    static QCoro::Task<int> reconcileProductDuplicates(QueryExecutor on);

    // The line tables whose product_id is re-pointed, in the order they are updated.
    static const QStringList &lineTables();
    // The tables whose variant_id is re-pointed.
    static const QStringList &variantLineTables();

    // The JSON value with every text that is the removed id, or holds its placeholder, made to
    // name the kept id; `changed` tells whether anything was.
    static Json repointed(const Json &value, const QString &removedId, const QString &keptId, bool &changed);
    static QString repointedText(const QString &text, const QString &removedId, const QString &keptId);
};

} // namespace velmora
