// The two HR screens that grow with the business, offscreen at 1280 x 800: the attendance screen's
// daily view of 1,000 employees (each with a record of the day) and a payroll detail of 1,000
// items. "Open" runs from building the screen to its first painted frame of cards, the reads on
// the database thread included; "scroll" is one 80-pixel step with the cards that come into view
// built and the list painted. The bare sides measured in the same run: the same rows read with
// one prepared SQLite statement on the calling thread (for opening), and the same scroll over
// rows of two plain labels in the same item grid (for scrolling).
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/hr/ui/screens/attendance_screen.h"
#include "features/hr/ui/screens/payroll_detail_screen.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"
#include "support/ui_stall.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;
using velmora::bench::Statement;

namespace {

// Seeds one temporary database, then times two screens against bare counterparts on it. The first
// call to shop() creates the data, the window and a read-only SQLite connection, and the later
// benchmarks reuse them. The open and scroll templates take a maker and a grid getter, so one
// timing loop serves both screens. Each loop collects its own milliseconds per iteration and hands
// them to percentiles(), which turns them into counters. The QApplication must exist before shop()
// is first called, because Shop holds a widget.
constexpr int kRows = 1'000;
constexpr int kStep = 80;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Local midnight in seconds. The seed stores this value as the record's date and the bare query
// uses it as the inclusive lower bound, so a seeded record sits exactly on the start of its range.
qint64 todayMidnight()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning the base result leaves the event unconsumed, so the watched widget still
        // paints. The count rises before the widget handles the event.
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The fixture shared by the benchmarks. Members are built in declaration order, so the temporary
// environment exists before the provider scope that opens the database. The constructor waits for
// each insert in turn, because attendances and payroll items are selected from the contacts
// inserted first.
struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;
    sqlite3 *bare = nullptr;

    Shop()
    {
        auto db = scope->read(appDatabaseProvider);
        const qint64 day = todayMidnight();
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO contacts (id, name, phone, is_employee) "
                           "SELECT printf('c-%04d', i), printf('Employee %04d', i), '0555000000', 1 FROM n"),
            {qint64(kRows)}));
        // One record per contact, with the status chosen by rowid % 5. Rowid 10 gives 0: present,
        // in at 09:00, out at 17:00. Rowid 11 gives 1: late, in at 09:00 and no check-out. Rowid
        // 12 gives 2: absent with both times NULL, since a CASE without ELSE yields NULL.
        wait(db->customStatement(
            QStringLiteral("INSERT INTO attendances (id, contact_id, date, status, check_in, check_out) "
                           "SELECT 'a-' || id, id, ?, CASE rowid % 5 WHEN 0 THEN 'present' WHEN 1 THEN 'late' WHEN 2 THEN 'absent' "
                           "WHEN 3 THEN 'half_day' ELSE 'leave' END, CASE WHEN rowid % 5 < 2 THEN '09:00' END, "
                           "CASE WHEN rowid % 5 = 0 THEN '17:00' END FROM contacts"),
            {day}));
        wait(db->customStatement(QStringLiteral("INSERT INTO payrolls (id, reference, month, year, status, total_amount) "
                                                "VALUES ('p-1', 'PAY-2026-03', 3, 2026, 'approved', 0)"),
                                 {}));
        // The amounts are the same on each item; only the status varies. Rowid 3 is paid, 4 and 5
        // are pending, 6 is paid again.
        wait(db->customStatement(
            QStringLiteral("INSERT INTO payroll_items (id, payroll_id, contact_id, base_salary, allowances, deductions, days_worked, "
                           "days_absent, net_salary, status) SELECT 'i-' || id, 'p-1', id, 3000, 500, 200, 20, 2, 3100, "
                           "CASE WHEN rowid % 3 = 0 THEN 'paid' ELSE 'pending' END FROM contacts"),
            {}));
        const QString file = appDatabaseFilePath();
        // Opened after the inserts have finished, so the bare reads find the full data. NOMUTEX
        // drops SQLite's own locking on this connection, which must therefore never be used by two
        // threads at once; the benchmarks step it on the calling thread.
        if (sqlite3_open_v2(file.toUtf8().constData(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the seeded file");
        // The scope is bound before a screen is built, since the screens are created later as
        // children of this window.
        scope->bind(&window);
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
    }
};

Shop &shop()
{
    // Built on first use, which the benchmarks do ahead of their loops, so seeding is not timed. A
    // static object would be destroyed after main has already destroyed the QApplication, too late
    // for a widget; the pointer is never deleted.
    static Shop *s = new Shop; // lives to the end of the run
    return *s;
}

// Takes the samples by value because it sorts them. The index is rounded down: 300 samples give
// p50 at index 150 and p99 at 297. With 30 samples p99 is index 29, the same sample as the
// maximum. An empty list sets no counters.
void percentiles(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}

// Builds the screen, waits for its first frame with cards and hands back the grid.
// stall_max_ms: the longest the event loop was held from building the screen to 300 ms after its
// first frame of cards (the cards' own reads, such as a month's counts, included).
template <typename Screen, typename Make, typename Grid>
void openScreen(benchmark::State &state, Make make, Grid grid)
{
    Shop &s = shop();
    std::vector<double> ms, stalls;
    for (auto _ : state) {
        // The meter starts before the screen is built, so time the constructor spends on this
        // thread counts as a stall as well.
        bench::StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        Screen *screen = make(&s.window);
        screen->resize(s.window.size());
        screen->show();
        PaintCounter paints;
        AdaptiveItemGridBase *list = grid(screen);
        list->viewport()->installEventFilter(&paints);
        // The rows arrive from the database thread, so the event loop has to keep running here.
        // The wait ends once the grid is visible, holds built cards and has received a paint.
        bench::waitUntil([&] { return !list->builtIndexes().empty() && paints.paints > 0 && list->isVisible(); });
        ms.push_back(clock.nsecsElapsed() / 1e6);
        // The opening time is already taken. The idle period serves only the stall meter, and
        // neither it nor the teardown counts towards the benchmark's time.
        state.PauseTiming();
        bench::idleFor(300);
        meter.stop();
        stalls.push_back(meter.longestMs());
        list->viewport()->removeEventFilter(&paints);
        delete screen;
        // Naming the event type delivers pending deleteLater() calls, which processEvents() alone
        // can leave queued. Leftovers of this screen then don't run into the next iteration's
        // time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    percentiles(state, ms);
    std::sort(stalls.begin(), stalls.end());
    state.counters["stall_p50_ms"] = stalls[stalls.size() / 2];
    state.counters["stall_max_ms"] = stalls.back();
    bench::reportLoad(state);
}

// Opens the screen once, outside the timing, and then scrolls that same instance. Each iteration
// moves the bar, delivers the resulting events and paints into a pixmap, so a sample covers the
// whole step without waiting for the event loop to schedule a paint.
template <typename Screen, typename Make, typename Grid>
void scrollScreen(benchmark::State &state, Make make, Grid grid)
{
    Shop &s = shop();
    Screen *screen = make(&s.window);
    screen->resize(s.window.size());
    screen->show();
    AdaptiveItemGridBase *list = grid(screen);
    // Scrolling an empty grid would measure nothing, so this blocks between events until the first
    // cards are built.
    while (list->builtIndexes().empty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QScrollBar *bar = list->verticalScrollBar();
    QPixmap canvas(list->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += kStep;
        // Past the end the list returns to the top. With a maximum of 200 the positions run 80,
        // 160, 0, 80, so the sample at the wrap is a jump rather than an 80-pixel step.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        // Widgets handed to deleteLater() during the step are freed inside the timed part, so
        // their cost belongs to the step that dropped them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // render() paints synchronously, whereas update() would only queue a paint for later.
        list->viewport()->render(&canvas);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Read before the screen is deleted. This is the number of cards built at the final position,
    // not a peak.
    state.counters["built"] = double(list->builtIndexes().size());
    state.counters["content_px"] = double(list->contentHeight());
    percentiles(state, ms);
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AttendanceScreen *makeAttendance(QWidget *parent)
{
    return new AttendanceScreen(parent);
}
AdaptiveItemGridBase *attendanceGrid(AttendanceScreen *screen)
{
    return screen->dailyView()->grid();
}
PayrollDetailScreen *makeDetail(QWidget *parent)
{
    // The id must match the payroll inserted by Shop, whose items are tied to it.
    return new PayrollDetailScreen(QStringLiteral("p-1"), parent);
}
AdaptiveItemGridBase *detailGrid(PayrollDetailScreen *screen)
{
    return screen->items();
}

void attendanceDailyOpen(benchmark::State &state)
{
    openScreen<AttendanceScreen>(state, &makeAttendance, &attendanceGrid);
}
void attendanceDailyScroll(benchmark::State &state)
{
    scrollScreen<AttendanceScreen>(state, &makeAttendance, &attendanceGrid);
}
void payrollDetailOpen(benchmark::State &state)
{
    openScreen<PayrollDetailScreen>(state, &makeDetail, &detailGrid);
}
void payrollDetailScroll(benchmark::State &state)
{
    scrollScreen<PayrollDetailScreen>(state, &makeDetail, &detailGrid);
}

// The rows a screen reads, stepped through by hand on the calling thread.
void bareRead(benchmark::State &state, const char *sql)
{
    Shop &s = shop();
    // Prepared once, ahead of the loop, so the samples hold stepping and not SQL parsing.
    Statement query(s.bare, sql);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int rows = 0;
        while (query.step()) {
            benchmark::DoNotOptimize(sqlite3_column_text(query.s, 0));
            ++rows;
        }
        // Guards against a fast time that comes from a query matching too little: fewer than 1,000
        // rows marks the benchmark as failed.
        if (rows < kRows)
            state.SkipWithError("fewer rows than seeded");
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
}

void bareAttendanceRead(benchmark::State &state)
{
    // The employees by name, then the day's records joined to them: the daily view's two reads.
    Shop &s = shop();
    Statement employees(s.bare, "SELECT * FROM contacts WHERE is_employee = 1 ORDER BY name");
    Statement records(s.bare, "SELECT attendances.* FROM attendances INNER JOIN contacts ON contacts.id = attendances.contact_id "
                              "WHERE attendances.date >= ? AND attendances.date < ? ORDER BY contacts.name");
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int rows = 0;
        while (employees.step()) {
            benchmark::DoNotOptimize(sqlite3_column_text(employees.s, 0));
            ++rows;
        }
        // A half-open day: midnight is included, and midnight plus 86,400 seconds is not.
        records.integer(1, todayMidnight()).integer(2, todayMidnight() + 86'400);
        while (records.step()) {
            benchmark::DoNotOptimize(sqlite3_column_text(records.s, 0));
            ++rows;
        }
        // Both reads add to one count: 1,000 employees and 1,000 records make at least 2,000.
        if (rows < 2 * kRows)
            state.SkipWithError("fewer rows than seeded");
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
}

void barePayrollRead(benchmark::State &state)
{
    bareRead(state,
             "SELECT payroll_items.*, contacts.name FROM payroll_items INNER JOIN contacts ON contacts.id = payroll_items.contact_id "
             "WHERE payroll_items.payroll_id = 'p-1' ORDER BY contacts.name");
}

struct BareRow {
    QString name;
    QString detail;
};

// A row of two labels, the least a card can be.
QWidget *bareRow(const BareRow &row, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(12, 10, 12, 10);
    // Stretch 1 gives the name the spare width and pushes the detail to the right edge.
    h->addWidget(new QLabel(row.name, w), 1);
    h->addWidget(new QLabel(row.detail, w));
    return w;
}

// The floor for the scroll benchmarks: the same window size, step, wrap and paint sequence, but
// rows held in memory. No database read is pending, so a single processEvents() replaces the wait
// for cards.
void bareGridScroll(benchmark::State &state)
{
    Shop &s = shop();
    std::vector<BareRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back({QStringLiteral("Employee %1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("3,100.00")});
    auto *grid = new AdaptiveItemGrid<BareRow>(QStringLiteral("bench_bare_rows"), rows, &bareRow, QMarginsF(16, 16, 16, 16), std::nullopt,
                                               &s.window);
    grid->resize(s.window.size());
    grid->show();
    QCoreApplication::processEvents();
    QScrollBar *bar = grid->verticalScrollBar();
    QPixmap canvas(grid->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += kStep;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grid->viewport()->render(&canvas);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    percentiles(state, ms);
    delete grid;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("attendanceDailyOpen", attendanceDailyOpen)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("bareAttendanceRead", bareAttendanceRead)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("attendanceDailyScroll", attendanceDailyScroll)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark("payrollDetailOpen", payrollDetailOpen)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("barePayrollRead", barePayrollRead)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("payrollDetailScroll", payrollDetailScroll)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark("bareGridScroll", bareGridScroll)->Unit(benchmark::kMillisecond)->Iterations(300);
    // Initialize() removes the flags it knows from argv. Whatever is left is reported as
    // unrecognized and ends the run with 1 before a benchmark starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
