#include "core/platform/task_group.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("TaskGroup");

struct DrainAwaiter {
    std::vector<std::coroutine_handle<>> &waiters;
    const int &running;
    bool await_ready() const noexcept { return running == 0; }
    void await_suspend(std::coroutine_handle<> h) { waiters.push_back(h); }
    void await_resume() const noexcept {}
};

} // namespace

TaskGroup::TaskGroup(QString name) : _state(std::make_shared<State>()), _token(CancelToken::create())
{
    _state->name = std::move(name);
}

TaskGroup::~TaskGroup()
{
    cancel(QStringLiteral("its owner went away"));
}

void TaskGroup::cancel(QString reason)
{
    _token->cancel(std::move(reason));
}

void TaskGroup::reset()
{
    if (_token->isCancelled())
        _token = CancelToken::create();
}

QCoro::Task<void> TaskGroup::drained() const
{
    return _waitDrained(_state);
}

QCoro::Task<void> TaskGroup::_waitDrained(std::shared_ptr<State> state)
{
    co_await DrainAwaiter{state->drainWaiters, state->running};
}

QCoro::Task<void> TaskGroup::cancelAndDrain(QString reason)
{
    // Held here: the group itself may be gone by the time the last task ends.
    std::shared_ptr<State> state = _state;
    cancel(std::move(reason));
    auto wait = _waitDrained(state);
    co_await wait;
}

void TaskGroup::State::finished()
{
    if (--running > 0)
        return;
    // A woken waiter may start new work, or wait again; it sees the list as it is after this.
    auto waiters = std::exchange(drainWaiters, {});
    for (auto h : waiters)
        h.resume();
}

QCoro::Task<void> TaskGroup::_run(std::shared_ptr<State> state, QString label, std::shared_ptr<CancelToken> token,
                                  Work work)
{
    const QString what = label.isEmpty() ? QStringLiteral("a task") : label;
    try {
        auto task = work(token);
        co_await task;
    } catch (const std::exception &e) {
        // After a cancellation an ending of any kind is the expected one, but it is still told.
        if (token->isCancelled())
            debugLog(kComponent, state->name + QStringLiteral(": ") + what + QStringLiteral(" stopped on cancellation: ") +
                                     QString::fromUtf8(e.what()));
        else
            debugLog(kComponent, state->name + QStringLiteral(": ") + what + QStringLiteral(" failed: ") +
                                     QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(kComponent, state->name + QStringLiteral(": ") + what + QStringLiteral(" failed with an unknown error"));
    }
    state->finished();
}

} // namespace velmora
