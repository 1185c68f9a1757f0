#pragma once

// A document read with its lines: the header first and, only when there is one, its lines; none
// when no header has the id. `header` and `lines` each start their read when called:
//
//     return readWithLines<OrderWithItems>([this, id] { return getById(id); }, [this, id] { return getItems(id); });

#include <QCoroTask>

#include <optional>
#include <utility>

namespace velmora {

template <typename WithLines, typename HeaderRead, typename LinesRead>
QCoro::Task<std::optional<WithLines>> readWithLines(HeaderRead header, LinesRead lines)
{
    auto reading = header();
    auto found = co_await reading;
    if (!found)
        co_return std::nullopt;
    auto listing = lines();
    auto items = co_await listing;
    co_return WithLines{std::move(*found), std::move(items)};
}

} // namespace velmora
