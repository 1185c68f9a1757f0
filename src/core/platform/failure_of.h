#pragma once

// A step whose failure a screen shows as text: awaited here, it never throws.
//
//     auto deleting = failureOf(repository->deleteStockTake(id));
//     const std::optional<QString> failure = co_await deleting;

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

// Awaits the task; the text of its failure (see exceptionText), or none when it went through.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<void> task);

} // namespace velmora
