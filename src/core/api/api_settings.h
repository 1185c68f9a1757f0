#pragma once

#include "core/api/endpoints.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <chrono>
#include <functional>

namespace velmora {

// Where the clients send. The program always uses
// production(); a test overrides apiSettingsProvider to point the clients at its fake server.
struct ApiSettings {
    // The tenant REST base address of a tenant domain.
    std::function<QString(const QString &domain)> tenantBase;
    // The central REST base address.
    QString centralBase;

    static ApiSettings production()
    {
        ApiSettings s;
        s.tenantBase = [](const QString &domain) { return Endpoints::tenantBase(domain); };
        s.centralBase = Endpoints::centralBase();
        return s;
    }
};

inline const Provider<ApiSettings> apiSettingsProvider{"apiSettingsProvider",
                                                       [](Ref &) { return ApiSettings::production(); }};

} // namespace velmora
