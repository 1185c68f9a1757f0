// An account's statement over 100,000 journal lines, and the chart-of-accounts tree over 5,055
// accounts, offscreen.
// - statementOver100000Lines: the statement store's local statement of the cash account (every
//   approved voucher has a line on it; 10,000 drafts and the other side of every voucher count
//   for nothing) with its totals, wall-clock time per statement since the store works on the
//   database thread; beside bareStatementQuery, SQLite's own interface on the calling thread
//   reading the same lines in the same order and adding up the running balance and the sums.
//   The aim is within 1.5 times the bare figure.
// - treeOpenLevel: the tree of 5 roots, 50 groups and 5,000 posting accounts, every root open;
//   from the tap on a group not opened before, at the top of the view, to the window repainted
//   with the group open: its first screenful of children is built in that frame, the rest a
//   screenful per later turn (whole_level: to the hundredth row). The aim is one 16 ms frame.
//   treeReopenLevel is one group closed and opened again, its tiles kept.
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "features/accounts/data/account_statement_repository.h"
#include "features/accounts/ui/screens/account_list_screen.h"
#include "features/accounts/ui/widgets/account_tree_tile.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr int kVouchers = 110'000; // every eleventh a draft: 100,000 approved
constexpr int kStatementLines = 100'000;
constexpr int kRoots = 5;
constexpr int kGroupsPerRoot = 10;
constexpr int kLeavesPerGroup = 100;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void seedJournal(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature) VALUES "
                                            "('a-cash', '1101', 'Cash', 'asset', 'debit'), "
                                            "('a-sales', '4101', 'Sales', 'revenue', 'credit')")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, description, voucher_date) "
                       "SELECT 'v-' || i, printf('RV-%06d', i), 'RV', CASE WHEN i % 11 = 0 THEN 'draft' ELSE 'approved' END, "
                       "CASE WHEN i % 4 = 0 THEN 'Cash sale ' || i END, 1600000000 + i * 600 FROM n"),
        {qint64(kVouchers)}));
    // Cash takes in most days and pays out every fifth; amounts with fils.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                       "SELECT 'vi-' || i || '-cash', 'v-' || i, 'a-cash', 'Cash', "
                       "CASE WHEN i % 5 = 0 THEN 0 ELSE (i % 997) + 0.25 END, CASE WHEN i % 5 = 0 THEN (i % 389) + 0.5 ELSE 0 END, "
                       "CASE WHEN i % 9 = 0 THEN 'Till ' || i END FROM n"),
        {qint64(kVouchers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT 'vi-' || i || '-sales', 'v-' || i, 'a-sales', 'Sales', "
                       "CASE WHEN i % 5 = 0 THEN (i % 389) + 0.5 ELSE 0 END, CASE WHEN i % 5 = 0 THEN 0 ELSE (i % 997) + 0.25 END FROM n"),
        {qint64(kVouchers)}));
}

struct SeededStore {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<AccountStatementRepository> statements;

    SeededStore()
    {
        seedJournal(db);
        statements = scope->read(accountStatementRepositoryProvider);
    }
    ~SeededStore()
    {
        wait(db->close());
        statements.reset();
        db.reset();
        scope->disposeAll();
    }
};

void statementOver100000Lines(benchmark::State &state)
{
    SeededStore store;
    size_t lines = 0;
    double closing = 0;
    for (auto _ : state) {
        const AccountStatementResult result =
            AccountStatementRepository::summarize(wait(store.statements->getStatementLocal(QStringLiteral("a-cash"))));
        lines = result.entries.size();
        closing = result.closingBalance;
        benchmark::DoNotOptimize(closing);
    }
    if (lines != size_t(kStatementLines))
        state.SkipWithError("the statement does not hold every approved line");
    state.counters["closing"] = closing;
    state.SetItemsProcessed(state.iterations() * kStatementLines);
}

// The seeded file, opened with SQLite's own interface.
struct BareFile {
    test::TestEnvironment folder;
    sqlite3 *db = nullptr;

    BareFile()
    {
        {
            ProviderScope scope;
            std::shared_ptr<AppDatabase> program = scope.read(appDatabaseProvider);
            seedJournal(program);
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

// What a line holds at the least: the texts as Qt strings, the figures as read.
struct BareLine {
    qint64 date;
    QString number;
    QString description;
    QString type;
    double debit;
    double credit;
    double balance;
};

void bareStatementQuery(benchmark::State &state)
{
    BareFile file;
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    size_t lines = 0;
    double closing = 0;
    {
        Statement select(file.db, "SELECT v.voucher_date, v.voucher_number, "
                                  "COALESCE(NULLIF(i.description, ''), NULLIF(v.description, ''), ''), v.type, i.debit, i.credit "
                                  "FROM voucher_items i INNER JOIN vouchers v ON v.id = i.voucher_id "
                                  "WHERE i.account_id = ? AND v.status = 'approved' "
                                  "AND (v.reverse_of_id IS NULL OR v.reverse_of_id = '') "
                                  "ORDER BY v.voucher_date, v.rowid, i.rowid");
        for (auto _ : state) {
            select.text(1, QStringLiteral("a-cash"));
            std::vector<BareLine> read;
            double running = 0, debit = 0, credit = 0;
            while (select.step()) {
                BareLine line;
                line.date = sqlite3_column_int64(select.s, 0);
                line.number = select.column(1);
                line.description = select.column(2);
                line.type = select.column(3);
                line.debit = sqlite3_column_double(select.s, 4);
                line.credit = sqlite3_column_double(select.s, 5);
                running += line.debit - line.credit;
                line.balance = running;
                debit += line.debit;
                credit += line.credit;
                read.push_back(std::move(line));
            }
            lines = read.size();
            closing = running;
            benchmark::DoNotOptimize(debit);
            benchmark::DoNotOptimize(credit);
        }
    }
    if (lines != size_t(kStatementLines))
        state.SkipWithError("the query does not read every approved line");
    state.counters["closing"] = closing;
    state.SetItemsProcessed(state.iterations() * kStatementLines);
}

// 5 roots (one per type), each with 10 parent groups of 100 posting accounts.
void seedChart(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(QStringLiteral(
        "INSERT INTO accounts (id, code, name, name_ar, type, nature, is_parent, active) VALUES "
        "('r-1', '1', 'Assets', 'الأصول', 'asset', 'debit', 1, 1), ('r-2', '2', 'Liabilities', 'الخصوم', 'liability', 'credit', 1, 1), "
        "('r-3', '3', 'Equity', 'حقوق الملكية', 'equity', 'credit', 1, 1), ('r-4', '4', 'Revenue', 'الإيرادات', 'revenue', 'credit', 1, 1), "
        "('r-5', '5', 'Expenses', 'المصروفات', 'expense', 'debit', 1, 1)")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO accounts (id, code, name, name_ar, type, nature, is_parent, active, parent_id) "
                       "SELECT 'g-' || i, printf('%d%d', i / ? + 1, 10 + i % ?), 'Group ' || i, 'مجموعة ' || i, r.type, r.nature, 1, 1, r.id "
                       "FROM n JOIN accounts r ON r.id = 'r-' || (i / ? + 1)"),
        {qint64(kRoots * kGroupsPerRoot), qint64(kGroupsPerRoot), qint64(kGroupsPerRoot), qint64(kGroupsPerRoot)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO accounts (id, code, name, name_ar, type, nature, is_parent, active, parent_id, current_balance) "
                       "SELECT 'l-' || i, g.code || printf('%03d', i % ?), 'Account ' || i, 'حساب ' || i, g.type, g.nature, 0, 1, g.id, "
                       "(i % 2003) * 10.5 - 5000 FROM n JOIN accounts g ON g.id = 'g-' || (i / ?)"),
        {qint64(kRoots * kGroupsPerRoot * kLeavesPerGroup), qint64(kLeavesPerGroup), qint64(kLeavesPerGroup)}));
}

struct Tree {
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
    QWidget window;
    AccountListScreen *screen = nullptr;
    std::vector<AccountTreeTile *> groups;

    Tree()
    {
        seedChart(db);
        scope->bind(&window);
        window.resize(1280, 800);
        window.show();
        screen = new AccountListScreen(&window);
        screen->resize(window.size());
        screen->show();
        while (screen->rootTiles().size() != kRoots || !allCounted(screen->rootTiles()))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (AccountTreeTile *root : screen->rootTiles()) {
            root->tap();
            while (root->childTiles().size() != kGroupsPerRoot || !allCounted(root->childTiles()))
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (AccountTreeTile *group : root->childTiles())
                groups.push_back(group);
        }
        settle();
    }

    static bool allCounted(const QList<AccountTreeTile *> &tiles)
    {
        return std::all_of(tiles.begin(), tiles.end(), [](AccountTreeTile *t) { return t->childCount().has_value(); });
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

Tree &tree()
{
    static Tree *t = new Tree; // lives to the end of the run
    return *t;
}

void percentiles(benchmark::State &state, const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_max_ms"] = ms.back();
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The tap, the posted layout requests and the window's repaint they set off, until the group has
// painted itself at its opened size with its first child laid out.
double openOnce(AccountTreeTile *group, std::vector<double> &tapped)
{
    PaintCounter paints;
    group->installEventFilter(&paints);
    QElapsedTimer clock;
    clock.start();
    group->tap();
    tapped.push_back(clock.nsecsElapsed() / 1e6);
    do {
        QCoreApplication::sendPostedEvents();
    } while (paints.paints == 0);
    const double elapsed = clock.nsecsElapsed() / 1e9;
    group->removeEventFilter(&paints);
    return elapsed;
}

bool firstRowsShown(const AccountTreeTile *group)
{
    const QList<AccountTreeTile *> children = group->childTiles();
    return !children.isEmpty() && children.front()->isVisible() && children.front()->height() > 0;
}

void treeBench(benchmark::State &state, bool fresh)
{
    Tree &t = tree();
    std::vector<double> ms, tapped, whole;
    size_t next = 0;
    int firstTurn = 0;
    int rowHeight = 0;
    for (auto _ : state) {
        if (next == t.groups.size()) {
            state.SkipWithError("every group is open");
            break;
        }
        AccountTreeTile *group = fresh ? t.groups[next++] : t.groups.front();
        // The group at the top of the viewport, as a user taps it.
        t.screen->tree()->ensureWidgetVisible(group, 0, 0);
        Tree::settle();
        QElapsedTimer clock;
        clock.start();
        const double elapsed = openOnce(group, tapped);
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
        if (!firstRowsShown(group))
            state.SkipWithError("the level was not laid out in the frame");
        firstTurn = int(group->childTiles().size());
        // Untimed by the benchmark: the rest of the level arriving over the next turns.
        state.PauseTiming();
        while (group->childTiles().size() != kLeavesPerGroup)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
        whole.push_back(clock.nsecsElapsed() / 1e6);
        rowHeight = group->childTiles().back()->height();
        // Closed again so the next group opens in a tree of the same size; the children's own
        // watches settle meanwhile.
        group->tap();
        Tree::settle();
        state.ResumeTiming();
    }
    percentiles(state, "open", ms);
    percentiles(state, "tapped", tapped); // of which the tap itself
    percentiles(state, "whole_level", whole); // to the hundredth row laid out
    state.counters["first_turn_rows"] = firstTurn;
    state.counters["row_px"] = rowHeight;
    state.counters["view_px"] = t.screen->tree()->viewport()->height();
}

void treeOpenLevel(benchmark::State &state)
{
    treeBench(state, true);
}

void treeReopenLevel(benchmark::State &state)
{
    treeBench(state, false);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("statementOver100000Lines", statementOver100000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("bareStatementQuery", bareStatementQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("treeOpenLevel", treeOpenLevel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRoots * kGroupsPerRoot);
    benchmark::RegisterBenchmark("treeReopenLevel", treeReopenLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
