#pragma once

// Follows a report's local provider for a screen: each new computation (a filter change, a
// refresh) is awaited, and only the newest one's outcome reaches the screen.

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

template <typename T> struct LocalReportState {
    bool loading = true;
    std::optional<T> data;
    std::optional<QString> error; // the failure's text
};

namespace detail {

template <typename T>
QCoro::Task<void> awaitLocalReport(QPointer<QWidget> owner, QFuture<T> future, std::shared_ptr<int> generation, int mine,
                                   std::function<void(LocalReportState<T>)> onState)
{
    LocalReportState<T> state;
    state.loading = false;
    try {
        state.data.emplace(co_await future);
    } catch (...) {
        state.error = exceptionText(std::current_exception());
    }
    if (!owner || *generation != mine)
        co_return;
    // Handed over, not copied: a report's rows may be many.
    onState(std::move(state));
}

} // namespace detail

// Calls back with a loading state at once when the computation is still running, and with its
// outcome when it ends; a computation replaced meanwhile reports nothing.
template <typename T>
void followLocalReport(QWidget *owner, const Provider<QFuture<T>> &provider, std::function<void(LocalReportState<T>)> onState)
{
    auto *scope = ProviderScope::of(owner);
    if (!scope)
        return;
    QPointer<QWidget> guard(owner);
    auto generation = std::make_shared<int>(0);
    scope->watch(owner, provider, std::function<void(const QFuture<T> &)>([guard, generation, onState](const QFuture<T> &future) {
        if (!guard)
            return;
        const int mine = ++*generation;
        if (!future.isFinished())
            onState(LocalReportState<T>{});
        detail::awaitLocalReport<T>(guard, future, generation, mine, onState);
    }));
}

} // namespace velmora
