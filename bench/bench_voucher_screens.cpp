// The voucher list over 100,000 vouchers and the account sheet over 5,000 accounts, offscreen, as
// a user meets them. Each iteration's time is wall-clock time to the painted viewport:
// - listFirstScreen: the list opened while its rows are loaded (the list provider is kept alive),
//   from the new screen to its painted first screen; listListen is the part of it the provider
//   scope takes to register the screen's listener (and later drop it);
// - listScrollStep / listPageDown: one scroll step (80 px) or one page, laid out and painted;
// - listSearch: from the search text reaching the list's filter (after the search field's 300 ms
//   pause) to the painted result, beside bareSearchQuery, the same LIKE query read through the
//   database without the screen;
// - accountSheetSearch: from a keystroke in the account sheet's search box to its painted result.
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/screens/voucher_list_screen.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kVouchers = 100'000;
constexpr int kAccounts = 5'000;
// Each names the 100 vouchers numbered 012300 to 012399 (or 045600 to 045699), of any type.
const char *const kSearches[] = {"-0123", "-0456"};
// Codes and names of the chart: each matches a few dozen accounts.
const char *const kAccountSearches[] = {"123", "Cash 4"};

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Counts the paints of a viewport.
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

// 100,000 vouchers of the four types and three statuses, every tenth with a description and
// every seventh unsynced; 5,000 accounts, every twentieth a parent.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, description, total_amount, voucher_date, created_at, "
                       "synced) "
                       "SELECT 'v-' || i, printf('%s-%06d', CASE i % 4 WHEN 0 THEN 'JV' WHEN 1 THEN 'RV' WHEN 2 THEN 'PV' ELSE 'CV' END, i), "
                       "CASE i % 4 WHEN 0 THEN 'JV' WHEN 1 THEN 'RV' WHEN 2 THEN 'PV' ELSE 'CV' END, "
                       "CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' ELSE 'cancelled' END, "
                       "CASE WHEN i % 10 = 0 THEN 'Expense recorded' END, (i % 997) * 1.25, 1700000000 + i * 60, "
                       "1700000000 + i * 60, i % 7 <> 0 FROM n"),
        {qint64(kVouchers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO accounts (id, code, name, name_ar, type, nature, is_parent, active) "
                       "SELECT 'a-' || i, printf('%d%04d', 1 + i % 5, i), "
                       "CASE i % 5 WHEN 0 THEN 'Cash ' WHEN 1 THEN 'Bank ' WHEN 2 THEN 'Sales ' WHEN 3 THEN 'Rent ' ELSE 'Loan ' END || i, "
                       "'حساب ' || i, "
                       "CASE i % 5 WHEN 0 THEN 'asset' WHEN 1 THEN 'liability' WHEN 2 THEN 'revenue' WHEN 3 THEN 'expense' ELSE 'equity' END, "
                       "'debit', i % 20 = 0, 1 FROM n"),
        {qint64(kAccounts)}));
}

struct Bench {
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
    ProviderSubscription keepList;

    Bench()
    {
        seed(db);
        scope->bind(&window);
        window.resize(1280, 800);
        window.show();
        keepList = scope->listen(voucherListProvider, [](const auto &, const auto &) {}, false);
        while (!scope->read(voucherListProvider).data || scope->read(voucherListProvider).data->size() != size_t(kVouchers))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

Bench &bench()
{
    static Bench *b = new Bench; // lives to the end of the run
    return *b;
}

void percentiles(benchmark::State &state, const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void listFirstScreen(benchmark::State &state)
{
    Bench &b = bench();
    std::vector<double> ms, built;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto *screen = new VoucherListScreen(&b.window);
        built.push_back(clock.nsecsElapsed() / 1e6);
        PaintCounter paints;
        screen->grid()->viewport()->installEventFilter(&paints);
        screen->resize(b.window.size());
        screen->show();
        while (paints.paints == 0 || screen->grid()->builtIndexes().empty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
        if (screen->grid()->itemCount() != kVouchers)
            state.SkipWithError("the list does not hold every voucher");
        screen->grid()->viewport()->removeEventFilter(&paints);
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    percentiles(state, "first_screen", ms);
    percentiles(state, "constructed", built); // of which the screen's construction
}

// What listening to the loaded list costs by itself: the scope keeps a copy of the value for every
// listener (the previous value it hands on), so this is the share of listFirstScreen that the list
// provider, not the screen, takes.
void listListen(benchmark::State &state)
{
    Bench &b = bench();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            ProviderSubscription s = b.scope->listen(voucherListProvider, [](const auto &, const auto &) {}, false);
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

void scrollBench(benchmark::State &state, bool page)
{
    Bench &b = bench();
    auto *screen = new VoucherListScreen(&b.window);
    screen->resize(b.window.size());
    screen->show();
    while (screen->grid()->builtIndexes().empty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QScrollBar *bar = screen->grid()->verticalScrollBar();
    const int step = page ? screen->grid()->viewport()->height() : 80;
    QPixmap canvas(screen->grid()->viewport()->size());
    int value = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += step;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen->grid()->viewport()->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
    }
    percentiles(state, "frame", ms);
    state.counters["built"] = double(screen->grid()->builtIndexes().size());
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void listScrollStep(benchmark::State &state)
{
    scrollBench(state, false);
}

void listPageDown(benchmark::State &state)
{
    scrollBench(state, true);
}

void listSearch(benchmark::State &state)
{
    Bench &b = bench();
    auto *screen = new VoucherListScreen(&b.window);
    screen->resize(b.window.size());
    screen->show();
    while (screen->grid()->builtIndexes().empty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    PaintCounter paints;
    screen->grid()->viewport()->installEventFilter(&paints);
    auto search = b.scope->notifier(voucherSearchProvider);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        const QString text = QString::fromUtf8(kSearches[step++ % 2]);
        const int paintsBefore = paints.paints;
        QElapsedTimer clock;
        clock.start();
        search->set(text);
        // Done once the grid holds the hundred vouchers found and has painted them.
        bool shown = false;
        while (!shown) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto cards = screen->shownCards();
            shown = screen->grid()->itemCount() == 100 && !cards.isEmpty() && cards.front()->voucher().voucherNumber.contains(text)
                    && paints.paints > paintsBefore;
        }
        const double elapsed = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
    }
    percentiles(state, "search", ms);
    screen->grid()->viewport()->removeEventFilter(&paints);
    search->set(QString());
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void bareSearchQuery(benchmark::State &state)
{
    Bench &b = bench();
    size_t found = 0;
    int step = 0;
    for (auto _ : state) {
        const QString pattern = QLatin1Char('%') + QString::fromUtf8(kSearches[step++ % 2]).toLower() + QLatin1Char('%');
        QElapsedTimer clock;
        clock.start();
        found = wait(b.db->customSelect(QStringLiteral("SELECT * FROM vouchers WHERE lower(voucher_number) LIKE ? "
                                                       "ORDER BY created_at DESC"),
                                        {pattern})
                         .get())
                    .size();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = double(found);
}

void accountSheetSearch(benchmark::State &state)
{
    Bench &b = bench();
    auto *sheet = new AccountSearchSheet(std::nullopt, &b.window);
    sheet->resize(600, 600);
    sheet->QWidget::show(); // the sheet's own show() opens it as a modal
    while (sheet->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    PaintCounter paints;
    sheet->listView()->viewport()->installEventFilter(&paints);
    std::vector<double> ms;
    int step = 0;
    int rows = 0;
    for (auto _ : state) {
        const QString text = QString::fromUtf8(kAccountSearches[step++ % 2]);
        const int deliveriesBefore = sheet->deliveries();
        const int paintsBefore = paints.paints;
        QElapsedTimer clock;
        clock.start();
        sheet->searchBox()->setText(text);
        while (sheet->deliveries() == deliveriesBefore || paints.paints == paintsBefore)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
        rows = sheet->model()->rowCount();
    }
    percentiles(state, "search", ms);
    state.counters["rows"] = double(rows);
    sheet->listView()->viewport()->removeEventFilter(&paints);
    delete sheet;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("listFirstScreen", listFirstScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("listListen", listListen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("listScrollStep", listScrollStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
    benchmark::RegisterBenchmark("listPageDown", listPageDown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
    benchmark::RegisterBenchmark("listSearch", listSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("bareSearchQuery", bareSearchQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("accountSheetSearch", accountSheetSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
