#pragma once

// The purchase stores read their collaborators (the database, the outbound queue, the account
// store) afresh on every use, since signing out closes them; one that is gone is refused in the
// words of the store that asked. A store given no clock runs on the real one.

#include "core/db/database_error.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/sync/push/direct_send_sources.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

class AccountRepository;
class NumberPoolService;
class PullService;
class Ref;

// What a purchase store may read, each at the moment of use so that it follows a database reopened
// after a restore and the tenant client of the current sign-in; any may give nothing once its scope
// has gone. A store is given only what it names (see purchaseSources).
struct PurchaseSources : DirectSendSources {
    std::function<std::shared_ptr<NumberPoolService>()> numberPool;
    std::function<std::shared_ptr<AccountRepository>()> accounts;
    std::function<std::shared_ptr<PullService>()> pull;
    // The real one when null.
    std::shared_ptr<Clock> clock;
    // This device's warehouse, which goods come into when an invoice names none.
    std::function<std::optional<QString>()> deviceWarehouse;
};

enum class PurchaseSource { queue, client, connectivity, numberPool, accounts, pull, clock, deviceWarehouse };

// The scope's database and the named sources; the others stay empty, so that a store depends on
// no provider it does not use.
PurchaseSources purchaseSources(Ref &ref, std::initializer_list<PurchaseSource> named);

template <typename T>
std::shared_ptr<T> requiredSource(const std::function<std::shared_ptr<T>()> &source, const QString &refusal)
{
    std::shared_ptr<T> got = source ? source() : nullptr;
    if (!got)
        throw DatabaseException(refusal);
    return got;
}

template <typename Sources> Sources withSystemClock(Sources sources)
{
    if (!sources.clock)
        sources.clock = std::make_shared<SystemClock>();
    return sources;
}

// The base of a purchase store: its sources (on the real clock when given none) and, over their
// database and queue, the store that refuses in the owner's name once either is gone.
class PurchaseStore {
public:
    using Sources = PurchaseSources;

protected:
    PurchaseStore(QString owner, PurchaseSources sources)
        : _sources(withSystemClock(std::move(sources))), _store(std::move(owner), _sources.database, _sources.queue)
    {
    }
    ~PurchaseStore() = default;

    PurchaseSources _sources;
    RepositorySources _store; // after _sources, which it reads
};

} // namespace velmora
