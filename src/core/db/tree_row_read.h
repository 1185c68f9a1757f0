#pragma once

// A row of a tree table read for its form, with the ids of every row below it: the form must never
// offer one of those as the row's parent, or saving would close a loop.

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

template <typename Row> struct TreeRowRead {
    Row row;
    QSet<QString> below;
};

// None when no row has the id or the read fails: the form then keeps its first values.
template <typename Row, typename Repository>
QCoro::Task<std::optional<TreeRowRead<Row>>> readTreeRow(std::shared_ptr<Repository> repository, QString id)
{
    try {
        auto reading = repository->getById(id);
        std::optional<Row> row = co_await reading;
        if (!row)
            co_return std::nullopt;
        auto walking = repository->descendantIds(id);
        const std::vector<QString> below = co_await walking;
        co_return TreeRowRead<Row>{std::move(*row), QSet<QString>(below.begin(), below.end())};
    } catch (...) {
        co_return std::nullopt;
    }
}

// What the form may offer as the row's parent: every row but the one it edits (none when adding) and
// those below it.
template <typename Row>
std::vector<Row> parentChoicesOf(const std::vector<Row> &rows, const std::optional<QString> &editingId, const QSet<QString> &below)
{
    std::vector<Row> choices;
    choices.reserve(rows.size());
    for (const Row &row : rows) {
        if ((editingId && row.id == *editingId) || below.contains(row.id))
            continue;
        choices.push_back(row);
    }
    return choices;
}

} // namespace velmora
