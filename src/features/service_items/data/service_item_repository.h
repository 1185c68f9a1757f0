#pragma once

// Service items: what the shop sells without stock (a fee, a repair, an hour of work). They are
// products rows whose product_type is "service", always with a percentage discount and no
// category. Every change is stored with its queue entry in one transaction.
//
// A service item's description has no column: it travels to the server with a create or an update
// and is not kept on the device.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/products_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

struct ServiceItemValues {
    QString code;
    std::optional<QString> description;
    double discount = 0.0; // percent of the price
    QString name;
    std::optional<QString> nameAr;
    double price = 0.0;
    double tax = 0.0; // percent
};

class ServiceItemRepository : public SourcedRepository {
public:
    using ProductsHandler = std::function<void(std::vector<Product>)>;

    ServiceItemRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~ServiceItemRepository() = default;

    // The active service items, newest first.
    [[nodiscard]] WatchSubscription watchAll(ProductsHandler onRows, WatchErrorHandler onError = {}) const;
    // The same, of those whose name, Arabic name or code holds the text (LIKE, the text as typed:
    // blanks count, "%" and "_" are wildcards).
    [[nodiscard]] WatchSubscription watchFiltered(QString search, ProductsHandler onRows,
                                                  WatchErrorHandler onError = {}) const;
    // The service item with that id, deleted or not; none for a product of another type.
    QCoro::Task<std::optional<Product>> getById(QString id) const;

    // Stores the item and queues "/product/store"; yields its local id.
    QCoro::Task<QString> create(ServiceItemValues values);
    // Writes the values (clearing any category) and queues "/product/update". The description is
    // sent only when one was entered, so the server's text is not wiped by an empty form.
    QCoro::Task<void> update(QString id, ServiceItemValues values);
    // Hides the item. One the server has gets "/product/delete" queued; one it never had takes
    // back what it still has queued, so nothing of it reaches the server.
    QCoro::Task<void> remove(QString id);
};

std::shared_ptr<ServiceItemRepository> makeServiceItemRepository(Ref &ref);

inline const Provider<std::shared_ptr<ServiceItemRepository>> serviceItemRepositoryProvider{
    "serviceItemRepositoryProvider", &makeServiceItemRepository};

} // namespace velmora
