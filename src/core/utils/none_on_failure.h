#pragma once

// A read whose failure means the same to its caller as finding nothing: a form that opens on a
// record keeps its first values either way.

#include <QCoroTask>

#include <optional>

namespace velmora {

template <typename Row> QCoro::Task<std::optional<Row>> noneOnFailure(QCoro::Task<std::optional<Row>> read)
{
    try {
        co_return co_await read;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmora
