/*
 * Builds SQL conditions from lists of ids and runs the chain that turns supplier and product
 * criteria into one set of document ids. run resolves the suppliers first, then the products, then
 * either follows the document lines or reads the suppliers' documents once. Each resulting set
 * goes to Chain::take, which starts the restricted base query on the first set that is not empty.
 * Coroutines and line callbacks share one Chain, whose cancelled and following flags they check
 * after a wait, since both can change while a read is pending. watchDocumentCount is this chain
 * applied to a COUNT query.
 */
#include "features/purchase/data/purchase_filter_support.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <deque>
#include <memory>

namespace velmora::purchase_filter {

SqlExpression idIn(const QString &columnSql, const QStringList &ids)
{
    // A bare 0 is a false condition in SQL, so an empty list matches no row. With two ids the
    // result is "col IN (?, ?)" and two arguments in list order; 500 ids still take this form, and
    // 501 switch to json_each with one argument.
    if (ids.isEmpty())
        return SqlExpression(QStringLiteral("0"));
    if (ids.size() > maxPlaceholders)
        return SqlExpression(columnSql + QStringLiteral(" IN (SELECT value FROM json_each(?))"),
                             {toJsonText(filterjson::textList(ids))});
    SqlArgs args;
    args.reserve(ids.size());
    QString marks;
    marks.reserve(ids.size() * 3);
    for (const QString &id : ids) {
        if (!marks.isEmpty())
            marks += QStringLiteral(", ");
        marks += QLatin1Char('?');
        args.emplace_back(id);
    }
    return SqlExpression(columnSql + QStringLiteral(" IN (") + marks + QLatin1Char(')'), std::move(args));
}

// QSet has no defined iteration order, so the sort makes equal sets give the same list and thus
// the same bound arguments.
QStringList toList(const IdSet &ids)
{
    QStringList out(ids.begin(), ids.end());
    out.sort();
    return out;
}

IdSet idsOf(const std::vector<QueryRow> &rows)
{
    IdSet out;
    out.reserve(qsizetype(rows.size()));
    for (const QueryRow &r : rows)
        out.insert(r.at(0).isText() ? r.at(0).text() : QString());
    return out;
}

namespace {

// The ids `where` selects from the fixed `table`, narrowed to the chosen ones when any are.
QCoro::Task<IdSet> chosenAmong(std::shared_ptr<AppDatabase> db, QString table, SqlExpression where, QStringList chosen)
{
    // The WHERE keyword is written in every case, so `where` must hold a condition; an empty one
    // would leave invalid SQL.
    auto query = db->customSelect(QString(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE ") + where.sql()), where.args());
    const std::vector<QueryRow> rows = co_await query.get();
    IdSet found = idsOf(rows);
    // An empty choice means no narrowing, not no match. If the query finds b, c and d and the
    // choice is a, b and c, then b and c remain.
    if (!chosen.isEmpty())
        found.intersect(IdSet(chosen.begin(), chosen.end()));
    co_return found;
}

} // namespace

QCoro::Task<IdSet> suppliersMatching(std::shared_ptr<AppDatabase> db, QStringList chosen, TextFilter name)
{
    // Without a name condition the chosen ids come back as they are, with no read and no
    // is_supplier test. If nothing is chosen either, the set is empty, which the chain takes as
    // "no supplier qualifies", so supplierActive has to be false in that case.
    if (!name.isActive())
        co_return IdSet(chosen.begin(), chosen.end());
    const auto &c = tableOf<ContactsTable>();
    auto reading = chosenAmong(std::move(db), QStringLiteral("contacts"), c.isSupplier.equals(true) && name.condition(c.name.sql()),
                               std::move(chosen));
    co_return co_await reading;
}

QCoro::Task<IdSet> productsMatching(std::shared_ptr<AppDatabase> db, QStringList chosen, SqlExpression where)
{
    return chosenAmong(std::move(db), QStringLiteral("products"), std::move(where), std::move(chosen));
}

SqlExpression productCatalogueCondition(const TextFilter &name, const QStringList &categoryIds, const QStringList &brandIds,
                                        const QStringList &unitIds)
{
    const auto &p = tableOf<ProductsTable>();
    SqlExpression where = name.condition(p.name.sql());
    // The guard is needed because idIn turns an empty list into a condition that matches nothing,
    // whereas an unset criterion must not restrict. Ids within one list are alternatives; the
    // criteria themselves must all hold.
    if (!categoryIds.isEmpty())
        where = where && idIn(p.categoryId.sql(), categoryIds);
    if (!brandIds.isEmpty())
        where = where && idIn(p.brandId.sql(), brandIds);
    if (!unitIds.isEmpty())
        where = where && idIn(p.unitId.sql(), unitIds);
    return where;
}

IdSources documentIdSources(std::shared_ptr<AppDatabase> db, DocumentTables tables, bool supplierActive, bool productActive,
                            std::function<QCoro::Task<IdSet>()> resolveSupplierIds,
                            std::function<QCoro::Task<IdSet>()> resolveProductIds)
{
    IdSources sources;
    sources.supplierActive = supplierActive;
    sources.productActive = productActive;
    sources.resolveSupplierIds = std::move(resolveSupplierIds);
    sources.resolveProductIds = std::move(resolveProductIds);
    sources.followLines = [db, tables](QStringList products, std::function<void(IdSet)> onDocuments, WatchErrorHandler onError) {
        // Table and column names cannot be bound as values, so they are joined into the text and
        // must come from code. Naming the lines table in the select makes the watch run again when
        // lines change, and DISTINCT gives a document with several matching lines once.
        const SqlExpression where = idIn(tables.linesProductColumn, products);
        auto query = db->customSelect(QStringLiteral("SELECT DISTINCT ") + tables.linesDocumentColumn + QStringLiteral(" FROM ")
                                          + tables.lines + QStringLiteral(" WHERE ") + where.sql(),
                                      where.args(), {tables.lines});
        return query.watch([onDocuments = std::move(onDocuments)](std::vector<QueryRow> rows) { onDocuments(idsOf(rows)); },
                           std::move(onError));
    };
    // Deleted documents too: the base query leaves them out anyway.
    sources.documentsOfSuppliers = [db, tables](QStringList suppliers) -> QCoro::Task<IdSet> {
        if (suppliers.isEmpty())
            co_return IdSet{};
        const SqlExpression where = idIn(tables.supplierColumn, suppliers);
        auto query = db->customSelect(QStringLiteral("SELECT id FROM ") + tables.table + QStringLiteral(" WHERE ") + where.sql(),
                                      where.args());
        const std::vector<QueryRow> rows = co_await query.get();
        co_return idsOf(rows);
    };
    return sources;
}

SqlExpression restrictedTo(SqlExpression where, const QString &idColumn, const std::optional<IdSet> &ids)
{
    // No set and an empty set are opposites here: the first leaves `where` untouched, the second
    // adds a false condition and matches nothing.
    if (!ids)
        return where;
    return where && idIn(idColumn, toList(*ids));
}

WatchSubscription watchDocumentCount(std::shared_ptr<AppDatabase> db, DocumentTables tables, SqlExpression base, IdSources sources,
                                     std::function<void(int)> onCount, WatchErrorHandler onError)
{
    // Called by the chain once it has a set to follow. The base condition may be empty when there
    // is no restriction, and then the WHERE keyword is left out. While the chain has only empty
    // sets, this query does not run and deliverEmpty reports a count of 0.
    auto follow = [db, tables, base, onCount, onError](std::optional<IdSet> ids) {
        const SqlExpression where = restrictedTo(base, tables.idColumn, ids);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + tables.table;
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.sql();
        auto query = db->customSelect(sql, where.args(), {tables.table});
        return query.watch([onCount](std::vector<QueryRow> rows) { onCount(rows.empty() ? 0 : int(rows.front().at(0).integer())); },
                           onError);
    };
    return watchUnderIds(std::move(sources), std::move(follow), [onCount] { onCount(0); }, onError);
}

namespace {

// The state of one watch. It starts out waiting for a usable set, and ends up following the base
// query or cancelled; neither flag is ever reset. It owns both inner subscriptions, so closing the
// chain closes them.
struct Chain : std::enable_shared_from_this<Chain> {
    IdSources sources;
    std::function<WatchSubscription(std::optional<IdSet>)> follow;
    std::function<void()> deliverEmpty;
    WatchErrorHandler onError;
    bool cancelled = false;
    bool following = false;
    IdSet supplierIds;
    WatchSubscription lines;
    WatchSubscription base;
    // Line deliveries waiting for their narrowing to the suppliers' documents, in order.
    std::deque<IdSet> narrowQueue;
    bool narrowing = false;

    // Given the sets {}, {d1} and {d1, d2} in turn, it delivers an empty result, follows {d1}, and
    // ignores the third. An empty set leaves `following` false, which is what keeps later line
    // deliveries welcome.
    void take(std::optional<IdSet> ids)
    {
        if (cancelled || following)
            return;
        if (ids && ids->isEmpty()) {
            deliverEmpty();
            return;
        }
        // Set before anything is closed or subscribed, so a delivery arriving during those calls
        // is turned away rather than starting a second base query.
        following = true;
        // Sets the lines would still deliver are not applied any more.
        lines.close();
        narrowQueue.clear();
        base = follow(std::move(ids));
    }

    void fail(std::exception_ptr error)
    {
        if (cancelled)
            return;
        if (onError)
            onError(error);
        else
            debugLog(QStringLiteral("PurchaseFilter"), exceptionText(error));
    }

    void cancel()
    {
        cancelled = true;
        lines.close();
        base.close();
        narrowQueue.clear();
    }
};

// Works through the queue one set at a time, so results reach take in the order the lines
// delivered them even though each needs a wait. The `narrowing` flag keeps a second loop from
// starting, and holding the chain by shared_ptr keeps it alive across the wait.
QCoro::Task<void> narrow(std::shared_ptr<Chain> c)
{
    c->narrowing = true;
    try {
        while (!c->narrowQueue.empty() && !c->cancelled && !c->following) {
            IdSet documents = std::move(c->narrowQueue.front());
            c->narrowQueue.pop_front();
            // Read afresh for every queued set, so a document the suppliers gained since the
            // previous delivery can still qualify.
            auto reading = c->sources.documentsOfSuppliers(toList(c->supplierIds));
            const IdSet ofSuppliers = co_await reading;
            if (c->cancelled)
                break;
            documents.intersect(ofSuppliers);
            c->take(std::move(documents));
        }
    } catch (...) {
        c->fail(std::current_exception());
    }
    c->narrowing = false;
}

void onLineDocuments(const std::shared_ptr<Chain> &c, IdSet documents)
{
    if (c->cancelled || c->following)
        return;
    if (!c->sources.supplierActive) {
        c->take(std::move(documents));
        return;
    }
    c->narrowQueue.push_back(std::move(documents));
    // The task is not awaited: a QCoro task starts at once and carries on after its handle is
    // dropped. When a loop is already running, it picks up the set just queued.
    if (!c->narrowing)
        narrow(c);
}

// Without criteria it hands take "no restriction" before any wait. With suppliers only, it
// produces a single set, so an empty one is the final result. With products, further sets come
// from the lines watch after this coroutine has ended.
QCoro::Task<void> run(std::shared_ptr<Chain> c)
{
    try {
        const IdSources &s = c->sources;
        if (!s.supplierActive && !s.productActive) {
            c->take(std::nullopt);
            co_return;
        }
        if (s.supplierActive) {
            auto resolving = s.resolveSupplierIds();
            IdSet suppliers = co_await resolving;
            if (c->cancelled)
                co_return;
            // No supplier qualifies: nothing can, whatever the products say.
            if (suppliers.isEmpty()) {
                c->take(IdSet{});
                co_return;
            }
            // Must be stored before the lines are followed, because narrow reads it for each
            // delivery.
            c->supplierIds = std::move(suppliers);
        }
        if (s.productActive) {
            auto resolving = s.resolveProductIds();
            const IdSet products = co_await resolving;
            if (c->cancelled)
                co_return;
            // No product qualifies: no later line can make a document match.
            if (products.isEmpty()) {
                c->take(IdSet{});
                co_return;
            }
            // The chain owns the lines subscription, and that holds these callbacks; a shared_ptr
            // in them would form a cycle and keep the chain alive for good.
            std::weak_ptr<Chain> weak = c;
            c->lines = s.followLines(
                toList(products),
                [weak](IdSet documents) {
                    if (auto chain = weak.lock())
                        onLineDocuments(chain, std::move(documents));
                },
                [weak](std::exception_ptr error) {
                    if (auto chain = weak.lock())
                        chain->fail(error);
                });
            co_return;
        }
        // The suppliers' documents as they are now; later ones do not join this set.
        auto reading = s.documentsOfSuppliers(toList(c->supplierIds));
        IdSet documents = co_await reading;
        if (c->cancelled)
            co_return;
        c->take(std::move(documents));
    } catch (...) {
        c->fail(std::current_exception());
    }
}

} // namespace

WatchSubscription watchUnderIds(IdSources sources, std::function<WatchSubscription(std::optional<IdSet>)> follow,
                                std::function<void()> deliverEmpty, WatchErrorHandler onError)
{
    auto chain = std::make_shared<Chain>();
    chain->sources = std::move(sources);
    chain->follow = std::move(follow);
    chain->deliverEmpty = std::move(deliverEmpty);
    chain->onError = std::move(onError);
    // Runs up to its first real wait inside this call, so `follow` or deliverEmpty may be called
    // before the caller has its subscription. The closure returned below owns the chain, and
    // cancelling through it makes pending reads end without delivering.
    run(chain);
    return WatchSubscription([chain] { chain->cancel(); });
}

} // namespace velmora::purchase_filter
