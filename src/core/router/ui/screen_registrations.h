#pragma once

// The usual shapes of a feature's ScreenRegistration, registered at namespace scope like any:
//
//     const ScreenAt<BrandListScreen> brandScreens{"/brands"};
//     const RecordFormScreens<AddEditProductScreen> productFormScreens{"/products/add", "/products/edit/:id"};

#include "core/router/ui/screen_registry.h"

#include <QString>

namespace velmora {

// A screen that its route opens as it is, with no parameter.
template <typename Screen>
class ScreenAt : public ScreenRegistration {
public:
    explicit ScreenAt(const char *pattern)
        : ScreenRegistration({{pattern, [](const RouteMatch &) -> QWidget * { return new Screen; }}})
    {
    }
};

// The two routes of a record's form: the add route opens it empty, the edit route ("…/edit/:id")
// on the record it names.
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
