#pragma once

// What every CSV export of the program does alike: one query reads the rows in file order; with
// none, nothing is written; otherwise the header and the rows are turned into text off the UI
// thread and written whole (a failed write leaves no partial file). The header-only template an
// import starts from is written the same way. An export says only its query, its headers and how
// one row becomes fields:
//
//     CsvExportSpec spec{exportQuery(), headers(), &writeRow};
//     auto exporting = exportRowsToCsv(_sources.db(), spec, [this] { return exportPath(_clock->now()); });
//     const CsvExportWritten written = co_await exporting;   // count 0: nothing to export
//     if (written.count == 0) throw NothingToExport();

#include "core/db/app_database.h"
#include "core/db/query_row.h"
#include "core/db/sql_value.h"
#include "core/utils/csv.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Writes one result row's fields; the row is ended by the caller.
using CsvRowWriter = std::function<void(CsvWriter &, const QueryRow &)>;

struct CsvExportSpec {
    QString query; // one row per record, in file order
    QStringList headers;
    CsvRowWriter writeRow;
};

struct CsvExportWritten {
    QString filePath; // empty when nothing was written
    int count = 0;    // rows written, the header not counted
};

// Reads the rows, then names the file (`pathNow` runs only when there is a row to write) and
// writes it. A read or write failure reaches the caller.
QCoro::Task<CsvExportWritten> exportRowsToCsv(std::shared_ptr<AppDatabase> db, CsvExportSpec spec,
                                              std::function<QString()> pathNow);

// The header row alone, replacing an earlier file of that name; yields the path.
QCoro::Task<QString> writeCsvTemplate(QString path, QStringList headers);

// The header and every row, written whole to `path`: empty on success, else why not. A large
// export takes most of its time turning rows into text, so slices of the rows are made at the same
// time on the pool and joined in order. Call it off the UI thread.
QString writeCsvFile(const QString &path, const QStringList &headers, const std::vector<QueryRow> &rows,
                     const CsvRowWriter &writeRow);

// A value of a text column as the file writes it; a number stored there (the column's affinity
// allows one) keeps its own form; NULL is empty.
QString csvCellText(const SqlValue &value);
// A number column: a number as the writer writes numbers, anything else as csvCellText.
void writeCsvNumber(CsvWriter &writer, const SqlValue &value);

} // namespace velmora
