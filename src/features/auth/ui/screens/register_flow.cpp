/*
 * Holds the registration's two steps as one state value and moves it from the business form
 * through the account form to the server's answer. The methods change that value through _update,
 * while the typed texts stay outside and are passed in with each call. submit repeats the account
 * checks, sends the request and reports the result as an outcome. The left flag ends the flow:
 * once it is set, submit sends nothing and drops an answer still on its way.
 */
#include "features/auth/ui/screens/register_flow.h"

#include "features/auth/providers/register_form.h"

namespace velmora {

void RegisterFlow::_update(const std::function<void(RegisterFlowState &)> &change)
{
    // Works on a copy and sets it only if something differs, so a change without effect does not
    // set the state again. Each call starts from the current state and so sees what the previous
    // call stored.
    RegisterFlowState next = state();
    change(next);
    if (next != state())
        setState(std::move(next));
}

void RegisterFlow::_goTo(RegisterStep step)
{
    _update([step](RegisterFlowState &s) {
        s.step = step;
        // A message belongs to the step it arose in and is dropped on each move.
        s.message.reset();
    });
}

void RegisterFlow::_setMessage(std::optional<QString> message)
{
    // An empty text counts as no message, so a refusal without wording clears the old one.
    if (message && message->isEmpty())
        message.reset();
    _update([&message](RegisterFlowState &s) { s.message = message; });
}

RegisterBusinessErrors RegisterFlow::continueFromBusiness(const RegisterBusinessInput &input,
                                                          SubdomainAvailability availability, const AppLocalizations &l10n)
{
    RegisterBusinessErrors errors{RegisterForm::requiredError(input.companyName, l10n),
                                  RegisterForm::subdomainError(input.subdomain, availability, l10n)};
    // Stored on success too, which clears an error left from an earlier attempt. The company
    // name's error is just returned, not stored.
    _update([&errors](RegisterFlowState &s) { s.subdomainFieldError = errors.subdomain; });
    if (errors.ok())
        _goTo(RegisterStep::accountInfo);
    return errors;
}

// Runs all the checks even if the first one fails, so each field gets its message in one pass. The
// sub-domain entry stays empty unless the correction box is in use.
RegisterAccountErrors RegisterFlow::checkAccount(const RegisterAccountInput &input, SubdomainAvailability availability,
                                                 const AppLocalizations &l10n)
{
    RegisterAccountErrors errors{RegisterForm::requiredError(input.fullName, l10n), RegisterForm::emailError(input.email, l10n),
                                 RegisterForm::passwordError(input.password, l10n),
                                 RegisterForm::confirmationError(input.confirmation, input.password, l10n), std::nullopt};
    // While the sub-domain is shown for correction its field belongs to this form.
    if (state().subdomainProblem)
        errors.boxSubdomain = RegisterForm::subdomainError(input.boxSubdomain, availability, l10n);
    _update([&errors](RegisterFlowState &s) {
        if (s.subdomainProblem)
            s.boxFieldError = errors.boxSubdomain;
    });
    return errors;
}

void RegisterFlow::back()
{
    if (state().step == RegisterStep::businessInfo)
        leave();
    else
        _goTo(RegisterStep::businessInfo);
}

void RegisterFlow::setTermsAccepted(bool accepted)
{
    _update([accepted](RegisterFlowState &s) {
        s.termsAccepted = accepted;
        // Accepting removes whatever message is shown, such as the terms sentence that submit puts
        // there. Withdrawing the acceptance leaves the message alone.
        if (accepted)
            s.message.reset();
    });
}

void RegisterFlow::togglePasswordHidden()
{
    _update([](RegisterFlowState &s) { s.passwordHidden = !s.passwordHidden; });
}

void RegisterFlow::toggleConfirmationHidden()
{
    _update([](RegisterFlowState &s) { s.confirmationHidden = !s.confirmationHidden; });
}

void RegisterFlow::subdomainChanged()
{
    // The refusal was about the sub-domain as it stood; a changed one is checked afresh.
    _update([](RegisterFlowState &s) { s.subdomainProblem = false; });
}

void RegisterFlow::boxSubdomainEdited()
{
    // Beyond what subdomainChanged does, an edit in the box also takes down the refusal text.
    subdomainChanged();
    _setMessage(std::nullopt);
}

void RegisterFlow::leave()
{
    _update([](RegisterFlowState &s) { s.left = true; });
}

// The arguments are taken by value, so the coroutine holds its own share of the flow, the
// repository and the texts for as long as the request runs.
QCoro::Task<RegisterOutcome> RegisterFlow::submit(std::shared_ptr<RegisterFlow> flow,
                                                  std::shared_ptr<RegisterRepository> repository,
                                                  RegisterBusinessInput business, RegisterAccountInput account,
                                                  SubdomainAvailability availability,
                                                  std::shared_ptr<const AppLocalizations> l10n)
{
    // The registering flag makes a second submit during a running request return without effect.
    if (!flow || !l10n || flow->state().registering || flow->state().left)
        co_return RegisterOutcome::none;
    if (!flow->checkAccount(account, availability, *l10n).ok())
        co_return RegisterOutcome::none;
    // Checked after the fields, so the terms sentence appears once the fields themselves are in
    // order.
    if (!flow->state().termsAccepted) {
        flow->_setMessage(RegisterForm::termsSentence(*l10n));
        co_return RegisterOutcome::none;
    }
    if (!repository)
        co_return RegisterOutcome::none;
    flow->_update([](RegisterFlowState &s) {
        s.registering = true;
        s.message.reset();
    });
    // Trimmed like the texts that were checked; the password goes out exactly as typed.
    auto request = repository->registerBusiness(business.companyName.trimmed(), business.subdomain.trimmed(),
                                                account.fullName.trimmed(), account.email.trimmed(), account.password);
    const RegisterResult result = co_await request;
    // Leaving during the wait gives none, even if the server has accepted the registration.
    if (flow->state().left)
        co_return RegisterOutcome::none;
    flow->_update([](RegisterFlowState &s) { s.registering = false; });
    if (result.success) {
        // Marks the flow as left before the outcome is returned, so it cannot be submitted again.
        flow->leave();
        co_return RegisterOutcome::registered;
    }
    const QString message = result.message.value_or(QString());
    flow->_setMessage(message);
    // With no message the text is empty and contains none of the words looked for, so the outcome
    // is a plain refusal.
    if (!RegisterForm::isSubdomainProblem(message))
        co_return RegisterOutcome::refused;
    // From here checkAccount also judges the box's sub-domain, until subdomainChanged resets the
    // flag.
    flow->_update([](RegisterFlowState &s) { s.subdomainProblem = true; });
    co_return RegisterOutcome::refusedOverSubdomain;
}

} // namespace velmora
