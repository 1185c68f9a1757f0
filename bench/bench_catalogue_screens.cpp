// The two heaviest lists of the catalogue screens: the category list's search over 5,000
// categories, and the service item list over 100,000 products of which 5,000 are services. Each is
// timed three ways: the watched query's first delivery (what a list gets when it subscribes), the
// provider the screen watches delivering again after its search text changed or it was refreshed,
// and the same SQL run bare with a prepared statement on the calling thread, every row stepped and
// every column read. p50_ms and p99_ms are the median and the 99th percentile of single runs;
// x_bare is the program's median over the bare one's (the bare runs are registered first).
#include "core/db/app_database.h"
#include "core/db/tables/categories_table.h"
#include "core/db/tables/products_table.h"
#include "features/categories/data/category_repository.h"
#include "features/categories/providers/category_providers.h"
#include "features/service_items/data/service_item_repository.h"
#include "features/service_items/providers/service_item_providers.h"
#include "support/bare_sqlite.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

constexpr int kCategories = 5'000;
// The first 500 categories have no parent and the other 4,500 are spread evenly below them, nine
// to each.
constexpr int kRoots = 500;
constexpr int kProducts = 100'000;
constexpr int kServiceEvery = 20; // 5,000 services
constexpr int kRuns = 200;

// What a user types into the category search; in either case LIKE finds the same 500 rows.
const QString kSearch = QStringLiteral("Tea");
const QString kSearchOtherCase = QStringLiteral("tea");
// The second word changes every ten rows and repeats every hundred, so "Tea" falls on rows 30 to
// 39 of each hundred: 10 in 100, or 500 of 5,000. No other word in the two tables contains it;
// adding one that does would break the expected count.
constexpr int kSearchRows = kCategories / 10;

const char *const kFirst[] = {"Amber", "Basil", "Cedar", "Dune", "Ember", "Fig", "Garnet", "Harbor", "Indigo", "Jasmine"};
const char *const kSecond[] = {"Cream", "Juice", "Soap", "Tea", "Coffee", "Bread", "Cake", "Oil", "Salt", "Sugar"};

QString nameOf(int i)
{
    // Row 37 becomes "Harbor Tea 37". The word pairs repeat every 100 rows, and the number at the
    // end keeps the names distinct.
    return QString::fromUtf8(kFirst[i % 10]) + QLatin1Char(' ') + QString::fromUtf8(kSecond[(i / 10) % 10]) + QLatin1Char(' ')
           + QString::number(i);
}

// Both the program's side and the bare side read this one database. The members are built in the
// order declared: the folder before the scope, and the scope before the database and repositories
// read from it.
struct Catalogue {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<CategoryRepository> categories = scope->read(categoryRepositoryProvider);
    std::shared_ptr<ServiceItemRepository> services = scope->read(serviceItemRepositoryProvider);

    Catalogue()
    {
        // Once the program has made and migrated the file, the rows go in bare, which is quicker.
        QCoro::waitFor(db->customSelect(QStringLiteral("SELECT COUNT(*) FROM categories")).get());
        sqlite3 *raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the catalogue");
        // One transaction holds all 105,000 inserts; otherwise SQLite would commit each row by
        // itself, which is far slower.
        bench::exec(raw, "BEGIN");
        {
            // The inner block ends the lifetime of both statements before the connection is
            // closed, since sqlite3_close refuses a connection that still has unfinalized
            // statements. The active column is not set here or for products, so the expected row
            // counts rely on its default being true.
            bench::Statement category(raw, "INSERT INTO categories (id, name, name_ar, parent_id, sort_order) VALUES (?, ?, ?, ?, ?)");
            for (int i = 0; i < kCategories; ++i) {
                category.text(1, QStringLiteral("c-") + QString::number(i))
                    .text(2, nameOf(i))
                    .text(3, QStringLiteral("تصنيف ") + QString::number(i))
                    .integer(5, i % 7);
                // Roots leave parameter 4 unbound, which SQLite stores as NULL; they come first,
                // so no earlier row has bound it. Category 1234 goes under c-234, which is already
                // inserted.
                if (i >= kRoots)
                    category.text(4, QStringLiteral("c-") + QString::number(i % kRoots));
                category.run();
            }
            bench::Statement product(raw, "INSERT INTO products (id, name, name_ar, code, selling_price, product_type, created_at) "
                                          "VALUES (?, ?, ?, ?, 10, ?, ?)");
            for (int i = 0; i < kProducts; ++i) {
                // Every twentieth product, starting with p-0, is a service, which gives 5,000. The
                // creation times rise by one per row, so newest first is an unambiguous order that
                // begins with p-99980 among the services.
                product.text(1, QStringLiteral("p-") + QString::number(i))
                    .text(2, nameOf(i))
                    .text(3, QStringLiteral("منتج ") + QString::number(i))
                    .text(4, QStringLiteral("628") + QString::number(1000000000LL + i))
                    .text(5, i % kServiceEvery == 0 ? QStringLiteral("service") : QStringLiteral("physical"))
                    .integer(6, 1'700'000'000LL + i)
                    .run();
            }
        }
        // The program reads through another connection, which sees none of these rows until they
        // are committed.
        bench::exec(raw, "COMMIT");
        sqlite3_close(raw);
    }
};

Catalogue &catalogue()
{
    // The first call seeds the file. It comes from main, while the SQL texts are built, so seeding
    // is in no benchmark's time.
    static Catalogue *c = new Catalogue; // lives to the end of the run
    return *c;
}

QHash<QString, double> &bareMedians()
{
    // Keyed by the pair name, which the bare benchmark and its two program counterparts have to
    // spell alike for x_bare to appear.
    static QHash<QString, double> medians;
    return medians;
}

void report(benchmark::State &state, std::vector<double> &ms, int rows, int expected, const QString &pair, bool bare)
{
    // The callers start rows at -1, so a run that never delivered fails this check as well.
    if (rows != expected)
        state.SkipWithError("the query found another number of rows");
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    // With 200 runs the sorted indexes are 100 for the median and 198 for the 99th percentile, the
    // second slowest run.
    const double p50 = ms[ms.size() / 2];
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["rows"] = rows;
    // A missing pair reads as 0, so when the bare benchmark was filtered out on the command line
    // x_bare is left off and nothing is divided by zero.
    if (bare)
        bareMedians().insert(pair, p50);
    else if (bareMedians().value(pair) > 0)
        state.counters["x_bare"] = p50 / bareMedians().value(pair);
}

void waitUntil(const std::function<bool()> &done)
{
    // The condition is tested before any waiting, so a result that is already there returns at
    // once. Otherwise the thread sleeps until an event arrives, so whatever makes the condition
    // true has to come with an event on this thread.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The statements the repositories watch, built alike so the bare side runs their very SQL.
struct SqlOf {
    QString sql;
    SqlArgs args;
};

SqlOf categorySearchSql()
{
    auto &cat = catalogue();
    const auto &c = cat.db->categories();
    auto query = cat.db->select(c);
    const QString pattern = QLatin1Char('%') + kSearch + QLatin1Char('%');
    // This has to follow the repository's own query: if the filter or order there changes and this
    // does not, x_bare compares two different statements.
    query.where(c.active.equals(true) && (c.name.like(pattern) || c.nameAr.like(pattern))).orderBy({c.sortOrder.asc(), c.name.asc()});
    return {query.sql(), query.args()};
}

SqlOf serviceItemsSql()
{
    auto &cat = catalogue();
    const auto &p = cat.db->products();
    auto query = cat.db->select(p);
    query.where(p.productType.equals(QStringLiteral("service")) && p.active.equals(true) && SqlExpression())
        .orderBy({p.createdAt.desc()});
    return {query.sql(), query.args()};
}

void bareQuery(benchmark::State &state, const SqlOf &q, int expected, const QString &pair)
{
    // Called only for its effect: it makes sure the seeded file exists before it is opened.
    catalogue();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue");
    std::vector<double> ms;
    int rows = -1;
    {
        // Made once, outside the loop, so the bare figure covers binding, stepping and reading but
        // not preparing the SQL.
        bench::Statement stmt(db, q.sql.toUtf8().constData());
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            // The arguments count from 0 and SQLite's parameters from 1. A value that is neither
            // integer nor real is bound as text.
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
                // Reading every column as text makes SQLite convert the numeric ones, and that
                // conversion is part of the bare time.
                for (int col = 0; col < columns; ++col)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt.s, col));
                ++rows;
            }
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    sqlite3_close(db);
    report(state, ms, rows, expected, pair, true);
}

void watchedCategorySearch(benchmark::State &state)
{
    auto &cat = catalogue();
    std::vector<double> ms;
    int rows = -1;
    // Each run subscribes afresh, so the time covers subscribing, the first delivery and closing.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto sub = cat.categories->watchAll(kSearch, [&](std::vector<Category> found) {
            rows = int(found.size());
            done = true;
        });
        waitUntil([&] { return done; });
        // The callback writes to done, which is local to this iteration, so the subscription has
        // to be closed before the iteration ends.
        sub.close();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, ms, rows, kSearchRows, QStringLiteral("category search"), false);
}

// As the list screen sees it: the search text changes and the list provider delivers anew.
void providerCategorySearch(benchmark::State &state)
{
    auto &cat = catalogue();
    ProviderScope &scope = *cat.scope;
    // Held for the whole run, so the list provider has a listener between iterations too. The
    // callback is empty because the loop below checks the provider itself.
    auto kept = scope.listen(categoryListProvider, [](const auto &, const auto &) {});
    std::vector<double> ms;
    int rows = -1;
    int n = 0;
    for (auto _ : state) {
        const auto before = scope.notifier(categoryListProvider);
        QElapsedTimer timer;
        timer.start();
        // The first run sets "Tea", the next "tea", and so on, so each run changes the text while
        // the result stays at 500 rows. An even number of runs ends on "tea", so a repetition
        // starts with a change too.
        scope.notifier(categorySearchProvider)->set(n++ % 2 ? kSearchOtherCase : kSearch);
        // The old notifier still holds the previous result, so data alone would end the wait at
        // once. A different notifier shows the provider was rebuilt, and its data shows the new
        // query has delivered.
        waitUntil([&] { return scope.notifier(categoryListProvider) != before && scope.read(categoryListProvider).data; });
        ms.push_back(timer.nsecsElapsed() / 1e6);
        rows = int(scope.read(categoryListProvider).data->size());
    }
    report(state, ms, rows, kSearchRows, QStringLiteral("category search"), false);
}

void watchedServiceItems(benchmark::State &state)
{
    auto &cat = catalogue();
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        // Unlike the bare run, this time includes turning the 5,000 rows into Product objects and
        // bringing them to this thread's callback.
        auto sub = cat.services->watchAll([&](std::vector<Product> found) {
            rows = int(found.size());
            done = true;
        });
        waitUntil([&] { return done; });
        sub.close();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, ms, rows, kProducts / kServiceEvery, QStringLiteral("service items"), false);
}

// As the list screen sees a refresh: the provider is built anew and delivers.
void providerServiceItems(benchmark::State &state)
{
    auto &cat = catalogue();
    ProviderScope &scope = *cat.scope;
    auto kept = scope.listen(serviceItemListProvider, [](const auto &, const auto &) {});
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        const auto before = scope.notifier(serviceItemListProvider);
        QElapsedTimer timer;
        timer.start();
        // The query and its arguments stay the same, so invalidating is what makes the provider
        // run again; the wait then needs both a new notifier and its data, as in the category
        // search.
        scope.invalidate(serviceItemListProvider);
        waitUntil([&] { return scope.notifier(serviceItemListProvider) != before && scope.read(serviceItemListProvider).data; });
        ms.push_back(timer.nsecsElapsed() / 1e6);
        rows = int(scope.read(serviceItemListProvider).data->size());
    }
    report(state, ms, rows, kProducts / kServiceEvery, QStringLiteral("service items"), false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Static, so that the lambdas below can use them without capturing. Building them needs the
    // application object above and creates the catalogue, which happens even when the arguments
    // are then rejected.
    static const SqlOf search = categorySearchSql();
    static const SqlOf services = serviceItemsSql();
    // Benchmarks run in the order registered, so each bare median is stored before the two runs
    // that divide by it. The fixed count keeps the library from choosing its own number of
    // iterations, and the percentiles always rest on 200 runs.
    benchmark::RegisterBenchmark("bareQuery/category search 5000", [](benchmark::State &s) {
        bareQuery(s, search, kSearchRows, QStringLiteral("category search"));
    })->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::RegisterBenchmark("watchAll/category search 5000", watchedCategorySearch)
        ->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::RegisterBenchmark("categoryListProvider/search 5000", providerCategorySearch)
        ->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::RegisterBenchmark("bareQuery/service items of 100000", [](benchmark::State &s) {
        bareQuery(s, services, kProducts / kServiceEvery, QStringLiteral("service items"));
    })->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::RegisterBenchmark("watchAll/service items of 100000", watchedServiceItems)
        ->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::RegisterBenchmark("serviceItemListProvider/refresh of 100000", providerServiceItems)
        ->Unit(benchmark::kMillisecond)->Iterations(kRuns);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
