#pragma once

// The product CSV file: the export of every active product and the header-only template the
// import starts from, both written into the documents folder. The file has twelve columns:
// Code, Name (EN), Name (AR), Selling Price, Purchase Price, Quantity, Tax%, Discount, Discount
// Type, Category, Brand, Unit (the last three by the record's name, empty when the product has none
// or the record is deleted).

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmora {

// The file's columns, in file order; ProductExportService::headers() names them.
enum class ProductCsvColumn {
    code,
    name,
    nameAr,
    sellingPrice,
    purchasePrice,
    quantity,
    tax,
    discount,
    discountType,
    category,
    brand,
    unit,
};

struct ExportResult {
    QString filePath;
    int count = 0; // product rows, the header not counted
};

// The export found nothing to write; what() is "no_products".
class ProductExportStateError : public std::runtime_error {
public:
    ProductExportStateError() : std::runtime_error("no_products") {}
};

class ProductExportService : public SourcedRepository {
public:
    ProductExportService(DatabaseReader database, std::shared_ptr<Clock> clock);
    virtual ~ProductExportService() = default;

    // Writes every active product, by name, to "products_export_" + the time in milliseconds +
    // ".csv" in the documents folder (replacing a file of that name). Throws
    // ProductExportStateError without writing when there is no active product; a read or write
    // failure reaches the caller, and a failed write leaves no partial file.
    QCoro::Task<ExportResult> exportToCsv();
    // Writes the header row alone to "products_import_template.csv" in the documents folder,
    // replacing an earlier one; yields its path.
    QCoro::Task<QString> generateTemplate();

    // Shows the folder holding the file in the desktop's file manager; false when none could be
    // started. Tests replace both actions.
    virtual bool openFolder(const QString &filePath);
    // Puts the path on the clipboard.
    virtual void copyPath(const QString &filePath);

    // The twelve header texts, in file order.
    static const QStringList &headers();
    static const QString &header(ProductCsvColumn column) { return headers()[qsizetype(column)]; }
    static QString exportPath(const QDateTime &at);
    static QString templatePath();

    // The map from each row's key to its value; a later row with the same key replaces an earlier.
    template <typename Row, typename Key, typename Value>
    static QCoro::Task<QHash<QString, QString>> _buildLookup(QCoro::Task<std::vector<Row>> rows, Key key, Value value)
    {
        const std::vector<Row> all = co_await rows;
        QHash<QString, QString> out;
        out.reserve(qsizetype(all.size()));
        for (const Row &row : all)
            out.insert(key(row), value(row));
        co_return out;
    }

    // The SQL that reads the export's rows, one row per active product with its twelve values.
    static QString exportQuery();
};

std::shared_ptr<ProductExportService> makeProductExportService(Ref &ref);

inline const Provider<std::shared_ptr<ProductExportService>> productExportServiceProvider{"productExportServiceProvider",
                                                                                         &makeProductExportService};

} // namespace velmora
