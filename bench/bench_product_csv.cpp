// The product CSV file over a catalogue of 100,000 active products. The export as the screen runs
// it (the read on the database thread, the text made and flushed to disk off the UI thread) takes
// turns with the same SELECT run bare with SQLite on the calling thread writing the same bytes
// (checked equal once). The import of a 10,000-row file (each row checked, its category and unit
// found by name, the product stored and queued) takes turns with one bare transaction inserting
// the same product rows and queue entries. Each benchmark's time is the program's; the counters
// program_ms, bare_ms and ratio are the medians of the two sides and their quotient, and the
// import's progress_calls counts the calls of its progress function, which rises once per row to 1.
// The import of a 10 MB and of a 50 MB file (87,492 and 437,461 rows) runs once each, alone: its counters are the time, the
// process's peak resident memory while it ran (peak_rss_mb) and that peak above the memory held
// before it started (growth_mb); then the same rows and queue entries go in bare, in one
// transaction (bare_ms, and ratio, the import's time over it).
#include "core/db/app_database.h"
#include "core/db/row_support.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/product_export_service.h"
#include "features/products/data/product_import_service.h"
#include "features/units/data/unit_repository.h"
#include "support/bare_sqlite.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::bench::exec;
using velmora::bench::Statement;

namespace {

// Rounds of the import add rows to this same catalogue, so kProducts is its size only until the
// first import runs.
constexpr int kProducts = 100'000;
constexpr int kImportRows = 10'000;
// Ids and names count from 0 and rows pick theirs by remainder, so they run from c-0 to c-39 and
// from u-0 to u-7. A remainder taken with a larger number than these would name an id that has no
// row.
constexpr int kCategories = 40;
constexpr int kUnits = 8;

const char *const kFirst[] = {"Amber", "Basil", "Cedar", "Dune", "Ember", "Fig", "Garnet", "Harbor", "Indigo", "Jasmine"};
const char *const kSecond[] = {"Cream", "Juice", "Soap", "Tea", "Coffee", "Bread", "Cake", "Oil", "Salt", "Sugar"};

template <typename T> T wait(QCoro::Task<T> task)
{
    // waitFor runs an event loop until the task has finished, so what the database thread sends
    // back is still delivered while the caller stands here. The task is moved in because it cannot
    // be copied.
    return QCoro::waitFor(std::move(task));
}

// The word pairs repeat every 100 products and the number keeps each name unique: 123 gives word 3
// and word 12 % 10 = 2, so "Dune Soap 123".
QString productName(int i)
{
    return QString::fromLatin1(kFirst[i % 10]) + QLatin1Char(' ') + QString::fromLatin1(kSecond[(i / 10) % 10])
        + QStringLiteral(" ") + QString::number(i);
}

struct Catalogue {
    // Members are built in this order: the folder first, then the scope, then the database and the
    // two services that are read from the scope. Moving the scope below them would read through a
    // null pointer.
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<ProductExportService> exporter = scope->read(productExportServiceProvider);
    std::shared_ptr<ProductImportService> importer = scope->read(productImportServiceProvider);
    QString importFile;

    Catalogue()
    {
        // Nobody is signed in: the queue is only written, never pushed.
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        // The program opens (and migrates) the database; the catalogue goes in bare, in one transaction.
        wait(db->customStatement(QStringLiteral("SELECT 1")));
        sqlite3 *bare = nullptr;
        // This second connection writes beside the program's own. It is opened without the create
        // flag, so a wrong path throws here instead of leaving a new, empty database.
        if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        {
            // The block ends the statements' lives before sqlite3_close, which refuses to close a
            // connection that still has unfinalized statements.
            exec(bare, "BEGIN");
            Statement category(bare, "INSERT INTO categories (id, name, active) VALUES (?, ?, ?)");
            // Categories 9, 19, 29 and 39 are inactive. The import file names only Category 0 to
            // 8, so none of its rows meets an inactive one.
            for (int i = 0; i < kCategories; ++i)
                category.text(1, QStringLiteral("c-") + QString::number(i))
                    .text(2, QStringLiteral("Category ") + QString::number(i))
                    .integer(3, i % 10 == 9 ? 0 : 1)
                    .run();
            Statement unit(bare, "INSERT INTO units (id, name, active) VALUES (?, ?, 1)");
            for (int i = 0; i < kUnits; ++i)
                unit.text(1, QStringLiteral("u-") + QString::number(i)).text(2, QStringLiteral("Unit ") + QString::number(i)).run();
            Statement product(bare, "INSERT INTO products (id, name, name_ar, code, selling_price, purchase_price, quantity, tax, "
                                    "discount, category_id, unit_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < kProducts; ++i) {
                // Every tenth name needs quotes, every third product has an Arabic name, every fifth no code.
                product.text(1, QStringLiteral("p-") + QString::number(i))
                    .text(2, i % 10 == 0 ? QString(productName(i) + QStringLiteral(", large")) : productName(i));
                if (i % 3 == 0)
                    product.text(3, QStringLiteral("منتج ") + QString::number(i));
                // The code is stored as text, which keeps its leading zeros: product 1 gets
                // 00100001, while products 0 and 5 get none.
                if (i % 5 != 0)
                    product.text(4, QStringLiteral("00") + QString::number(100000 + i));
                // The values cycle with different periods so that neighbouring rows differ:
                // product 5 sells at 10 + 5 * 0.25 = 11.25, was bought at 9.5, has a stock of 5,
                // no tax and a discount of 2.
                product.real(5, 10.0 + (i % 97) * 0.25)
                    .real(6, 4.5 + (i % 13))
                    .real(7, double(i % 40))
                    .real(8, i % 7 == 0 ? 15.0 : 0.0)
                    .real(9, double(i % 3))
                    .text(10, QStringLiteral("c-") + QString::number(i % kCategories))
                    .text(11, QStringLiteral("u-") + QString::number(i % kUnits))
                    .run();
            }
            exec(bare, "COMMIT");
        }
        sqlite3_close(bare);

        QByteArray csv = "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,Category,Brand,Unit";
        // The Arabic name and the brand stay empty, yet their commas are written, so each row has
        // the header's twelve fields. Row 10 reads IMP10,Imported 10,,12.5,4,3,0,0,flat,Category
        // 1,,Unit 2. The line break comes before a row, so the file ends without one.
        for (int i = 0; i < kImportRows; ++i)
            csv += "\r\nIMP" + QByteArray::number(i) + ",Imported " + QByteArray::number(i) + ",,12.5,4,3,0,0,flat,Category "
                + QByteArray::number(i % 9) + ",,Unit " + QByteArray::number(i % kUnits);
        importFile = folder.documentsDir() + QStringLiteral("/import.csv");
        QFile file(importFile);
        // A short write counts as a failure too, since a cut file would import fewer rows than the
        // benchmark checks for.
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
            throw std::runtime_error("cannot write the import file");
    }
};

Catalogue &catalogue()
{
    // Built on the first call, which the benchmarks make before their timed loops. It is not
    // deleted: a static object would be destroyed after main returns, when the QCoreApplication
    // inside main is already gone.
    static Catalogue *c = new Catalogue;
    return *c;
}

// Opens a connection of the caller's own to the program's database file. The caller closes it,
// after its statements are gone.
sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    // The program's connection may hold a lock when the bare side wants to write. SQLite then
    // retries for up to 5 seconds instead of returning SQLITE_BUSY at once.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// ---- export --------------------------------------------------------------------------------------

bool startsFormula(unsigned char c)
{
    // These are the first characters that can make a spreadsheet take a cell for a formula. Tab
    // and the line breaks count as well as the four signs.
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\n';
}

// Appends one text field as the export writes it: an apostrophe before what looks like a formula,
// and quotes around a text that holds a comma, a quote or a line break. The result must equal the
// program's to the byte, or exportBesideBare stops with an error, so a change of the export's
// escaping has to be made here too.
void appendBareField(QByteArray &out, const char *text, int size)
{
    // Leading apostrophes are skipped to see what stands behind them. So =1 becomes '=1 and a
    // stored '=1 becomes ''=1, which keeps the two apart in the file, while 'abc stays as it is.
    int lead = 0;
    while (lead < size && text[lead] == '\'')
        ++lead;
    const bool guard = lead < size && startsFormula(static_cast<unsigned char>(text[lead]));
    bool quote = false;
    for (int i = 0; i < size && !quote; ++i)
        quote = text[i] == ',' || text[i] == '"' || text[i] == '\r' || text[i] == '\n';
    if (quote)
        out += '"';
    // The apostrophe goes inside the quotes, since it belongs to the field's value and not to the
    // CSV syntax around it.
    if (guard)
        out += '\'';
    if (!quote) {
        out.append(text, size);
        return;
    }
    // Within a quoted field a quote is written twice, so 5" pipe, large becomes "5"" pipe, large".
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

// The export's bytes, from the export's own query, with nothing between SQLite and the file.
QByteArray bareExportBytes(Statement &query)
{
    QByteArray out("\xEF\xBB\xBF");
    out += "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,Category,Brand,Unit";
    // The query is stepped to its end on each call, because the caller keeps one prepared
    // statement and runs it again in the next round.
    while (query.step()) {
        out += "\r\n";
        for (int c = 0; c < 12; ++c) {
            if (c > 0)
                out += ',';
            // Columns 3 to 7 are the numbers, from the selling price to the discount. They go
            // through dbText, as their digits have to match the program's text exactly, and need
            // no escaping.
            if (c >= 3 && c <= 7) {
                out += dbText(sqlite3_column_double(query.s, c)).toLatin1();
                continue;
            }
            // A NULL gives a null pointer and leaves the field empty, with its comma already
            // written. The size is asked for after the text, so that it is the length of the UTF-8
            // form.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query.s, c));
            if (text)
                appendBareField(out, text, sqlite3_column_bytes(query.s, c));
        }
    }
    return out;
}

void writeFlushed(const QString &path, const QByteArray &bytes)
{
    // Each round truncates and rewrites the same path. The fsync makes the bare side pay for
    // reaching the disk, as the export does. A write that takes fewer bytes than given is treated
    // as an error and not continued.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        throw std::runtime_error("bare write failed");
    ::close(fd);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's rounds in order. With an even count it returns the
// upper of the two middle values: of 8 rounds, the fifth smallest. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The program and the bare side take turns, the order flipping every round, so both meet the same
// load of a busy machine; the benchmark's own time is the program's.
void reportPair(benchmark::State &state, const std::vector<double> &program, const std::vector<double> &bare)
{
    state.counters["program_ms"] = median(program);
    state.counters["bare_ms"] = median(bare);
    // This is the quotient of the two medians, not the median of each round's quotient: 10, 12, 14
    // against 5, 6, 8 gives 12 / 6 = 2. A bare median of 0 gives 0 instead of a division by zero.
    state.counters["ratio"] = median(bare) > 0 ? median(program) / median(bare) : 0;
}

// Compares the two outputs once before any timing, then times whole exports in turns. Both sides
// read the same SQL from exportQuery, so the ratio shows the cost of what the program does around
// the query.
void exportBesideBare(benchmark::State &state)
{
    Catalogue &c = catalogue();
    sqlite3 *db = openBare();
    {
        Statement query(db, ProductExportService::exportQuery().toUtf8().constData());
        // The bare side writes what the program writes, byte for byte.
        const ExportResult first = wait(c.exporter->exportToCsv());
        QFile written(first.filePath);
        // A file that cannot be opened ends the benchmark just as differing bytes do: a ratio
        // between two sides doing different work would mean nothing.
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != bareExportBytes(query)) {
            state.SkipWithError("the bare export's bytes differ from the program's");
            sqlite3_close(db);
            return;
        }
        written.remove();
        const QString barePath = c.folder.documentsDir() + QStringLiteral("/bare_export.csv");
        std::vector<double> program, bare;
        int round = 0;
        int count = 0;
        for (auto _ : state) {
            // Declared outside the lambda because the program may run first or second, while its
            // time is recorded once both sides are done.
            double programMs = 0;
            const auto runProgram = [&] {
                QElapsedTimer timer;
                timer.start();
                const ExportResult result = wait(c.exporter->exportToCsv());
                // The clock is read before the exported file is removed, so the cleanup is not
                // counted.
                programMs = msSince(timer);
                count = result.count;
                QFile::remove(result.filePath);
            };
            const auto runBare = [&] {
                QElapsedTimer timer;
                timer.start();
                writeFlushed(barePath, bareExportBytes(query));
                bare.push_back(msSince(timer));
            };
            // Round 0 starts with the program, round 1 with the bare side, and so on, so neither
            // always finds the cache the other has just filled.
            if (round++ % 2 == 0) {
                runProgram();
                runBare();
            } else {
                runBare();
                runProgram();
            }
            program.push_back(programMs);
            // SetIterationTime takes seconds, hence the division. The benchmark is registered with
            // UseManualTime, so the bare side's share of the loop stays out of the reported time.
            state.SetIterationTime(programMs / 1000);
        }
        QFile::remove(barePath);
        reportPair(state, program, bare);
        state.counters["rows"] = count;
    }
    sqlite3_close(db);
}

// ---- import --------------------------------------------------------------------------------------

Json barePayload(const QString &id, int i)
{
    Json payload = Json::object();
    payload["local_id"] = id.toStdString();
    payload["name"] = "Imported " + std::to_string(i);
    payload["name_ar"] = nullptr;
    payload["product_code"] = "IMP" + std::to_string(i);
    payload["code"] = "IMP" + std::to_string(i);
    payload["selling_price"] = 12.5;
    payload["purchase_price"] = 4.0;
    payload["quantity"] = 3.0;
    payload["tax"] = 0.0;
    payload["discount"] = 0.0;
    payload["discount_type"] = "flat";
    payload["category_id"] = "c-" + std::to_string(i % 9);
    payload["brand_id"] = nullptr;
    payload["unit_id"] = "u-" + std::to_string(i % kUnits);
    payload["unit_type"] = "Unit " + std::to_string(i % kUnits);
    payload["unit_value"] = 1;
    payload["supplier_id"] = nullptr;
    payload["reorder_level"] = 0;
    payload["expiry_date"] = nullptr;
    payload["expiry_alert_days"] = nullptr;
    payload["multi_unit_enabled"] = false;
    return payload;
}

// Both sides add 10,000 products and their queue entries to the shared catalogue in each round and
// nothing is removed. Six rounds leave 120,000 more products, so later rounds work on larger
// tables, but both sides meet that growth alike.
void importBesideBare(benchmark::State &state)
{
    Catalogue &c = catalogue();
    sqlite3 *db = openBare();
    {
        // Values that are the same in every row stand in the SQL. The seven parameters are the id,
        // name, code, category, unit and the two times.
        Statement product(db, "INSERT INTO products (id, name, code, selling_price, purchase_price, quantity, tax, discount, "
                              "discount_type, category_id, unit_id, reorder_level, multi_unit_enabled, created_at, updated_at) "
                              "VALUES (?, ?, ?, 12.5, 4, 3, 0, 0, 'flat', ?, ?, 0, 0, ?, ?)");
        Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                            "idempotency_key, created_at) VALUES ('product', ?, 'create', ?, '/product/store', 'POST', 1, ?, ?)");
        std::vector<double> program, bare;
        int round = 0;
        int calls = 0;
        int imported = 0;
        // Holds over all the rounds: once a fraction fails to rise it stays false, while calls and
        // last describe the latest round only.
        bool rising = true;
        double last = 0;
        for (auto _ : state) {
            double programMs = 0;
            const auto runProgram = [&] {
                // Both start again for each import. If last kept the 1 of the round before, the
                // first fraction of the new one would count as not rising.
                calls = 0;
                last = 0;
                QElapsedTimer timer;
                timer.start();
                const ImportResult result = wait(c.importer->importFromCsv(c.importFile, [&](double fraction) {
                    ++calls;
                    // Strictly greater, so a fraction reported twice fails the check as well.
                    rising = rising && fraction > last;
                    last = fraction;
                }));
                programMs = msSince(timer);
                imported = result.imported;
            };
            const auto runBare = [&] {
                QElapsedTimer timer;
                timer.start();
                // One transaction means one commit for all 20,000 inserts instead of one for each.
                // It is closed within the turn, so the program's next import does not find the
                // write lock held.
                exec(db, "BEGIN");
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                for (int i = 0; i < kImportRows; ++i) {
                    // New ids in each round let the same rows go in again. The queue's idempotency
                    // key is made from the id, so it is new as well.
                    const QString id = newUuidV4();
                    product.text(1, id)
                        .text(2, QStringLiteral("Imported ") + QString::number(i))
                        .text(3, QStringLiteral("IMP") + QString::number(i))
                        .text(4, QStringLiteral("c-") + QString::number(i % 9))
                        .text(5, QStringLiteral("u-") + QString::number(i % kUnits))
                        .integer(6, now)
                        .integer(7, now)
                        .run();
                    queue.text(1, id)
                        .text(2, toJsonText(barePayload(id, i)))
                        .text(3, QStringLiteral("create-product-") + id)
                        .integer(4, now)
                        .run();
                }
                exec(db, "COMMIT");
                bare.push_back(msSince(timer));
            };
            if (round++ % 2 == 0) {
                runProgram();
                runBare();
            } else {
                runBare();
                runProgram();
            }
            program.push_back(programMs);
            state.SetIterationTime(programMs / 1000);
        }
        // Checked after the loop, so the counts are those of the last round. The comparison with
        // 1.0 is exact: a final fraction just below 1 would fail.
        if (imported != kImportRows || calls != kImportRows || !rising || last != 1.0)
            state.SkipWithError("the import did not create every row with its progress rising to 1");
        reportPair(state, program, bare);
        state.counters["progress_calls"] = calls;
        state.counters["rows"] = imported;
    }
    sqlite3_close(db);
}

// ---- a large file ----------------------------------------------------------------------------------

// A 50 MB file; a 10 MB one has a fifth of the rows.
constexpr int kLargeRows = 437'461;

// The resident memory of this process in MB: now (VmRSS) or its peak (VmHWM).
double residentMb(const char *field)
{
    // Looks for the line that starts with the given field, colon included. "VmRSS:   123456 kB"
    // leaves 123456 after the trim and the split, which is 120.6 MB. It returns 0 where the file
    // cannot be opened or has no such field.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Rows of about 120 bytes, as a shop's spreadsheet has them: an Arabic name, a quoted English one
// on every tenth row, twenty categories, five brands and units.
QString writeLargeFile(const QString &folder, int rows)
{
    const QString path = folder + QStringLiteral("/large_import.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the large import file");
    // The literal is split after the byte order mark because C is a hexadecimal digit: joined, the
    // compiler would read it as part of the last escape.
    QByteArray chunk = "\xEF\xBB\xBF" "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,"
                       "Category,Brand,Unit";
    const QByteArray arabic = QStringLiteral("منتج مستورد ").toUtf8();
    for (int i = 0; i < rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The names of every tenth row hold a comma and so need their quotes. The separator before
        // the name is part of this piece.
        const QByteArray name = i % 10 == 0 ? QByteArray(",\"Large store item " + n + ", boxed\"") : QByteArray(",Large store item " + n);
        // Row 1 starts with LRG1000001 and continues with 10.25, 5.5, 1, 0, 0 and flat after its
        // two names. Counting from 1000000 keeps all the codes equally long. The Large category
        // names are not among those the catalogue was filled with, while Unit 0 to 4 are.
        chunk += "\r\nLRG" + QByteArray::number(1000000 + i) + name + ',' + arabic + n + ',' + QByteArray::number(10 + (i % 97) * 0.25) + ',' + QByteArray::number(4.5 + (i % 13)) + ','
            + QByteArray::number(i % 40) + ',' + (i % 7 == 0 ? "15" : "0") + ",0,flat,Large category " + QByteArray::number(i % 20)
            + ",Brand " + QByteArray::number(i % 5) + ",Unit " + QByteArray::number(i % 5);
        // Written out each time a megabyte has gathered, so making a 50 MB file does not take 50
        // MB of memory.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // Writes what is left below the limit. The QFile closes as the function returns, so its
    // buffered bytes are in the file before the import opens it.
    file.write(chunk);
    return path;
}

void importLargeFile(benchmark::State &state)
{
    Catalogue &c = catalogue();
    const int rows = int(state.range(0));
    const QString path = writeLargeFile(c.folder.documentsDir(), rows);
    for (auto _ : state) {
        // Read before the import starts, as the level that growth_mb is counted from.
        const double before = residentMb("VmRSS:");
        // Writing 5 resets the peak to the present size, so VmHWM is the import's own peak.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // QFile buffers the write, so the 5 reaches the kernel only here. Without the close the
        // peak would still be the old one while the import runs.
        clear.close();
        int calls = 0;
        QElapsedTimer timer;
        timer.start();
        const ImportResult result = wait(c.importer->importFromCsv(path, [&](double) { ++calls; }));
        const double programMs = msSince(timer);
        state.SetIterationTime(programMs / 1000);
        // Read before the bare side starts, whose own memory could otherwise raise the peak.
        const double peak = residentMb("VmHWM:");
        if (result.imported != rows)
            state.SkipWithError("the large import did not create every row");
        state.counters["rows"] = result.imported;
        state.counters["file_mb"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
        state.counters["peak_rss_mb"] = peak;
        state.counters["growth_mb"] = peak - before;
        state.counters["progress_calls"] = calls;
        // The same rows and queue entries inserted bare, in one transaction, into the same tables (the
    // brand left empty: the bare side makes no brands).
        state.PauseTiming();
        sqlite3 *db = openBare();
        {
            // Parameter 10, the brand, is not bound below, and SQLite takes an unbound parameter
            // as NULL. The numbering therefore jumps from 9 to 11.
            Statement product(db, "INSERT INTO products (id, name, name_ar, code, selling_price, purchase_price, quantity, tax, "
                                  "discount, discount_type, category_id, brand_id, unit_id, reorder_level, multi_unit_enabled, "
                                  "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 'flat', ?, ?, ?, 0, 0, ?, ?)");
            Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                                "idempotency_key, created_at) VALUES ('product', ?, 'create', ?, '/product/store', 'POST', 1, ?, ?)");
            // Started after both statements are prepared, so the time covers the transaction from
            // BEGIN to COMMIT.
            QElapsedTimer bare;
            bare.start();
            exec(db, "BEGIN");
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (int i = 0; i < rows; ++i) {
                const QString id = newUuidV4();
                const QString n = QString::number(i);
                // The values follow writeLargeFile's formulas for the same i. A change to one has
                // to be made in the other, or the two sides store different products.
                product.text(1, id)
                    .text(2, i % 10 == 0 ? QString(QStringLiteral("Large store item ") + n + QStringLiteral(", boxed"))
                                         : QString(QStringLiteral("Large store item ") + n))
                    .text(3, QStringLiteral("منتج مستورد ") + n)
                    .text(4, QStringLiteral("LRG") + QString::number(1000000 + i))
                    .real(5, 10 + (i % 97) * 0.25)
                    .real(6, 4.5 + (i % 13))
                    .real(7, double(i % 40))
                    .real(8, i % 7 == 0 ? 15.0 : 0.0)
                    .text(9, QStringLiteral("c-") + QString::number(i % 20))
                    .text(11, QStringLiteral("u-") + QString::number(i % 5))
                    .integer(12, now)
                    .integer(13, now)
                    .run();
                queue.text(1, id)
                    .text(2, toJsonText(barePayload(id, i)))
                    .text(3, QStringLiteral("create-product-") + id)
                    .integer(4, now)
                    .run();
            }
            exec(db, "COMMIT");
            const double bareMs = msSince(bare);
            state.counters["bare_ms"] = bareMs;
            // Each side runs once here, so this divides two single times, not medians, and a
            // passing load can move it.
            state.counters["ratio"] = programMs / bareMs;
        }
        sqlite3_close(db);
        state.ResumeTiming();
    }
    QFile::remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the first benchmark runs: wait needs the application object for its event
    // loop.
    QCoreApplication app(argc, argv);
    // Benchmarks run in the order they are registered. The export comes first so that it reads the
    // catalogue before the imports enlarge it. The even numbers of rounds let each side go first
    // equally often: 4 times in 8 here, 3 in 6 for the import.
    benchmark::RegisterBenchmark("export/100000 products beside a bare SELECT", exportBesideBare)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
    benchmark::RegisterBenchmark("import/10000 rows beside a bare transaction", importBesideBare)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
    // The argument is the number of rows. The division is whole: 437,461 / 5 gives 87,492. A
    // single iteration keeps the memory figures those of one import.
    benchmark::RegisterBenchmark("import/a large file (rows)", importLargeFile)
        ->Arg(kLargeRows / 5)->Arg(kLargeRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the arguments it knows, so whatever is left is a mistyped option. The
    // program then ends with 1 before the catalogue is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
