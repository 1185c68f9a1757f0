/*
 * Runs the availability lookup from keystroke to answer. textChanged resets the state and restarts
 * a single-shot timer, _timerFired hands a request to the task group, and _check stores the
 * answer. _current ties these steps together: it is the text last entered, and an answer for
 * another text is dropped.
 */
#include "features/auth/providers/subdomain_check.h"

#include "core/platform/debug_log.h"
#include "features/auth/providers/register_form.h"

namespace velmora {

SubdomainCheck::SubdomainCheck(Reader<std::shared_ptr<RegisterRepository>> repository, std::shared_ptr<Clock> clock,
                               QObject *parent)
    : QObject(parent), _repository(std::move(repository)), _timer(std::move(clock))
{
    _timer.setSingleShot(true);
    _timer.setInterval(debounce);
    connect(&_timer, &ClockTimer::timeout, this, &SubdomainCheck::_timerFired);
}

SubdomainCheck::SubdomainCheck(ProviderScope *scope, QObject *parent)
    : SubdomainCheck(scope->reader(registerRepositoryProvider), scope->read(clockProvider), parent)
{
}

void SubdomainCheck::textChanged(const QString &text)
{
    // Stopped before the new text is judged, so that a pending check of the old text cannot fire
    // when the new one is too short or malformed. "ab" starts nothing; "shop" starts a wait of 600
    // ms.
    _timer.stop();
    _current = text.trimmed();
    _availability = std::nullopt;
    _checking = false;
    if (_current.size() >= RegisterForm::minCheckedLength && RegisterForm::isSubdomain(_current)) {
        _checking = true;
        _timer.start();
    }
    Q_EMIT changed();
}

void SubdomainCheck::markTaken()
{
    _availability = false;
    Q_EMIT changed();
}

void SubdomainCheck::_timerFired()
{
    // Its answer is applied only if the text is still the one asked about.
    std::shared_ptr<RegisterRepository> repository;
    try {
        repository = _repository();
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("SubdomainCheck"), QStringLiteral("no repository to ask: ") + QString::fromUtf8(e.what()));
        // Without a repository the text stays undecided, which does not fail its field.
        _checking = false;
        Q_EMIT changed();
        return;
    }
    // The request may outlive this object or see _current change, so it gets a guarded pointer and
    // its own copy of the text.
    QPointer<SubdomainCheck> self(this);
    const QString sent = _current;
    _requests.start(QStringLiteral("check of ") + sent,
                    [self, repository, sent]() { return _check(self, repository, sent); });
}

QCoro::Task<void> SubdomainCheck::_check(QPointer<SubdomainCheck> self, std::shared_ptr<RegisterRepository> repository,
                                         QString sent)
{
    auto request = repository->checkSubdomain(sent);
    const SubdomainAvailability answer = co_await request;
    // If "shop" was asked and "shops" typed meanwhile, the answer for "shop" ends here. The flags
    // are left alone, since textChanged has already set them for the newer text.
    if (!self || self->_current != sent)
        co_return;
    self->_availability = answer;
    self->_checking = false;
    Q_EMIT self->changed();
}

} // namespace velmora
