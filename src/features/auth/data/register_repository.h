#pragma once

#include "core/api/api_providers.h"
#include "core/api/api_settings.h"
#include "core/api/http_client.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

// The outcome of a business registration. The message is what the user is shown; none on success.
struct RegisterResult {
    bool success = false;
    std::optional<QString> message;

    static RegisterResult ok() { return RegisterResult{true, std::nullopt}; }
    static RegisterResult error(QString message) { return RegisterResult{false, std::move(message)}; }
    bool operator==(const RegisterResult &) const = default;
};

// Sub-domain availability: true available, false taken, none when no answer settled it.
using SubdomainAvailability = std::optional<bool>;

// Registration of a new business with the central service: whether a sub-domain is free, and the
// registration itself. Holds no state of its own; the settings and the central client are read
// through readers at every call, so a test's or a rebuilt client is always the one used. Nothing
// is stored on the device.
class RegisterRepository {
public:
    // How long the probe of a would-be tenant may take to connect, and then to answer.
    static constexpr std::chrono::milliseconds probeTimeout{5000};

    RegisterRepository(Reader<ApiSettings> settings, Reader<std::shared_ptr<HttpClient>> central)
        : _settings(std::move(settings)), _central(std::move(central))
    {
    }

    // Asks the central service; when it does not know the check (404), probes the would-be tenant.
    // The sub-domain is sent as given. Never throws.
    QCoro::Task<SubdomainAvailability> checkSubdomain(QString subdomain);

    // Registers the business and its first user. Never throws: every failure becomes a result
    // with the message to show.
    QCoro::Task<RegisterResult> registerBusiness(QString companyName, QString subdomain, QString name, QString email,
                                                 QString password);

    // The availability a check answer's body tells, none when it tells nothing.
    static SubdomainAvailability availabilityFromBody(const Json &body);
    // The message for a failed registration request.
    static QString messageForFailure(const HttpException &failure);

private:
    QCoro::Task<SubdomainAvailability> _checkSubdomainFallback(QString subdomain, ApiSettings settings);

    Reader<ApiSettings> _settings;
    Reader<std::shared_ptr<HttpClient>> _central;
};

inline const Provider<std::shared_ptr<RegisterRepository>> registerRepositoryProvider{
    "registerRepositoryProvider", [](Ref &ref) {
        return std::make_shared<RegisterRepository>(ref.reader(apiSettingsProvider), ref.reader(centralClientProvider));
    }};

} // namespace velmora
