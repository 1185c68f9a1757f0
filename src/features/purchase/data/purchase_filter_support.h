#pragma once

// What the purchase order and purchase invoice filters share: lists of ids bound into SQL, and the
// chain that turns the supplier and product criteria into a set of document ids restricting a
// watched list.

#include "core/db/app_database.h"
#include "core/db/expression.h"
#include "core/db/query_executor.h"
#include "core/platform/json.h"
#include "shared/filters/filter_readers.h"
#include "shared/filters/filter_vocabulary.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <optional>

namespace velmora::purchase_filter {

// ---- SQL ----

// "column IN (…)" with every id bound: a short list as one "?" per id, a long one as a single
// bound JSON array, since a statement takes only so many bound values and a resolved set of
// products or documents can be larger. Nothing is in an empty list.
SqlExpression idIn(const QString &columnSql, const QStringList &ids);
// Lists longer than this go as one JSON array.
inline constexpr int maxPlaceholders = 500;

// ---- the id chain ----

using IdSet = QSet<QString>;

// The supplier and product criteria of one filter state, as reads the chain runs.
struct IdSources {
    bool supplierActive = false;
    bool productActive = false;
    // Asked once each, and only while their criterion is active.
    std::function<QCoro::Task<IdSet>()> resolveSupplierIds;
    std::function<QCoro::Task<IdSet>()> resolveProductIds;
    // Follows the document lines of the products: each delivery is the set of their documents.
    std::function<WatchSubscription(QStringList productIds, std::function<void(IdSet)> onDocuments,
                                    WatchErrorHandler onError)>
        followLines;
    // One read of the documents of the suppliers.
    std::function<QCoro::Task<IdSet>(QStringList supplierIds)> documentsOfSuppliers;
};

// The document ids the criteria allow, as a sequence: none (no restriction) once, or sets of ids.
// Each set is taken in turn: an empty one delivers an empty result and waits for the next; the
// first that is not empty (or none) is followed for as long as the subscription lives, and later
// sets are no longer applied. `follow` subscribes the list's base query restricted to the set
// (none: unrestricted); `deliverEmpty` hands the subscriber an empty result. A failing read reaches
// onError; nothing is retried.
WatchSubscription watchUnderIds(IdSources sources, std::function<WatchSubscription(std::optional<IdSet>)> follow,
                                std::function<void()> deliverEmpty, WatchErrorHandler onError);

QStringList toList(const IdSet &ids);

// ---- the reads both document lists make ----

// The first column of each row, as ids.
IdSet idsOf(const std::vector<QueryRow> &rows);
// The suppliers a filter allows: the chosen ones, found by the name condition when it is set (and
// then narrowed to the chosen ones, when any are).
QCoro::Task<IdSet> suppliersMatching(std::shared_ptr<AppDatabase> db, QStringList chosen, TextFilter name);
// The products meeting `where`, narrowed to the chosen ones when any are.
QCoro::Task<IdSet> productsMatching(std::shared_ptr<AppDatabase> db, QStringList chosen, SqlExpression where);
// The catalogue criteria on the product row, each only when set.
SqlExpression productCatalogueCondition(const TextFilter &name, const QStringList &categoryIds, const QStringList &brandIds,
                                        const QStringList &unitIds);

// Where a kind of purchase document lives, by the names of its tables and columns.
struct DocumentTables {
    QString table;
    QString idColumn;
    QString supplierColumn;
    QString lines;
    // The line's document and product.
    QString linesDocumentColumn;
    QString linesProductColumn;
};

// The chain's reads for one kind of document; the supplier and product ids are resolved by the
// filter's own reads.
IdSources documentIdSources(std::shared_ptr<AppDatabase> db, DocumentTables tables, bool supplierActive, bool productActive,
                            std::function<QCoro::Task<IdSet>()> resolveSupplierIds,
                            std::function<QCoro::Task<IdSet>()> resolveProductIds);
// `where`, and the document's id among `ids` when there are any (none: no restriction).
SqlExpression restrictedTo(SqlExpression where, const QString &idColumn, const std::optional<IdSet> &ids);
// The number of documents meeting `base` under the ids the chain allows, live.
WatchSubscription watchDocumentCount(std::shared_ptr<AppDatabase> db, DocumentTables tables, SqlExpression base, IdSources sources,
                                     std::function<void(int)> onCount, WatchErrorHandler onError);

// `where`, and the column within the bounds: each inclusive, and only where it is set.
template <typename Column, typename Value>
SqlExpression withinBounds(SqlExpression where, const Column &column, const std::optional<Value> &low, const std::optional<Value> &high)
{
    if (low)
        where = where && column.greaterOrEqual(*low);
    if (high)
        where = where && column.lessOrEqual(*high);
    return where;
}
template <typename Column> SqlExpression withinRange(SqlExpression where, const Column &column, const DateRange &range)
{
    return withinBounds(std::move(where), column, range.from, range.to);
}
template <typename Column> SqlExpression withinRange(SqlExpression where, const Column &column, const AmountRange &range)
{
    return withinBounds(std::move(where), column, range.min, range.max);
}

// Rows ordered by an amount, keeping the given order among equal amounts; none leaves them as they are.
template <typename Row, typename Amount>
std::vector<Row> sortedByAmount(std::vector<Row> rows, AmountSort sort, Amount amount)
{
    if (sort == AmountSort::desc)
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) { return amount(a) > amount(b); });
    else if (sort == AmountSort::asc)
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) { return amount(a) < amount(b); });
    return rows;
}

} // namespace velmora::purchase_filter
