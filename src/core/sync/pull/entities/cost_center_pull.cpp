// The cost centres' own rules (core/sync/entities/cost_centers.sync gives the rest): the names, and
// the parent link. A parent is linked only when it is stored before its child, in an earlier run or
// earlier in the same answer; a later run that lists the child again links it.
#include "core/sync/pull/frames/master_data_pull_frame.h"

namespace velmora {

namespace {

void costCenterColumns(const MasterDataRow &r, CostCentersCompanion &c)
{
    const auto name = r.row.find("name");
    if (name != r.row.end() && name->is_string()) {
        c.name = jsonString(*name);
        c.nameAr = std::optional<QString>();
    } else if (name != r.row.end() && name->is_object()) {
        const std::optional<QString> ar = jsonTextAt(*name, "ar");
        c.name = jsonTextAt(*name, "en").value_or(ar.value_or(QString()));
        c.nameAr = std::optional<QString>(ar.value_or(QString()));
    } else {
        c.name = r.serverId;
        c.nameAr = std::optional<QString>();
    }
    std::optional<QString> parent;
    if (const std::optional<QString> parentServerId = EntityPullService::_str(r.row, "parent_id")) {
        if (const auto local = r.map.constFind(*parentServerId); local != r.map.constEnd())
            parent = *local;
    }
    c.parentId = parent;
}

const MasterDataHookRegistration<CostCentersTable> kHooks{"syncCostCenters", {.columns = &costCenterColumns}};

} // namespace

} // namespace velmora
