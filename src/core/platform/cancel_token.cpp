#include "core/platform/cancel_token.h"

namespace velmora {

void CancelToken::cancel(QString reason)
{
    if (_cancelled)
        return;
    _cancelled = true;
    _reason = std::move(reason);
    // A waiter woken here may drop the last other reference to this token.
    auto keep = weak_from_this().lock();
    Q_EMIT cancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (_cancelled)
        throw CancelledError(_reason);
}

CancelledError::CancelledError(QString reason)
    : std::runtime_error(reason.isEmpty() ? std::string("cancelled") : "cancelled: " + reason.toStdString()),
      _reason(std::move(reason))
{
}

} // namespace velmora
