#pragma once

// What the order and refund stores read afresh at every call, so that they follow a database
// reopened after a restore or a tenant change: the database, the outbound queue, the clock and the
// base currency's decimal places.

#include "core/db/repository_sources.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QDateTime>
#include <QString>

#include <memory>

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
    // The store of the repository `owner`, which refuses in its name once the database is closed.
    RepositorySources store(const QString &owner) const;
};

// The scope's database, queue, clock and base scale.
SaleSources saleSources(Ref &ref);

} // namespace velmora
