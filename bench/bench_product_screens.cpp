// The product list over 100,000 products: the page of 20 it reads on opening, while scrolling
// deep, while searching, within a main category and its descendants, and in each order, each set
// beside the same SQL run bare with a prepared statement on the calling thread (every row stepped,
// every column read); and scrolling 2,000 loaded product tiles, set beside the same grid of plain
// two-label rows. p50 is the median of single runs (ms for the pages, µs for the frames); x_bare is
// the program's median over the bare one's (the bare runs are registered first).
#include "core/db/app_database.h"
#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "features/products/data/product_repository.h"
#include "features/products/ui/widgets/product_list_tile.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/bare_sqlite.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

constexpr int kProducts = 100'000;
constexpr int kRoots = 50;
// Each root counts itself and its nine children, so 50 * (9 + 1) gives the 500. categoryOf repeats
// the same sum, and the two must agree.
constexpr int kChildrenPerRoot = 9; // 500 categories
constexpr int kLoaded = 2'000;      // a hundred pages scrolled through
constexpr int kRuns = 100;

const char *const kFirst[] = {"Amber", "Basil", "Cedar", "Dune", "Ember", "Fig", "Garnet", "Harbor", "Indigo", "Jasmine"};
const char *const kSecond[] = {"Cream", "Juice", "Soap", "Tea", "Coffee", "Bread", "Cake", "Oil", "Salt", "Sugar"};

// The last digit of i picks the first word and the tens digit the second, so one name pattern
// comes round every 100 products. For i = 975 that gives "Fig Oil 975". The number at the end
// keeps every name different.
QString nameOf(int i)
{
    return QString::fromUtf8(kFirst[i % 10]) + QLatin1Char(' ') + QString::fromUtf8(kSecond[(i / 10) % 10]) + QLatin1Char(' ')
           + QString::number(i);
}

// Spreads products evenly, 200 to a category. The remainder c below 50 is a root; above that, c %
// 50 is the root and c / 50 the child, from 1 to 9. For i = 557, c is 57 and the result is
// "c-7-1". These ids must match the ones the Catalogue constructor inserts.
QString categoryOf(int i)
{
    const int c = i % (kRoots * (kChildrenPerRoot + 1));
    return c < kRoots ? QStringLiteral("c-%1").arg(c) : QStringLiteral("c-%1-%2").arg(c % kRoots).arg(c / kRoots);
}

struct Catalogue {
    // Members are initialised in the order they are declared, so the environment stands before the
    // scope reads its first provider, and it is destroyed last. Keep it first.
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<ProductRepository> products = scope->read(productRepositoryProvider);

    Catalogue()
    {
        // Once the program has made and migrated the file, the rows go in bare, which is quicker.
        QCoro::waitFor(db->customSelect(QStringLiteral("SELECT COUNT(*) FROM products")).get());
        sqlite3 *raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the catalogue");
        // One transaction holds all 100,500 inserts. Without it SQLite would commit after every
        // row, and filling the file would take far longer.
        bench::exec(raw, "BEGIN");
        {
            // Both statements live in this inner block so that they are gone before the connection
            // closes; sqlite3_close refuses while a prepared statement is still open.
            bench::Statement category(raw, "INSERT INTO categories (id, name, parent_id) VALUES (?, ?, ?)");
            for (int r = 0; r < kRoots; ++r) {
                category.text(1, QStringLiteral("c-%1").arg(r)).text(2, QStringLiteral("Root %1").arg(r)).run();
                for (int k = 1; k <= kChildrenPerRoot; ++k)
                    category.text(1, QStringLiteral("c-%1-%2").arg(r).arg(k))
                        .text(2, QStringLiteral("Child %1.%2").arg(r).arg(k))
                        .text(3, QStringLiteral("c-%1").arg(r))
                        .run();
            }
            bench::Statement product(raw, "INSERT INTO products (id, name, name_ar, code, selling_price, quantity, "
                                          "reorder_level, category_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < kProducts; ++i) {
                product.text(1, QStringLiteral("p-") + QString::number(i))
                    .text(2, nameOf(i))
                    .text(3, QStringLiteral("منتج ") + QString::number(i))
                    .text(4, QStringLiteral("628") + QString::number(1000000000LL + i))
                    .real(5, (i * 7919 % 10000) / 4.0)
                    .real(6, double(i % 40))
                    .integer(7, i % 3 ? 0 : 5)
                    .text(8, categoryOf(i))
                    .integer(9, 1'700'000'000LL + i)
                    .run();
            }
        }
        bench::exec(raw, "COMMIT");
        sqlite3_close(raw);
    }
};

// Built on the first call, which the benchmarks make before their timed loops, so filling the
// tables is never counted in a measurement.
Catalogue &catalogue()
{
    static Catalogue *c = new Catalogue; // lives to the end of the run
    return *c;
}

QHash<QString, double> &bareMedians()
{
    static QHash<QString, double> medians;
    return medians;
}

// Sorts the caller's times in place and takes percentiles by index: with 100 runs p50 is the 51st
// smallest and p99 the largest. A bare run stores its median under pair, and the program's run
// with the same pair divides by it. If the bare run was filtered out, the lookup gives 0 and
// x_bare is left off.
void report(benchmark::State &state, std::vector<double> &times, const QString &pair, bool bare)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const double p50 = times[times.size() / 2];
    state.counters["p50"] = p50;
    state.counters["p99"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    if (bare)
        bareMedians().insert(pair, p50);
    else if (bareMedians().value(pair) > 0)
        state.counters["x_bare"] = p50 / bareMedians().value(pair);
}

struct Page {
    // Also the key under which the bare and program runs find each other's median and row count,
    // so it must be unique among the pages.
    QString name;
    int offset = 0;
    std::optional<QString> search;
    ProductPageFilter filter;
};

// What the bare query found, for the program's read to match.
QHash<QString, int> &bareRows()
{
    static QHash<QString, int> rows;
    return rows;
}

// The match counts in the names follow from nameOf. "Tea" is one second word in ten, hence 10,000.
// "Fig Oil" needs a number ending in 75, and those starting with 97 are 975, 9775 and the ten from
// 97075 to 97975, hence 12. Changing the word lists or kProducts makes these labels untrue.
std::vector<Page> pages()
{
    auto sorted = [](const char *sort) {
        ProductPageFilter f;
        f.sort = QString::fromLatin1(sort);
        return f;
    };
    ProductPageFilter family;
    // The filter is given the root and its children by id, ten categories with 2,000 products
    // between them.
    family.categoryIds << QStringLiteral("c-7");
    for (int k = 1; k <= kChildrenPerRoot; ++k)
        family.categoryIds << QStringLiteral("c-7-%1").arg(k);
    return {
        {QStringLiteral("first page by name"), 0, std::nullopt, {}},
        {QStringLiteral("page 51 by name"), 1000, std::nullopt, {}},
        {QStringLiteral("search 'tea' (10000 match)"), 0, QStringLiteral("tea"), {}},
        {QStringLiteral("search 'Fig Oil 97' (12 match)"), 0, QStringLiteral("Fig Oil 97"), {}},
        {QStringLiteral("search by code '62810000123'"), 0, QStringLiteral("62810000123"), {}},
        {QStringLiteral("main category and 9 children"), 0, std::nullopt, family},
        {QStringLiteral("by price, lowest"), 0, std::nullopt, sorted(ProductSort::priceAsc)},
        {QStringLiteral("by price, highest"), 0, std::nullopt, sorted(ProductSort::priceDesc)},
        {QStringLiteral("newest"), 0, std::nullopt, sorted(ProductSort::newest)},
    };
}

void barePage(benchmark::State &state, const Page &page)
{
    // Called only so that the database file exists and is filled before it is opened below.
    catalogue();
    // Takes the SQL and arguments from the repository itself, so the bare run cannot drift from
    // the page query the program defines.
    const auto q = ProductRepository::pageQuery(page.offset, page.search, page.filter);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue");
    std::vector<double> ms;
    int rows = -1;
    {
        // Prepared once, outside the loop, so the times cover binding, stepping and reading but
        // not parsing the SQL. The block ends the statement before the connection is closed.
        bench::Statement stmt(db, q.sql.toUtf8().constData());
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            // SQLite numbers parameters from 1 while args counts from 0, hence i + 1. Whatever is
            // neither integer nor real is bound as text.
            for (int i = 0; i < int(q.args.size()); ++i) {
                const SqlValue &v = q.args[size_t(i)];
                if (v.isInteger())
                    stmt.integer(i + 1, v.integer());
                else if (v.isReal())
                    stmt.real(i + 1, v.real());
                else
                    stmt.text(i + 1, v.text());
            }
            rows = 0;
            const int columns = sqlite3_column_count(stmt.s);
            while (stmt.step()) {
                for (int col = 0; col < columns; ++col)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt.s, col));
                ++rows;
            }
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    sqlite3_close(db);
    bareRows().insert(page.name, rows);
    state.counters["rows"] = rows;
    report(state, ms, page.name, true);
}

void programPage(benchmark::State &state, const Page &page)
{
    auto &cat = catalogue();
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The time runs until the coroutine has handed over its finished products, so it includes
        // all that getPage adds on top of the SQL.
        const std::vector<Product> found = QCoro::waitFor(cat.products->getPage(page.offset, page.search, page.filter));
        ms.push_back(timer.nsecsElapsed() / 1e6);
        rows = int(found.size());
    }
    // Guards against comparing two different amounts of work. The default of -1 never equals a
    // real count, so a getPage benchmark run without its bare partner ends in this error too.
    if (rows != bareRows().value(page.name, -1))
        state.SkipWithError("getPage found another number of rows than the bare query");
    state.counters["rows"] = rows;
    report(state, ms, page.name, false);
}

// The rows the list has after a hundred pages, as getPage gives them.
const std::vector<Product> &loaded()
{
    static const std::vector<Product> rows = [] {
        std::vector<Product> out;
        for (int offset = 0; offset < kLoaded; offset += ProductRepository::kPageSize) {
            auto page = QCoro::waitFor(catalogue().products->getPage(offset, std::nullopt, {}));
            out.insert(out.end(), page.begin(), page.end());
        }
        // Some with an expiry badge and a variants mark, as a real catalogue has.
        for (size_t i = 0; i < out.size(); i += 4)
            out[i].expiryDate = QDateTime::currentDateTime().addDays(int(i % 60) - 10);
        for (size_t i = 1; i < out.size(); i += 5)
            out[i].hasVariants = true;
        return out;
    }();
    return rows;
}

// The baseline for the tiles: two labels and a price, with no styling or state. Every widget is a
// child of row, so deleting row frees them all.
QWidget *plainRow(const Product &p, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(p.name, row));
    texts->addWidget(new QLabel(p.code.value_or(QString()), row));
    h->addLayout(texts, 1);
    h->addWidget(new QLabel(QString::number(p.sellingPrice, 'f', 2), row));
    return row;
}

QWidget *tileRow(const Product &p, QWidget *parent, bool column)
{
    return new ProductListTile(p, {[] {}, [] {}, [] {}},
                               {.lowStockThreshold = 10, .currencySymbol = QStringLiteral("SR"),
                                .today = QDate::currentDate(), .column = column},
                               parent);
}

void scroll(benchmark::State &state, bool tiles, bool page)
{
    const auto mode = static_cast<ListViewMode>(state.range(0));
    auto &cat = catalogue();
    const std::vector<Product> &rows = loaded();
    // Set before the grid is built, and under the same "products" key the grid is given.
    QCoro::waitFor(cat.scope->notifier(listViewModeProvider(QStringLiteral("products")))->setMode(mode));
    const bool column = mode == ListViewMode::grid2 || mode == ListViewMode::grid3;
    auto grid = std::make_unique<AdaptiveItemGrid<Product>>(
        QStringLiteral("products"), rows,
        [tiles, column](const Product &p, QWidget *parent) { return tiles ? tileRow(p, parent, column) : plainRow(p, parent); },
        QMarginsF(16, 8, 16, 88), mode == ListViewMode::grid3 ? 0.85 : 1.1);
    grid->resize(1000, 700);
    grid->show();
    // Lets the show and first layout happen now, so the viewport height read below is settled and
    // the first timed step does not pay for them.
    QCoreApplication::processEvents();
    QScrollBar *bar = grid->verticalScrollBar();
    // A page step brings in a whole viewport of new rows each time, while 80 pixels leaves most of
    // the rows in place.
    const int step = page ? grid->viewport()->height() : 80;
    QPixmap canvas(grid->viewport()->size());
    std::vector<double> us;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        value += step;
        // Past the end the scroll jumps back to the top, and that long jump is timed like any
        // other step.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QCoreApplication::sendPostedEvents();
        // main never enters the event loop, so widgets released with deleteLater go only when this
        // event type is asked for by name. Without this line they would pile up over the run and
        // their deletion would go unmeasured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Paints at once into the pixmap, so the step includes drawing and does not wait on a
        // screen.
        grid->viewport()->render(&canvas);
        us.push_back(timer.nsecsElapsed() / 1e3);
    }
    grid.reset();
    // Clears what the grid left for later deletion, so the next benchmark does not pay for it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    report(state, us, QStringLiteral("scroll %1 %2").arg(int(mode)).arg(page), !tiles);
}

// Each mode becomes the argument scroll reads with state.range(0). The fixed 400 iterations make
// plain rows and tiles travel the same number of steps.
void modes(benchmark::internal::Benchmark *b)
{
    b->ArgName("mode");
    for (auto m : {ListViewMode::list, ListViewMode::grid3})
        b->Arg(static_cast<int>(m));
    b->Unit(benchmark::kMicrosecond)->Iterations(400);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The benchmarks keep references to these pages and run only later, in RunSpecifiedBenchmarks,
    // so the vector must outlive this loop and never be resized.
    static const std::vector<Page> all = pages();
    for (const Page &page : all) {
        const std::string name = page.name.toStdString();
        benchmark::RegisterBenchmark(("bare/" + name).c_str(), [&page](benchmark::State &s) { barePage(s, page); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRuns);
        benchmark::RegisterBenchmark(("getPage/" + name).c_str(), [&page](benchmark::State &s) { programPage(s, page); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kRuns);
    }
    // The plain rows are registered ahead of the tiles for the same step, since the tiles divide
    // by their median.
    benchmark::RegisterBenchmark("plainRows/scroll step, painted", [](benchmark::State &s) { scroll(s, false, false); })
        ->Apply(modes);
    benchmark::RegisterBenchmark("productTiles/scroll step, painted", [](benchmark::State &s) { scroll(s, true, false); })
        ->Apply(modes);
    benchmark::RegisterBenchmark("plainRows/page down, painted", [](benchmark::State &s) { scroll(s, false, true); })
        ->Apply(modes);
    benchmark::RegisterBenchmark("productTiles/page down, painted", [](benchmark::State &s) { scroll(s, true, true); })
        ->Apply(modes);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
