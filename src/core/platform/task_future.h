#pragma once

// A computation that many readers await, started once: the value of a provider that looks
// something up when first read and keeps the answer (or the failure) for every later reader.
//
//     inline const Provider<QFuture<std::optional<Contact>>> defaultCustomerProvider{
//         "defaultCustomerProvider", [](Ref &ref) { return toFuture(findDefault(ref.read(appDatabaseProvider))); }};
//     auto lookup = scope.read(defaultCustomerProvider);
//     const std::optional<Contact> customer = co_await lookup;   // rethrows a failure
//
// QFuture may be copied and awaited (QCoroFuture) any number of times; a QCoro::Task only once.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>

namespace velmora {

namespace detail {

template <typename T> QCoro::Task<void> fulfil(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            promise->addResult(std::move(value));
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

} // namespace detail

// The task runs on by itself; the future finishes with its value or its exception.
template <typename T> QFuture<T> toFuture(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    detail::fulfil<T>(std::move(task), promise);
    return future;
}

} // namespace velmora
