/*
 * Awaits work inside a try block and turns what it throws into a value, as text or as the
 * exception itself.
 */
#include "core/platform/failure_of.h"

#include "core/platform/exception_text.h"

#include <exception>

namespace velmora {

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task)
{
    std::optional<QString> failure;
    try {
        co_await task;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    co_return failure;
}

QCoro::Task<Thrown> exceptionOf(std::function<QCoro::Task<void>()> start)
{
    Thrown thrown;
    try {
        // Called inside the try, since start() may throw before it gives a task.
        auto work = start();
        co_await work;
    } catch (...) {
        thrown.failure = std::current_exception();
    }
    co_return thrown;
}

} // namespace velmora
