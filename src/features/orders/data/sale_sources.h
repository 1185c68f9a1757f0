#pragma once

// What the order, refund and repair stores read afresh at every call, so that they follow a database
// reopened after a restore or a tenant change: the database, the outbound queue, the clock and the
// base currency's decimal places.

#include "core/db/repository_sources.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <utility>

namespace velmora {

class AppDatabase;
class Clock;
class SyncQueueDao;

struct SaleSources {
    Reader<std::shared_ptr<AppDatabase>> database;
    Reader<std::shared_ptr<SyncQueueDao>> queue;
    Reader<std::shared_ptr<Clock>> clock;
    // The base currency's decimal places, to which amounts are taken; none given: two.
    Reader<int> baseScale;

    int scale() const { return baseScale ? baseScale() : Money::kDefaultScale; }
    // The clock's time, or the system's when no clock is given.
    QDateTime now() const;
};

// The scope's database, queue, clock and base scale.
SaleSources saleSources(Ref &ref);

// The store of the repository `owner` over a database and a queue either of which may be absent:
// it refuses in the owner's name once either is gone.
RepositorySources saleStore(const QString &owner, const Reader<std::shared_ptr<AppDatabase>> &database,
                            const Reader<std::shared_ptr<SyncQueueDao>> &queue);

// The base of the stores of sales: the sources they were given, and the store over their
// database and queue.
template <typename Sources> class SaleStore {
protected:
    SaleStore(Sources sources, const QString &owner)
        : _sources(std::move(sources))
        , _store(saleStore(owner, _sources.database, _sources.queue))
    {
    }
    ~SaleStore() = default;

    std::shared_ptr<AppDatabase> _db() const { return _store.db(); }

    Sources _sources;
    RepositorySources _store;
};

} // namespace velmora
