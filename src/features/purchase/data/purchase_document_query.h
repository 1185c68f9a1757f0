#pragma once

// The watched reads of a purchase document list under its filter, written once for every kind of
// document: a kind says only the conditions on its own row, where its tables are, what its product
// criteria ask of the catalogue, the order of its newest first and the amount its sort reads. Its
// file then names that description for its state and instantiates the list query:
//
//     const pf::DocumentQuery<OrdersTable, OrdersFilterState> &purchaseDocumentQuery(const OrdersFilterState *) { ... }
//     template class PurchaseDocumentListQuery<OrdersFilterState, Order>;

#include "features/purchase/data/purchase_document_list_query.h"
#include "features/purchase/data/purchase_filter_support.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::purchase_filter {

// The chosen products, or those of them the catalogue condition finds when there is one (none: the
// product criteria need no read of the catalogue).
inline QCoro::Task<IdSet> chosenProducts(std::shared_ptr<AppDatabase> db, QStringList chosen, std::optional<SqlExpression> catalogue)
{
    if (!catalogue)
        co_return IdSet(chosen.begin(), chosen.end());
    auto reading = productsMatching(std::move(db), std::move(chosen), std::move(*catalogue));
    co_return co_await reading;
}

template <typename Table, typename State> struct DocumentQuery {
    using Row = typename Table::Row;

    SqlExpression (*base)(const State &);
    DocumentTables (*tables)();
    std::optional<SqlExpression> (*catalogue)(const State &);
    OrderingTerm (*newestFirst)();
    double (*amount)(const Row &);

    // The matching documents newest first, or by amount when the state sorts by it.
    WatchSubscription watchMatching(std::shared_ptr<AppDatabase> db, State state, std::function<void(std::vector<Row>)> onRows,
                                    WatchErrorHandler onError) const
    {
        auto follow = [db, where = base(state), sort = state.sort, order = newestFirst(), amountOf = amount, onRows,
                       onError](std::optional<IdSet> ids) {
            const Table &table = tableOf<Table>();
            auto query = db->select(table);
            query.where(restrictedTo(where, table.id.sql(), ids)).orderBy({order});
            return query.watch(
                [onRows, sort, amountOf](std::vector<Row> rows) { onRows(sortedByAmount(std::move(rows), sort, amountOf)); }, onError);
        };
        return watchUnderIds(idSources(db, state), std::move(follow), [onRows] { onRows({}); }, onError);
    }

    // The length of each list watchMatching delivers, read as a count.
    WatchSubscription watchMatchCount(std::shared_ptr<AppDatabase> db, State state, std::function<void(int)> onCount,
                                      WatchErrorHandler onError) const
    {
        return watchDocumentCount(db, tables(), base(state), idSources(db, state), std::move(onCount), std::move(onError));
    }

private:
    IdSources idSources(const std::shared_ptr<AppDatabase> &db, const State &s) const
    {
        return documentIdSources(
            db, tables(), s.supplierIsActive(), !s._productIsEmpty(), [db, s] { return suppliersMatching(db, s.supplierIds, s.supplierName); },
            [db, s, products = catalogue] { return chosenProducts(db, s.productIds, products(s)); });
    }
};

} // namespace velmora::purchase_filter

namespace velmora {

// Found for each kind by its state's type, in the file that instantiates the kind's query.
template <typename State, typename Row>
WatchSubscription PurchaseDocumentListQuery<State, Row>::watchMatching(std::shared_ptr<AppDatabase> db, State state, RowsHandler onRows,
                                                                       WatchErrorHandler onError)
{
    const auto &query = purchaseDocumentQuery(static_cast<const State *>(nullptr));
    return query.watchMatching(std::move(db), std::move(state), std::move(onRows), std::move(onError));
}

template <typename State, typename Row>
WatchSubscription PurchaseDocumentListQuery<State, Row>::watchMatchCount(std::shared_ptr<AppDatabase> db, State state,
                                                                         CountHandler onCount, WatchErrorHandler onError)
{
    const auto &query = purchaseDocumentQuery(static_cast<const State *>(nullptr));
    return query.watchMatchCount(std::move(db), std::move(state), std::move(onCount), std::move(onError));
}

} // namespace velmora
