// The contact exports at a busy shop's size, each beside the bare work it stands on, the two sides
// taking turns (the order flipping every round) so both meet the same load of a busy machine:
// - the CSV export of 100,000 contacts as the screen runs it (the read on the database thread, the
//   text made and flushed off the UI thread) beside the same SELECT run bare with SQLite writing
//   the same bytes (checked equal once);
// - the import of a 10,000-row file offline (each row checked and created through the contact
//   store, its row and queue entry in one transaction, one row after another) beside bare inserts
//   of the same rows and queue entries, one transaction per row as the store's contract has it;
// - the statement workbook of 50,000 lines beside a bare libxlsxwriter loop writing the same cells.
// Each benchmark's time is the program's; program_ms, bare_ms and ratio are the medians of the two
// sides and their quotient. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/csv.h"
#include "features/contacts/data/contact_export_service.h"
#include "features/contacts/data/contact_import_service.h"
#include "features/contacts/data/contact_repository.h"
#include "features/contacts/data/contact_statement_export_service.h"
#include "support/bare_sqlite.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::bench::exec;
using velmora::bench::Statement;

namespace {

// These sizes are also written out in the benchmark names in main, which don't follow a change
// made here.
constexpr int kContacts = 100'000;
constexpr int kImportRows = 10'000;
constexpr int kLines = 50'000;

// Blocks the caller while an event loop runs on this thread, so a task that hops to another thread
// can still come back and finish.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so the caller's samples keep their order. For an even count it picks the upper of
// the two middle values: of six rounds, the fourth smallest. No samples give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A ratio of 1.5 means the program needs half as much time again as the bare side, for example 30
// ms against 20 ms. A bare median of 0 gives ratio 0 instead of a division by zero.
void reportPair(benchmark::State &state, const std::vector<double> &program, const std::vector<double> &bare)
{
    state.counters["program_ms"] = median(program);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(bare) > 0 ? median(program) / median(bare) : 0;
}

// Runs both sides, flipping the order each round.
template <typename Program, typename Bare> void alternate(benchmark::State &state, Program program, Bare bare)
{
    // Each side is a callable that times itself and returns milliseconds, so it can keep setup and
    // cleanup out of its own figure.
    std::vector<double> programMs, bareMs;
    int round = 0;
    for (auto _ : state) {
        double p = 0;
        double b = 0;
        // Even rounds start with the program and odd ones with the bare side, so over six rounds
        // each goes first three times and neither always profits from a warm cache.
        if (round++ % 2 == 0) {
            p = program();
            b = bare();
        } else {
            b = bare();
            p = program();
        }
        programMs.push_back(p);
        bareMs.push_back(b);
        // The library takes seconds here, hence the division. Only the program's share is reported
        // as the iteration's time, which works only for benchmarks registered with UseManualTime.
        state.SetIterationTime(p / 1000);
    }
    reportPair(state, programMs, bareMs);
}

// The declaration order carries the setup: the test environment first, then the offline monitor,
// which the scope takes as an override, and then the database read from that scope.
struct Shop {
    test::TestEnvironment folder;
    std::shared_ptr<ConnectivityMonitor> offline = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    // Nothing leaves the machine: the device is offline and no tenant is signed in.
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        connectivityMonitorProvider.overrideWithValue(offline),
    });
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<ContactExportService> exporter;
    std::shared_ptr<ContactImportService> importer;
    QString importFile;

    // Fills the contacts with one recursive INSERT, which SQLite commits once. The first matching
    // CASE wins: row 30 divides by both 10 and 3 and becomes "Contact, 30", whose comma forces the
    // quotes. It is a supplier and not a customer, with a balance of 30 * 12.5 - 1000 = -625.
    Shop()
    {
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        // Every tenth name needs quotes, every third has an Arabic name, every seventh phone a "+".
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO contacts (id, name, phone, email, address, is_customer, is_supplier, is_employee, "
                           "tax_number, balance, synced) "
                           "SELECT 'c-' || i, CASE WHEN i % 10 = 0 THEN 'Contact, ' || i WHEN i % 3 = 0 THEN 'جهة ' || i "
                           "ELSE 'Contact ' || i END, CASE WHEN i % 7 = 0 THEN printf('+4930%06d', i) ELSE printf('05%08d', i) END, "
                           "CASE WHEN i % 5 = 0 THEN 'c' || i || '@shop.example' END, CASE WHEN i % 4 = 0 THEN 'Street ' || i END, "
                           "i % 3 <> 0, i % 3 = 0, i % 11 = 0, CASE WHEN i % 6 = 0 THEN 'T' || i END, (i % 200) * 12.5 - 1000, 1 FROM n"),
            {qint64(kContacts)}));
        exporter = scope->read(contactExportServiceProvider);
        importer = scope->read(contactImportServiceProvider);

        QByteArray csv = "Name,Phone,Email,Address,Is Customer (1/0),Is Supplier (1/0),Is Employee (1/0),Tax Number";
        // Row 0 reads "Imported 0,0510000000,,,1,0,0,", eight fields as in the header. The line
        // break leads each row, so the file ends without one. The numbers from 10000000 up give
        // every row its own phone and stay clear of the filled contacts, whose 05 numbers end at
        // 0500100000.
        for (int i = 0; i < kImportRows; ++i)
            csv += "\r\nImported " + QByteArray::number(i) + ",05" + QByteArray::number(10000000 + i) + ",,,1,0,0,";
        importFile = folder.documentsDir() + QStringLiteral("/import.csv");
        QFile file(importFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
            throw std::runtime_error("cannot write the import file");
    }
};

// Made on the first call and shared by all three benchmarks, each of which asks for it before its
// rounds begin. It is never deleted, so nothing is torn down after the application object has
// gone.
Shop &shop()
{
    static Shop *s = new Shop;
    return *s;
}

// Opens a second connection to the file the program already has open. The caller owns it and
// closes it.
sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    // The program's connection may hold a lock at that moment; this waits up to five seconds for
    // it instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Returns only once fsync has handed the bytes to the disk, since the program's export is flushed
// too. A write that takes fewer bytes than asked counts as a failure. Truncating lets each round
// reuse the same path.
void writeFlushed(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        throw std::runtime_error("bare write failed");
    ::close(fd);
}

// ---- export --------------------------------------------------------------------------------------

QByteArray bareExportBytes(Statement &query)
{
    // Uses the program's own CSV writer and headers, so the two files can be compared byte for
    // byte and the difference in time lies in what surrounds them. The statement is stepped to its
    // end; the caller has to reset it before the next use.
    CsvWriter w;
    for (const QString &h : ContactExportService::headers())
        w.text(h);
    w.endRow();
    while (query.step()) {
        for (int c = 0; c < 8; ++c) {
            // Columns 4 to 6 are flags, written as the text 1 for any nonzero value and 0
            // otherwise. The other columns below 8 are plain text, and column 8 is written as a
            // number after the loop.
            if (c >= 4 && c <= 6) {
                w.text(sqlite3_column_int64(query.s, c) != 0 ? QStringLiteral("1") : QStringLiteral("0"));
                continue;
            }
            // SQL NULL comes back as a null pointer and becomes an empty field. The length is
            // asked after the text, so it is that of the UTF-8 form just fetched.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(query.s, c));
            w.text(text ? QString::fromUtf8(text, sqlite3_column_bytes(query.s, c)) : QString());
        }
        w.number(sqlite3_column_double(query.s, 8));
        w.endRow();
    }
    return w.fileBytes();
}

void exportBesideBare(benchmark::State &state)
{
    Shop &s = shop();
    sqlite3 *db = openBare();
    {
        Statement query(db, ContactExportService::exportQuery().toUtf8().constData());
        // An untimed first export, compared with the bare bytes so that the rounds are known to do
        // the same work.
        const ContactExportResult first = wait(s.exporter->exportToCsv());
        QFile written(first.filePath);
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != bareExportBytes(query)) {
            state.SkipWithError("the bare export's bytes differ from the program's");
            sqlite3_close(db);
            return;
        }
        written.remove();
        // The comparison has stepped the query to its end; this rewinds it for the first round.
        sqlite3_reset(query.s);
        const QString barePath = s.folder.documentsDir() + QStringLiteral("/bare_export.csv");
        int count = 0;
        alternate(
            state,
            [&] {
                QElapsedTimer timer;
                timer.start();
                const ContactExportResult result = wait(s.exporter->exportToCsv());
                // Read before the file is removed, so the cleanup isn't charged to the program.
                const double ms = msSince(timer);
                count = result.count;
                QFile::remove(result.filePath);
                return ms;
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                writeFlushed(barePath, bareExportBytes(query));
                // Leaves the query ready for the next round; the bare side bears this small cost
                // itself.
                sqlite3_reset(query.s);
                return msSince(timer);
            });
        QFile::remove(barePath);
        state.counters["rows"] = count;
    }
    sqlite3_close(db);
}

// ---- import --------------------------------------------------------------------------------------

void importBesideBare(benchmark::State &state)
{
    Shop &s = shop();
    sqlite3 *db = openBare();
    {
        // The inner block finalizes both statements before sqlite3_close, which would refuse while
        // they exist.
        Statement contact(db, "INSERT INTO contacts (id, name, phone, is_customer, is_supplier, is_employee, balance, synced, "
                              "created_at, updated_at) VALUES (?, ?, ?, 1, 0, 0, 0, 0, ?, ?)");
        Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                            "idempotency_key, created_at) VALUES ('contact', ?, 'create', ?, '/contacts', 'POST', 1, ?, ?)");
        int imported = 0;
        int calls = 0;
        alternate(
            state,
            [&] {
                // Starts again each round, so the check after the rounds compares the last round's
                // calls with one per row.
                calls = 0;
                QElapsedTimer timer;
                timer.start();
                const ContactImportResult result = wait(s.importer->importFromCsv(s.importFile, [&](double) { ++calls; }));
                imported = result.imported;
                return msSince(timer);
            },
            [&] {
                QElapsedTimer timer;
                timer.start();
                // One timestamp serves all the bare rows, while the ids and keys are made anew for
                // each.
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                for (int i = 0; i < kImportRows; ++i) {
                    const QString id = newUuidV4();
                    const QString key = newUuidV4();
                    Json payload = Json::object();
                    payload["name_ar"] = "Imported " + std::to_string(i);
                    payload["name_en"] = payload["name_ar"];
                    payload["is_customer"] = true;
                    payload["is_supplier"] = false;
                    payload["is_employee"] = false;
                    payload["idempotency_key"] = key.toStdString();
                    payload["phone"] = "05" + std::to_string(10000000 + i);
                    // Every contact and its queue entry commit together and apart from the next
                    // pair, so this side pays for 10,000 commits.
                    exec(db, "BEGIN");
                    contact.text(1, id)
                        .text(2, QStringLiteral("Imported ") + QString::number(i))
                        .text(3, QStringLiteral("05") + QString::number(10000000 + i))
                        .integer(4, now)
                        .integer(5, now)
                        .run();
                    queue.text(1, id).text(2, toJsonText(payload)).text(3, key).integer(4, now).run();
                    exec(db, "COMMIT");
                }
                return msSince(timer);
            });
        // Fast but incomplete work must not pass as a result: fewer rows created, or a number of
        // progress calls other than one per row, marks the benchmark as failed.
        if (imported != kImportRows || calls != kImportRows)
            state.SkipWithError("the import did not create every row with its progress");
        state.counters["rows"] = imported;
    }
    sqlite3_close(db);
}

// ---- workbook ------------------------------------------------------------------------------------

std::vector<StatementEntry> statementLines()
{
    std::vector<StatementEntry> out;
    out.reserve(kLines);
    double balance = 0;
    for (int i = 0; i < kLines; ++i) {
        StatementEntry e;
        e.date = QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(10, 0));
        e.voucherNumber = QStringLiteral("JV-%1").arg(i, 6, 10, QLatin1Char('0'));
        e.description = QStringLiteral("POS Sale #") + QString::number(i);
        e.debit = i % 4 == 0 ? 0 : 115;
        e.credit = i % 4 == 0 ? 115 : 0;
        // Of every four lines the first credits 115 and the other three debit it. The balance runs
        // -115, 0, 115, 230 and so gains 230 with each group of four.
        balance += e.debit - e.credit;
        e.balance = balance;
        out.push_back(std::move(e));
    }
    return out;
}

// The same cells with nothing between the lines and libxlsxwriter.
QByteArray bareWorkbook(const std::vector<StatementEntry> &lines, const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(file.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Statement");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    worksheet_merge_range(sheet, 0, 0, 0, 5, "Account Statement", bold);
    const char *heads[] = {"Date", "Voucher", "Description", "Debit", "Credit", "Balance"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 7, lxw_col_t(c), heads[c], bold);
    // Rows count from 0: the title is in row 0, the headings in row 7, and the lines follow
    // directly from row 8.
    lxw_row_t row = 8;
    for (const StatementEntry &e : lines) {
        const QDate d = e.date.date();
        // A date such as 2024-01-01 needs 11 bytes with its terminator, so 16 are enough.
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year(), d.month(), d.day());
        worksheet_write_string(sheet, row, 0, date, nullptr);
        worksheet_write_string(sheet, row, 1, e.voucherNumber.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, row, 2, e.description.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 3, e.debit, nullptr);
        worksheet_write_number(sheet, row, 4, e.credit, nullptr);
        worksheet_write_number(sheet, row, 5, e.balance, nullptr);
        ++row;
    }
    // The file is written out here, and closing also frees the book with its sheet and formats;
    // none of them may be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("bare workbook failed");
    // Reads the file back so that this side, like buildXlsx, ends with the workbook's bytes in
    // memory.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void workbookBesideBare(benchmark::State &state)
{
    Shop &s = shop();
    ContactStatementExportService service(nullptr, nullptr);
    // Built once before the rounds, so both sides get the same lines and neither pays for making
    // them.
    const std::vector<StatementEntry> lines = statementLines();
    Contact contact;
    contact.name = QStringLiteral("Ali Hassan");
    contact.isCustomer = true;
    const QString barePath = s.folder.documentsDir() + QStringLiteral("/bare.xlsx");
    qint64 size = 0;
    alternate(
        state,
        [&] {
            QElapsedTimer timer;
            timer.start();
            size = service.buildXlsx({100, 200, 100}, contact, std::nullopt, std::nullopt, lines, false).size();
            return msSince(timer);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(bareWorkbook(lines, barePath));
            return msSince(timer);
        });
    QFile::remove(barePath);
    state.counters["bytes"] = double(size);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // UseManualTime makes the library use the time alternate reports; otherwise the bare side's
    // work would be counted as well.
    benchmark::RegisterBenchmark("export/100000 contacts beside a bare SELECT", exportBesideBare)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
    // A single round starts with the program, so the importer runs before the bare side has
    // written the same names and phones to the table.
    benchmark::RegisterBenchmark("import/10000 rows offline beside bare inserts", importBesideBare)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("xlsx/50000 lines beside a bare libxlsxwriter loop", workbookBesideBare)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the run here, before any database is filled.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
