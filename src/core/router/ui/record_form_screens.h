#pragma once

// The two routes of a record's form, registered at namespace scope like any ScreenRegistration:
// the add route opens the form empty, the edit route ("…/edit/:id") on the record it names.
//
//     const RecordFormScreens<AddEditProductScreen> productFormScreens{"/products/add", "/products/edit/:id"};

#include "core/router/ui/screen_registry.h"

#include <QString>

namespace velmora {

template <typename Screen>
class RecordFormScreens : public ScreenRegistration {
public:
    RecordFormScreens(const char *addPattern, const char *editPattern)
        : ScreenRegistration({
              {addPattern, [](const RouteMatch &) -> QWidget * { return new Screen; }},
              {editPattern, [](const RouteMatch &m) -> QWidget * { return new Screen(m.pathParameter(QStringLiteral("id"))); }},
          })
    {
    }
};

} // namespace velmora
