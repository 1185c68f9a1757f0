#pragma once

// How a dashboard part follows one of the figure providers: every new computation (the first, a
// refresh, a changed selection) is reported as loading, with the figures last delivered kept beside
// it, then as its figures or its failure. An answer that a later computation overtook, or that
// arrives after the part has gone, is dropped.

#include "core/platform/provider_scope.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

template <typename T> struct FigureState {
    enum class Phase { loading, ready, failed };
    Phase phase = Phase::loading;
    std::optional<T> last; // the figures of the latest computation that succeeded

    bool loading() const { return phase == Phase::loading; }
    bool ready() const { return phase == Phase::ready; }
    bool failed() const { return phase == Phase::failed; }
};

namespace detail {

template <typename T> struct FigureWatchState {
    FigureState<T> state;
    int generation = 0;
    std::function<void(const FigureState<T> &)> onChange;
};

template <typename T>
QCoro::Task<void> awaitFigure(QPointer<QObject> owner, std::shared_ptr<FigureWatchState<T>> watch, QFuture<T> future, int generation)
{
    std::optional<T> value;
    try {
        value = co_await future;
    } catch (...) {
        value.reset();
    }
    if (!owner || generation != watch->generation)
        co_return;
    if (value) {
        watch->state.phase = FigureState<T>::Phase::ready;
        watch->state.last = std::move(value);
    } else {
        watch->state.phase = FigureState<T>::Phase::failed;
    }
    watch->onChange(watch->state);
}

} // namespace detail

// Calls `onChange` now (loading) and at every change for as long as `owner` lives.
template <typename T>
void watchFigure(QWidget *owner, const Provider<QFuture<T>> &provider, std::function<void(const FigureState<T> &)> onChange)
{
    ProviderScope *scope = ProviderScope::of(owner);
    auto watch = std::make_shared<detail::FigureWatchState<T>>();
    watch->onChange = std::move(onChange);
    if (!scope) {
        watch->state.phase = FigureState<T>::Phase::failed;
        watch->onChange(watch->state);
        return;
    }
    QPointer<QObject> guard(owner);
    scope->watch(owner, provider, std::function<void(const QFuture<T> &)>([guard, watch](const QFuture<T> &future) {
                     if (!guard)
                         return;
                     const int generation = ++watch->generation;
                     watch->state.phase = FigureState<T>::Phase::loading;
                     watch->onChange(watch->state);
                     detail::awaitFigure<T>(guard, watch, future, generation);
                 }));
}

} // namespace velmora
