#pragma once

// How the warehouse, stock and transfer stores name a record to the server: in a payload and in a
// path.

#include "core/platform/json.h"

#include <QString>

#include <optional>

namespace velmora {

// A record as a payload refers to it: its server id (a number when it is one), else its local id,
// which the push swaps for the server id once the record has one.
Json wireReference(const std::optional<QString> &serverId, const QString &localId);

// A record as a path names it: its server id while that is all digits, else, while it has none,
// "%LOCAL_" + local id + "%" for the push to resolve. Anything else could make the path reach
// another endpoint, so it is refused (WarehouseException), as is a local id that is not the
// device's own lower-case UUID.
QString pathId(const std::optional<QString> &serverId, const QString &localId);

} // namespace velmora
