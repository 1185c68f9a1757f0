#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

namespace velmora {

// Callbacks handed to services, sheets, timers and subscriptions often outlive the widget that made them: a
// screen closed while its query runs must not be touched when the answer arrives. Wrap such a callback once, here,
// rather than capturing a QPointer and testing it in every lambda.
//
// The returned callable does nothing (and returns a value-initialised result) once `owner` is destroyed.
template <typename F>
auto whileAlive(QObject *owner, F &&f)
{
    using Fn = std::decay_t<F>;
    // Constrained, so that a signal connection can still count the arguments the callback takes.
    return [guard = QPointer<QObject>(owner), fn = Fn(std::forward<F>(f))]<typename... Args>(Args &&...args) mutable
        requires std::is_invocable_v<Fn &, Args...>
    {
        using Result = std::invoke_result_t<Fn &, Args...>;
        if constexpr (std::is_void_v<Result>) {
            if (guard)
                std::invoke(fn, std::forward<Args>(args)...);
        } else {
            if (!guard)
                return Result{};
            return std::invoke(fn, std::forward<Args>(args)...);
        }
    };
}

} // namespace velmora
