#pragma once

// A read that a newer one can overtake: a page that asks again (another range, Retry, a reload)
// shows only the answer to its latest question, however the earlier answers arrive.

#include "core/platform/exception_text.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmora {

// Awaits `future`, then hands its value to `loaded` or the text of its failure to `failed`. Neither
// runs once `owner` is gone, nor when `isLatest` (asked only while the owner lives) says a newer
// read began meanwhile.
template <typename Future, typename Loaded, typename Failed>
QCoro::Task<void> awaitLatestRead(QPointer<QObject> owner, Future future, std::function<bool()> isLatest, Loaded loaded,
                                  Failed failed)
{
    std::optional<std::decay_t<decltype(future.result())>> value;
    std::optional<QString> failure;
    try {
        value = co_await future;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!owner || !isLatest())
        co_return;
    if (failure)
        failed(*failure);
    else
        loaded(std::move(*value));
}

} // namespace velmora
