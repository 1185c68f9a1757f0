#pragma once

// What the form of a tree's row (a category, an account) reads before it edits one: the row, and
// the ids of every row below it, which the form must not offer as the row's new parent.

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

template <typename Row> struct TreeRowForEdit {
    Row row;
    QSet<QString> below;
};

// None when no row has that id, or when either read fails: the form then keeps what it shows.
template <typename Row, typename Repository>
QCoro::Task<std::optional<TreeRowForEdit<Row>>> readTreeRowForEdit(std::shared_ptr<Repository> repository, QString id)
{
    try {
        auto reading = repository->getById(id);
        std::optional<Row> row = co_await reading;
        if (!row)
            co_return std::nullopt;
        auto walking = repository->descendantIds(id);
        const std::vector<QString> below = co_await walking;
        co_return TreeRowForEdit<Row>{std::move(*row), QSet<QString>(below.begin(), below.end())};
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmora
