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
// The callable whileAlive returns. Its call is const, so a copy captured by a plain lambda can be
// called; the wrapped callable keeps its own state, as it would unwrapped.
template <typename Fn>
class WhileAlive {
public:
    WhileAlive(QObject *owner, Fn fn)
        : _guard(owner)
        , _fn(std::move(fn))
    {
    }

    // Constrained, so that a signal connection can still count the arguments the callback takes.
    template <typename... Args>
        requires std::is_invocable_v<Fn &, Args...>
    auto operator()(Args &&...args) const
    {
        using Result = std::invoke_result_t<Fn &, Args...>;
        if constexpr (std::is_void_v<Result>) {
            if (_guard)
                std::invoke(_fn, std::forward<Args>(args)...);
        } else {
            if (!_guard)
                return Result{};
            return std::invoke(_fn, std::forward<Args>(args)...);
        }
    }

private:
    QPointer<QObject> _guard;
    mutable Fn _fn;
};

template <typename F>
auto whileAlive(QObject *owner, F &&f)
{
    return WhileAlive<std::decay_t<F>>(owner, std::forward<F>(f));
}

} // namespace velmora
