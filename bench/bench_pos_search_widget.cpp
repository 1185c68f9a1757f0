// The sale screen's search as the cashier meets it, over 100,000 products, offscreen: from the
// text typed into the search field to the product grid painted with what it found. The search
// field waits for a pause in the typing (300 ms) before it searches; the counters split the time
// at that point: after_debounce_p50_ms / after_debounce_p99_ms run from the field's report to the
// painted grid (the part the program can make faster), total_p50_ms from the keystroke.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text_controller.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int kProducts = 100'000;

// Two searches taken in turn, so every step changes what the grid shows; each names ten products
// (the first word of a name cycles through 100, the second changes every 100 products).
const char *const kSearches[] = {"Basil Juice", "Mango Cream"};
const char *const kFirst[] = {"Amber", "Basil", "Cedar", "Dune", "Ember", "Fig", "Garnet", "Harbor", "Indigo", "Jasmine",
                              "Kiwi", "Lotus", "Mango"};
constexpr int kFirstCount = 100;
const char *const kSecond[] = {"Cream", "Juice"};

QString benchFirstWord(int i)
{
    const int at = i % kFirstCount;
    return at < int(std::size(kFirst)) ? QString::fromUtf8(kFirst[at]) : QStringLiteral("Word%1").arg(at);
}

QString benchSecondWord(int i)
{
    const int at = (i / kFirstCount) % 100;
    return at < int(std::size(kSecond)) ? QString::fromUtf8(kSecond[at]) : QStringLiteral("Thing%1").arg(at);
}

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Counts the paints of the grid's viewport.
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

struct Counter {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    QWidget window;
    PosScreen *screen = nullptr;

    Counter()
    {
        auto db = scope->read(appDatabaseProvider);
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kProducts; ++i) {
            const QString name = benchFirstWord(i) + QLatin1Char(' ') + benchSecondWord(i) + QLatin1Char(' ') + QString::number(i);
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, code, selling_price, quantity) "
                                                    "VALUES (?, ?, ?, 10, 5)"),
                                     SqlArgs{QString(QStringLiteral("p-") + QString::number(i)), name,
                                             QString(QStringLiteral("628") + QString::number(1000000000LL + i))}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
        scope->bind(&window);
        window.resize(1280, 800);
        screen = new PosScreen(&window);
        screen->resize(window.size());
        window.show();
    }
};

Counter &counter()
{
    static Counter *c = new Counter; // lives to the end of the run
    return *c;
}

void percentiles(benchmark::State &state, const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void searchToPaintedGrid(benchmark::State &state)
{
    Counter &c = counter();
    VSearchBar *search = c.screen->searchBar();
    QAbstractItemView *view = c.screen->productGrid()->view();
    PaintCounter paints;
    view->viewport()->installEventFilter(&paints);
    QElapsedTimer clock;
    qint64 reportedAt = -1;
    QObject::connect(search, &VSearchBar::changed, &paints, [&] { reportedAt = clock.nsecsElapsed(); });
    std::vector<double> afterDebounce, total;
    int step = 0;
    for (auto _ : state) {
        const QString text = QString::fromUtf8(kSearches[step++ % 2]);
        reportedAt = -1;
        const int paintsBefore = paints.paints;
        clock.start();
        search->controller()->setText(text);
        // Done once the grid holds the ten products found and has painted them.
        bool shown = false;
        while (!shown) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto products = c.screen->productGrid()->products();
            shown = reportedAt >= 0 && products.size() == 10 && products.front().name.startsWith(text)
                    && paints.paints > paintsBefore;
        }
        const qint64 paintedAt = clock.nsecsElapsed();
        afterDebounce.push_back((paintedAt - reportedAt) / 1e6);
        total.push_back(paintedAt / 1e6);
    }
    view->viewport()->removeEventFilter(&paints);
    percentiles(state, "after_debounce", afterDebounce);
    percentiles(state, "total", total);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("searchToPaintedGrid", searchToPaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
