#include "features/products/data/product_import_service.h"

#include "core/utils/formatters.h"
#include "features/products/data/product_number_fields.h"

#include "core/db/database_error.h"
#include "core/db/sql_marks.h"
#include "core/db/tables/brands_table.h"
#include "core/db/tables/categories_table.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/units_table.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/new_product_record.h"
#include "features/products/data/product_export_service.h"
#include "features/units/data/unit_repository.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {

enum ReferenceKind { kCategory = 0, kBrand = 1, kUnit = 2 };

// Read with the select that finds a reference's server id and its stored name.
const char *const kReferenceTables[] = {"categories", "brands", "units"};
constexpr int kIdsPerRead = 400;

const QString kRequired = QStringLiteral("required");
const QString kInvalidNumber = QStringLiteral("invalid_number");

// What the first pass over the file found: how many rows it holds, or why it cannot be read.
struct FileCount {
    qint64 rows = 0;
    std::exception_ptr failure;
};

// Runs off the UI thread. The whole file is read once before anything is written, so a file that
// is not UTF-8 CSV is refused with nothing created, and progress can be told in rows.
FileCount countRows(const std::shared_ptr<CsvFileReader> &reader)
{
    FileCount out;
    try {
        reader->open();
        const qint64 limit = ProductImportService::kMaxFileBytes;
        if (reader->size() > limit)
            throw std::runtime_error(QStringLiteral("The file is larger than %1 MB").arg(limit / (1024 * 1024)).toStdString());
        out.rows = reader->countRows();
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

struct FileBlock {
    std::vector<CsvRow> rows;
    std::exception_ptr failure;
};

FileBlock readBlock(const std::shared_ptr<CsvFileReader> &reader)
{
    FileBlock out;
    try {
        out.rows = reader->readRows();
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

struct Reading {
    enum State { empty, unreadable, outOfRange, tooLarge, tooManyPlaces, value } state = empty;
    double number = 0.0;
};

Reading ofTyped(const NumberText::Reading &typed)
{
    switch (typed.fault) {
    case NumberText::Fault::none:
        return {Reading::value, typed.value};
    case NumberText::Fault::empty:
        return {};
    case NumberText::Fault::outOfRange:
        return {Reading::outOfRange, 0.0};
    case NumberText::Fault::tooLarge:
        return {Reading::tooLarge, 0.0};
    case NumberText::Fault::tooManyPlaces:
        return {Reading::tooManyPlaces, 0.0};
    case NumberText::Fault::notNumber:
        break;
    }
    return {Reading::unreadable, 0.0};
}

NumberField columnField(const QString &column, const QString &discountType)
{
    using C = ProductCsvColumn;
    if (column == ProductExportService::header(C::quantity))
        return NumberField::quantity();
    if (column == ProductExportService::header(C::tax))
        return productTaxField();
    if (column == ProductExportService::header(C::discount))
        return productDiscountField(discountType);
    return productPriceField();
}

// A cell read as the product form reads the field (Arabic digits included, the field's places and
// bound kept); a number the file's own writer spells in exponent form is read too, as the decimal
// it stands for.
Reading readField(const CsvCell &cell, const NumberField &field)
{
    const QString text = cell.text();
    const Reading typed = ofTyped(NumberText::read(text, field));
    if (typed.state != Reading::unreadable)
        return typed;
    std::optional<double> n = cell.number();
    if (!n)
        n = CsvReader::decimal(text);
    if (n && std::isfinite(*n))
        return ofTyped(NumberText::read(Formatters::number(*n), field));
    return typed;
}

// The error of a number the field does not take; none for an empty cell or a number it takes.
std::optional<QString> numberError(const Reading &r)
{
    switch (r.state) {
    case Reading::empty:
    case Reading::value:
        return std::nullopt;
    case Reading::tooLarge:
        return ProductImportService::kNumberTooLarge;
    case Reading::tooManyPlaces:
        return ProductImportService::kTooManyDecimals;
    case Reading::unreadable:
    case Reading::outOfRange:
        break;
    }
    return kInvalidNumber;
}

// An optional number: empty is 0; one the field does not take, unreadable included, is an error,
// never 0 in its place.
double optionalNumber(const Reading &r, ProductCsvColumn column, int rowNumber, std::vector<ImportError> &errors)
{
    if (const std::optional<QString> error = numberError(r))
        errors.push_back({rowNumber, ProductExportService::header(column), *error});
    return r.state == Reading::value ? r.number : 0.0;
}

struct StoredReference {
    std::optional<QString> serverId;
    QString name;
};
using StoredReferences = std::array<QHash<QString, StoredReference>, 3>;

// One data row waiting to be settled: its errors, or the product it becomes.
struct PendingRow {
    int index = 0;
    int rowNumber = 0;
    std::vector<ImportError> errors;
    bool product = false;
    QString id;
    ProductImportService::CheckedRow values;
    std::array<std::optional<QString>, 3> references;
};

QCoro::Task<StoredReferences> readReferences(Transaction tx, std::array<QStringList, 3> ids)
{
    StoredReferences out;
    for (int kind = 0; kind < 3; ++kind) {
        QStringList &list = ids[size_t(kind)];
        list.removeDuplicates();
        for (qsizetype from = 0; from < list.size(); from += kIdsPerRead) {
            const qsizetype count = std::min<qsizetype>(kIdsPerRead, list.size() - from);
            SqlArgs args;
            for (qsizetype i = from; i < from + count; ++i)
                args.push_back(list[i]);
            auto query = tx.customSelect(QStringLiteral("SELECT id, server_id, name FROM ")
                                             + QString::fromLatin1(kReferenceTables[kind]) + QStringLiteral(" WHERE id IN (")
                                             + sqlMarks(count) + QLatin1Char(')'),
                                         std::move(args));
            auto read = query.get();
            for (const QueryRow &r : co_await read) {
                std::optional<QString> serverId = r.readNullable<QString>(u"server_id");
                if (serverId && serverId->isEmpty())
                    serverId.reset();
                out[size_t(kind)].insert(r.read<QString>(u"id"),
                                         {std::move(serverId), r.readNullable<QString>(u"name").value_or(QString())});
            }
        }
    }
    co_return out;
}

// An imported product is a new product with the file's values and nothing more: no stock alert,
// expiry or pricing currency.
NewProduct newProduct(const PendingRow &p, const QDateTime &now)
{
    const auto &v = p.values;
    NewProduct product{{.code = v.code, .name = v.name, .nameAr = v.nameAr, .sellingPrice = v.sellingPrice}, p.id, now};
    ProductCreateOptions &o = product.options;
    o.purchasePrice = v.purchasePrice;
    o.quantity = v.quantity;
    o.tax = v.tax;
    o.discount = v.discount;
    o.discountType = v.discountType;
    o.categoryId = p.references[kCategory];
    o.brandId = p.references[kBrand];
    o.unitId = p.references[kUnit];
    return product;
}

Json createPayload(const PendingRow &p, const StoredReferences &stored)
{
    static const char *const kTables[] = {"categories", "brands", "units"};
    WireLinks links;
    for (int kind = 0; kind < 3; ++kind) {
        const auto &local = p.references[size_t(kind)];
        if (!local)
            continue;
        const auto found = stored[size_t(kind)].constFind(*local);
        links.known(kTables[kind], *local, found != stored[size_t(kind)].constEnd() ? found->serverId : std::nullopt);
    }
    QString unitType = QStringLiteral("piece");
    if (const auto &unit = p.references[kUnit]) {
        const auto found = stored[kUnit].constFind(*unit);
        if (found != stored[kUnit].constEnd())
            unitType = found->name;
    }
    return newProductPayload(newProduct(p, QDateTime()), links, unitType);
}

ProductsCompanion productRow(const PendingRow &p, const QDateTime &now)
{
    return newProductRow(newProduct(p, now));
}

using Settled = std::function<void(int index)>;

// The products of a batch in one go, then their queue entries in one go; yields per row what kept
// it from being stored (none: stored). Rows with errors are only reported as settled.
QCoro::Task<std::vector<std::exception_ptr>> writeBatch(Transaction tx, std::shared_ptr<SyncQueueDao> queue,
                                                       QDateTime now, std::shared_ptr<std::vector<PendingRow>> batch,
                                                       std::optional<QString> deviceWarehouse, Settled settled)
{
    std::vector<size_t> productAt;
    std::vector<ProductsCompanion> rows;
    std::array<QStringList, 3> referenced;
    for (size_t i = 0; i < batch->size(); ++i) {
        const PendingRow &p = (*batch)[i];
        if (!p.product)
            continue;
        productAt.push_back(i);
        rows.push_back(productRow(p, now));
        for (int kind = 0; kind < 3; ++kind)
            if (p.references[size_t(kind)])
                referenced[size_t(kind)] << *p.references[size_t(kind)];
    }
    auto inserting = tx.into(tableOf<ProductsTable>()).insertEach(rows);
    const std::vector<std::exception_ptr> inserted = co_await inserting;
    std::vector<std::exception_ptr> outcomes(batch->size());
    for (size_t k = 0; k < productAt.size(); ++k)
        outcomes[productAt[k]] = inserted[k];
    // The stock of the rows stored goes into the warehouse a sale takes it from, in this write.
    std::vector<StockMove> stock;
    for (size_t i = 0; i < batch->size(); ++i) {
        const PendingRow &p = (*batch)[i];
        if (p.product && !outcomes[i] && p.values.quantity != 0.0)
            stock.push_back({.productId = p.id, .quantity = p.values.quantity});
    }
    auto stocking = placeOpeningStock(tx, std::move(stock), std::move(deviceWarehouse), now);
    co_await stocking;
    auto reading = readReferences(tx, std::move(referenced));
    const StoredReferences stored = co_await reading;

    std::vector<SyncQueueEntry> entries;
    for (size_t i = 0; i < batch->size(); ++i) {
        const PendingRow &p = (*batch)[i];
        if (p.product && !outcomes[i]) {
            entries.push_back({kProductRecord.type, p.id, QString(SyncOperation::create),
                               toJsonText(createPayload(p, stored)), kProductRecord.create.endpoint,
                               kProductRecord.create.method, newProductQueueOptions(p.id)});
        }
    }
    auto enqueue = queue->enqueueEach(tx, std::move(entries));
    co_await enqueue;
    // The progress is the caller's: it hears of the batch's rows once the batch has ended.
    if (settled) {
        tx.runOnCallerThread([settled, batch] {
            for (const PendingRow &p : *batch)
                settled(p.index);
        });
    }
    co_return outcomes;
}

} // namespace

struct ProductImportService::Run {
    int dataRows = 0;
    Progress progress;
    int reported = 0; // data rows reported settled
    ImportResult result;
    std::vector<PendingRow> pending;
    std::array<QHash<QString, QString>, 3> lookup; // lower-cased name → local id

    // Once for every data row, in file order.
    void settledUpTo(int index)
    {
        while (reported < index + 1) {
            ++reported;
            if (progress)
                progress(double(reported) / double(dataRows));
        }
    }
};

ProductImportService::ProductImportService(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock,
                                           std::shared_ptr<CategoryRepository> categories,
                                           std::shared_ptr<BrandRepository> brands, std::shared_ptr<UnitRepository> units)
    : SourcedRepository(QStringLiteral("ProductImportService"), std::move(database), std::move(queue), std::move(clock))
    , _categories(std::move(categories))
    , _brands(std::move(brands))
    , _units(std::move(units))
{
}

ProductImportService::CheckedRow ProductImportService::checkRow(const CsvRow &row, int rowNumber)
{
    CheckedRow out;
    if (row.size() < size_t(kColumns)) {
        out.errors.push_back({rowNumber, QStringLiteral("-"),
                              QStringLiteral("Row has %1 columns, expected %2").arg(row.size()).arg(kColumns)});
        return out;
    }
    auto &errors = out.errors;
    using C = ProductCsvColumn;
    const auto cell = [&row](C column) -> const CsvCell & { return row[size_t(column)]; };
    // A name, code or reference from the file keeps no embedding or override control, as one typed
    // into a field does not: it would draw backwards in every list.
    const auto text = [&cell](C column) { return BidiText::withoutEmbeddings(cell(column).text()); };
    out.name = text(C::name).trimmed();
    if (out.name.isEmpty())
        errors.push_back({rowNumber, ProductExportService::header(C::name), kRequired});

    const Reading selling = readField(cell(C::sellingPrice), productPriceField());
    if (selling.state == Reading::empty)
        errors.push_back({rowNumber, ProductExportService::header(C::sellingPrice), kInvalidNumber});
    else if (const std::optional<QString> error = numberError(selling))
        errors.push_back({rowNumber, ProductExportService::header(C::sellingPrice), *error});
    out.sellingPrice = selling.number;
    out.purchasePrice = optionalNumber(readField(cell(C::purchasePrice), productPriceField()), C::purchasePrice, rowNumber, errors);
    // Stock keeps its fraction (2.5 kg), as the product form keeps it.
    out.quantity = optionalNumber(readField(cell(C::quantity), NumberField::quantity()), C::quantity, rowNumber, errors);
    out.tax = optionalNumber(readField(cell(C::tax), productTaxField()), C::tax, rowNumber, errors);

    out.discountType = cell(C::discountType).text().trimmed().toLower();
    if (out.discountType.isEmpty())
        out.discountType = QStringLiteral("flat");
    // A discount in per cent is a percentage; any other is an amount per unit.
    out.discount = optionalNumber(readField(cell(C::discount), productDiscountField(out.discountType)), C::discount,
                                  rowNumber, errors);
    if (out.discountType != QLatin1String("flat") && out.discountType != QLatin1String("percent"))
        errors.push_back({rowNumber, ProductExportService::header(C::discountType), QStringLiteral("invalid_discount_type")});

    out.code = enteredText(text(C::code));
    out.nameAr = enteredText(text(C::nameAr));
    out.category = text(C::category).trimmed();
    out.brand = text(C::brand).trimmed();
    out.unit = text(C::unit).trimmed();
    return out;
}

QCoro::Task<std::optional<QString>> ProductImportService::_reference(std::shared_ptr<Run> run, int kind, QString name)
{
    if (name.isEmpty())
        co_return std::nullopt;
    const QString key = name.toLower();
    const auto &lookup = run->lookup[size_t(kind)];
    if (const auto found = lookup.constFind(key); found != lookup.constEnd())
        co_return *found;
    QString id;
    if (kind == kCategory) {
        auto creating = _categories->create(name);
        id = co_await creating;
    } else if (kind == kBrand) {
        auto creating = _brands->create(name);
        id = co_await creating;
    } else {
        auto creating = _units->create(name);
        id = co_await creating;
    }
    run->lookup[size_t(kind)].insert(key, id);
    co_return id;
}

QCoro::Task<void> ProductImportService::_settle(std::shared_ptr<Run> run)
{
    if (run->pending.empty())
        co_return;
    auto batch = std::make_shared<std::vector<PendingRow>>(std::move(run->pending));
    run->pending.clear();
    const bool anyProduct = std::any_of(batch->begin(), batch->end(), [](const PendingRow &p) { return p.product; });
    std::vector<std::exception_ptr> outcomes(batch->size());
    if (anyProduct) {
        std::exception_ptr failure;
        try {
            auto db = _sources.db();
            auto queue = _sources.queue();
            // One database job per batch: its rows, the references their payloads name and their
            // queue entries are written without a round trip between the threads per statement.
            auto writing = db->transactionJob("ProductImportService.importFromCsv", &writeBatch, queue, _clock->now(), batch,
                                           storedDeviceWarehouseId(), Settled([run](int index) { run->settledUpTo(index); }));
            outcomes = co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Nothing of the batch was kept: every product of it failed with that error.
            for (size_t i = 0; i < batch->size(); ++i)
                if ((*batch)[i].product)
                    outcomes[i] = failure;
        }
    }
    for (size_t i = 0; i < batch->size(); ++i) {
        PendingRow &p = (*batch)[i];
        if (!p.product) {
            for (ImportError &e : p.errors)
                run->result.errors.push_back(std::move(e));
        } else if (outcomes[i]) {
            run->result.errors.push_back({p.rowNumber, QStringLiteral("-"), exceptionText(outcomes[i])});
        } else {
            ++run->result.imported;
        }
    }
    run->settledUpTo(batch->back().index);
}

QCoro::Task<ImportResult> ProductImportService::importFromCsv(QString path, Progress progress)
{
    auto reader = std::make_shared<CsvFileReader>(path);
    QFuture<FileCount> counting = QtConcurrent::run([reader] { return countRows(reader); });
    const FileCount counted = co_await counting;
    if (counted.failure)
        std::rethrow_exception(counted.failure);
    if (counted.rows <= 1)
        co_return ImportResult{};

    auto db = _sources.db();
    auto run = std::make_shared<Run>();
    run->dataRows = int(counted.rows - 1);
    run->progress = std::move(progress);

    auto lowerName = [](const auto &row) { return row.name.toLower(); };
    auto idOf = [](const auto &row) { return row.id; };
    {
        const auto &c = db->categories();
        auto query = db->select(c);
        query.where(c.active.equals(true));
        auto lookup = ProductExportService::_buildLookup(query.get(), lowerName, idOf);
        run->lookup[kCategory] = co_await lookup;
    }
    {
        const auto &b = db->brands();
        auto query = db->select(b);
        query.where(b.active.equals(true));
        auto lookup = ProductExportService::_buildLookup(query.get(), lowerName, idOf);
        run->lookup[kBrand] = co_await lookup;
    }
    {
        const auto &u = db->units();
        auto query = db->select(u);
        query.where(u.active.equals(true));
        auto lookup = ProductExportService::_buildLookup(query.get(), lowerName, idOf);
        run->lookup[kUnit] = co_await lookup;
    }

    // The file is read a block at a time off the UI thread, and the rows of a block are checked
    // and written before the next block is read: a file of any size holds as much memory as a
    // block and a write batch.
    bool header = true;
    int i = 0;
    while (!reader->atEnd()) {
        QFuture<FileBlock> reading = QtConcurrent::run([reader] { return readBlock(reader); });
        FileBlock block = co_await reading;
        if (block.failure) {
            // Only a file changed since it was first read gets here; what was read stays stored.
            auto settling = _settle(run);
            co_await settling;
            std::rethrow_exception(block.failure);
        }
        for (CsvRow &row : block.rows) {
            if (header) {
                header = false;
                continue;
            }
            // A file that grew since it was counted still ends its progress at 1.
            run->dataRows = std::max(run->dataRows, i + 1);
            PendingRow pending;
            pending.index = i;
            pending.rowNumber = i + 2;
            ++i;
            CheckedRow checked = checkRow(row, pending.rowNumber);
            row = CsvRow();
            if (!checked.errors.empty()) {
                pending.errors = std::move(checked.errors);
            } else {
                std::exception_ptr failure;
                try {
                    const QString names[3] = {checked.category, checked.brand, checked.unit};
                    for (int kind = 0; kind < 3; ++kind) {
                        auto finding = _reference(run, kind, names[kind]);
                        pending.references[size_t(kind)] = co_await finding;
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) {
                    // The rows before this one are still stored before the import ends.
                    auto settling = _settle(run);
                    co_await settling;
                    std::rethrow_exception(failure);
                }
                pending.product = true;
                pending.id = newUuidV4();
                pending.values = std::move(checked);
            }
            run->pending.push_back(std::move(pending));
            if (run->pending.size() >= size_t(kRowsPerWrite)) {
                auto settling = _settle(run);
                co_await settling;
            }
        }
    }
    auto settling = _settle(run);
    co_await settling;
    run->result.errorCount = int(run->result.errors.size());
    co_return std::move(run->result);
}

std::shared_ptr<ProductImportService> makeProductImportService(Ref &ref)
{
    return std::make_shared<ProductImportService>(scopeReader(ref, appDatabaseProvider),
                                                  scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider),
                                                  ref.read(categoryRepositoryProvider), ref.read(brandRepositoryProvider),
                                                  ref.read(unitRepositoryProvider));
}

NumberField ProductImportService::fieldOf(const QString &column)
{
    return columnField(column, QStringLiteral("flat"));
}

} // namespace velmora
