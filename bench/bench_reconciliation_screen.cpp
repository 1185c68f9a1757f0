// The reconciliation page over a report of 100,000 divergences, offscreen. open: from the report
// to the page's first painted frame (summary, chips and the cards in view). scrollStep: one 120 px
// step of the list and its paint, as a frame. barePass: one pass over the report's divergences
// testing both filters, the least any filter change must do. filterChange: a chip's filter
// applied, the list's rows replaced and laid out; filterFrame: the same with the cards then in
// view built and painted. The counters p50_ms and p99_ms are the median and the 99th percentile.
#include "core/platform/provider_scope.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/reconcile/providers/reconcile_operations.h"
#include "features/reconcile/ui/screens/reconciliation_body.h"
#include "features/reconcile/ui/screens/reconciliation_screen.h"
#include "features/reconcile/ui/widgets/divergence_card.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include "support/percentiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

// Dividing this by the six entities gives whole numbers only after rounding, so code that needs
// exact counts per entity takes them from the divergences themselves, as filterChange does.
constexpr int kDivergences = 100'000;

const std::array<QString, 6> kEntities{QStringLiteral("products"), QStringLiteral("contacts"), QStringLiteral("orders"),
                                       QStringLiteral("vouchers"), QStringLiteral("brands"), QStringLiteral("warehouses")};

// The report is built on the first call and shared as const by every later one. Callers that time
// something must therefore make that first call before their clock starts; page() and barePass
// both do.
std::shared_ptr<const DivergenceReport> bigReport()
{
    static const auto report = [] {
        auto r = std::make_shared<DivergenceReport>();
        r->summary = DivergenceSummary::empty();
        r->summary.inSyncCount = 250'000;
        r->divergences.reserve(kDivergences);
        // Every field follows from i, so each run sees the same data. For i = 7 the entity is
        // contacts (7 % 6 = 1), the id 1007, the title "contacts #1007", the severity value 1, and
        // there is no subtitle as 7 is not a multiple of 3. The ids are unique, which the card
        // check in filterChange relies on.
        for (int i = 0; i < kDivergences; ++i) {
            Divergence d;
            d.entity = kEntities[size_t(i % int(kEntities.size()))];
            d.id = QString::number(1000 + i);
            d.localUuid = QStringLiteral("local-") + d.id;
            d.title = d.entity + QStringLiteral(" #") + d.id;
            if (i % 3 == 0)
                d.subtitle = QStringLiteral("SKU-") + d.id;
            d.category = DivergenceCategory(i % kDivergenceCategoryCount);
            d.cause = DivergenceCause(i % 10);
            d.severity = DivergenceSeverity(i % 3);
            d.suggestedFix = DivergenceFixAction(i % 8);
            r->summary.byCategory[d.category] += 1;
            if (d.severity == DivergenceSeverity::safe)
                ++r->summary.safeAutoFixable;
            r->divergences.push_back(std::move(d));
        }
        for (const QString &e : kEntities)
            r->summary.byEntity.emplace_back(e, kDivergences / int(kEntities.size()));
        r->summary.divergenceCount = kDivergences;
        // In-sync rows and divergences add up to 350,000 on both sides.
        r->summary.totalLocalRows = r->summary.inSyncCount + kDivergences;
        r->summary.totalServerRows = r->summary.inSyncCount + kDivergences;
        return std::shared_ptr<const DivergenceReport>(std::move(r));
    }();
    return report;
}

// The co_return is what makes this a coroutine; it finishes without suspending, so a caller
// awaiting the scan goes on at once and the report already set stays in place.
QCoro::Task<void> noScan()
{
    co_return;
}

// The window and provider scope shared by the benchmarks that show a screen. Each of them makes
// its own screen as a child of the window and deletes it before returning, so only the scope's
// state carries over from one to the next.
struct Page {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope;
    QWidget window;

    Page()
    {
        // The page's own first scan is left out: the report is the one given.
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{reconcileOperationsProvider.overrideWith([](Ref &) {
            auto ops = std::make_shared<ReconcileOperations>();
            ops->scan = [](ProviderScope &) { return noScan(); };
            return std::shared_ptr<const ReconcileOperations>(ops);
        })});
        // Set before a screen exists, so the first build of each screen already finds the full
        // report.
        scope->notifier(divergenceReportProvider)->set(DivergenceReportValue{false, bigReport(), std::nullopt});
        scope->bind(&window);
        window.resize(1000, 760);
        window.show();
    }
};

// The first call must come after QApplication is constructed, because Page holds a widget. The
// object is never deleted, so no widget destructor runs after the application is gone.
Page &page()
{
    static Page *p = new Page; // lives to the end of the run
    return *p;
}

using bench::percentiles;

// No event loop runs between iterations, so posted work is delivered by hand. Deferred deletions
// need the second call: Qt leaves them out of a plain sendPostedEvents() made outside an event
// loop.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void open(benchmark::State &state)
{
    Page &p = page();
    // Allocated once, outside the loop, so that the pixmap's creation is not part of any frame.
    QPixmap canvas(p.window.size());
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto *screen = new ReconciliationScreen(&p.window);
        screen->resize(p.window.size());
        screen->show();
        // Delivers the posted layout and update work, so the render below paints a finished page.
        // Both belong to the measured time.
        QCoreApplication::sendPostedEvents();
        screen->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        // UseManualTime takes seconds, while the samples for the percentiles are kept in
        // milliseconds.
        state.SetIterationTime(elapsed / 1e3);
        if (screen->shownDivergences().size() != size_t(kDivergences))
            state.SkipWithError("the page shows another number of divergences");
        // Tearing down happens after the clock was read, and settle() clears what it posted, so
        // nothing of this screen is charged to the next iteration.
        delete screen;
        settle();
    }
    percentiles(state, std::move(ms));
}

// One screen serves the whole run, so this measures steady scrolling and not opening. The settle()
// before the loop lets the layout finish, since the scroll range and the viewport size are read
// from it.
void scrollStep(benchmark::State &state)
{
    Page &p = page();
    auto *screen = new ReconciliationScreen(&p.window);
    screen->resize(p.window.size());
    screen->show();
    settle();
    AdaptiveItemGridBase *list = screen->list();
    QScrollBar *bar = list->verticalScrollBar();
    QPixmap canvas(list->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += 120;
        // Past the end the list jumps back to the top, so every step still moves the content when
        // the range is longer than one step.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        list->viewport()->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    // How many positions hold a built widget after the last step, which shows whether the list
    // keeps to the cards near the view.
    state.counters["built"] = double(list->builtIndexes().size());
    percentiles(state, std::move(ms));
    delete screen;
    settle();
}

// The filters a run of the chips goes through, one chip at a time: the filters after each tap.
struct FilterStep {
    bool entityChip = false; // the tap was on an entity chip, else on a category chip
    std::optional<QString> entity;
    std::optional<DivergenceCategory> category;
};

const std::vector<FilterStep> &steps()
{
    // Each step differs from the one before it only in the filter its chip sets, because
    // filterChange passes just that one to the page and the other must carry over. The last step
    // clears both, so the round can start again: category on, entity on, category off, entity off,
    // another category on and off. A new step must keep this chain and the closing state.
    static const std::vector<FilterStep> all{{false, std::nullopt, DivergenceCategory::onlyServer},
                                             {true, QStringLiteral("orders"), DivergenceCategory::onlyServer},
                                             {false, QStringLiteral("orders"), std::nullopt},
                                             {true, std::nullopt, std::nullopt},
                                             {false, std::nullopt, DivergenceCategory::unsyncedLocal},
                                             {false, std::nullopt, std::nullopt}};
    return all;
}

void barePass(benchmark::State &state)
{
    const auto report = bigReport();
    std::vector<double> ms;
    size_t step = 0;
    for (auto _ : state) {
        // Fifty iterations make eight rounds of six and two steps more, so the first two steps
        // weigh slightly more in the figures.
        const FilterStep &f = steps()[step++ % steps().size()];
        QElapsedTimer clock;
        clock.start();
        std::vector<int> kept;
        // Room for every index up front keeps reallocation out of the pass; the one allocation
        // itself is timed.
        kept.reserve(report->divergences.size());
        const auto &all = report->divergences;
        for (size_t i = 0; i < all.size(); ++i) {
            const Divergence &d = all[i];
            if ((!f.category || d.category == *f.category) && (!f.entity || d.entity == *f.entity))
                kept.push_back(int(i));
        }
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(kept.data());
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    percentiles(state, std::move(ms));
}

// Shared by two benchmarks: without paint the clock stops when the setter returns, with paint it
// also covers the posted events and the render. The new screen starts with no filters, which is
// the state steps() begins from.
void filterChange(benchmark::State &state, bool paint)
{
    Page &p = page();
    auto *screen = new ReconciliationScreen(&p.window);
    screen->resize(p.window.size());
    screen->show();
    settle();
    QPixmap canvas(screen->size());
    // What each step must show, worked out apart from the page.
    std::vector<std::vector<int>> expected;
    // An unset filter lets everything through. The kept values are indexes into the report in
    // rising order, and the page's own list is compared with them element by element, so order
    // counts too.
    for (const FilterStep &f : steps()) {
        std::vector<int> kept;
        const auto &all = bigReport()->divergences;
        for (size_t i = 0; i < all.size(); ++i) {
            if ((!f.category || all[i].category == *f.category) && (!f.entity || all[i].entity == *f.entity))
                kept.push_back(int(i));
        }
        expected.push_back(std::move(kept));
    }
    std::vector<double> ms;
    size_t step = 0;
    for (auto _ : state) {
        const size_t at = step++ % steps().size();
        const FilterStep &f = steps()[at];
        QElapsedTimer clock;
        clock.start();
        if (f.entityChip)
            screen->setEntityFilter(f.entity);
        else
            screen->setCategoryFilter(f.category);
        if (paint) {
            QCoreApplication::sendPostedEvents();
            screen->list()->viewport()->render(&canvas);
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        // Outside the measured time, and needed by the checks below: without paint, the posted
        // work has not run until here.
        settle();
        // The page shows what passes, and each card in view the divergence of its place.
        const std::vector<int> &want = expected[at];
        if (screen->shownDivergences() != want) {
            // A range-based benchmark loop may be left early only after the state was marked with
            // an error; the screen is still deleted below.
            state.SkipWithError("the page shows other divergences than pass the filters");
            break;
        }
        AdaptiveItemGridBase *list = screen->list();
        // Counted back from the end: one item follows the cards, and an empty result still takes
        // one position. With 100,000 kept and 100,003 items, the first card is at 100,003 - 1 -
        // 100,000 = 2.
        const int firstCard = list->itemCount() - 1 - std::max<int>(1, int(want.size()));
        bool misplaced = false;
        for (int position : list->builtIndexes()) {
            // Null for items that are not cards, which the test below passes over. The range of
            // place is tested first, since it then indexes want.
            auto *card = qobject_cast<DivergenceCard *>(list->itemWidget(position));
            const int place = position - firstCard;
            if (card && (place < 0 || place >= int(want.size()) ||
                         card->divergence().id != bigReport()->divergences[size_t(want[size_t(place)])].id))
                misplaced = true;
        }
        if (misplaced) {
            state.SkipWithError("a card shows another divergence than its place's");
            break;
        }
    }
    percentiles(state, std::move(ms));
    delete screen;
    settle();
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("open", open)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(300);
    benchmark::RegisterBenchmark("barePass", barePass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
    benchmark::RegisterBenchmark("filterChange", [](benchmark::State &s) { filterChange(s, false); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
    benchmark::RegisterBenchmark("filterFrame", [](benchmark::State &s) { filterChange(s, true); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
    // QApplication has already taken its own options out of argc and argv, so what is left here is
    // for the benchmark library; an unknown option ends the program before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
