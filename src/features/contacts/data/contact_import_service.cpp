/*
 * Turns a CSV file into new contacts, one row at a time. readRows() loads, checks and splits the
 * file on a worker thread and hands back either rows or an error text. importFromCsv() throws that
 * error before anything is created; afterwards a bad row only adds an entry to the result and the
 * loop goes on. Cells are cleaned by textOf() and optionalText() and the type cells are judged by
 * _toBool().
 */
#include "features/contacts/data/contact_import_service.h"

#include "core/utils/formatters.h"

#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/utils/entered_text.h"
#include "features/contacts/data/contact_repository.h"

#include <QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>

namespace velmora {

namespace {

// Failure travels as text next to the rows, so the worker returns a plain value and the coroutine
// decides to throw. When error is set, rows is empty.
struct FileRows {
    std::vector<CsvRow> rows;
    QString error; // empty: read
};

// Runs off the UI thread: a large file takes a noticeable time to decode and split.
FileRows readRows(const QString &path)
{
    FileRows out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString();
        return out;
    }
    const qint64 limit = ContactImportService::kMaxFileBytes;
    const QString tooLarge = QStringLiteral("The file is larger than %1 MB").arg(limit / (1024 * 1024));
    // Refuses an oversized file by its reported size, before any memory is spent on its content.
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, which the message gives as 64 MB.
    if (file.size() > limit) {
        out.error = tooLarge;
        return out;
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed, and no more than that is ever loaded.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        out.error = tooLarge;
        return out;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The type has to be QString, not auto: the decoder returns a lazy object and decodes only on
    // conversion, so hasError() below would otherwise be asked too early.
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        out.error = QStringLiteral("The file is not UTF-8 text");
        return out;
    }
    out.rows = CsvReader::parseLenient(text);
    return out;
}

// A text of the file without embedding or override controls, as a field keeps what is typed into
// it: with them a name draws backwards in every list.
QString textOf(const CsvCell &cell)
{
    // Controls are removed before trimming, because one at the edge would shield the spaces behind
    // it. A name made only of controls and spaces thus ends up empty and is refused as missing.
    return BidiText::withoutEmbeddings(cell.writtenText()).trimmed();
}

std::optional<QString> optionalText(const CsvCell &cell)
{
    return enteredText(BidiText::withoutEmbeddings(cell.writtenText()));
}

} // namespace

ContactImportService::ContactImportService(std::shared_ptr<ContactRepository> contacts) : _contacts(std::move(contacts)) {}

// A cell that reads as a number is settled by its value alone: 1 and 1.0 are yes, 0 and 2 are no.
// Only other cells are compared as text, trimmed and in lower case, so " Yes " counts.
bool ContactImportService::_toBool(const CsvCell &cell)
{
    if (const std::optional<double> n = cell.number())
        return *n == 1.0;
    const QString text = cell.text().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

QCoro::Task<ContactImportResult> ContactImportService::importFromCsv(QString path, Progress progress)
{
    QFuture<FileRows> reading = QtConcurrent::run([path] { return readRows(path); });
    const FileRows file = co_await reading;
    if (!file.error.isEmpty())
        throw std::runtime_error(file.error.toStdString());

    ContactImportResult result;
    // An empty file or a lone header gives a result of zeros, not an error. Past this point there
    // is at least one data row, so the progress division never divides by zero.
    if (file.rows.size() < 2)
        co_return result;
    // Holding the store in a local keeps it alive for the whole import; the loop uses no member of
    // the service object.
    std::shared_ptr<ContactRepository> contacts = _contacts;
    const size_t dataRows = file.rows.size() - 1;
    for (size_t i = 0; i < dataRows; ++i) {
        const CsvRow &row = file.rows[i + 1];
        // Row numbers count from 1 and include the header, so i = 0 is row 2.
        const int rowNumber = int(i) + 2;
        // The column count is checked before any cell is indexed. Longer rows pass, so a
        // nine-column export can be read back.
        if (row.size() < size_t(kColumns)) {
            result.errors.push_back({rowNumber, QStringLiteral("Row has %1 columns, expected %2").arg(row.size()).arg(kColumns)});
        } else if (textOf(row[0]).isEmpty()) {
            result.errors.push_back({rowNumber, QStringLiteral("Name is required")});
        } else {
            // Cells of 0, 0, 0 make a customer, 0, 1, 0 only a supplier, and 1, 1, 0 both.
            const bool customer = _toBool(row[4]);
            const bool supplier = _toBool(row[5]);
            const bool employee = _toBool(row[6]);
            ContactFields fields{.name = textOf(row[0]),
                                 .phone = optionalText(row[1]),
                                 .email = optionalText(row[2]),
                                 .address = optionalText(row[3]),
                                 .taxNumber = optionalText(row[7]),
                                 // A row that names no type makes a customer.
                                 .isCustomer = customer || !(supplier || employee),
                                 .isSupplier = supplier,
                                 .isEmployee = employee};
            // exceptionOf() hands a failure back as a value, so one contact that cannot be created
            // does not end the loop. The lambda refers to the local fields, which is why it is
            // awaited within the same block.
            auto creating = exceptionOf([&]() -> QCoro::Task<void> { co_await contacts->create(std::move(fields)); });
            if (const std::exception_ptr failure = (co_await creating).failure)
                result.errors.push_back({rowNumber, exceptionText(failure)});
            else
                ++result.imported;
        }
        // Failed rows advance the progress too: three data rows report 1/3, 2/3 and 1.
        if (progress)
            progress(double(i + 1) / double(dataRows));
    }
    // Each data row adds either one error or one import, so imported and errorCount together equal
    // the number of data rows.
    result.errorCount = int(result.errors.size());
    co_return result;
}

std::shared_ptr<ContactImportService> makeContactImportService(Ref &ref)
{
    return std::make_shared<ContactImportService>(ref.read(contactRepositoryProvider));
}

} // namespace velmora
