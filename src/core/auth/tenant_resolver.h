#pragma once

#include "core/api/api_providers.h"
#include "core/api/api_settings.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

// A sign-in answer without a token.
class LoginAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two sign-in requests. Each goes on a client of its own (no tenant is known yet), with only
// the JSON headers and no failure handling, so a 401 here is never refreshed.
class TenantResolver {
public:
    // Each sign-in request ends within this time, however slowly its answer comes.
    static constexpr std::chrono::seconds kRequestDeadline{60};

    explicit TenantResolver(ApiSettings settings, std::shared_ptr<Clock> clock = nullptr);

    // POST "/login"; returns the answer's "token". A request failure is thrown as it came
    // (HttpException); an answer without a "token" text throws LoginAnswerError.
    QCoro::Task<QString> tenantLogin(QString tenantDomain, QString emailOrUsername, QString password);
    // GET "/profile" with the token; the answer's JSON object, or nothing on any failure.
    QCoro::Task<std::optional<Json>> fetchProfile(QString tenantDomain, QString token);

private:
    ApiSettings _settings;
    std::shared_ptr<Clock> _clock;
};

inline const Provider<std::shared_ptr<TenantResolver>> tenantResolverProvider{
    "tenantResolverProvider", [](Ref &ref) {
        // The central client comes into being with the resolver; the resolver itself does not use it.
        ref.read(centralClientProvider);
        return std::make_shared<TenantResolver>(ref.read(apiSettingsProvider), ref.read(clockProvider));
    }};

} // namespace velmora
