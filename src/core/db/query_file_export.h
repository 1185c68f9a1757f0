#pragma once

// An export file written from the rows of one query: the rows are read first, on the database
// thread, then the file is made from them on the thread pool, so neither step holds the UI thread.
//
//     auto exporting = exportQueryToFile(db, exportQuery(), path, &formatAndWrite);
//     const std::optional<int> count = co_await exporting; // none: no row, nothing written

#include "core/db/query_row.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AppDatabase;

// Writes `path` from the rows: empty on success, else why it failed (see writeWholeFile).
using RowsFileWriter = std::function<QString(const std::vector<QueryRow> &rows, const QString &path)>;

// How many rows the file holds; none when the query gives no row. A failed read or write throws.
QCoro::Task<std::optional<int>> exportQueryToFile(std::shared_ptr<AppDatabase> db, QString query, QString path, RowsFileWriter write);

// Runs `write` (empty on success, else why it failed) on the thread pool; a failure throws.
QCoro::Task<void> runFileWrite(std::function<QString()> write);

} // namespace velmora
