#pragma once

// The contact CSV file: every contact of the device written to "contacts_export_" + the time in
// milliseconds + ".csv" in the documents folder, and the header-only template the import reads,
// "contacts_import_template.csv" there too. Nine columns: Name, Phone, Email, Address, Is Customer
// (1/0), Is Supplier (1/0), Is Employee (1/0), Tax Number, Balance (the template has the first
// eight). A file is written whole or not at all.
//
//     auto exports = ProviderScope::of(this)->read(contactExportServiceProvider);
//     auto exporting = exports->exportToCsv();
//     const ContactExportResult written = co_await exporting;   // ContactExportStateError: none
//     auto sharing = exports->shareFile(written.filePath);
//     co_await sharing;

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora {

class FileShareSheet;

struct ContactExportResult {
    QString filePath;
    int count = 0; // contacts written, the header not counted
    bool operator==(const ContactExportResult &) const = default;
};

// The export found no contact to write; what() is "no_contacts".
class ContactExportStateError : public std::runtime_error {
public:
    ContactExportStateError() : std::runtime_error("no_contacts") {}
};

class ContactExportService {
public:
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using ShareSheetReader = std::function<std::shared_ptr<FileShareSheet>()>;

    ContactExportService(DatabaseReader database, ShareSheetReader shareSheet, std::shared_ptr<Clock> clock);

    // Every contact, the server's system contacts too, by name as the database orders text.
    // Throws ContactExportStateError without writing when there is none; a read or write failure
    // reaches the caller and leaves no partial file.
    QCoro::Task<ContactExportResult> exportToCsv();
    // The header row alone, replacing an earlier template; yields its path.
    QCoro::Task<QString> generateTemplate();
    // Offers the file through the share sheet under "Contacts Export"; completes when the sheet is
    // handled. Its failure reaches the caller.
    QCoro::Task<void> shareFile(QString filePath);

    // The nine export headers, in file order; the template's are the first eight.
    static const QStringList &headers();
    static QString exportPath(const QDateTime &at);
    static QString templatePath();
    // The SQL that reads the export's rows.
    static QString exportQuery();

private:
    RepositorySources _store;
    ShareSheetReader _shareSheet;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<ContactExportService> makeContactExportService(Ref &ref);

inline const Provider<std::shared_ptr<ContactExportService>> contactExportServiceProvider{"contactExportServiceProvider",
                                                                                         &makeContactExportService};

} // namespace velmora
