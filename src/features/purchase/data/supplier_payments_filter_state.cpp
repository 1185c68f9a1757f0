/*
 * Turns the criteria picked for the supplier payment list into a stored form, a count of active
 * groups and a live list of matching payments. One table of fields drives copying, saving and
 * loading of the filter. A watch first resolves the supplier criteria to a set of contact ids,
 * then watches a query built from the other criteria, and narrows and sorts the rows in memory at
 * each delivery. A state shared by the running watch and its subscription carries the closed flag
 * that stops deliveries. Names for the cards are looked up separately by id.
 */
#include "features/purchase/data/supplier_payments_filter_state.h"

#include "features/purchase/data/filter_fields.h"
#include "features/purchase/data/purchase_filter_support.h"

#include <algorithm>
#include <exception>

namespace velmora {

namespace {

using S = SupplierPaymentsFilterState;
using C = SupplierPaymentsFilterState::Changes;
namespace ff = filterfields;

// The single list that copyWith, toMap and fromMap work from: a criterion without an entry here
// would be neither copied, saved nor loaded. A new one also needs its member in Changes and its
// term in activeCount. The quoted keys end up in saved presets, so renaming one loses that
// criterion from presets already stored.
const FilterFields<S, C> &fields()
{
    static const FilterFields<S, C> f{
        ff::text(&S::number, &C::number, "number"),
        ff::dates(&S::dateRange, &C::dateRange, "date_from", "date_to"),
        ff::list(&S::supplierIds, &C::supplierIds, "supplier_ids"),
        ff::text(&S::supplierName, &C::supplierName, "supplier_name"),
        ff::list(&S::paymentMethods, &C::paymentMethods, "methods"),
        ff::named(&S::linkFlag, &C::linkFlag, "link_flag", ternaryFlagName, ternaryFlagFromName),
        ff::named(&S::syncFlag, &C::syncFlag, "sync_flag", ternaryFlagName, ternaryFlagFromName),
        ff::amounts(&S::amountRange, &C::amountRange, "amount_min", "amount_max", ff::Amounts::dropText),
        ff::named(&S::sort, &C::sort, "sort", amountSortName, amountSortFromName),
    };
    return f;
}

} // namespace

SupplierPaymentsFilterState SupplierPaymentsFilterState::copyWith(const Changes &c) const
{
    return fields().copyWith(*this, c);
}

// Sorting counts as a group, so a filter that only sorts by amount is not empty.
bool SupplierPaymentsFilterState::isEmpty() const
{
    return activeCount() == 0;
}

int SupplierPaymentsFilterState::activeCount() const
{
    // Each term is 0 or 1. Three picked suppliers plus a supplier name add 1 together, and two
    // payment methods add 1, so with a descending sort the result is 3.
    return int(number.isActive()) + int(dateRange.isActive()) + int(!supplierIds.isEmpty() || supplierName.isActive())
           + int(!paymentMethods.isEmpty()) + int(linkFlag != TernaryFlag::any) + int(syncFlag != TernaryFlag::any)
           + int(amountRange.isActive()) + int(sort != AmountSort::none);
}

Json SupplierPaymentsFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString SupplierPaymentsFilterState::toJson() const
{
    return toJsonText(toMap());
}

SupplierPaymentsFilterState SupplierPaymentsFilterState::fromMap(const Json &map)
{
    // An array, a number or null gives the default filter here, before any field is read.
    return map.is_object() ? fields().fromMap(map) : SupplierPaymentsFilterState{};
}

SupplierPaymentsFilterState SupplierPaymentsFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<SupplierPaymentsFilterState>(text);
}

// ---- the query ----

namespace {

// The number condition matches either number; a payment that has neither passes "not contains".
SqlExpression numberCondition(const TextFilter &number)
{
    const std::optional<QString> pattern = number.likePattern();
    if (!pattern)
        return {};
    // In SQL, NOT (NULL LIKE ?) is NULL and the row would drop out, hence the IS NULL branches.
    // Both numbers must pass here, while in the other modes one match is enough; either way the
    // pattern is bound twice, once for each column.
    if (number.mode == TextMatchMode::notContains)
        return SqlExpression(QStringLiteral("(payment_number IS NULL OR NOT (lower(payment_number) LIKE ?)) "
                                            "AND (check_number IS NULL OR NOT (lower(check_number) LIKE ?))"),
                             {*pattern, *pattern});
    return SqlExpression(QStringLiteral("(payment_number IS NOT NULL AND lower(payment_number) LIKE ?) "
                                        "OR (check_number IS NOT NULL AND lower(check_number) LIKE ?)"),
                         {*pattern, *pattern});
}

// Owned jointly by the coroutine, the query's callbacks and the subscription. The flag is needed
// because closing can come before inner holds a watch.
struct MatchingWatch {
    bool closed = false;
    WatchSubscription inner;
};

// Parameters are taken by value because the coroutine can outlive the call that started it;
// references would dangle after the first suspension.
QCoro::Task<void> startMatching(std::shared_ptr<MatchingWatch> state, std::shared_ptr<AppDatabase> db,
                                SupplierPaymentsFilterState filter, SupplierPaymentsFilterQuery::RowsHandler onRows,
                                WatchErrorHandler onError)
{
    std::optional<QSet<QString>> scope;
    try {
        auto resolving = SupplierPaymentsFilterQuery::_resolveSupplierScope(db, filter);
        scope = co_await resolving;
    } catch (...) {
        if (!state->closed && onError)
            onError(std::current_exception());
        co_return;
    }
    // The subscription may have been closed while the names were being read; starting the query
    // now would leave a watch that the earlier close did not reach.
    if (state->closed)
        co_return;
    // The set is empty only when a name condition was given and no supplier passed it; without any
    // supplier criterion there is no set at all. The handler gets one empty list and no watch is
    // started.
    if (scope && scope->isEmpty()) {
        // Nothing can match: the payments are not read.
        onRows({});
        co_return;
    }
    const SupplierPaymentsTable &sp = db->supplierPayments();
    auto query = db->select(sp);
    query.where(SupplierPaymentsFilterQuery::_buildBase(sp, filter)).orderBy({sp.paymentDate.desc()});
    // Copied out because the delivery callback outlives this coroutine and its filter.
    const AmountSort sort = filter.sort;
    auto deliver = [state, scope = std::move(scope), sort, onRows = std::move(onRows)](std::vector<SupplierPayment> rows) {
        if (state->closed)
            return;
        if (scope) {
            // The supplier ids are applied here and not in the SQL, so the number of bound values
            // does not grow with the suppliers. Removing rows before sorting also leaves fewer to
            // sort.
            std::erase_if(rows, [&](const SupplierPayment &p) { return !scope->contains(p.supplierId); });
        }
        SupplierPaymentsFilterQuery::_sort(rows, sort);
        onRows(std::move(rows));
    };
    auto deliverError = [state, onError = std::move(onError)](std::exception_ptr error) {
        if (!state->closed && onError)
            onError(error);
    };
    try {
        state->inner = query.watch(std::move(deliver), std::move(deliverError));
    } catch (...) {
        if (!state->closed && onError)
            onError(std::current_exception());
    }
}

} // namespace

WatchSubscription SupplierPaymentsFilterQuery::watchMatching(std::shared_ptr<AppDatabase> db, SupplierPaymentsFilterState filter,
                                                             RowsHandler onRows, WatchErrorHandler onError)
{
    auto state = std::make_shared<MatchingWatch>();
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without its
    // task object. Without a name condition nothing suspends, so the query watch is already set up
    // when this call returns.
    startMatching(state, std::move(db), std::move(filter), std::move(onRows), std::move(onError));
    // The flag is set before the inner watch is closed, so a delivery already under way is dropped
    // by its own check.
    return WatchSubscription([state] {
        state->closed = true;
        state->inner.close();
    });
}

// Counts the delivered rows instead of asking SQL for a count, because the supplier set is applied
// only after the rows are read. Every delivery therefore loads the matching payments, and a filter
// with no sort spares the sorting.
WatchSubscription SupplierPaymentsFilterQuery::watchMatchCount(std::shared_ptr<AppDatabase> db, SupplierPaymentsFilterState filter,
                                                               std::function<void(int)> onCount, WatchErrorHandler onError)
{
    return watchMatching(
        std::move(db), std::move(filter),
        [onCount = std::move(onCount)](std::vector<SupplierPayment> rows) { onCount(int(rows.size())); }, std::move(onError));
}

QCoro::Task<std::optional<QSet<QString>>> SupplierPaymentsFilterQuery::_resolveSupplierScope(std::shared_ptr<AppDatabase> db,
                                                                                             SupplierPaymentsFilterState filter)
{
    const QSet<QString> picked(filter.supplierIds.cbegin(), filter.supplierIds.cend());
    const SqlExpression name = filter.supplierName.condition(QStringLiteral("name"));
    // Without a name condition the picked ids are used as they are, with no look at the contacts.
    // No picks either gives no set, which lets every supplier pass, unlike an empty set, which
    // lets none.
    if (name.isEmpty()) {
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return picked;
    }
    auto query = db->customSelect(QStringLiteral("SELECT id FROM contacts WHERE is_supplier = 1 AND ") + name.sql(), name.args());
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    QSet<QString> named;
    for (const QueryRow &row : rows) {
        const QString id = row.read<QString>(u"id");
        // With a and b picked and b and c meeting the name condition, only b remains; with nothing
        // picked, both b and c do.
        if (picked.isEmpty() || picked.contains(id))
            named.insert(id);
    }
    co_return named;
}

SqlExpression SupplierPaymentsFilterQuery::_buildBase(const SupplierPaymentsTable &sp, const SupplierPaymentsFilterState &filter)
{
    // Deleted payments are excluded whatever the filter says, and the other conditions are joined
    // to this one. The supplier criteria are left out here; the watch applies them to the rows.
    SqlExpression where = sp.deletedAt.isNull();
    where = purchase_filter::withinRange(where, sp.paymentDate, filter.dateRange);
    where = purchase_filter::withinRange(where, sp.amount, filter.amountRange);
    // An empty pick means every method, not none, so the test is added only when something was
    // picked.
    if (!filter.paymentMethods.isEmpty())
        where = where && sp.paymentMethod.isIn(std::vector<QString>(filter.paymentMethods.cbegin(), filter.paymentMethods.cend()));
    if (filter.linkFlag == TernaryFlag::yes)
        where = where && sp.purchaseInvoiceId.isNotNull();
    else if (filter.linkFlag == TernaryFlag::no)
        where = where && sp.purchaseInvoiceId.isNull();
    if (filter.syncFlag != TernaryFlag::any)
        where = where && sp.synced.equals(filter.syncFlag == TernaryFlag::yes);
    return where && numberCondition(filter.number);
}

void SupplierPaymentsFilterQuery::_sort(std::vector<SupplierPayment> &rows, AmountSort sort)
{
    if (sort == AmountSort::none)
        return;
    // Keys and positions are sorted, not the records: a list of tens of thousands of payments is
    // then moved once instead of at every step of the sort.
    std::vector<std::pair<double, size_t>> order;
    order.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        order.emplace_back(rows[i].amount, i);
    // The sort is stable, so equal amounts keep the newest-first order of the query. Amounts 40,
    // 15, 40 sorted descending give positions 0, 2, 1. Reversing an ascending sort instead would
    // swap the two payments of 40.
    if (sort == AmountSort::desc)
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    else
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SupplierPayment> sorted;
    sorted.reserve(rows.size());
    // Each position occurs once in the order, so no record is moved from twice.
    for (const auto &entry : order)
        sorted.push_back(std::move(rows[entry.second]));
    rows = std::move(sorted);
}

// ---- the names on the cards ----

namespace {

// The head goes into the statement as written, so it must end in the column to test and select
// columns called id and label; the ids themselves are bound.
QCoro::Task<QHash<QString, QString>> namesIn(std::shared_ptr<AppDatabase> db, QString sqlHead, QStringList ids)
{
    QHash<QString, QString> out;
    if (ids.isEmpty())
        co_return out;
    // Bounded batches: SQLite limits the number of bound values in one statement.
    constexpr int kBatch = 500;
    // 1200 ids make three statements of 500, 500 and 200, read one after the other; mid cuts the
    // last part short.
    for (int start = 0; start < ids.size(); start += kBatch) {
        const QStringList part = ids.mid(start, kBatch);
        SqlArgs args;
        QStringList marks;
        for (const QString &id : part) {
            args.emplace_back(id);
            marks << QStringLiteral("?");
        }
        auto query = db->customSelect(sqlHead + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(")"), std::move(args));
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        // A row without a label maps to an empty string, while an id with no row is missing from
        // the map.
        for (const QueryRow &row : rows)
            out.insert(row.read<QString>(u"id"), row.readNullable<QString>(u"label").value_or(QString()));
    }
    co_return out;
}

} // namespace

QCoro::Task<SupplierPaymentNames> resolveSupplierPaymentNames(std::shared_ptr<AppDatabase> db, QStringList supplierIds,
                                                              QStringList invoiceIds)
{
    // Many payments can share a supplier or an invoice; repeated ids would only use up bound
    // values, as the map holds one entry per id.
    supplierIds.removeDuplicates();
    invoiceIds.removeDuplicates();
    // Both are queued at once; the database thread answers them in turn.
    auto suppliers = namesIn(db, QStringLiteral("SELECT id, name AS label FROM contacts WHERE id"), supplierIds);
    auto invoices = namesIn(db, QStringLiteral("SELECT id, invoice_number AS label FROM purchase_invoices WHERE id"), invoiceIds);
    SupplierPaymentNames names;
    names.suppliers = co_await suppliers;
    names.invoices = co_await invoices;
    co_return names;
}

} // namespace velmora
