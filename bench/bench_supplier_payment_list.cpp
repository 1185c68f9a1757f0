// The two reports the supplier screens open with, each beside bare SQL over the same file and rows
// (SQLite's own interface on the calling thread, reading every column the program reads):
//
// - The payment list through a filter over 100,000 payments of 2,000 suppliers: cash or bank,
//   synced, amounts from 100 to 4,000, the first half of the year, suppliers whose name contains
//   "supplier 1", highest amount first. The program's figure runs from starting the watch to its
//   first list (the name look-up, the base statement on the database thread, the rows as records,
//   the supplier test and the sort in memory). Beside it: the base statement alone through the
//   program's database; the program's own steps by hand; and the same list from one statement,
//   with the supplier test and the order in SQL, so only the kept rows are read.
// - The dues report over 300,000 voucher lines for 5,000 suppliers through a filter (owing
//   suppliers, highest balance first): the dues list and the report worked from it, beside the
//   bare per-contact aggregate of credit and debit.
//
// The aim for both is within 1.5 times the bare figure. Wall-clock time, since the store works on
// the database thread.
//
// The supplier payment form's supplier picker over 5,000 suppliers, offscreen: opening it (to its
// first painted rows), then typing "Reem Al" and "ريم ال" a key every 100 ms and clearing the
// search, each with the longest stall of the event loop (stall_ms), whether every key reached the
// field (keys_kept, 1 when all did) and the time from the last key to the painted list of the
// whole text (result_ms); beside the bare search of the same rows.
//
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/ui/screens/supplier_payment_screen.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_search_bar.h"
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"
#include "support/percentiles.h"
#include "support/ui_stall.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr int kPaymentSuppliers = 2'000;
constexpr int kPayments = 100'000;
constexpr int kDuesSuppliers = 5'000;
constexpr int kVouchers = 150'000; // two lines each

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// 1 January 2026 00:00 UTC; a payment every two and a half minutes from there.
constexpr qint64 kYearStart = 1767225600;
constexpr qint64 kHalfYear = 181 * 86400;

void seedPayments(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO contacts (id, name, server_id, is_supplier) SELECT 's-' || i, 'Supplier ' || i, CAST(i AS TEXT), 1 FROM n"),
        {qint64(kPaymentSuppliers)}));
    // Methods in turn; one in ten waiting to be sent, one in four against an invoice, one in fifty
    // reversed; a check always with its number.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO supplier_payments (id, server_id, payment_number, supplier_id, purchase_invoice_id, payment_account_id, "
                       "amount, payment_method, check_number, payment_date, notes, voucher_id, synced, created_at, deleted_at) "
                       "SELECT 'p-' || i, CASE WHEN i % 10 = 0 THEN NULL ELSE CAST(i AS TEXT) END, "
                       "CASE WHEN i % 10 = 0 THEN NULL ELSE 'SP-' || i END, 's-' || (i % ? + 1), "
                       "CASE WHEN i % 4 = 0 THEN 'inv-' || i ELSE NULL END, 'a-cash', (i % 4500) + 0.75, "
                       "CASE i % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'bank' ELSE 'check' END, "
                       "CASE WHEN i % 3 = 2 THEN 'CHK-' || i ELSE NULL END, ? + i * 150, "
                       "CASE WHEN i % 5 = 0 THEN 'goods of week ' || (i % 52) ELSE NULL END, "
                       "CASE WHEN i % 10 = 0 THEN NULL ELSE CAST(5000 + i AS TEXT) END, i % 10 <> 0, ? + i * 150, "
                       "CASE WHEN i % 50 = 0 THEN ? + i * 150 + 60 ELSE NULL END FROM n"),
        {qint64(kPayments), qint64(kPaymentSuppliers), kYearStart, kYearStart, kYearStart}));
}

SupplierPaymentsFilterState paymentFilter()
{
    return SupplierPaymentsFilterState().copyWith({
        .dateRange = DateRange{QDateTime::fromSecsSinceEpoch(kYearStart), QDateTime::fromSecsSinceEpoch(kYearStart + kHalfYear - 1)},
        .supplierName = TextFilter{TextMatchMode::contains, QStringLiteral("supplier 1")},
        .paymentMethods = QStringList{QStringLiteral("cash"), QStringLiteral("bank")},
        .syncFlag = TernaryFlag::yes,
        .amountRange = AmountRange{100.0, 4000.0},
        .sort = AmountSort::desc,
    });
}

void seedDues(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                                            "('a-cash', '1110', 'Cash', 'asset', 'debit', 'main_cash'), "
                                            "('a-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable')")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO contacts (id, name, server_id, is_supplier) SELECT 's-' || i, 'Supplier ' || i, CAST(i AS TEXT), 1 FROM n"),
        {qint64(kDuesSuppliers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) "
                       "SELECT 'v-' || i, 'JV-' || i, 'JV', CASE WHEN i % 7 = 0 THEN 'draft' ELSE 'approved' END, "
                       "'s-' || (i % ? + 1), 1700000000 + i FROM n"),
        {qint64(kVouchers), qint64(kDuesSuppliers)}));
    // A purchase credits the payables, a payment debits them; amounts with fils.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT 'vi-' || i || '-ap', 'v-' || i, 'a-ap', 'Payables', "
                       "CASE WHEN i % 3 = 0 THEN (i % 997) + 0.25 ELSE 0 END, CASE WHEN i % 3 = 0 THEN 0 ELSE (i % 1009) + 0.5 END FROM n"),
        {qint64(kVouchers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT 'vi-' || i || '-cash', 'v-' || i, 'a-cash', 'Cash', "
                       "CASE WHEN i % 3 = 0 THEN 0 ELSE (i % 1009) + 0.5 END, CASE WHEN i % 3 = 0 THEN (i % 997) + 0.25 ELSE 0 END FROM n"),
        {qint64(kVouchers)}));
}

struct SeededStore {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);

    explicit SeededStore(const std::function<void(const std::shared_ptr<AppDatabase> &)> &seed) { seed(db); }
    ~SeededStore()
    {
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
};

// The seeded file, opened with SQLite's own interface.
struct BareFile {
    test::TestEnvironment folder;
    sqlite3 *db = nullptr;

    explicit BareFile(const std::function<void(const std::shared_ptr<AppDatabase> &)> &seed)
    {
        {
            ProviderScope scope;
            std::shared_ptr<AppDatabase> program = scope.read(appDatabaseProvider);
            seed(program);
            wait(program->close());
            program.reset();
            scope.disposeAll();
        }
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            db = nullptr;
    }
    ~BareFile() { sqlite3_close(db); }
};

size_t firstList(const std::shared_ptr<AppDatabase> &db, const SupplierPaymentsFilterState &filter)
{
    bool done = false;
    size_t listed = 0;
    WatchSubscription watch = SupplierPaymentsFilterQuery::watchMatching(
        db, filter,
        [&](std::vector<SupplierPayment> rows) {
            listed = rows.size();
            benchmark::DoNotOptimize(rows.data());
            done = true;
        },
        [&](std::exception_ptr) { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    watch.close();
    return listed;
}

void filteredPaymentListOf100000(benchmark::State &state)
{
    SeededStore store(seedPayments);
    const SupplierPaymentsFilterState filter = paymentFilter();
    size_t listed = 0;
    for (auto _ : state)
        listed = firstList(store.db, filter);
    if (listed == 0)
        state.SkipWithError("the filter kept no payment");
    state.counters["listed"] = double(listed);
    state.SetItemsProcessed(state.iterations() * kPayments);
}

// The base statement alone, read as records through the program's database (no watch, no supplier
// test, no sort): how much of the list's time is the database layer's.
void baseStatementThroughTheDatabase(benchmark::State &state)
{
    SeededStore store(seedPayments);
    const SupplierPaymentsFilterState filter = paymentFilter();
    size_t read = 0;
    for (auto _ : state) {
        const SupplierPaymentsTable &sp = store.db->supplierPayments();
        auto query = store.db->select(sp);
        query.where(SupplierPaymentsFilterQuery::_buildBase(sp, filter)).orderBy({sp.paymentDate.desc()});
        read = wait(query.get()).size();
    }
    state.counters["read"] = double(read);
    state.SetItemsProcessed(state.iterations() * kPayments);
}

// What a payment record holds, read the least way.
struct BarePayment {
    QString id, serverId, number, supplierId, invoiceId, accountId, method, cheque, notes, key, voucherId;
    double amount = 0;
    qint64 date = 0, created = 0;
    bool synced = false;
};

QString textAt(sqlite3_stmt *s, int at)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, at));
    return text ? QString::fromUtf8(text) : QString();
}

BarePayment readPayment(sqlite3_stmt *s)
{
    BarePayment p;
    p.id = textAt(s, 0);
    p.serverId = textAt(s, 1);
    p.number = textAt(s, 2);
    p.supplierId = textAt(s, 3);
    p.invoiceId = textAt(s, 4);
    p.accountId = textAt(s, 5);
    p.amount = sqlite3_column_double(s, 6);
    p.method = textAt(s, 7);
    p.cheque = textAt(s, 8);
    p.date = sqlite3_column_int64(s, 9);
    p.notes = textAt(s, 10);
    p.key = textAt(s, 11);
    p.voucherId = textAt(s, 12);
    p.synced = sqlite3_column_int(s, 13) != 0;
    p.created = sqlite3_column_int64(s, 14);
    return p;
}

#define BARE_COLUMNS                                                                                                                       \
    "SELECT id, server_id, payment_number, supplier_id, purchase_invoice_id, payment_account_id, amount, payment_method, check_number, "  \
    "payment_date, notes, idempotency_key, voucher_id, synced, created_at FROM supplier_payments "
#define BARE_CONDITIONS                                                                                                                    \
    "WHERE deleted_at IS NULL AND payment_date >= ? AND payment_date <= ? AND amount >= ? AND amount <= ? AND payment_method IN (?, ?) "   \
    "AND synced = 1 "

void bindBase(Statement &select)
{
    select.integer(1, kYearStart).integer(2, kYearStart + kHalfYear - 1).real(3, 100.0).real(4, 4000.0);
    select.text(5, QStringLiteral("cash")).text(6, QStringLiteral("bank"));
}

// The statement the program runs, read by hand, with the suppliers the name names looked up first,
// tested in memory, and the sort in memory: the program's own steps with nothing between.
void bareFilteredPaymentSelect(benchmark::State &state)
{
    BareFile file(seedPayments);
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    size_t listed = 0;
    {
        Statement names(file.db, "SELECT id FROM contacts WHERE is_supplier = 1 AND lower(name) LIKE ?");
        Statement select(file.db, BARE_COLUMNS BARE_CONDITIONS "ORDER BY payment_date DESC");
        for (auto _ : state) {
            names.text(1, QStringLiteral("%supplier 1%"));
            QSet<QString> scope;
            while (names.step())
                scope.insert(names.column(0));
            bindBase(select);
            std::vector<BarePayment> rows;
            while (select.step()) {
                BarePayment p = readPayment(select.s);
                if (scope.contains(p.supplierId))
                    rows.push_back(std::move(p));
            }
            std::sort(rows.begin(), rows.end(), [](const BarePayment &a, const BarePayment &b) { return a.amount > b.amount; });
            listed = rows.size();
            benchmark::DoNotOptimize(rows.data());
        }
    }
    if (listed == 0)
        state.SkipWithError("the filter kept no payment");
    state.counters["listed"] = double(listed);
    state.SetItemsProcessed(state.iterations() * kPayments);
}

// The same list from one statement, the supplier test and the order in SQL: what the least of it
// costs when only the kept rows are read.
void bareFilteredPaymentOneStatement(benchmark::State &state)
{
    BareFile file(seedPayments);
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    size_t listed = 0;
    {
        Statement select(file.db, BARE_COLUMNS BARE_CONDITIONS
                         "AND supplier_id IN (SELECT id FROM contacts WHERE is_supplier = 1 AND lower(name) LIKE ?) "
                         "ORDER BY amount DESC, payment_date DESC");
        for (auto _ : state) {
            bindBase(select);
            select.text(7, QStringLiteral("%supplier 1%"));
            std::vector<BarePayment> rows;
            while (select.step())
                rows.push_back(readPayment(select.s));
            listed = rows.size();
            benchmark::DoNotOptimize(rows.data());
        }
    }
    if (listed == 0)
        state.SkipWithError("the filter kept no payment");
    state.counters["listed"] = double(listed);
    state.SetItemsProcessed(state.iterations() * kPayments);
}

void duesReportOver300000Lines(benchmark::State &state)
{
    SeededStore store(seedDues);
    std::shared_ptr<SupplierDuesRepository> dues = store.scope->read(supplierDuesRepositoryProvider);
    const SupplierDuesFilterState filter = SupplierDuesFilterState().copyWith({.balanceStatus = BalanceStatus::owes, .sort = AmountSort::desc});
    size_t listed = 0;
    size_t kept = 0;
    for (auto _ : state) {
        const std::vector<SupplierDueSummary> rows = wait(dues->getSupplierDues());
        const SupplierDuesReport report = supplierDuesReport(rows, filter);
        listed = rows.size();
        kept = report.rows.size();
        benchmark::DoNotOptimize(report.total);
    }
    if (listed != size_t(kDuesSuppliers) || kept == 0)
        state.SkipWithError("not every supplier was listed");
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * kVouchers * 2);
}

void bareDuesAggregateOf5000(benchmark::State &state)
{
    BareFile file(seedDues);
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    size_t listed = 0;
    {
        Statement sums(file.db, "SELECT v.contact_id, SUM(vi.credit), SUM(vi.debit) FROM voucher_items vi "
                                "INNER JOIN vouchers v ON v.id = vi.voucher_id "
                                "WHERE v.status = 'approved' AND v.contact_id IS NOT NULL AND vi.account_id = ? GROUP BY v.contact_id");
        for (auto _ : state) {
            sums.text(1, QStringLiteral("a-ap"));
            listed = 0;
            double total = 0;
            while (sums.step()) {
                const QString contact = sums.column(0);
                total += sqlite3_column_double(sums.s, 1) - sqlite3_column_double(sums.s, 2);
                benchmark::DoNotOptimize(contact);
                ++listed;
            }
            benchmark::DoNotOptimize(total);
        }
    }
    if (listed != size_t(kDuesSuppliers))
        state.SkipWithError("not every supplier was summed");
    state.SetItemsProcessed(state.iterations() * kVouchers * 2);
}

constexpr int kPickerSuppliers = 5'000;

// One supplier in fifty is a Reem Al-…, one in fifty a ريم ال…; the rest numbered.
void seedPicker(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO contacts (id, name, phone, email, server_id, is_supplier) SELECT 's-' || i, "
                       "CASE i % 50 WHEN 0 THEN 'Reem Al-' || i WHEN 1 THEN 'ريم العلي ' || i ELSE 'Supplier ' || i END, "
                       "printf('0790%06d', i), 'supplier' || i || '@example.com', CAST(i AS TEXT), 1 FROM n"),
        {qint64(kPickerSuppliers)}));
}

// Made for each benchmark, as the other stores are: each has its own folder.
struct Picker {
    std::unique_ptr<SeededStore> store = std::make_unique<SeededStore>(&seedPicker);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Picker()
    {
        store->scope->bind(window.get());
        window->resize(1280, 800);
        window->show();
    }
    ~Picker()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

AdaptiveItemGridBase *pickerList(SupplierPickerSheet *sheet)
{
    return sheet->findChild<AdaptiveItemGridBase *>(QStringLiteral("supplierList"));
}

// The list shows `count` suppliers, painted.
bool showsSuppliers(SupplierPickerSheet *sheet, size_t count, bench::PaintCounter &paints, int paintedBefore)
{
    AdaptiveItemGridBase *list = pickerList(sheet);
    return !sheet->isLoading() && sheet->suppliers().size() == count && list && list->isVisible() && !list->builtIndexes().empty()
           && paints.paints > paintedBefore;
}

// Types `text` a key every 100 ms, then waits for its list; the stall over the typing and the wait.
void typeIntoPicker(benchmark::State &state, const QString &text, size_t expected)
{
    Picker p;
    std::vector<double> stalls, results;
    int kept = 1;
    for (auto _ : state) {
        auto *sheet = new SupplierPickerSheet(p.store->scope->read(contactRepositoryProvider), p.window.get());
        sheet->resize(640, 600);
        sheet->show();
        bench::PaintCounter paints(pickerList(sheet)->viewport());
        bench::waitUntil([&] { return showsSuppliers(sheet, kPickerSuppliers, paints, 0); });
        bench::idleFor(100);
        QWidget *editor = sheet->searchBar()->editor();
        editor->setFocus();
        bench::StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (k > 0)
                bench::idleFor(100);
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(text[k]), Qt::NoModifier);
        }
        clock.start();
        const int before = paints.paints;
        bench::waitUntil([&] { return showsSuppliers(sheet, expected, paints, before); });
        results.push_back(clock.nsecsElapsed() / 1e6);
        meter.stop();
        stalls.push_back(meter.longestMs());
        if (sheet->searchBar()->text() != text)
            kept = 0;
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(results.begin(), results.end());
    state.counters["stall_max_ms"] = stalls.back();
    state.counters["result_p50_ms"] = results[results.size() / 2];
    state.counters["result_max_ms"] = results.back();
    state.counters["keys_kept"] = kept;
    bench::reportLoad(state);
}

void pickerTypesLatin(benchmark::State &state)
{
    typeIntoPicker(state, QStringLiteral("Reem Al"), kPickerSuppliers / 50);
}

void pickerTypesArabic(benchmark::State &state)
{
    typeIntoPicker(state, QStringLiteral("ريم ال"), kPickerSuppliers / 50);
}

// Opening the picker to its first painted rows, and clearing a search back to every supplier.
void pickerOpensAndClears(benchmark::State &state)
{
    Picker p;
    std::vector<double> opens, clears, stalls;
    for (auto _ : state) {
        bench::StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        auto *sheet = new SupplierPickerSheet(p.store->scope->read(contactRepositoryProvider), p.window.get());
        sheet->resize(640, 600);
        sheet->show();
        bench::PaintCounter paints(pickerList(sheet)->viewport());
        bench::waitUntil([&] { return showsSuppliers(sheet, kPickerSuppliers, paints, 0); });
        opens.push_back(clock.nsecsElapsed() / 1e6);
        sheet->searchBar()->controller()->setText(QStringLiteral("Reem Al"));
        bench::waitUntil([&] { return showsSuppliers(sheet, kPickerSuppliers / 50, paints, 0); });
        bench::idleFor(50);
        clock.start();
        const int before = paints.paints;
        sheet->searchBar()->clear();
        bench::waitUntil([&] { return showsSuppliers(sheet, kPickerSuppliers, paints, before); });
        clears.push_back(clock.nsecsElapsed() / 1e6);
        bench::idleFor(200);
        meter.stop();
        stalls.push_back(meter.longestMs());
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(opens.begin(), opens.end());
    std::sort(clears.begin(), clears.end());
    std::sort(stalls.begin(), stalls.end());
    state.counters["first_rows_p50_ms"] = opens[opens.size() / 2];
    state.counters["clear_p50_ms"] = clears[clears.size() / 2];
    state.counters["stall_max_ms"] = stalls.back();
    bench::reportLoad(state);
}

// The picker's search as bare SQL: every column of the matching suppliers by name.
void barePickerSearch(benchmark::State &state)
{
    BareFile file(&seedPicker);
    Statement search(file.db, "SELECT * FROM contacts WHERE (name LIKE ?1 OR phone LIKE ?1 OR email LIKE ?1) AND is_supplier = 1 "
                               "ORDER BY name");
    const QString pattern = QString::fromUtf8(state.range(0) ? "%%" : "%Reem Al%");
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        search.text(1, pattern);
        rows = 0;
        while (search.step()) {
            for (int c = 0; c < sqlite3_column_count(search.s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(search.s, c));
            ++rows;
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = double(rows);
    bench::percentiles(state, std::move(ms));
}

} // namespace

BENCHMARK(filteredPaymentListOf100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(baseStatementThroughTheDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareFilteredPaymentSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareFilteredPaymentOneStatement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(duesReportOver300000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareDuesAggregateOf5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(barePickerSearch)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pickerOpensAndClears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(pickerTypesLatin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(pickerTypesArabic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
