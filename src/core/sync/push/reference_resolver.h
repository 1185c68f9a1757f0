#pragma once

// Turns the local ids a queued entry names into the server ids the local rows hold now, just before
// the entry is sent: in the payload (every reference key the program's payloads use, and the lines
// of carts, vouchers and documents) and in the endpoint ("%LOCAL_<id>%"). An entry that still names
// a record the server does not know yet is reported unresolved, with the reason, so that it is held
// back instead of sending a local id to the server.
//
// Nothing is cached: every reference that looks like a local id costs one query, one after another.
// No lookup throws; a missing row or a failed query counts as "no server id yet".

#include "core/db/app_database.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

struct ReferenceResolution {
    // The rewritten payload; none while a reference has no server id yet.
    std::optional<Json> payload;
    // Why the payload stayed unresolved (none when it was resolved).
    std::optional<QString> failure;
};

class ReferenceResolver {
public:
    ReferenceResolver() = delete;

    // A text of 36 characters holding a "-": what the device makes its record ids look like.
    static bool looksLikeUuid(const Json &value);
    // The stored server id trimmed; none for none or blank.
    static std::optional<QString> coerceServerId(const std::optional<QString> &stored);
    // The server id of the row with that local id in the table named by its key ("products",
    // "openingInventories", …); none for an unknown key, a missing row or a failed query.
    static QCoro::Task<std::optional<QString>> lookupServerId(std::shared_ptr<AppDatabase> db, QString tableKey,
                                                              QString localId);

    static QCoro::Task<ReferenceResolution> reResolvePayload(std::shared_ptr<AppDatabase> db, QString entityType,
                                                             Json payload);

    // The endpoint with its first "%LOCAL_<id>%" placeholder replaced by the named record's server
    // id, percent-encoded as one path segment; the endpoint unchanged without a placeholder; none
    // while that record has no server id (or the entity type names no table).
    static QCoro::Task<std::optional<QString>> resolveLocalPlaceholder(std::shared_ptr<AppDatabase> db, QString endpoint,
                                                                       QString entityType);
};

} // namespace velmora
