/*
 * Turns query rows into CSV bytes on pool threads and writes the file in one piece.
 * exportRowsToCsv reads the rows and hands them to writeCsvFile on a pool thread, which renders
 * them in parallel slices and joins these behind the header. Errors travel as text up to
 * writeOffThread, where they become exceptions for the awaiting caller.
 */
#include "shared/exports/csv_export.h"

#include "core/db/whole_file.h"

#include <QCoroFuture>
#include <QList>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Rows turned into text together, on one of the pool's threads.
constexpr size_t kRowsPerSlice = 8192;

void writeHeader(CsvWriter &w, const QStringList &headers)
{
    for (const QString &h : headers)
        w.text(h);
    w.endRow();
}

QCoro::Task<void> writeOffThread(std::function<QString()> work)
{
    QFuture<QString> future = QtConcurrent::run(std::move(work));
    const QString error = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

QString csvCellText(const SqlValue &v)
{
    if (v.isText())
        return v.text();
    if (v.isInteger())
        return QString::number(v.integer());
    if (v.isReal())
        return CsvWriter::numberText(v.real());
    return QString();
}

void writeCsvNumber(CsvWriter &w, const SqlValue &v)
{
    if (v.isReal())
        w.number(v.real());
    else if (v.isInteger())
        w.number(double(v.integer()));
    else
        w.text(csvCellText(v));
}

QString writeCsvFile(const QString &path, const QStringList &headers, const std::vector<QueryRow> &rows,
                     const CsvRowWriter &writeRow)
{
    std::vector<std::pair<size_t, size_t>> slices;
    // Slices are half-open: 20000 rows give 0 to 8192, 8192 to 16384 and 16384 to 20000. No rows
    // give no slices, and the file is then the header alone.
    for (size_t from = 0; from < rows.size(); from += kRowsPerSlice)
        slices.emplace_back(from, std::min(rows.size(), from + kRowsPerSlice));
    // Blocks until every slice is done and returns the texts in slice order, so the captured
    // references stay valid throughout. writeRow runs on several threads at once and must not
    // change shared state.
    const QList<QByteArray> texts = QtConcurrent::blockingMapped<QList<QByteArray>>(
        slices, [&rows, &writeRow](const std::pair<size_t, size_t> &slice) {
            CsvWriter w;
            for (size_t i = slice.first; i < slice.second; ++i) {
                writeRow(w, rows[i]);
                w.endRow();
            }
            return w.contents().toUtf8();
        });
    CsvWriter header;
    writeHeader(header, headers);
    QByteArray bytes = header.fileBytes();
    qsizetype size = bytes.size();
    // The 2 is the "\r\n" put before each slice: slices of 100 and 50 bytes add 154 to the
    // header's size.
    for (const QByteArray &text : texts)
        size += 2 + text.size();
    bytes.reserve(size);
    for (const QByteArray &text : texts) {
        bytes += "\r\n";
        bytes += text;
    }
    return writeWholeFile(path, bytes);
}

QCoro::Task<CsvExportWritten> exportRowsToCsv(std::shared_ptr<AppDatabase> db, CsvExportSpec spec,
                                              std::function<QString()> pathNow)
{
    auto query = db->customSelect(spec.query);
    auto read = query.get();
    std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return CsvExportWritten{};
    // The count has to be taken before the next line moves the rows away.
    CsvExportWritten written{pathNow(), int(rows.size())};
    // std::function needs a copyable callable; with a shared pointer, copying the work copies no
    // rows.
    auto shared = std::make_shared<std::vector<QueryRow>>(std::move(rows));
    auto work = [shared, path = written.filePath, headers = std::move(spec.headers), writeRow = std::move(spec.writeRow)] {
        return writeCsvFile(path, headers, *shared, writeRow);
    };
    auto writing = writeOffThread(std::move(work));
    co_await writing;
    co_return written;
}

QCoro::Task<QString> writeCsvTemplate(QString path, QStringList headers)
{
    // The path is copied into the work, not moved, because it is still returned at the end.
    auto writing = writeOffThread([path, headers = std::move(headers)] {
        CsvWriter w;
        for (const QString &h : headers)
            w.text(h);
        return writeWholeFile(path, w.fileBytes());
    });
    co_await writing;
    co_return path;
}

} // namespace velmora
