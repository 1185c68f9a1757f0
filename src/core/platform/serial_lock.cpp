/*
 * Grants a free lock at once and otherwise queues a promise, which a later release finishes to
 * pass ownership on.
 */
#include "core/platform/serial_lock.h"

#include <QCoroFuture>

namespace velmora {

QCoro::Task<SerialLock::Guard> SerialLock::lock()
{
    if (!_held) {
        _held = true;
        co_return Guard(this);
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> turn = promise->future();
    _waiting.push_back(promise);
    co_await turn;
    // The releasing holder handed the lock over: _held stayed true.
    co_return Guard(this);
}

void SerialLock::_release()
{
    // With B and C queued, releasing wakes B and keeps _held true, so a newcomer queues behind C.
    if (_waiting.empty()) {
        _held = false;
        return;
    }
    auto next = _waiting.front();
    _waiting.pop_front();
    next->finish();
}

} // namespace velmora
