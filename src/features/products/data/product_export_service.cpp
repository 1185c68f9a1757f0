/*
 * Exports the active products to a CSV file, writes the header-only template, and opens the folder
 * or copies the path of a written file. exportToCsv() hands the query, the headers and writeRow()
 * to exportRowsToCsv(), which are tied together only by column position. A change to the columns
 * therefore has to be made in exportQuery(), headers(), writeRow() and ProductCsvColumn alike.
 */
#include "features/products/data/product_export_service.h"

#include "core/platform/app_paths.h"
#include "core/platform/scope_reader.h"
#include "core/utils/csv.h"
#include "shared/exports/csv_export.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace velmora {

namespace {

void writeRow(CsvWriter &w, const QueryRow &r)
{
    w.text(csvCellText(r.at(0)));
    w.text(csvCellText(r.at(1)));
    w.text(csvCellText(r.at(2)));
    // Columns 3 to 7 are the selling price, purchase price, quantity, tax and discount, written as
    // numbers.
    for (int column = 3; column < 8; ++column)
        writeCsvNumber(w, r.at(column));
    // Columns 8 to 11 are the discount type and the category, brand and unit names, written as
    // text.
    for (int column = 8; column < 12; ++column)
        w.text(csvCellText(r.at(column)));
}

} // namespace

ProductExportService::ProductExportService(DatabaseReader database, std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("ProductExportService"), std::move(database), {}, std::move(clock))
{
}

const QStringList &ProductExportService::headers()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList kHeaders = {
        QStringLiteral("Code"),     QStringLiteral("Name (EN)"),     QStringLiteral("Name (AR)"),
        QStringLiteral("Selling Price"), QStringLiteral("Purchase Price"), QStringLiteral("Quantity"),
        QStringLiteral("Tax%"),     QStringLiteral("Discount"),      QStringLiteral("Discount Type"),
        QStringLiteral("Category"), QStringLiteral("Brand"),         QStringLiteral("Unit"),
    };
    return kHeaders;
}

QString ProductExportService::exportPath(const QDateTime &at)
{
    // The milliseconds keep exports made at different moments apart: 1700000000000 gives
    // products_export_1700000000000.csv.
    return AppPaths::documentsDir() + QStringLiteral("/products_export_") + QString::number(at.toMSecsSinceEpoch())
           + QStringLiteral(".csv");
}

QString ProductExportService::templatePath()
{
    return AppPaths::documentsDir() + QStringLiteral("/products_import_template.csv");
}

// The active tests on the joined tables sit in the ON clauses. In the WHERE clause they would drop
// a product without a category, brand or unit from the export instead of leaving the field empty.
QString ProductExportService::exportQuery()
{
    // A reference names a record only while that record is active: a deleted category leaves the
    // field empty. Ids are primary keys, so a join never repeats a product.
    return QStringLiteral(
        "SELECT p.code, p.name, p.name_ar, p.selling_price, p.purchase_price, p.quantity, p.tax, p.discount, "
        "p.discount_type, c.name, b.name, u.name FROM products p "
        "LEFT JOIN categories c ON c.id = p.category_id AND c.active = 1 "
        "LEFT JOIN brands b ON b.id = p.brand_id AND b.active = 1 "
        "LEFT JOIN units u ON u.id = p.unit_id AND u.active = 1 "
        "WHERE +p.active = 1 ORDER BY p.name ASC");
}

QCoro::Task<ExportResult> ProductExportService::exportToCsv()
{
    // The lambda holds its own clock pointer, so making the path does not depend on this service
    // object.
    auto exporting = exportRowsToCsv(_sources.db(), {exportQuery(), headers(), &writeRow},
                                     [clock = _clock] { return exportPath(clock->now()); });
    const CsvExportWritten written = co_await exporting;
    if (written.count == 0)
        throw ProductExportStateError();
    co_return ExportResult{written.filePath, written.count};
}

QCoro::Task<QString> ProductExportService::generateTemplate()
{
    // Not a coroutine itself: the task of writeCsvTemplate() is passed straight on to the caller.
    return writeCsvTemplate(templatePath(), headers());
}

bool ProductExportService::openFolder(const QString &filePath)
{
    // absolutePath() leaves out the file name, so /docs/a.csv opens /docs and not the CSV file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

void ProductExportService::copyPath(const QString &filePath)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QDir::toNativeSeparators(filePath));
}

std::shared_ptr<ProductExportService> makeProductExportService(Ref &ref)
{
    return std::make_shared<ProductExportService>(scopeReader(ref, appDatabaseProvider), ref.read(clockProvider));
}

} // namespace velmora
