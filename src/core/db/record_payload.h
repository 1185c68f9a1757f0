#pragma once

// The values a queued payload carries the same way for every record: optional texts, and the
// server's id of a record the payload points at.

#include "core/platform/json.h"

#include <QString>

#include <optional>

namespace velmora::wire {

// An absent text goes as null, so the server clears the field rather than keeping its value.
inline Json nullableText(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json();
}

// A server id stored blank (or only spaces) is no id: the record has not reached the server.
inline std::optional<QString> presentServerId(const std::optional<QString> &serverId)
{
    if (!serverId || serverId->trimmed().isEmpty())
        return std::nullopt;
    return serverId->trimmed();
}

// The server numbers its records; an id that does not read as a whole number goes as text.
inline Json id(const QString &serverId)
{
    bool ok = false;
    const qlonglong number = serverId.toLongLong(&ok);
    return ok ? Json(qint64(number)) : toJson(serverId);
}

} // namespace velmora::wire
