#pragma once

// How the users screen names and shows each module permission.

#include "core/auth/current_user_profile.h"
#include "shared/widgets/material_icon.h"

#include <QString>

namespace velmora {

// The permission's label in Arabic or in English.
QString permissionLabel(ModulePermission permission, bool arabic);
// The permission's icon in the embedded icon font.
MaterialIcon permissionIcon(ModulePermission permission);

} // namespace velmora
