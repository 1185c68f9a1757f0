// Scrolling the adaptive item grid over 100,000 rows, offscreen. One iteration is one scroll step
// (or one page) and everything a frame needs: the layout, building the rows that came into view,
// the posted layout requests and deletions, and (in the painted variants) drawing the viewport.

#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// Shared by items(), which makes this many rows, and by the jump benchmark, which wraps its index
// at it, so a jump target is a valid row.
constexpr int kRows = 100000;

struct Item {
    QString name;
    QString detail;
    QString amount;
};

const std::vector<Item> &items()
{
    // Filled on the first call, which comes from the Fixture constructor and so outside the timed
    // loops; later fixtures share the same vector. Row 9 reads "Product 9", "SKU-9 · Warehouse 2"
    // and "11.25".
    static const std::vector<Item> all = [] {
        std::vector<Item> v;
        v.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            v.push_back({QStringLiteral("Product %1").arg(i), QStringLiteral("SKU-%1 · Warehouse %2").arg(i).arg(i % 7),
                         QString::number(i * 1.25, 'f', 2)});
        return v;
    }();
    return all;
}

// A row as list screens build them: a title and a detail line beside an amount.
QWidget *buildRow(const Item &item, QWidget *parent)
{
    // The layout and the three labels end up as children of the row, so deleting the row frees
    // them all. The inner text layout has no parent until addLayout hands it over.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(item.name, row));
    texts->addWidget(new QLabel(item.detail, row));
    h->addLayout(texts, 1);
    h->addWidget(new QLabel(item.amount, row));
    return row;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<AdaptiveItemGrid<Item>> grid;

    explicit Fixture(ListViewMode mode)
    {
        // The preference file is set before the scope exists and the mode is stored before the
        // grid is made, so the grid starts in the mode under test. The "products" key has to be
        // the same in both calls.
        PreferenceStore::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        scope = std::make_unique<ProviderScope>();
        QCoro::waitFor(scope->notifier(listViewModeProvider(QStringLiteral("products")))->setMode(mode));
        grid = std::make_unique<AdaptiveItemGrid<Item>>(QStringLiteral("products"), items(), &buildRow,
                                                        QMarginsF(16, 16, 16, 16));
        grid->resize(480, 800);
        grid->show();
        QCoreApplication::processEvents();
    }
    ~Fixture()
    {
        // The grid goes first, then the deletions it posted are carried out while the scope is
        // still alive. The folder, declared first, is removed last.
        grid.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        scope.reset();
    }
};

void scrollBench(benchmark::State &state, bool page, bool paint)
{
    const auto mode = static_cast<ListViewMode>(state.range(0));
    Fixture fx(mode);
    QScrollBar *bar = fx.grid->verticalScrollBar();
    // A page moves by exactly one viewport height, so no row that was wholly in view stays so; a
    // plain step moves 80 pixels.
    const int step = page ? fx.grid->viewport()->height() : 80;
    QPixmap canvas(fx.grid->viewport()->size());
    int value = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        value += step;
        // Past the end the scroll starts again at the top: with a maximum of 1000 and a step of
        // 80, 960 is followed by 0. That one step is a long jump and is timed like the others.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // No event loop runs here, and a plain sendPostedEvents() leaves deferred deletions
        // queued. Without the second call, widgets given to deleteLater() would pile up from step
        // to step.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (paint)
            fx.grid->viewport()->render(&canvas);
        ++frames;
    }
    state.counters["built"] = double(fx.grid->builtIndexes().size());
    state.counters["content_px"] = double(fx.grid->contentHeight());
    state.SetItemsProcessed(frames);
}

void BM_ScrollStep(benchmark::State &state)
{
    scrollBench(state, false, false);
}
void BM_ScrollStepPainted(benchmark::State &state)
{
    scrollBench(state, false, true);
}
void BM_PageDown(benchmark::State &state)
{
    scrollBench(state, true, false);
}
void BM_PageDownPainted(benchmark::State &state)
{
    scrollBench(state, true, true);
}

// Jumping anywhere (dragging the scroll bar's thumb) costs the same as a page.
void BM_JumpToIndex(benchmark::State &state)
{
    Fixture fx(ListViewMode::list);
    int index = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so every row is visited once before the sequence
        // repeats: after 95,028 comes 2,947.
        index = (index + 7919) % kRows;
        fx.grid->scrollToIndex(index);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("mode");
    for (auto m : {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact})
        b->Arg(static_cast<int>(m));
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_ScrollStep)->Apply(modes);
BENCHMARK(BM_ScrollStepPainted)->Apply(modes);
BENCHMARK(BM_PageDown)->Apply(modes);
BENCHMARK(BM_PageDownPainted)->Apply(modes);
BENCHMARK(BM_JumpToIndex)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin in the QApplication constructor, so the variable has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
