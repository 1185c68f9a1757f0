#pragma once

// Owned background work. Every coroutine that runs on without its caller waiting for it belongs to
// a task group: the group cancels all of them through one token (sign-out, a tenant change, its
// owner going away), can be awaited until the last of them has ended, and reports every one that
// fails instead of letting the failure vanish.
//
//     _tasks.start(QStringLiteral("poll"), [self](std::shared_ptr<CancelToken> token) -> QCoro::Task<void> {
//         auto wait = clock->sleep(30s, token);
//         co_await wait;
//         ...
//     });
//     _tasks.cancel(QStringLiteral("signed out"));
//     auto drained = _tasks.drained();
//     co_await drained;

#include "core/platform/cancel_token.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace velmora {

class TaskGroup {
public:
    // `name` heads the debug line of a failed task ("TaskGroup: <name>: <label> failed: ...").
    explicit TaskGroup(QString name = QStringLiteral("tasks"));
    // Cancels what still runs; it ends on its own (a cancelled sleep or request ends at once).
    ~TaskGroup();
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;

    // Starts `work` now, unless the group is cancelled: then nothing is called and false is
    // returned. `work` is called with the group's token (or with nothing, when it takes no
    // argument) and returns a QCoro::Task of any value, which is dropped. The callable itself is
    // kept until its coroutine has ended, so a coroutine lambda may use its captures across waits.
    // A task that throws is reported with a debug line.
    template <typename F> bool start(QString label, F work);
    template <typename F> bool start(F work) { return start(QString(), std::move(work)); }

    // Fires the token: every sleep and request carrying it ends now, and start() does nothing from
    // here on until reset().
    void cancel(QString reason = {});
    bool isCancelled() const { return _token->isCancelled(); }
    // Gives a cancelled group a fresh token, so it takes work again (a new sign-in). Tasks still
    // ending keep the old, cancelled one.
    void reset();
    // The token the next started task gets; pass it to the requests and sleeps of that work.
    std::shared_ptr<CancelToken> token() const { return _token; }

    // Tasks started and not yet ended.
    int runningCount() const { return _state->running; }
    bool isIdle() const { return _state->running == 0; }
    // Completes once no task of the group runs any more; at once when none does. Tasks started
    // meanwhile are waited for too.
    QCoro::Task<void> drained() const;
    // cancel() and then drained().
    QCoro::Task<void> cancelAndDrain(QString reason = {});

private:
    struct State {
        QString name;
        int running = 0;
        std::vector<std::coroutine_handle<>> drainWaiters;
        void finished();
    };
    using Work = std::function<QCoro::Task<void>(std::shared_ptr<CancelToken>)>;

    static QCoro::Task<void> _run(std::shared_ptr<State> state, QString label, std::shared_ptr<CancelToken> token,
                                  Work work);
    static QCoro::Task<void> _waitDrained(std::shared_ptr<State> state);

    std::shared_ptr<State> _state;
    std::shared_ptr<CancelToken> _token;
};

// Background work of the whole run (start-up repairs, the log-out), cancelled when the scope
// ends.
inline const Provider<std::shared_ptr<TaskGroup>> backgroundTasksProvider{
    "backgroundTasksProvider", [](Ref &ref) {
        auto group = std::make_shared<TaskGroup>(QStringLiteral("background"));
        std::weak_ptr<TaskGroup> weak = group;
        ref.onDispose([weak] {
            if (auto g = weak.lock())
                g->cancel(QStringLiteral("the scope ended"));
        });
        return group;
    }};

// ---- template definitions ----

template <typename F> bool TaskGroup::start(QString label, F work)
{
    if (isCancelled())
        return false;
    Work wrapped;
    if constexpr (std::is_invocable_v<F &, std::shared_ptr<CancelToken>>) {
        using R = std::invoke_result_t<F &, std::shared_ptr<CancelToken>>;
        if constexpr (std::is_same_v<R, QCoro::Task<void>>) {
            wrapped = std::move(work);
        } else {
            wrapped = [work = std::move(work)](std::shared_ptr<CancelToken> token) mutable -> QCoro::Task<void> {
                auto task = work(std::move(token));
                co_await task;
            };
        }
    } else {
        static_assert(std::is_invocable_v<F &>, "TaskGroup::start takes a callable with no argument or a token");
        using R = std::invoke_result_t<F &>;
        if constexpr (std::is_same_v<R, QCoro::Task<void>>) {
            wrapped = [work = std::move(work)](std::shared_ptr<CancelToken>) mutable -> QCoro::Task<void> {
                return work();
            };
        } else {
            wrapped = [work = std::move(work)](std::shared_ptr<CancelToken>) mutable -> QCoro::Task<void> {
                auto task = work();
                co_await task;
            };
        }
    }
    ++_state->running;
    _run(_state, std::move(label), _token, std::move(wrapped));
    return true;
}

} // namespace velmora
