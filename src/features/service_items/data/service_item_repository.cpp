/*
 * Stores service items as products rows and queues their changes for the server. Reads go through
 * serviceItemOn and watchServiceItems, which both filter on the service type. The writing methods
 * hand createIn, updateIn or removeIn to _sources, which runs it with a transaction and the queue.
 * Each of the three marks the row unsynced; create and update also queue a payload from
 * servicePayload, while a removal queues a delete or withdraws what was unsent. Row and queue
 * entry must go through the same tx, so that neither is stored without the other.
 */
#include "features/service_items/data/service_item_repository.h"

#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"

namespace velmora {

namespace {

const QString kService = QStringLiteral("service");
const QString kPercent = QStringLiteral("percent");
// Queue entries are filed under this type and the local id. removeIn withdraws by the same pair,
// so it must match what kServiceItem queues under.
const QString kEntityType = QStringLiteral("product");

// Text made of blanks alone counts as not entered: "  " gives false, " a " gives true.
bool entered(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// The parameters are taken by value so that the coroutine's frame owns them while it is suspended.
// The id of a product of another type finds nothing.
QCoro::Task<std::optional<Product>> serviceItemOn(QueryExecutor executor, QString id)
{
    const auto &p = tableOf<ProductsTable>();
    auto query = executor.select(p);
    query.where(p.id.equals(id) && p.productType.equals(kService)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

const QueuedEntity kServiceItem{kEntityType,
                                {QStringLiteral("/product/store")},
                                {QStringLiteral("/product/update")},
                                {QStringLiteral("/product/delete"), kQueuedGet}};

// The item's values after the id the payload opens with. A create also sets the stock the server
// keeps for a product (none) and its unit; an update leaves those, and sends a description only
// when one was entered, since the device keeps none and an update without one would otherwise
// clear the server's.
Json servicePayload(Json payload, const ServiceItemValues &v, bool creating)
{
    payload["name"] = v.name.toStdString();
    payload["name_ar"] = wire::nullableText(v.nameAr);
    payload["product_code"] = v.code.toStdString();
    payload["selling_price"] = v.price;
    payload["purchase_price"] = 0;
    if (creating)
        payload["quantity"] = 0;
    payload["tax"] = v.tax;
    payload["discount"] = v.discount;
    payload["discount_type"] = "percent";
    payload["item_type"] = "service";
    if (creating)
        payload["unit_type"] = "service";
    payload["category_id"] = nullptr;
    if (creating)
        payload["description"] = wire::nullableText(v.description);
    else if (entered(v.description))
        payload["description"] = v.description->toStdString();
    return payload;
}

// The server's id of a stored item, else its local id (the push swaps that for the server's).
QCoro::Task<std::optional<QString>> knownServerId(Transaction tx, QString id)
{
    const auto &p = tableOf<ProductsTable>();
    auto read = tx.select(p);
    read.where(p.id.equals(id)).limit(1);
    auto storedTask = read.getSingleOrNull();
    const std::optional<Product> stored = co_await storedTask;
    // A missing row, a null server id and an empty one all yield nothing. updateIn then sends the
    // local id instead, while removeIn takes it as a sign that the create may still be unsent.
    if (stored && stored->serverId && !stored->serverId->isEmpty())
        co_return *stored->serverId;
    co_return std::nullopt;
}

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                           ServiceItemValues v)
{
    // Zero stock and zero purchase price are written here as well as in the payload, so that
    // device and server agree. One "now" serves both times, so a new item starts with equal
    // createdAt and updatedAt.
    const ProductsCompanion row = ProductsCompanion::insert(id, v.name, v.price,
                                                            {.nameAr = v.nameAr,
                                                             .code = std::optional<QString>(v.code),
                                                             .purchasePrice = 0.0,
                                                             .quantity = 0.0,
                                                             .tax = v.tax,
                                                             .discount = v.discount,
                                                             .discountType = kPercent,
                                                             .categoryId = std::optional<QString>(),
                                                             .productType = kService,
                                                             .active = true,
                                                             .synced = false,
                                                             .createdAt = now,
                                                             .updatedAt = now});
    auto stored = insertQueued<ProductsTable>(tx, std::move(queue), kServiceItem, id, row,
                                              servicePayload(Json::object(), v, true));
    co_await stored;
}

QCoro::Task<void> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                           ServiceItemValues v)
{
    const auto &p = tableOf<ProductsTable>();
    // Stock, purchase price, creation time and the active flag are left out of this write. The
    // category is instead given as an empty optional, which clears it rather than leaving it
    // alone. The id must be a service item's, as the row is addressed by id alone.
    auto written = writeById(tx, p, id,
                             ProductsCompanion{.name = v.name,
                                               .nameAr = v.nameAr,
                                               .code = std::optional<QString>(v.code),
                                               .sellingPrice = v.price,
                                               .tax = v.tax,
                                               .discount = v.discount,
                                               .discountType = kPercent,
                                               .categoryId = std::optional<QString>(),
                                               .synced = false,
                                               .updatedAt = now});
    co_await written;
    auto known = knownServerId(tx, id);
    // With a server id of "57" the payload opens with "57"; without one it opens with the local
    // id. The queue entry itself is filed under the local id in both cases.
    const QString ref = (co_await known).value_or(id);
    auto enqueue = kServiceItem.queueUpdate(tx, std::move(queue), id, servicePayload({{"id", ref.toStdString()}}, v, false));
    co_await enqueue;
}

// Hides the row, then settles the server's side in one of three ways. With a server id, a delete
// is queued for it. Without one, unsent entries are withdrawn, and if some are in flight a delete
// follows under the local id. With none in flight nothing more is queued, and the hidden row
// simply stays.
QCoro::Task<void> removeIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    const auto &p = tableOf<ProductsTable>();
    auto hidden = writeById(tx, p, id, ProductsCompanion{.active = false, .synced = false});
    co_await hidden;

    auto known = knownServerId(tx, id);
    const std::optional<QString> serverId = co_await known;
    SyncEnqueueOptions last;
    last.priority = kSyncPriorityLast;
    const auto queueDelete = [&](QString ref) {
        return enqueueRecord(tx, queue, kEntityType, id, QString(SyncOperation::remove), kServiceItem.remove,
                             {{"id", ref.toStdString()}}, last);
    };
    if (serverId) {
        auto enqueue = queueDelete(*serverId);
        co_await enqueue;
        co_return;
    }
    auto withdraw = withdrawUnsentEntries(tx, kEntityType, id);
    const SyncWithdrawal taken = co_await withdraw;
    if (taken.inFlight > 0) {
        // The create is on its way: the server will have the item, so its delete follows, holding
        // the local id until the server id is written back.
        auto enqueue = queueDelete(id);
        co_await enqueue;
    }
}

// "extra" narrows the list further; watchAll passes an empty one, which adds no condition. The
// active filter belongs to the lists alone, since serviceItemOn also finds hidden items.
WatchSubscription watchServiceItems(std::shared_ptr<AppDatabase> db, SqlExpression extra,
                                    ServiceItemRepository::ProductsHandler onRows, WatchErrorHandler onError)
{
    const auto &p = db->products();
    auto query = db->select(p);
    query.where(p.productType.equals(kService) && p.active.equals(true) && extra).orderBy({p.createdAt.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

} // namespace

ServiceItemRepository::ServiceItemRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("ServiceItemRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

WatchSubscription ServiceItemRepository::watchAll(ProductsHandler onRows, WatchErrorHandler onError) const
{
    return watchServiceItems(_sources.db(), {}, std::move(onRows), std::move(onError));
}

WatchSubscription ServiceItemRepository::watchFiltered(QString search, ProductsHandler onRows,
                                                       WatchErrorHandler onError) const
{
    const auto &p = tableOf<ProductsTable>();
    // "oil" becomes "%oil%", and an empty search becomes "%%", which matches any name that is not
    // null. The three tests are joined by OR, so an item without an Arabic name can still match by
    // its name or code.
    const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
    return watchServiceItems(_sources.db(), p.name.like(pattern) || p.nameAr.like(pattern) || p.code.like(pattern),
                             std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<Product>> ServiceItemRepository::getById(QString id) const
{
    // Held in the coroutine's frame so that the database outlives the query awaited below.
    auto db = _sources.db();
    auto found = serviceItemOn(*db, std::move(id));
    co_return co_await found;
}

QCoro::Task<QString> ServiceItemRepository::create(ServiceItemValues values)
{
    // The clock is read when the method is called, not when the transaction runs.
    return _sources.writeNew("ServiceItemRepository.create", &createIn, _clock->now(), std::move(values));
}

QCoro::Task<void> ServiceItemRepository::update(QString id, ServiceItemValues values)
{
    auto write =
        _sources.write("ServiceItemRepository.update", &updateIn, std::move(id), _clock->now(), std::move(values));
    co_await write;
}

QCoro::Task<void> ServiceItemRepository::remove(QString id)
{
    return _sources.write("ServiceItemRepository.remove", &removeIn, std::move(id));
}

std::shared_ptr<ServiceItemRepository> makeServiceItemRepository(Ref &ref)
{
    return std::make_shared<ServiceItemRepository>(scopeReader(ref, appDatabaseProvider),
                                                   scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
