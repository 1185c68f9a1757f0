/*
 * Writes the contacts to a CSV file, writes the empty import template and offers a file for
 * sharing. An export runs the SQL of exportQuery(), turns each result row into cells with
 * writeRow() and puts headers() on top, so these three must agree on the column order. The
 * database and the share sheet are held as readers, and the share sheet is fetched only when a
 * file is shared.
 */
#include "features/contacts/data/contact_export_service.h"

#include "core/platform/app_paths.h"
#include "core/platform/scope_reader.h"
#include "core/utils/csv.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/contacts/data/shown_contacts.h"
#include "shared/exports/csv_export.h"

#include <QDir>

#include <vector>

namespace velmora {

namespace {

const QString kShareText = QStringLiteral("Contacts Export");

// Any number other than zero gives "1": 1 and 2.0 do, 0 and 0.0 do not. Null or text gives "0", so
// the cell is never blank.
QString flag(const SqlValue &v)
{
    const bool set = v.isInteger() ? v.integer() != 0 : v.isReal() ? v.real() != 0 : false;
    return set ? QStringLiteral("1") : QStringLiteral("0");
}

// Cells are read by position, so the numbers follow the SELECT list of exportQuery(): 0 is the
// name, 4 to 6 are the type flags and 8 is the balance.
void writeRow(CsvWriter &w, const QueryRow &r)
{
    w.text(csvCellText(r.at(0)));
    w.text(csvCellText(r.at(1)));
    w.text(csvCellText(r.at(2)));
    w.text(csvCellText(r.at(3)));
    w.text(flag(r.at(4)));
    w.text(flag(r.at(5)));
    w.text(flag(r.at(6)));
    w.text(csvCellText(r.at(7)));
    const SqlValue &balance = r.at(8);
    // SQLite may hand a whole amount back as an integer, so both number types are accepted: 250
    // becomes 250.0. Null or text is written as 0.
    w.number(balance.isReal() ? balance.real() : balance.isInteger() ? double(balance.integer()) : 0.0);
}

} // namespace

ContactExportService::ContactExportService(DatabaseReader database, ShareSheetReader shareSheet, std::shared_ptr<Clock> clock)
    : _store(QStringLiteral("ContactExportService"), std::move(database))
    , _shareSheet(std::move(shareSheet))
    , _clock(std::move(clock))
{
}

// Moving or adding a column means changing exportQuery() and writeRow() as well. The import reads
// by position, so the first eight also have to keep its order.
const QStringList &ContactExportService::headers()
{
    static const QStringList kHeaders = {
        QStringLiteral("Name"),
        QStringLiteral("Phone"),
        QStringLiteral("Email"),
        QStringLiteral("Address"),
        QStringLiteral("Is Customer (1/0)"),
        QStringLiteral("Is Supplier (1/0)"),
        QStringLiteral("Is Employee (1/0)"),
        QStringLiteral("Tax Number"),
        QStringLiteral("Balance"),
    };
    return kHeaders;
}

QString ContactExportService::exportPath(const QDateTime &at)
{
    // The number is milliseconds since the epoch and does not depend on the time zone: one second
    // after the epoch gives contacts_export_1000.csv. Two exports within the same millisecond
    // would share a name.
    return QDir(AppPaths::documentsDir())
        .filePath(QStringLiteral("contacts_export_") + QString::number(at.toMSecsSinceEpoch()) + QStringLiteral(".csv"));
}

QString ContactExportService::templatePath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("contacts_import_template.csv"));
}

QString ContactExportService::exportQuery()
{
    // Byte order of the UTF-8 text, as SQLite compares it without a collation of its own. A contact
    // deleted here whose delete still waits for the server is gone for the user already.
    return QStringLiteral("SELECT name, phone, email, address, is_customer, is_supplier, is_employee, tax_number, balance "
                          "FROM contacts WHERE ")
           + shownContactSql() + QStringLiteral(" ORDER BY name ASC");
}

QCoro::Task<ContactExportResult> ContactExportService::exportToCsv()
{
    // The path is passed as a function, so the clock is read when the writer asks for it. Without
    // a clock the system time in UTC is used.
    auto exporting = exportRowsToCsv(_store.db(), {exportQuery(), headers(), &writeRow},
                                     [this] { return exportPath(_clock ? _clock->now() : QDateTime::currentDateTimeUtc()); });
    const CsvExportWritten written = co_await exporting;
    // An empty result is reported as an error, so a caller never receives a path with a count of
    // 0.
    if (written.count == 0)
        throw ContactExportStateError();
    co_return ContactExportResult{written.filePath, written.count};
}

QCoro::Task<QString> ContactExportService::generateTemplate()
{
    // The first eight headers leave out Balance, which the import does not take.
    auto writing = writeCsvTemplate(templatePath(), headers().mid(0, 8));
    co_return co_await writing;
}

QCoro::Task<void> ContactExportService::shareFile(QString filePath)
{
    // An unset reader and a reader that yields no sheet end the same way, in the exception below.
    // The local pointer keeps the sheet alive while the sharing is pending.
    std::shared_ptr<FileShareSheet> sheet = _shareSheet ? _shareSheet() : nullptr;
    if (!sheet)
        throw ShareException(QStringLiteral("Sharing is not available"));
    auto sharing = sheet->share({.filePath = filePath, .mediaType = QStringLiteral("text/csv"), .subject = kShareText});
    co_await sharing;
}

std::shared_ptr<ContactExportService> makeContactExportService(Ref &ref)
{
    // The database and the sheet are passed as readers to be called when needed, while the clock
    // is read once, here.
    return std::make_shared<ContactExportService>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, fileShareSheetProvider),
                                                  ref.read(clockProvider));
}

} // namespace velmora
