/*
 * Reads the rows to their end, then passes them to a caller-supplied writer whose returned text
 * decides between success and an exception.
 */
#include "core/db/query_file_export.h"

#include "core/db/app_database.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace velmora {

QCoro::Task<std::optional<int>> exportQueryToFile(std::shared_ptr<AppDatabase> db, QString query, QString path, RowsFileWriter write)
{
    auto select = db->customSelect(query);
    auto read = select.get();
    std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    // Counted before the move below, which takes the rows away.
    const int count = int(rows.size());
    // std::function may copy its callable; sharing the rows keeps such a copy from duplicating
    // them.
    auto shared = std::make_shared<std::vector<QueryRow>>(std::move(rows));
    auto writing = runFileWrite([shared, path, write = std::move(write)] { return write(*shared, path); });
    co_await writing;
    co_return count;
}

QCoro::Task<void> runFileWrite(std::function<QString()> write)
{
    QFuture<QString> future = QtConcurrent::run(std::move(write));
    const QString error = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace velmora
