#pragma once

#include "core/l10n/app_localizations.h"
#include "core/platform/provider_scope.h"
#include "features/auth/data/register_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

enum class RegisterStep { businessInfo = 0, accountInfo = 1 };

// Where the registration stands. The screen shows it and hands the user's input to RegisterFlow.
struct RegisterFlowState {
    RegisterStep step = RegisterStep::businessInfo;
    // A registration was refused over the sub-domain: the account step shows it for correction.
    bool subdomainProblem = false;
    bool passwordHidden = true;
    bool confirmationHidden = true;
    bool termsAccepted = false;
    bool registering = false;
    // The screen was left (registered, or gone back to sign-in); nothing more is shown.
    bool left = false;
    // The message of the banner on the current step.
    std::optional<QString> message;
    // The sub-domain messages of the last check of each form, kept until the next check.
    std::optional<QString> subdomainFieldError;
    std::optional<QString> boxFieldError;

    bool operator==(const RegisterFlowState &) const = default;
};

struct RegisterBusinessInput {
    QString companyName;
    QString subdomain;
};

struct RegisterAccountInput {
    QString fullName;
    QString email;
    QString password;
    QString confirmation;
    // The sub-domain as corrected on the account step (used while subdomainProblem is set).
    QString boxSubdomain;
};

// The messages a check of a form puts under its fields (none: the field is fine).
struct RegisterBusinessErrors {
    std::optional<QString> companyName, subdomain;
    bool ok() const { return !companyName && !subdomain; }
};

struct RegisterAccountErrors {
    std::optional<QString> fullName, email, password, confirmation, boxSubdomain;
    bool ok() const { return !fullName && !email && !password && !confirmation && !boxSubdomain; }
};

// What a finished registration asks of the screen.
enum class RegisterOutcome { none, registered, refused, refusedOverSubdomain };

// The registration's steps in two forms, business then account: moving between them, checking
// each form, the terms, the visibility of the two passwords and the request itself. It holds no
// widget; the screen renders its state.
class RegisterFlow : public StateNotifier<RegisterFlowState> {
public:
    RegisterFlow() : StateNotifier<RegisterFlowState>(RegisterFlowState{}) {}

    // Checks the business form; on success the account step follows.
    RegisterBusinessErrors continueFromBusiness(const RegisterBusinessInput &input, SubdomainAvailability availability,
                                                const AppLocalizations &l10n);
    RegisterAccountErrors checkAccount(const RegisterAccountInput &input, SubdomainAvailability availability,
                                       const AppLocalizations &l10n);
    // Back from the account step to the business step; from the business step it leaves.
    void back();
    void setTermsAccepted(bool accepted);
    void togglePasswordHidden();
    void toggleConfirmationHidden();
    // The sub-domain changed: a refusal about the old one no longer holds.
    void subdomainChanged();
    // The sub-domain was corrected on the account step.
    void boxSubdomainEdited();
    void leave();

    // Sends the registration once both forms are fine and the terms are accepted. The outcome is
    // `none` when nothing was sent (or the screen was left meanwhile).
    static QCoro::Task<RegisterOutcome> submit(std::shared_ptr<RegisterFlow> flow, std::shared_ptr<RegisterRepository> repository,
                                               RegisterBusinessInput business, RegisterAccountInput account,
                                               SubdomainAvailability availability,
                                               std::shared_ptr<const AppLocalizations> l10n);

private:
    void _goTo(RegisterStep step);
    void _setMessage(std::optional<QString> message);
    void _update(const std::function<void(RegisterFlowState &)> &change);
};

} // namespace velmora
