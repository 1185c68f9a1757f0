#pragma once

// A step whose failure a screen shows as text: awaited here, it never throws.
//
//     auto deleting = failureOf(repository->deleteStockTake(id));
//     const std::optional<QString> failure = co_await deleting;

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace velmora {

// Awaits the task; the text of its failure (see exceptionText), or none when it went through.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task);

// What a step threw, none when it went through (a task cannot hand back a bare exception_ptr).
struct Thrown {
    std::exception_ptr failure;
};

// Starts the work and awaits it: what it threw, starting or running, for the caller to report
// and rethrow.
//
//     auto writing = exceptionOf(write);
//     const std::exception_ptr failure = (co_await writing).failure;
QCoro::Task<Thrown> exceptionOf(std::function<QCoro::Task<void>()> start);

} // namespace velmora
