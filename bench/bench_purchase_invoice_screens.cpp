// The purchase invoice list scrolling over 100,000 invoices of 5,000 suppliers, offscreen, in the
// list layout (cards in their swipe frames) and the two-column grid. One iteration is one frame:
// the scroll bar moved, the cards that came into view built, and the posted events handled. Each
// card reads its supplier's name from the contacts when it is built, so only the cards in view
// read one: "supplier_reads_per_frame" counts the reads started per frame, against "built", the
// cards in view at the end. Beside it, the same grid over the same rows with a bare label per
// row, measured in the same run: the cost of the cards themselves. The counters give the 50th and
// 99th percentile of a frame in ms, against a 16 ms frame.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/screens/purchase_invoice_list_screen.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kInvoices = 100'000;
constexpr int kSuppliers = 5'000;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void wait(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Books {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PurchaseInvoiceListScreen *screen = nullptr;
    std::unique_ptr<QWidget> bareWindow = std::make_unique<QWidget>();
    AdaptiveItemGrid<PurchaseInvoice> *bare = nullptr;

    Books()
    {
        auto db = scope->read(appDatabaseProvider);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        wait(db->customStatement(series + QStringLiteral("INSERT INTO contacts (id, name, is_supplier) "
                                                         "SELECT printf('s-%05d', i), printf('Supplier %05d', i), 1 FROM n"),
                                 {qint64(kSuppliers)}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, invoice_date, "
                                    "subtotal, total, paid_amount, return_status, synced, created_at) "
                                    "SELECT printf('pi-%06d', i), i, printf('PI-%06d', i), printf('s-%05d', (i * 7) % ?), "
                                    "CASE i % 5 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' WHEN 2 THEN 'partial_paid' WHEN 3 THEN 'paid' "
                                    "ELSE 'overdue' END, ? - i * 60, (i % 997) + 0.5, (i % 997) + 0.5, (i % 503), "
                                    "CASE i % 11 WHEN 0 THEN 'full' WHEN 1 THEN 'partial' ELSE 'none' END, 1, ? - i * 60 FROM n"),
            {qint64(kInvoices), qint64(kSuppliers), now, now}));
        scope->bind(window.get());
        scope->bind(bareWindow.get());
        window->resize(1280, 800);
        screen = new PurchaseInvoiceListScreen(window.get());
        screen->resize(window->size());
        window->show();
        while (screen->invoices().size() < size_t(kInvoices))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bareWindow->resize(1280, 800);
        bare = new AdaptiveItemGrid<PurchaseInvoice>(
            QStringLiteral("purchase_invoices_bare"), screen->invoices(),
            [](const PurchaseInvoice &invoice, QWidget *parent) -> QWidget * {
                auto *label = new QLabel(invoice.invoiceNumber, parent);
                label->setMinimumHeight(140);
                return label;
            },
            QMarginsF(16, 4, 16, 8), std::nullopt, bareWindow.get());
        bare->resize(bareWindow->size());
        bareWindow->show();
        drain();
    }
    ~Books()
    {
        window.reset();
        bareWindow.reset();
        drain();
        wait(scope->read(appDatabaseProvider)->close());
        scope->disposeAll();
    }
};

std::unique_ptr<Books> g_books;

void percentiles(benchmark::State &state, const std::string &name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[name + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[name + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void run(benchmark::State &state, AdaptiveItemGridBase *grid, bool countLabels)
{
    drain();
    QScrollBar *bar = grid->verticalScrollBar();
    const int step = grid->viewport()->height();
    std::vector<double> frames;
    QElapsedTimer clock;
    int value = 0;
    const qint64 readsBefore = PurchaseInvoiceCard::supplierReads();
    for (auto _ : state) {
        value += step;
        if (value > bar->maximum())
            value = 0;
        clock.start();
        bar->setValue(value);
        drain();
        frames.push_back(clock.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // The name reads answer between frames, as they would on screen.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    percentiles(state, "frame", std::move(frames));
    state.counters["built"] = double(grid->builtIndexes().size());
    if (countLabels)
        state.counters["supplier_reads_per_frame"] = double(PurchaseInvoiceCard::supplierReads() - readsBefore) / double(state.iterations());
}

void invoiceList(benchmark::State &state)
{
    const auto mode = static_cast<ListViewMode>(state.range(0));
    wait(g_books->scope->notifier(listViewModeProvider(PurchaseInvoiceListScreen::screenKey))->setMode(mode));
    while (g_books->screen->grid()->mode() != mode)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run(state, g_books->screen->grid(), true);
}

void bareList(benchmark::State &state)
{
    run(state, g_books->bare, false);
}

void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("mode");
    for (auto m : {ListViewMode::list, ListViewMode::grid2})
        b->Arg(static_cast<int>(m));
    b->Unit(benchmark::kMillisecond)->Iterations(300);
}

} // namespace

BENCHMARK(invoiceList)->Apply(modes);
BENCHMARK(bareList)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_books = std::make_unique<Books>();
    benchmark::RunSpecifiedBenchmarks();
    g_books.reset();
    benchmark::Shutdown();
    return 0;
}
