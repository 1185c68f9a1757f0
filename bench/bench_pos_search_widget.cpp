// The sale screen's search as the cashier meets it, over 100,000 products, offscreen: from the
// text typed into the search field to the product grid painted with what it found. The search
// field waits for a pause in the typing (300 ms) before it searches; the counters split the time
// at that point: after_debounce_p50_ms / after_debounce_p99_ms run from the field's report to the
// painted grid (the part the program can make faster), total_p50_ms from the keystroke.
// typedLetters types a name a letter at a time, waiting for each letter's grid: the first letters
// find most of the catalogue, the later ones a few products. Its counters are the same, and
// letterN_ms the median after the debounce for the N-th letter, beside bare_p50_ms / bare_p99_ms,
// the grid's reads for the same texts (the count and the first page) run bare on a connection of
// their own.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text_controller.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>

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

// The grid's reads for a text, bare: the code lookup where the text may be a code; else one pass
// over the matching rows' rowids and names that counts them and keeps the first page's by name,
// and the read of those rows by rowid.
double bareReads(sqlite3 *db, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    const auto reads = PosRepository::pageReads(PosProductQuery{text, {}});
    auto prepare = [db](const PosRepository::SearchQuery &q) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v3(db, q.sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        int at = 1;
        for (const auto &a : q.args) {
            if (a.isInteger()) {
                sqlite3_bind_int64(stmt, at++, a.integer());
                continue;
            }
            const QByteArray utf8 = a.text().toUtf8();
            sqlite3_bind_text(stmt, at++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return stmt;
    };
    auto readAll = [](sqlite3_stmt *stmt) {
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int col = 0; col < sqlite3_column_count(stmt); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
            ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
    };
    if (reads.wholeCode && readAll(prepare(*reads.wholeCode)) > 0)
        return timer.nsecsElapsed() / 1e6;
    std::vector<std::pair<QByteArray, qint64>> first;
    sqlite3_stmt *keys = prepare(*reads.keys);
    int count = 0;
    while (sqlite3_step(keys) == SQLITE_ROW) {
        ++count;
        const QByteArrayView name(reinterpret_cast<const char *>(sqlite3_column_text(keys, 1)), sqlite3_column_bytes(keys, 1));
        const qint64 rowid = sqlite3_column_int64(keys, 0);
        if (int(first.size()) == kPosProductPageRows) {
            const auto &last = first.front();
            if (!(name < QByteArrayView(last.first) || (name == QByteArrayView(last.first) && rowid < last.second)))
                continue;
            std::pop_heap(first.begin(), first.end());
            first.pop_back();
        }
        first.emplace_back(name.toByteArray(), rowid);
        std::push_heap(first.begin(), first.end());
    }
    sqlite3_finalize(keys);
    benchmark::DoNotOptimize(count);
    if (first.empty())
        return timer.nsecsElapsed() / 1e6;
    QString sql = QStringLiteral("SELECT * FROM products WHERE rowid IN (");
    SqlArgs rowids;
    for (const auto &k : first) {
        sql += rowids.empty() ? QStringLiteral("?") : QStringLiteral(",?");
        rowids.push_back(k.second);
    }
    readAll(prepare({sql + QLatin1Char(')'), rowids}));
    return timer.nsecsElapsed() / 1e6;
}

void typedLetters(benchmark::State &state)
{
    Counter &c = counter();
    VSearchBar *search = c.screen->searchBar();
    QAbstractItemView *view = c.screen->productGrid()->view();
    PaintCounter paints;
    view->viewport()->installEventFilter(&paints);
    QElapsedTimer clock;
    qint64 reportedAt = -1;
    QObject::connect(search, &VSearchBar::changed, &paints, [&] { reportedAt = clock.nsecsElapsed(); });
    sqlite3 *bare = nullptr;
    sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &bare, SQLITE_OPEN_READONLY, nullptr);
    const QString name = QStringLiteral("Mango Cream 12");
    std::vector<double> afterDebounce, total, bareMs;
    std::vector<std::vector<double>> byLetter(size_t(name.size()));
    int letter = 0;
    for (auto _ : state) {
        const QString text = name.left(letter + 1);
        reportedAt = -1;
        const int paintsBefore = paints.paints;
        clock.start();
        search->controller()->setText(text);
        // Done once the grid holds this text's list and has painted it.
        bool shown = false;
        while (!shown) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const auto snapshot = c.scope->read(posProductsProvider);
            shown = reportedAt >= 0 && snapshot.data && snapshot.data->query.search == text
                    && c.screen->productGrid()->count() == snapshot.data->count && paints.paints > paintsBefore;
        }
        const qint64 paintedAt = clock.nsecsElapsed();
        afterDebounce.push_back((paintedAt - reportedAt) / 1e6);
        byLetter[size_t(letter)].push_back(afterDebounce.back());
        total.push_back(paintedAt / 1e6);
        state.PauseTiming();
        bareMs.push_back(bareReads(bare, text));
        // The next round starts again from an empty field.
        letter = (letter + 1) % int(name.size());
        if (letter == 0) {
            search->clear();
            while (c.screen->productGrid()->count() != kProducts)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.ResumeTiming();
    }
    sqlite3_close(bare);
    view->viewport()->removeEventFilter(&paints);
    percentiles(state, "after_debounce", afterDebounce);
    percentiles(state, "total", total);
    percentiles(state, "bare", bareMs);
    for (size_t i = 0; i < byLetter.size(); ++i) {
        auto &ms = byLetter[i];
        if (ms.empty())
            continue;
        std::sort(ms.begin(), ms.end());
        state.counters["letter" + std::to_string(i + 1) + "_ms"] = ms[ms.size() / 2];
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("searchToPaintedGrid", searchToPaintedGrid)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("typedLetters", typedLetters)->Unit(benchmark::kMillisecond)->Iterations(3 * 14);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
