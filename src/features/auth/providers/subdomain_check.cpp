#include "features/auth/providers/subdomain_check.h"

#include "features/auth/providers/register_form.h"

#include <QPointer>

namespace velmora {

SubdomainCheck::SubdomainCheck(ProviderScope *scope, QObject *parent) : QObject(parent), _scope(scope)
{
    _timer.setSingleShot(true);
    _timer.setInterval(debounce);
    connect(&_timer, &QTimer::timeout, this, &SubdomainCheck::_timerFired);
}

void SubdomainCheck::textChanged(const QString &text)
{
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
    _check(_current); // runs on by itself; its answer is applied only if still current
}

QCoro::Task<void> SubdomainCheck::_check(QString sent)
{
    QPointer<SubdomainCheck> self(this);
    if (!_scope)
        co_return;
    std::shared_ptr<RegisterRepository> repository = _scope->read(registerRepositoryProvider);
    auto request = repository->checkSubdomain(sent);
    const SubdomainAvailability answer = co_await request;
    if (!self || self->_current != sent)
        co_return;
    self->_availability = answer;
    self->_checking = false;
    Q_EMIT self->changed();
}

} // namespace velmora
