#include "features/products/data/product_export_service.h"

#include "core/db/database_error.h"
#include "core/db/whole_file.h"
#include "core/platform/app_paths.h"
#include "core/platform/scope_reader.h"
#include "core/utils/csv.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {

// A text column as the file writes it; a number stored in it (the column's affinity allows one)
// keeps its own form.
QString cellText(const SqlValue &v)
{
    if (v.isText())
        return v.text();
    if (v.isInteger())
        return QString::number(v.integer());
    if (v.isReal())
        return CsvWriter::numberText(v.real());
    return QString();
}

void writeNumber(CsvWriter &w, const SqlValue &v)
{
    if (v.isReal())
        w.number(v.real());
    else if (v.isInteger())
        w.number(double(v.integer()));
    else
        w.text(cellText(v));
}

void writeHeader(CsvWriter &w)
{
    for (const QString &h : ProductExportService::headers())
        w.text(h);
    w.endRow();
}

void writeRow(CsvWriter &w, const QueryRow &r)
{
    w.text(cellText(r.at(0)));
    w.text(cellText(r.at(1)));
    w.text(cellText(r.at(2)));
    for (int column = 3; column < 8; ++column)
        writeNumber(w, r.at(column));
    for (int column = 8; column < 12; ++column)
        w.text(cellText(r.at(column)));
    w.endRow();
}

// Rows turned into text together, on one of the pool's threads.
constexpr size_t kRowsPerSlice = 8192;

// Runs off the UI thread. A large catalogue takes most of the export's time to turn into text, so
// slices of it are made at the same time and joined in order.
QString formatAndWrite(const std::vector<QueryRow> &rows, const QString &path)
{
    std::vector<std::pair<size_t, size_t>> slices;
    for (size_t from = 0; from < rows.size(); from += kRowsPerSlice)
        slices.emplace_back(from, std::min(rows.size(), from + kRowsPerSlice));
    const QList<QByteArray> texts = QtConcurrent::blockingMapped<QList<QByteArray>>(
        slices, [&rows](const std::pair<size_t, size_t> &slice) {
            CsvWriter w;
            for (size_t i = slice.first; i < slice.second; ++i)
                writeRow(w, rows[i]);
            return w.contents().toUtf8();
        });
    CsvWriter header;
    writeHeader(header);
    QByteArray bytes = header.fileBytes();
    qsizetype size = bytes.size();
    for (const QByteArray &text : texts)
        size += 2 + text.size();
    bytes.reserve(size);
    for (const QByteArray &text : texts) {
        bytes += "\r\n";
        bytes += text;
    }
    return writeWholeFile(path, bytes);
}

QCoro::Task<void> writeOffThread(std::function<QString()> work)
{
    QFuture<QString> future = QtConcurrent::run(std::move(work));
    const QString error = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

ProductExportService::ProductExportService(DatabaseReader database, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("ProductExportService"), std::move(database))
    , _clock(std::move(clock))
{
}

const QStringList &ProductExportService::headers()
{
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
    return AppPaths::documentsDir() + QStringLiteral("/products_export_") + QString::number(at.toMSecsSinceEpoch())
           + QStringLiteral(".csv");
}

QString ProductExportService::templatePath()
{
    return AppPaths::documentsDir() + QStringLiteral("/products_import_template.csv");
}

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
    auto db = _sources.db();
    auto query = db->customSelect(exportQuery());
    auto read = query.get();
    std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        throw ProductExportStateError();
    ExportResult result{exportPath(_clock->now()), int(rows.size())};
    auto shared = std::make_shared<std::vector<QueryRow>>(std::move(rows));
    const QString path = result.filePath;
    auto writing = writeOffThread([shared, path] { return formatAndWrite(*shared, path); });
    co_await writing;
    co_return result;
}

QCoro::Task<QString> ProductExportService::generateTemplate()
{
    const QString path = templatePath();
    auto writing = writeOffThread([path] {
        CsvWriter w;
        for (const QString &h : ProductExportService::headers())
            w.text(h);
        return writeWholeFile(path, w.fileBytes());
    });
    co_await writing;
    co_return path;
}

bool ProductExportService::openFolder(const QString &filePath)
{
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
