#pragma once

// Creates products from a product CSV file (the export's twelve columns, the first row a header
// that is never read). Each data row is checked; a row with faults becomes errors and creates
// nothing; a valid row finds its category, brand and unit by name (case aside, among the active
// ones) or creates them, and becomes one new product with its queue entry. No row is compared with
// the products already stored: importing a file twice makes every product twice.
//
// The file is read twice, a block at a time: once to check that it is UTF-8 CSV and to count its
// rows (so nothing is written from a file that cannot be read, and progress is told in rows), then
// to check and write its rows a few thousand at a time, so memory stays that of a block and a
// batch whatever the file's size. Each batch is one transaction (a product and its queue entry
// always in the same one) holding its products and their queue entries each written in one go: a
// transaction, or a wait for the database thread, per row turns a large file into minutes. The
// import as a whole is not one transaction: what was written before a failure stays written.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/csv.h"
#include "core/utils/number_text.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class BrandRepository;
class CategoryRepository;
class SyncQueueDao;
class UnitRepository;

struct ImportError {
    int row = 0;    // the row in the file: the first data row is row 2
    QString column; // the English header of the field, or "-" for the whole row
    QString message; // "required", "invalid_number", "invalid_discount_type", or a full text
    bool operator==(const ImportError &) const = default;
};

struct ImportResult {
    int imported = 0;
    int errorCount = 0;
    std::vector<ImportError> errors; // in file order
};

class ProductImportService : public SourcedRepository {
public:
    using Progress = std::function<void(double fraction)>;

    // Larger files are refused before they are read.
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
    static constexpr int kColumns = 12;
    // The error codes of a number past its column's bound, and of one with more places than the
    // column keeps, beside "required", "invalid_number" and "invalid_discount_type".
    static inline const QString kNumberTooLarge = QStringLiteral("number_too_large");
    static inline const QString kTooManyDecimals = QStringLiteral("too_many_decimals");
    // What the column (by its English header) takes, as the product form takes it.
    static NumberField fieldOf(const QString &column);
    // Rows settled per transaction.
    static constexpr int kRowsPerWrite = 2000;

    ProductImportService(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock,
                         std::shared_ptr<CategoryRepository> categories, std::shared_ptr<BrandRepository> brands,
                         std::shared_ptr<UnitRepository> units);

    // Calls progress with (i + 1) / n once data row i is settled, in file order. Fails, keeping
    // what was created before, when the file cannot be read or is not UTF-8 CSV, when the
    // database cannot be read, or when a category, brand or unit cannot be created; a faulty row
    // or a product that cannot be stored only adds errors.
    QCoro::Task<ImportResult> importFromCsv(QString path, Progress progress = {});

    // What a data row holds once checked: its errors, or the product to create.
    struct CheckedRow {
        std::vector<ImportError> errors;
        std::optional<QString> code;
        QString name;
        std::optional<QString> nameAr;
        double sellingPrice = 0.0;
        double purchasePrice = 0.0;
        double quantity = 0.0;
        double tax = 0.0;
        double discount = 0.0;
        QString discountType;
        QString category; // trimmed; empty: none
        QString brand;
        QString unit;
    };
    static CheckedRow checkRow(const CsvRow &row, int rowNumber);

private:
    struct Run;
    // Writes the rows waiting and adds their outcomes to the result.
    QCoro::Task<void> _settle(std::shared_ptr<Run> run);
    // The local id of the record of that kind named so, created when there is none.
    QCoro::Task<std::optional<QString>> _reference(std::shared_ptr<Run> run, int kind, QString name);

    std::shared_ptr<CategoryRepository> _categories;
    std::shared_ptr<BrandRepository> _brands;
    std::shared_ptr<UnitRepository> _units;
};

std::shared_ptr<ProductImportService> makeProductImportService(Ref &ref);

inline const Provider<std::shared_ptr<ProductImportService>> productImportServiceProvider{"productImportServiceProvider",
                                                                                         &makeProductImportService};

} // namespace velmora
