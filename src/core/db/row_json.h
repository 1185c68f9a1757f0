#pragma once

// Stored values as JSON, for what shows or compares rows as the server's JSON would hold them (a
// scan against the server's lists, a repair's payload, a diagnostics snapshot): integers and
// reals as numbers, texts as strings, blobs as base64 text.

#include "core/db/query_row.h"
#include "core/db/sql_value.h"
#include "core/platform/json.h"

#include <QStringList>

namespace velmora {

// The value as JSON; NULL is `absent`.
inline Json storedJson(const SqlValue &value, Json absent = nullptr)
{
    if (value.isInteger())
        return value.integer();
    if (value.isReal())
        return value.real();
    if (value.isText())
        return value.text().toStdString();
    if (value.isBlob())
        return value.blob().toBase64().toStdString();
    return absent;
}

// The row as a JSON object, a member per column under the column's name.
inline Json storedRowJson(const QueryRow &row)
{
    Json out = Json::object();
    const QStringList &names = row.columnNames();
    for (int i = 0; i < names.size(); ++i)
        out[names[i].toStdString()] = storedJson(row.at(i));
    return out;
}

} // namespace velmora
