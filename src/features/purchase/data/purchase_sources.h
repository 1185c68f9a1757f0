#pragma once

// The purchase stores read their collaborators (the database, the outbound queue, the account
// store) afresh on every use, since signing out closes them; one that is gone is refused in the
// words of the store that asked. A store given no clock runs on the real one.

#include "core/db/database_error.h"
#include "core/platform/clock.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmora {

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

} // namespace velmora
