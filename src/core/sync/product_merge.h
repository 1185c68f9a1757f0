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
// The removed product's own values (its price, its quantity) are not carried over.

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

    // The line tables whose product_id is re-pointed, in the order they are updated.
    static const QStringList &lineTables();

    // The JSON value with every text that is the removed id, or holds its placeholder, made to
    // name the kept id; `changed` tells whether anything was.
    static Json repointed(const Json &value, const QString &removedId, const QString &keptId, bool &changed);
    static QString repointedText(const QString &text, const QString &removedId, const QString &keptId);
};

} // namespace velmora
