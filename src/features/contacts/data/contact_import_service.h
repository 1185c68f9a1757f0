#pragma once

// New contacts from a CSV file laid out like the import template: Name, Phone, Email, Address, Is
// Customer (1/0), Is Supplier (1/0), Is Employee (1/0), Tax Number, by position (the first row is
// a header that is never read; cells after the eighth, such as the export's Balance, are ignored).
// Rows are created one after another through the contact store, each finished (its direct send to
// the server included) before the next starts. A row that cannot be taken becomes an error and the
// import goes on; nothing is compared with the contacts already stored, so a file imported twice
// makes every contact twice.
//
// The texts are taken as the file spells them: 0555, +49 and 1e3 stay as written, and the "'"
// the export puts before a text a spreadsheet would run as a formula is taken off again. A type
// cell is yes for 1 (1.0 too), "true" or "yes" in any case; a row with no type is a customer.
//
//     auto imports = ProviderScope::of(this)->read(contactImportServiceProvider);
//     auto importing = imports->importFromCsv(path, [this](double fraction) { ... });
//     const ContactImportResult result = co_await importing;

#include "core/platform/provider_scope.h"
#include "core/utils/csv.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class ContactRepository;

struct ContactImportError {
    int row = 0; // in the file: the header is row 1, the first data row row 2
    QString message;
    bool operator==(const ContactImportError &) const = default;
};

struct ContactImportResult {
    int imported = 0;
    int errorCount = 0;
    std::vector<ContactImportError> errors; // in row order
    bool operator==(const ContactImportResult &) const = default;
};

class ContactImportService {
public:
    using Progress = std::function<void(double fraction)>;

    // Larger files are refused before they are read.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kColumns = 8;

    explicit ContactImportService(std::shared_ptr<ContactRepository> contacts);

    // Calls progress with (i + 1) / n once data row i is settled, in file order; not at all for a
    // file without data rows. Fails before any row is created when the file cannot be read, is
    // larger than kMaxFileBytes or is not UTF-8 text; a quote that is never closed runs to the end
    // of the file rather than failing it.
    QCoro::Task<ContactImportResult> importFromCsv(QString path, Progress progress = {});

private:
    static bool _toBool(const CsvCell &cell);

    std::shared_ptr<ContactRepository> _contacts;
};

std::shared_ptr<ContactImportService> makeContactImportService(Ref &ref);

inline const Provider<std::shared_ptr<ContactImportService>> contactImportServiceProvider{"contactImportServiceProvider",
                                                                                         &makeContactImportService};

} // namespace velmora
