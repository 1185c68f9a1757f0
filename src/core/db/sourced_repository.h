#pragma once

// The base of a repository of synced records: the sources it reads afresh at every call (the
// database and the outbound queue, see RepositorySources) and the clock that dates its writes,
// held once instead of in each repository. The owner names the repository in the refusals.
//
//     class UnitRepository : public SourcedRepository {
//     public:
//         UnitRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
//             : SourcedRepository(QStringLiteral("UnitRepository"), std::move(database), std::move(queue), std::move(clock)) {}
//     };

#include "core/db/repository_sources.h"
#include "core/platform/clock.h"

#include <QString>

#include <memory>
#include <utility>

namespace velmora {

class SourcedRepository {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;

protected:
    SourcedRepository(QString owner, DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
        : _sources(std::move(owner), std::move(database), std::move(queue))
        , _clock(std::move(clock))
    {
    }
    ~SourcedRepository() = default;

    RepositorySources _sources;
    std::shared_ptr<Clock> _clock;
};

} // namespace velmora
