// The sale screen's product search over 100,000 products: a name prefix, a substring from the
// middle of a name, and a full barcode. Each figure is one search as the grid runs it (subscribe
// to the watched query, wait for its first rows, drop it) beside the same reads timed inside their
// job on the database thread, the same SQL run bare with prepared statements on the calling
// thread, and a bare LIKE scan without the index; the barcode also beside a bare seek of the code
// index, the least any lookup of it can cost; and beside an awaited job that reads nothing (the
// fixed cost of the two threads' hops) and two bare threads waking each other (the least two hops
// cost). The counters p50_ms and p99_ms are the median and the 99th percentile of the single
// searches. searchBesideBare runs the search and its bare SQL in turns (ratio, ratio_median): the
// figure to compare them by, since the others run one after the other and a load that comes and
// goes between them moves their quotient.
#include "core/db/app_database.h"
#include "features/pos/data/pos_repository.h"
#include "support/test_environment.h"
#include "support/turns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

constexpr int kProducts = 100'000;

struct Case {
    const char *label;
    const char *text;
    int expectedRows; // what every path must find
    bool wholeCode;   // a barcode as a scanner types it
};

// Names are two words of a list of 100 each and a number, so each pair names ten products: a
// typed prefix narrows to a handful, as a cashier's typing does.
const Case kCases[] = {
    {"name prefix", "Basil Cre", 10, false},
    {"substring", "asil Crea", 10, false},
    {"barcode", "6281000054321", 1, true},
};

const char *const kFirst[] = {
    "Amber", "Basil", "Cedar", "Dune", "Ember", "Fig", "Garnet", "Harbor", "Indigo", "Jasmine", "Kiwi", "Lotus",
    "Mango", "Nectar", "Olive", "Pepper", "Quartz", "Raven", "Saffron", "Thyme", "Umber", "Velvet", "Walnut",
    "Xenon", "Yarrow", "Zest", "Almond", "Birch", "Clove", "Dahlia", "Elm", "Fennel", "Ginger", "Hazel", "Iris",
    "Juniper", "Kale", "Lemon", "Maple", "Nutmeg", "Orchid", "Poppy", "Quince", "Rosemary", "Sage", "Tulip",
    "Ube", "Vanilla", "Willow", "Yam", "Zinnia", "Anise", "Bay", "Cumin", "Dill", "Endive", "Flax", "Guava",
    "Hops", "Ivy", "Jute", "Kelp", "Lime", "Mint", "Neem", "Oat", "Pear", "Quinoa", "Rye", "Sesame", "Teak",
    "Upland", "Vetch", "Wheat", "Yucca", "Zucchini", "Apricot", "Bean", "Cocoa", "Date", "Eggplant", "Fern",
    "Grape", "Honey", "Icicle", "Jade", "Kumquat", "Lychee", "Melon", "Nori", "Onyx", "Papaya", "Quill",
    "Radish", "Spruce", "Tamarind", "Ugli", "Violet", "Wasabi", "Yuzu"};
const char *const kSecond[] = {
    "Cream", "Juice", "Soap", "Tea", "Coffee", "Bread", "Cake", "Oil", "Salt", "Sugar", "Rice", "Flour", "Milk",
    "Butter", "Cheese", "Yogurt", "Honey", "Jam", "Syrup", "Sauce", "Paste", "Powder", "Chips", "Cookies",
    "Candy", "Gum", "Water", "Soda", "Shampoo", "Lotion", "Candle", "Incense", "Spice", "Pickle", "Olives",
    "Nuts", "Seeds", "Dates", "Raisins", "Figs", "Crackers", "Biscuits", "Noodles", "Pasta", "Soup", "Stock",
    "Vinegar", "Mustard", "Ketchup", "Mayonnaise", "Dressing", "Dip", "Spread", "Bar", "Drink", "Tonic",
    "Elixir", "Balm", "Scrub", "Mask", "Gel", "Mist", "Spray", "Wipes", "Tissue", "Towel", "Brush", "Comb",
    "Sponge", "Cloth", "Bag", "Box", "Jar", "Bottle", "Can", "Pack", "Tray", "Cup", "Bowl", "Plate", "Mug",
    "Glass", "Spoon", "Fork", "Knife", "Lid", "Wrap", "Foil", "Film", "Tape", "Glue", "Pen", "Pencil", "Marker",
    "Limeade", "Lemonade", "Smoothie", "Shake", "Latte", "Mocha"};
static_assert(std::size(kFirst) == 100 && std::size(kSecond) == 100);

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// One catalogue file for every benchmark, written once through the program's schema, so the search
// index is the one the triggers kept while the rows went in.
struct Catalogue {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<PosRepository> repository = scope->read(posRepositoryProvider);

    Catalogue()
    {
        wait(db->customStatement(QStringLiteral("BEGIN")));
        for (int i = 0; i < kProducts; ++i) {
            // The first word changes fastest, so a word pair's ten products lie apart in the file.
            const QString name = QString::fromUtf8(kFirst[i % 100]) + QLatin1Char(' ') +
                                 QString::fromUtf8(kSecond[(i / 100) % 100]) + QLatin1Char(' ') + QString::number(i);
            const QString barcode = QStringLiteral("628") + QString::number(1000000000LL + i);
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price, quantity) "
                                                    "VALUES (?, ?, ?, ?, 10, 5)"),
                                     SqlArgs{QString(QStringLiteral("p-") + QString::number(i)), name,
                                             QString(QStringLiteral("منتج ") + QString::number(i)), barcode}));
        }
        wait(db->customStatement(QStringLiteral("COMMIT")));
    }
    QString path() const { return appDatabaseFilePath(); }
};

Catalogue &catalogue()
{
    static Catalogue *c = new Catalogue; // lives to the end of the run
    return *c;
}

void report(benchmark::State &state, std::vector<double> &ms, int rows, int expected)
{
    if (rows != expected)
        state.SkipWithError("the search found another number of rows");
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["rows"] = rows;
}

// One watched query run as the grid runs it: subscribe (handing on the number of rows found),
// wait for its first rows, drop it. Returns the number of rows.
template <typename Subscribe> int firstRows(Subscribe &subscribe)
{
    int rows = -1;
    bool done = false;
    auto sub = subscribe([&](size_t found) {
        rows = int(found);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sub.close();
    return rows;
}

template <typename Subscribe> void timeFirstRows(benchmark::State &state, int expectedRows, Subscribe subscribe)
{
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = firstRows(subscribe);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, ms, rows, expectedRows);
}

auto searchSubscriber(const Case &c)
{
    return [&c](auto found) {
        return catalogue().repository->searchProducts(QString::fromUtf8(c.text), [found](std::vector<Product> rows) { found(rows.size()); });
    };
}

void repositorySearch(benchmark::State &state, const Case &c)
{
    catalogue();
    timeFirstRows(state, c.expectedRows, searchSubscriber(c));
}

// A watched query that asks the file for nothing (SELECT 1, prepared once), run as the search runs:
// what is left is the fixed cost of one awaited job, the hop to the database thread and the hop of
// its rows back to this one, which every lookup pays on top of its SQL.
void awaitedJobAlone(benchmark::State &state)
{
    auto &cat = catalogue();
    timeFirstRows(state, 1, [&](auto found) {
        return cat.db->customSelect(QStringLiteral("SELECT 1")).watch([found](std::vector<QueryRow> rows) { found(rows.size()); });
    });
}

// The least two hops can cost on this machine: a bare thread woken through a condition variable,
// which wakes the caller back the same way, with no event loop and no statement in between.
void bareThreadHandoff(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable wake;
    int asked = 0;
    int answered = 0;
    bool stop = false;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || asked > answered; });
            if (stop)
                return;
            answered = asked;
            wake.notify_all();
        }
    });
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            std::unique_lock lock(mutex);
            ++asked;
            wake.notify_all();
            wake.wait(lock, [&] { return answered == asked; });
        }
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    other.join();
    report(state, ms, 1, 1);
}

// The statement run bare: every row stepped and every column read, as the typed layer does.
int runBare(sqlite3_stmt *stmt, const std::vector<QByteArray> &args)
{
    sqlite3_reset(stmt);
    for (int i = 0; i < int(args.size()); ++i)
        sqlite3_bind_text(stmt, i + 1, args[i].constData(), int(args[i].size()), SQLITE_TRANSIENT);
    int rows = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int col = 0; col < columns; ++col)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, col));
        ++rows;
    }
    return rows;
}

enum class Bare { repositoryQuery, likeScan, codeSeek };

struct BareStatement {
    QString sql;
    std::vector<QByteArray> args;
};

BareStatement bareOf(const PosRepository::SearchQuery &q)
{
    BareStatement bare{q.sql, {}};
    for (const auto &a : q.args)
        bare.args.push_back(a.text().toUtf8());
    return bare;
}

// The search's SQL on a connection of its own, prepared once; its statements run in turn until
// one finds rows, as the repository's reads are.
class BareSearch {
public:
    BareSearch(const Case &c, Bare kind)
    {
        if (sqlite3_open_v2(QFile::encodeName(catalogue().path()).constData(), &_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the catalogue");
        // As the program's connection plans: without the bound values, so a LIKE's new pattern does
        // not prepare the statement again.
        sqlite3_db_config(_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
        const QString text = QString::fromUtf8(c.text);
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        if (kind == Bare::repositoryQuery) {
            const auto reads = PosRepository::searchReads(text);
            if (reads.wholeCode)
                _bare.push_back(bareOf(*reads.wholeCode));
            _bare.push_back(bareOf(reads.text));
        } else if (kind == Bare::codeSeek) {
            _bare.push_back({QStringLiteral("SELECT p.* FROM products p WHERE +p.active = 1 AND p.code = ?"), {text.toUtf8()}});
        } else {
            _bare.push_back({QStringLiteral("SELECT p.* FROM products p WHERE p.active = 1 AND (p.name LIKE ? OR p.code LIKE ? OR "
                                            "p.name_ar LIKE ?) ORDER BY p.name ASC"),
                             {pattern.toUtf8(), pattern.toUtf8(), pattern.toUtf8()}});
        }
        for (const BareStatement &b : _bare) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(_db, b.sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(_db));
            _statements.push_back(stmt);
        }
    }
    ~BareSearch()
    {
        for (sqlite3_stmt *stmt : _statements)
            sqlite3_finalize(stmt);
        sqlite3_close(_db);
    }
    BareSearch(const BareSearch &) = delete;
    BareSearch &operator=(const BareSearch &) = delete;

    int run()
    {
        int rows = -1;
        for (size_t i = 0; i < _statements.size(); ++i) {
            rows = runBare(_statements[i], _bare[i].args);
            if (rows > 0)
                break;
        }
        return rows;
    }

private:
    sqlite3 *_db = nullptr;
    std::vector<BareStatement> _bare;
    std::vector<sqlite3_stmt *> _statements;
};

void bareSearch(benchmark::State &state, const Case &c, Bare kind)
{
    BareSearch bare(c, kind);
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        rows = bare.run();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, ms, rows, c.expectedRows);
}

// The search and its bare SQL in turns, a round of searches each, so a passing load weighs on both.
void searchBesideBare(benchmark::State &state, const Case &c)
{
    BareSearch bare(c, Bare::repositoryQuery);
    auto subscribe = searchSubscriber(c);
    int rows = -1;
    int bareRows = -1;
    velmora::bench::takeTurns(
        state, 20, 0, [&](int) { rows = firstRows(subscribe); }, [&](int) { bareRows = bare.run(); });
    if (rows != c.expectedRows || bareRows != c.expectedRows)
        state.SkipWithError("the search found another number of rows");
}

// The repository's reads timed where they run, inside one job on the database thread: what
// repositorySearch takes beyond this is the two hops, the watch and the delivery.
void searchOnDatabaseThread(benchmark::State &state, const Case &c)
{
    auto &cat = catalogue();
    const auto reads = PosRepository::searchReads(QString::fromUtf8(c.text));
    const detail::ExecutorHandle &h = cat.db->handle();
    std::vector<double> ms;
    int rows = -1;
    for (auto _ : state) {
        auto job = detail::runJob<std::pair<double, int>>(h.connection, detail::queryJob(h, reads.text.sql),
                                                          [&reads](SqliteSession &session) {
                                                              QElapsedTimer timer;
                                                              timer.start();
                                                              const auto found = reads.read(session);
                                                              return std::pair(timer.nsecsElapsed() / 1e6, int(found.size()));
                                                          });
        const auto [took, found] = wait(std::move(job));
        ms.push_back(took);
        rows = found;
    }
    report(state, ms, rows, c.expectedRows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const auto &c : kCases) {
        const std::string label = c.label;
        benchmark::RegisterBenchmark(("repositorySearch/" + label).c_str(), [&c](benchmark::State &s) { repositorySearch(s, c); })
            ->Unit(benchmark::kMillisecond)->Iterations(300);
        benchmark::RegisterBenchmark(("searchBesideBare/" + label).c_str(), [&c](benchmark::State &s) { searchBesideBare(s, c); })
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
        benchmark::RegisterBenchmark(("searchOnDatabaseThread/" + label).c_str(),
                                     [&c](benchmark::State &s) { searchOnDatabaseThread(s, c); })
            ->Unit(benchmark::kMillisecond)->Iterations(300);
        benchmark::RegisterBenchmark(("bareIndexedQuery/" + label).c_str(),
                                     [&c](benchmark::State &s) { bareSearch(s, c, Bare::repositoryQuery); })
            ->Unit(benchmark::kMillisecond)->Iterations(300);
        benchmark::RegisterBenchmark(("bareLikeScan/" + label).c_str(), [&c](benchmark::State &s) { bareSearch(s, c, Bare::likeScan); })
            ->Unit(benchmark::kMillisecond)->Iterations(30);
        if (c.wholeCode)
            benchmark::RegisterBenchmark(("bareCodeSeek/" + label).c_str(),
                                         [&c](benchmark::State &s) { bareSearch(s, c, Bare::codeSeek); })
                ->Unit(benchmark::kMillisecond)->Iterations(300);
    }
    benchmark::RegisterBenchmark("awaitedJobAlone", awaitedJobAlone)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::RegisterBenchmark("bareThreadHandoff", bareThreadHandoff)->Unit(benchmark::kMillisecond)->Iterations(300);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
