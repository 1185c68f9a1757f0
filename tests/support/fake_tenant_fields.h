#pragma once

// The tenant's records in the shapes the server's answers give them. The tenant stores a record
// under the names the device sends its fields by; its answers carry each described field under
// the name the server's answers use (a product's "category" as {"id": …}, a variant's "status",
// a category's "position"), so a field the pull reads under another name than the one it comes
// by is lost in every test, as it would be against the server.

#include "core/platform/json.h"

#include <QString>

#include <functional>

namespace velmora::test::tenant_routes {

// The record of that queue type ("product") as the server's answers shape it; as it is for a type
// whose fields no description gives.
Json answered(const QString &type, Json record);
std::function<Json(const Json &)> answeredAs(const char *type);
// What the tenant keeps of a create or an update of that queue type: the members its description
// sends the fields under (the device's own ids and anything else it sends are not the record's);
// the body as it is for a type whose fields no description gives.
Json describedBody(const QString &type, const Json &body);

} // namespace velmora::test::tenant_routes
