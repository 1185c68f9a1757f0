#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace velmora {

// A watch's handler that makes each delivered row into a `Row` with `map` and hands them all to
// `onRows`, in their order:
//
//     return joined.watch(mappedRows(std::move(onRows), [](const TypedResult &r) -> PayrollItemWithEmployee {
//                             return {r.readTable(tableOf<PayrollItemsTable>()), r.readTable(tableOf<ContactsTable>()).name};
//                         }),
//                         std::move(onError));
template <typename Row, typename Map> auto mappedRows(std::function<void(std::vector<Row>)> onRows, Map map)
{
    return [onRows = std::move(onRows), map = std::move(map)](auto raw) {
        std::vector<Row> rows;
        rows.reserve(raw.size());
        for (const auto &r : raw)
            rows.push_back(map(r));
        onRows(std::move(rows));
    };
}

} // namespace velmora
