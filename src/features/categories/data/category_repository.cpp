/*
 * Stores and reads the category tree and queues each change for the server. The public writes pass
 * createIn, updateIn or removeIn to _sources.write; these take the transaction first, test the
 * tree's rules on it, and then change the row together with its queue entry. One-off reads go
 * through _sources.read, and the watches share watchInTreeOrder, differing just in the rows they
 * keep. The helpers that count children and collect descendants serve both sides, so a write tests
 * its rule with the same query a reader gets.
 */
#include "features/categories/data/category_repository.h"

#include "core/db/named_rows_search.h"
#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/sync/fields/described_payload.h"
#include "core/db/parent_tree.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <algorithm>

namespace velmora {

namespace {

const QueuedEntity kCategoryRecord{QStringLiteral("category"),
                                   {QStringLiteral("/category/store")},
                                   {QStringLiteral("/category/update")},
                                   {QStringLiteral("/category/delete"), kQueuedGet}};

// The name settles equal sort orders: (1, "B"), (0, "Z"), (1, "A") come out as Z, A, B.
std::vector<OrderingTerm> treeOrder()
{
    const auto &c = tableOf<CategoriesTable>();
    return {c.sortOrder.asc(), c.name.asc()};
}

// The categories `where` keeps, in the tree's order, delivered now and after every change.
WatchSubscription watchInTreeOrder(QueryExecutor executor, SqlExpression where, CategoryRepository::CategoriesHandler onRows,
                                   WatchErrorHandler onError)
{
    auto query = executor.select(tableOf<CategoriesTable>());
    query.where(std::move(where)).orderBy(treeOrder());
    return query.watch(std::move(onRows), std::move(onError));
}

// Takes any executor: removeIn passes its transaction, so the count belongs to the same unit of
// work as the hiding, while countChildren() runs it as a plain read.
QCoro::Task<int> countChildrenOn(QueryExecutor executor, QString parentId)
{
    return countActiveChildren(executor, QStringLiteral("categories"), std::move(parentId));
}

// Like the count above, this runs on updateIn's transaction or as a plain read for
// descendantIds().
QCoro::Task<std::vector<QString>> descendantIdsOn(QueryExecutor executor, QString id)
{
    return descendantIdsIn(executor, QStringLiteral("categories"), std::move(id));
}

// The values of one create, bundled so that they pass through the write as a single argument. The
// id and the time are fixed before the transaction starts.
struct NewCategory {
    QString id;
    QString name;
    std::optional<QString> nameAr;
    std::optional<QString> parentId;
    qint64 sortOrder = 0;
    QDateTime now;
};

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewCategory n)
{
    // The look-up and the insert share the transaction, so two quick creates of one name cannot
    // both pass it.
    const auto &c = tableOf<CategoriesTable>();
    auto look = tx.selectOnly(c);
    const auto count = c.id.count();
    // SQL's "= NULL" matches no row, so roots need isNull(). The same name may therefore stand
    // under two different parents, or once as a root and once as a child.
    const SqlExpression sibling = n.parentId ? c.parentId.equals(*n.parentId) : c.parentId.isNull();
    look.addColumns({count}).where(c.active.equals(true) && c.name.equals(n.name) && sibling);
    auto found = look.getSingle();
    const TypedResult same = co_await found;
    // The throw comes before the insert, so a refused create has written neither a row nor a queue
    // entry.
    if (same.read(count).value_or(0) > 0)
        throw CategoryDuplicateNameException(n.name);

    const CategoriesCompanion row = CategoriesCompanion::insert(
        n.id, n.name,
        {.nameAr = n.nameAr, .parentId = n.parentId, .image = std::optional<QString>(), .sortOrder = n.sortOrder,
         .createdAt = n.now});
    // The server takes 0 for a root; a parent's local id is swapped for its server id at the push.
    Json tail{{"image", "def.png"}};
    if (!n.parentId)
        tail["parent_id"] = 0;
    auto stored = insertDescribed<CategoriesTable>(tx, std::move(queue), kCategoryRecord, n.id, row,
                                                   Json{{"local_id", n.id.toStdString()}}, std::move(tail));
    co_await stored;
}

// Tests the new parent before writing. With A over B over C, moving A under C is refused because
// A's descendants B and C include the chosen parent; moving C under A passes, since nothing lies
// below C. Making the category a root cannot close a loop, so no parent skips the test.
QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString name,
                           std::optional<QString> nameAr, std::optional<QString> parentId, qint64 sortOrder)
{
    if (parentId) {
        // The descendants are the categories below this one, not the category itself, so choosing
        // itself needs its own test.
        if (*parentId == id)
            throw CategoryCycleException();
        auto walking = descendantIdsOn(tx, id);
        const std::vector<QString> below = co_await walking;
        if (std::find(below.begin(), below.end(), *parentId) != below.end())
            throw CategoryCycleException();
    }
    const CategoriesCompanion change{
        .name = name, .nameAr = nameAr, .parentId = parentId, .sortOrder = sortOrder, .synced = false};
    // The image is the server's: an update leaves it as the server holds it.
    auto written = updateDescribed<CategoriesTable>(tx, std::move(queue), kCategoryRecord, id, change,
                                                    Json{{"id", id.toStdString()}});
    co_await written;
}

// Counts active children only, so a category whose children are all hidden can itself be hidden.
// The count comes first in the same transaction, and the id is moved away only at its last use.
QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto children = countChildrenOn(tx, id);
    if (co_await children > 0)
        throw CategoryHasChildrenException();
    auto hidden = hideQueued<CategoriesTable, CategoriesCompanion>(tx, std::move(queue), kCategoryRecord, std::move(id));
    co_await hidden;
}

} // namespace

// The base class is initialised before _name, so the message is built while the name is still
// whole; only then is it moved into the member.
CategoryDuplicateNameException::CategoryDuplicateNameException(QString name)
    : std::runtime_error(QString(QStringLiteral("CategoryDuplicateNameException(") + name + QLatin1Char(')')).toStdString())
    , _name(std::move(name))
{
}

CategoryHasChildrenException::CategoryHasChildrenException() : std::runtime_error("CategoryHasChildrenException") {}

CategoryCycleException::CategoryCycleException() : std::runtime_error("CategoryCycleException") {}

CategoryRepository::CategoryRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("CategoryRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QCoro::Task<QString> CategoryRepository::create(QString name, std::optional<QString> nameAr,
                                                std::optional<QString> parentId, qint64 sortOrder)
{
    NewCategory category{newUuidV4(), std::move(name), std::move(nameAr), std::move(parentId), sortOrder, _clock->now()};
    // Copied before the category is moved into the write, because the id is still needed for the
    // result. The caller gets it only once the write has finished; a refused create ends in the
    // exception instead.
    const QString id = category.id;
    auto write = _sources.write("CategoryRepository.create", &createIn, std::move(category));
    co_await write;
    co_return id;
}

QCoro::Task<void> CategoryRepository::update(QString id, QString name, std::optional<QString> nameAr,
                                             std::optional<QString> parentId, qint64 sortOrder)
{
    return _sources.write("CategoryRepository.update", &updateIn, std::move(id), std::move(name), std::move(nameAr),
                          std::move(parentId), sortOrder);
}

QCoro::Task<void> CategoryRepository::remove(QString id)
{
    return _sources.write("CategoryRepository.remove", &removeIn, std::move(id));
}

QCoro::Task<std::optional<Category>> CategoryRepository::getById(QString id) const
{
    return _sources.read([](AppDatabase &db, QString id) { return rowWithId(db, db.categories(), std::move(id)); },
                         std::move(id));
}

QCoro::Task<int> CategoryRepository::countChildren(QString parentId) const
{
    return _sources.read(&countChildrenOn, std::move(parentId));
}

QCoro::Task<std::vector<QString>> CategoryRepository::descendantIds(QString id) const
{
    return _sources.read(&descendantIdsOn, std::move(id));
}

WatchSubscription CategoryRepository::watchAll(std::optional<QString> search, CategoriesHandler onRows,
                                               WatchErrorHandler onError) const
{
    return watchInTreeOrder(*_sources.db(), activeNamedLike(tableOf<CategoriesTable>(), search), std::move(onRows),
                            std::move(onError));
}

// Gives direct children only: with A over B over C, watching A delivers B but not C.
WatchSubscription CategoryRepository::watchChildren(QString parentId, CategoriesHandler onRows,
                                                    WatchErrorHandler onError) const
{
    const auto &c = tableOf<CategoriesTable>();
    return watchInTreeOrder(*_sources.db(), c.active.equals(true) && c.parentId.equals(parentId), std::move(onRows),
                            std::move(onError));
}

// A root is a row without a parent here; the 0 that createIn puts in the payload is for the server
// and is not stored as the row's parent.
WatchSubscription CategoryRepository::watchRoots(CategoriesHandler onRows, WatchErrorHandler onError) const
{
    const auto &c = tableOf<CategoriesTable>();
    return watchInTreeOrder(*_sources.db(), c.active.equals(true) && c.parentId.isNull(), std::move(onRows),
                            std::move(onError));
}

// The database and the queue go in as scope readers, whereas the clock is read once, here.
std::shared_ptr<CategoryRepository> makeCategoryRepository(Ref &ref)
{
    return std::make_shared<CategoryRepository>(scopeReader(ref, appDatabaseProvider),
                                                scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
