// The product store over 100,000 products with 100,000 variants: a page of the product list with a
// substring search, the live search that also looks into the variants, and product creates. Each
// read is timed as a screen gets it (the task or the first delivery of the watched query) beside
// the same SQL run bare with a prepared statement on the calling thread; the counters p50_ms and
// p99_ms are the median and the 99th percentile of single runs. The creates, each one transaction
// of the product row and its queue entry, stand beside one bare transaction per product writing
// the same two rows.
#include "core/db/app_database.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/products/data/product_repository.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

// Each product gets one variant, so the constructor writes two rows per product. The count must
// stay above 54,321, since the variant search looks for the barcode of that product, and above
// 1,901 so that the substring fills a page of 20.
constexpr int kProducts = 100'000;
// Both create benchmarks run this many iterations. Their registered names in main spell the number
// out as text, so the two have to change together.
constexpr int kCreates = 10'000;

// A substring from the middle of a name, as a user types into the list's search.
const QString kSubstring = QStringLiteral("asil Crea");
// A variant barcode's digits, which only the variant join finds.
const QString kBarcode = QStringLiteral("7291000054321");

// Names are put together from the last two digits of the row number: 54321 gives kFirst[1] and
// kSecond[2], "Basil Soap 54321". A pair comes back every 100 rows, so "Basil Cream", which holds
// kSubstring, names the 1,000 products whose number ends in 01. Both arrays are indexed modulo 10
// and need ten entries.
const char *const kFirst[] = {"Amber", "Basil", "Cedar", "Dune",   "Ember", "Fig",   "Garnet", "Harbor", "Indigo", "Jasmine"};
const char *const kSecond[] = {"Cream", "Juice", "Soap", "Tea", "Coffee", "Bread", "Cake", "Oil", "Salt", "Sugar"};

// Turns a coroutine into a blocking call: waitFor spins an event loop on this thread until the
// task finishes, so queued deliveries still arrive. It needs the QCoreApplication made in main.
// The task can only be moved, not copied.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Members are built in the order they are declared, and that order matters: the test environment
// stands before the scope opens anything, and the database and the repository are both read from
// that scope.
struct Catalogue {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<ProductRepository> repository = scope->read(productRepositoryProvider);

    Catalogue()
    {
        // No push may follow the creates: nobody is signed in, and the queue is only written.
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        // One transaction holds all 200,000 inserts. Without it every insert would commit on its
        // own, and filling the store would take far longer than the benchmarks.
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kProducts; ++i) {
            const QString id = QStringLiteral("p-") + QString::number(i);
            const QString name = QString::fromUtf8(kFirst[i % 10]) + QLatin1Char(' ') + QString::fromUtf8(kSecond[(i / 10) % 10])
                                 + QLatin1Char(' ') + QString::number(i);
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price) "
                                                    "VALUES (?, ?, ?, ?, 10)"),
                                     SqlArgs{id, name, QString(QStringLiteral("منتج ") + QString::number(i)),
                                             QString(QStringLiteral("628") + QString::number(1000000000LL + i))}));
            // The variant's barcode starts with 729 and the product's code with 628, over the same
            // number. Row 54321 gets barcode 7291000054321 and code 6281000054321, so kBarcode
            // matches in the variants and in no product column filled here.
            wait(db->customStatement(QStringLiteral("INSERT INTO product_variants (id, product_id, name, barcode) "
                                                    "VALUES (?, ?, ?, ?)"),
                                     SqlArgs{QString(QStringLiteral("v-") + QString::number(i)), id,
                                             QString(QStringLiteral("Size ") + QString::number(i % 7)),
                                             QString(QStringLiteral("729") + QString::number(1000000000LL + i))}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
    }
};

// Built by the first benchmark that asks and shared by the rest. Every caller asks before its
// timed loop starts, so the filling is in no measurement. The object is never deleted, so no
// destructor runs after the application object is gone.
Catalogue &catalogue()
{
    static Catalogue *c = new Catalogue; // lives to the end of the run
    return *c;
}

// Sorts the caller's samples in place and takes the percentiles by index: with 100 runs the median
// is ms[50] and p99 is ms[99], the slowest run. The row count is the last run's; callers start it
// at -1, so a loop that never ran also fails the check.
void report(benchmark::State &state, std::vector<double> &ms, int rows, int expected)
{
    if (rows != expected)
        state.SkipWithError("the query found another number of rows");
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["rows"] = rows;
}

void repositoryPage(benchmark::State &state)
{
    auto &cat = catalogue();
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = int(wait(cat.repository->getPage(0, kSubstring)).size());
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // A thousand products match the substring, and the page is expected to stop at 20 rows.
    report(state, ms, rows, 20);
}

void repositoryVariantSearch(benchmark::State &state)
{
    auto &cat = catalogue();
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A fresh flag for each subscription, so that a delivery to an earlier one can't end this
        // wait.
        bool done = false;
        auto sub = cat.repository->watchAll(kBarcode, [&](std::vector<Product> found) {
            rows = int(found.size());
            done = true;
        });
        // Sleeps until an event arrives instead of spinning, then checks again. If the callback
        // has already run inside watchAll, the loop is skipped.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The callback holds references to locals of this iteration, so the subscription has to
        // end before they go out of scope. Closing it counts in the measured time.
        sub.close();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, ms, rows, 1);
}

// Binds the arguments in order to the statement's placeholders, which SQLite numbers from 1. An
// argument that isn't an integer is read as text.
void bindAll(sqlite3_stmt *stmt, const SqlArgs &args)
{
    for (int i = 0; i < int(args.size()); ++i) {
        if (args[size_t(i)].isInteger()) {
            sqlite3_bind_int64(stmt, i + 1, args[size_t(i)].integer());
        } else {
            const QByteArray utf8 = args[size_t(i)].text().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the UTF-8 buffer is
            // gone at the end of this block, before the statement is stepped.
            sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
}

// Every row stepped and every column read, as the typed layer does.
int runBare(sqlite3_stmt *stmt, const SqlArgs &args)
{
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so this must
    // come before bindAll. On the first run it does nothing.
    sqlite3_reset(stmt);
    bindAll(stmt, args);
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int col = 0; col < columns; ++col)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
        ++rows;
    }
    return rows;
}

// Runs SQL taken from the repository's own query builders over a separate read-only connection.
// Opening and preparing stay outside the loop, so a sample holds only the reset, the binding and
// the stepping.
void bareQuery(benchmark::State &state, const ProductRepository::SearchQuery &q, int expected)
{
    catalogue();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue");
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, q.sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = runBare(stmt, q.args);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    report(state, ms, rows, expected);
}

void repositoryCreates(benchmark::State &state)
{
    auto &cat = catalogue();
    // Counts across iterations so that every product gets its own code, NEW-0 to NEW-9999.
    int n = 0;
    for (auto _ : state) {
        ProductCreateOptions options;
        options.purchasePrice = 4.0;
        options.quantity = 3.0;
        const QString id = wait(cat.repository->create(QStringLiteral("NEW-") + QString::number(n++), QStringLiteral("New product"),
                                                       std::nullopt, 12.5, options));
        benchmark::DoNotOptimize(id);
    }
    state.SetItemsProcessed(state.iterations());
}

// Owns one prepared statement for the length of a benchmark and finalizes it on leaving the scope,
// so it must go out of scope before its connection is closed.
struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s); }
    // Executes a statement that returns no rows; a result row would count as an error. It binds
    // without resetting first, relying on the reset that ends the run before.
    void run(const SqlArgs &args)
    {
        bindAll(s, args);
        if (sqlite3_step(s) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
        sqlite3_reset(s);
        // A reset alone keeps the old values. Clearing them makes a placeholder left unbound next
        // time NULL instead of the last row's value.
        sqlite3_clear_bindings(s);
    }
};

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The same two rows per product as the store writes (the product and its queue entry with the
// payload built alike), in one transaction each.
void bareCreates(benchmark::State &state)
{
    catalogue();
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of quietly making an empty
    // database.
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open the catalogue");
    {
        // The inner block ends the lives of both statements before the connection is closed below.
        // The fixed values repeat what repositoryCreates passes: price 12.5, purchase price 4,
        // quantity 3.
        Statement product(db, "INSERT INTO products (id, name, code, selling_price, purchase_price, quantity, tax, discount, "
                              "discount_type, reorder_level, multi_unit_enabled, created_at, updated_at) "
                              "VALUES (?, ?, ?, 12.5, 4, 3, 0, 0, 'flat', 0, 0, ?, ?)");
        Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                            "idempotency_key, created_at) VALUES ('product', ?, 'create', ?, '/product/store', 'POST', 1, ?, ?)");
        int n = 0;
        for (auto _ : state) {
            const QString id = newUuidV4();
            const QString code = QStringLiteral("BARE-") + QString::number(n++);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // Building the payload and its JSON text belongs to the measured work, so it is done
            // anew inside the loop.
            Json payload = Json::object();
            payload["local_id"] = id.toStdString();
            payload["name"] = "New product";
            payload["name_ar"] = nullptr;
            payload["product_code"] = code.toStdString();
            payload["code"] = code.toStdString();
            payload["selling_price"] = 12.5;
            payload["purchase_price"] = 4.0;
            payload["quantity"] = 3.0;
            payload["tax"] = 0.0;
            payload["discount"] = 0.0;
            payload["discount_type"] = "flat";
            payload["category_id"] = nullptr;
            payload["brand_id"] = nullptr;
            payload["unit_id"] = nullptr;
            payload["unit_type"] = "piece";
            payload["unit_value"] = 1;
            payload["supplier_id"] = nullptr;
            payload["reorder_level"] = 0;
            payload["expiry_date"] = nullptr;
            payload["expiry_alert_days"] = nullptr;
            payload["multi_unit_enabled"] = false;
            // Each product commits by itself, so every iteration pays for a full commit, not a
            // share of a large one.
            exec(db, "BEGIN");
            product.run({id, QStringLiteral("New product"), code, now, now});
            queue.run({id, toJsonText(payload), QString(QStringLiteral("create-product-") + id), now});
            exec(db, "COMMIT");
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Static, so that the lambdas below can use the queries without capturing them, and so that
    // they live until the benchmarks have run.
    static const auto page = ProductRepository::pageQuery(0, kSubstring, {});
    static const auto variants = ProductRepository::variantSearchQuery(kBarcode);
    // The fixed count gives the percentiles a known 100 samples. Benchmarks run in the order they
    // are registered, which puts the reads before the creates that add rows to the same database.
    benchmark::RegisterBenchmark("getPage/substring", repositoryPage)->Unit(benchmark::kMillisecond)->Iterations(100);
    benchmark::RegisterBenchmark("bareQuery/getPage substring", [](benchmark::State &s) { bareQuery(s, page, 20); })
        ->Unit(benchmark::kMillisecond)->Iterations(100);
    benchmark::RegisterBenchmark("watchAll/variant search", repositoryVariantSearch)->Unit(benchmark::kMillisecond)->Iterations(100);
    benchmark::RegisterBenchmark("bareQuery/variant search", [](benchmark::State &s) { bareQuery(s, variants, 1); })
        ->Unit(benchmark::kMillisecond)->Iterations(100);
    benchmark::RegisterBenchmark("create/10000 products", repositoryCreates)->Unit(benchmark::kMicrosecond)->Iterations(kCreates);
    benchmark::RegisterBenchmark("bareTransaction/10000 products", bareCreates)
        ->Unit(benchmark::kMicrosecond)->Iterations(kCreates);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
