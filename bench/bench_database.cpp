// Inserting 100,000 product-like rows in one transaction: through the typed layer (one batch, and
// one awaited insert per row) beside a bare prepared-statement loop over the same rows on the
// calling thread. Upserting 100,000 rows matched by server id, half of them stored already (a pull
// writing its answer): the typed layer's one-job upsert beside a bare loop of the same select,
// update or insert. Items per second are rows per second; the times are wall-clock time, since the
// typed layer works on its database thread.
#include "bench_tables/bench_products_table.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;

namespace {

// Sizes the data, the stored half, the row count checks and the items reported, so changing it
// here keeps them in step.
constexpr int kRows = 100'000;

using Rows = std::vector<BenchProduct>;
using Changes = std::vector<BenchProductsCompanion>;

// Built on the first call and then shared by reference for the rest of the run. The benchmarks
// that need the rows ask for them before their timed loops, so making them is not measured.
const Rows &rows()
{
    static const Rows all = [] {
        Rows out;
        out.reserve(kRows);
        // Taken once, so all rows carry the same creation time and their expiry dates differ by
        // whole days only.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kRows; ++i) {
            const QString n = QString::number(i);
            // The values are positional and must follow the field order of BenchProduct. Row 1234
            // gets an id ending in 000000001234, server id srv-1234, the price 10.0 + 34 = 44.0,
            // category cat-14, brand brand-4 and an expiry 139 days ahead (1234 % 365). Ids and
            // server ids never repeat, which the unique index and the matching by server id depend
            // on.
            out.push_back(BenchProduct{
                QStringLiteral("00000000-0000-4000-8000-") + n.rightJustified(12, QLatin1Char('0')),
                QStringLiteral("srv-") + n, QStringLiteral("Product ") + n, QStringLiteral("منتج ") + n,
                QStringLiteral("C") + n, 10.0 + i % 100, 7.5, double(i % 50), 15.0, 0.0, QStringLiteral("flat"),
                QStringLiteral("cat-") + QString::number(i % 20), QStringLiteral("brand-") + QString::number(i % 10),
                QStringLiteral("unit-1"), std::nullopt, std::nullopt, QStringLiteral("physical"), true, 5,
                now.addDays(i % 365), 30, false, false, std::nullopt, std::nullopt, 1, true, now, now, now});
        }
        return out;
    }();
    return all;
}

// The same rows as partial rows with every column present, as a pull writes them.
std::shared_ptr<const Changes> changes()
{
    // Made once and handed out as a shared pointer to const: the coroutines hold their own
    // reference while suspended, and no caller can alter the rows another benchmark will use.
    static const auto all = [] {
        auto out = std::make_shared<Changes>();
        out->reserve(kRows);
        // Id, name and selling price go by position and the other fields by designated
        // initialisers, which C++ requires in the declaration order of the struct.
        for (const auto &p : rows())
            out->push_back(BenchProductsCompanion::insert(
                p.id, p.name, p.sellingPrice,
                {.serverId = p.serverId, .nameAr = p.nameAr, .code = p.code, .purchasePrice = p.purchasePrice,
                 .quantity = p.quantity, .tax = p.tax, .discount = p.discount, .discountType = p.discountType,
                 .categoryId = p.categoryId, .brandId = p.brandId, .unitId = p.unitId, .supplierId = p.supplierId,
                 .image = p.image, .productType = p.productType, .active = p.active, .reorderLevel = p.reorderLevel,
                 .expiryDate = p.expiryDate, .expiryAlertDays = p.expiryAlertDays, .hasVariants = p.hasVariants,
                 .multiUnitEnabled = p.multiUnitEnabled, .pricingCurrencyId = p.pricingCurrencyId,
                 .priceInPricingCurrency = p.priceInPricingCurrency, .version = p.version, .synced = p.synced,
                 .lastSynced = p.lastSynced, .createdAt = p.createdAt, .updatedAt = p.updatedAt}));
        return std::shared_ptr<const Changes>(std::move(out));
    }();
    return all;
}

// Blocks the caller by running a nested event loop until the task finishes, then gives back its
// result, so the plain benchmark functions can drive coroutines.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Hands the whole vector over in one insertAll. The parameters are taken by value because a
// coroutine's frame keeps its own copies, which must outlive each suspension; a reference could
// dangle.
QCoro::Task<void> insertBatch(Transaction tx, std::shared_ptr<AppDatabase> db, std::shared_ptr<const Changes> all)
{
    auto insert = tx.into(db->table<BenchProductsTable>()).insertAll(*all);
    co_await insert;
}

// Awaits each insert before building the next, so the cost of one await per row is paid 100,000
// times where insertBatch pays it once.
QCoro::Task<void> insertEach(Transaction tx, std::shared_ptr<AppDatabase> db, std::shared_ptr<const Changes> all)
{
    auto &table = db->table<BenchProductsTable>();
    for (const auto &row : *all) {
        auto insert = tx.into(table).insert(row);
        co_await insert;
    }
}

using Body = QCoro::Task<void> (*)(Transaction, std::shared_ptr<AppDatabase>, std::shared_ptr<const Changes>);

// Shared frame for the two typed insert benchmarks: it opens a database in a temporary directory,
// runs the given body in one transaction per iteration, and checks the stored count at the end.
void typedInsert(benchmark::State &state, Body body)
{
    QTemporaryDir dir;
    // Set before the connection is opened, so a path that opening takes from AppPaths leads into
    // the temporary directory.
    AppPaths::overrideDocumentsDir(dir.path());
    auto db = std::make_shared<AppDatabase>(openAppDatabaseConnection());
    const auto all = changes();
    auto &table = db->table<BenchProductsTable>();
    for (auto _ : state) {
        // Emptying the table is left out of the time. It must happen in each iteration, as the
        // same ids are inserted again and the final count has to be that of a single iteration.
        state.PauseTiming();
        wait(db->deleteFrom(table).go());
        state.ResumeTiming();
        // Returns once the transaction's task is done, so the measured time covers the whole
        // transaction and not just the start of it.
        QCoro::waitFor(db->transaction(body, db, all));
    }
    // Each iteration deletes first, so this counts the rows of the last one: 100,000, however many
    // iterations ran.
    const auto left = wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM bench_products")).getSingle());
    if (left.read<qint64>(u"n") != kRows)
        state.SkipWithError("not every row was stored");
    state.SetItemsProcessed(state.iterations() * kRows);
    // The database is closed before the overrides are cleared and before the temporary directory
    // goes; dir is declared first and therefore destroyed last.
    QCoro::waitFor(db->close());
    AppPaths::clearOverrides();
}

// For SQL whose result rows are not needed. A failure throws with SQLite's message, so a failed
// BEGIN or DELETE cannot pass as a measured iteration.
void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must stay alive and
// unchanged while it is bound. The callers pass fields of rows() or storedHalf(), which live until
// the program ends. The length is in bytes, two per UTF-16 unit: "srv-7" gives 10.
void bindText(sqlite3_stmt *s, int at, const QString &text)
{
    sqlite3_bind_text16(s, at, text.constData(), int(text.size() * 2), SQLITE_STATIC);
}
// An empty optional becomes NULL, while a present but empty string stays text. Passing the
// dereferenced value picks the plain overload above.
void bindText(sqlite3_stmt *s, int at, const std::optional<QString> &text)
{
    if (text)
        bindText(s, at, *text);
    else
        sqlite3_bind_null(s, at);
}
void bindReal(sqlite3_stmt *s, int at, const std::optional<double> &v)
{
    if (v)
        sqlite3_bind_double(s, at, *v);
    else
        sqlite3_bind_null(s, at);
}
void bindInt(sqlite3_stmt *s, int at, const std::optional<qint64> &v)
{
    if (v)
        sqlite3_bind_int64(s, at, *v);
    else
        sqlite3_bind_null(s, at);
}
// Stores whole seconds since the epoch and drops the fraction: 1,700,000,000,999 ms becomes
// 1,700,000,000. An empty optional becomes NULL.
void bindTime(sqlite3_stmt *s, int at, const std::optional<QDateTime> &v)
{
    if (v)
        sqlite3_bind_int64(s, at, v->toMSecsSinceEpoch() / 1000);
    else
        sqlite3_bind_null(s, at);
}

// Binds every column but id, from the parameter `at` on; returns the next parameter.
int bindFields(sqlite3_stmt *s, const BenchProduct &p, int at)
{
    // The order must match the schema's columns after id, because the SQL is built from that list.
    // A column added or moved there needs the same change here and in the numbered binds of
    // BM_BarePreparedStatementLoop.
    bindText(s, at++, p.serverId);
    bindText(s, at++, p.name);
    bindText(s, at++, p.nameAr);
    bindText(s, at++, p.code);
    sqlite3_bind_double(s, at++, p.sellingPrice);
    sqlite3_bind_double(s, at++, p.purchasePrice);
    sqlite3_bind_double(s, at++, p.quantity);
    sqlite3_bind_double(s, at++, p.tax);
    sqlite3_bind_double(s, at++, p.discount);
    bindText(s, at++, p.discountType);
    bindText(s, at++, p.categoryId);
    bindText(s, at++, p.brandId);
    bindText(s, at++, p.unitId);
    bindText(s, at++, p.supplierId);
    bindText(s, at++, p.image);
    bindText(s, at++, p.productType);
    sqlite3_bind_int(s, at++, p.active ? 1 : 0);
    sqlite3_bind_int64(s, at++, p.reorderLevel);
    bindTime(s, at++, p.expiryDate);
    bindInt(s, at++, p.expiryAlertDays);
    sqlite3_bind_int(s, at++, p.hasVariants ? 1 : 0);
    sqlite3_bind_int(s, at++, p.multiUnitEnabled ? 1 : 0);
    bindText(s, at++, p.pricingCurrencyId);
    bindReal(s, at++, p.priceInPricingCurrency);
    sqlite3_bind_int64(s, at++, p.version);
    sqlite3_bind_int(s, at++, p.synced ? 1 : 0);
    bindTime(s, at++, p.lastSynced);
    bindTime(s, at++, p.createdAt);
    bindTime(s, at++, p.updatedAt);
    // There are 29 fields: starting at 1, as the update does, this is 30, the parameter of its
    // WHERE id. Starting at 2, as the insert does, it is 31, one past the last.
    return at;
}

// Lets the lookup by server id use an index instead of scanning a table that grows to 100,000
// rows. An equality test on server_id implies it is not null, so SQLite can use this partial index
// for it.
constexpr const char *kServerIdIndex =
    "CREATE UNIQUE INDEX IF NOT EXISTS uq_bench_products_server_id ON bench_products(server_id) WHERE server_id IS NOT NULL";

// The rows stored before an upsert: the first half of the server ids, under other local ids.
const Rows &storedHalf()
{
    static const Rows half = [] {
        // Copies rows 0 to 49,999, leaving rows() untouched. With the prefix, row 7 is stored
        // under another id but still as srv-7, so only a match on the server id can find it.
        Rows out(rows().begin(), rows().begin() + kRows / 2);
        for (auto &p : out)
            p.id = QStringLiteral("stored-") + p.id;
        return out;
    }();
    return half;
}

} // namespace

static void BM_BarePreparedStatementLoop(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    // The connection is used by this thread alone, so it is opened without SQLite's own mutex. The
    // path is passed as UTF-8, as this call expects.
    sqlite3_open_v2(QDir(dir.path()).filePath(QStringLiteral("bare.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    exec(db, BenchProductsTable::tableSchema().createTableStatement().toUtf8().constData());
    QStringList names;
    QStringList marks;
    // One placeholder per column, in schema order, so the parameter numbers below follow the
    // columns.
    for (const auto &c : BenchProductsTable::tableSchema().columns) {
        names << c.name();
        marks << QStringLiteral("?");
    }
    const QByteArray insert = (QStringLiteral("INSERT INTO bench_products (") + names.join(QStringLiteral(", "))
                               + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'))
                                  .toUtf8();
    sqlite3_stmt *s = nullptr;
    // Compiled once and reused for all rows; the table has to exist by now, since SQLite resolves
    // names while preparing.
    sqlite3_prepare_v2(db, insert.constData(), -1, &s, nullptr);
    const Rows &all = rows();
    for (auto _ : state) {
        state.PauseTiming();
        exec(db, "DELETE FROM bench_products");
        state.ResumeTiming();
        // Without an explicit transaction each insert would commit by itself, and the loop would
        // mostly measure commits.
        exec(db, "BEGIN");
        for (const auto &p : all) {
            bindText(s, 1, p.id);
            bindText(s, 2, p.serverId);
            bindText(s, 3, p.name);
            bindText(s, 4, p.nameAr);
            bindText(s, 5, p.code);
            sqlite3_bind_double(s, 6, p.sellingPrice);
            sqlite3_bind_double(s, 7, p.purchasePrice);
            sqlite3_bind_double(s, 8, p.quantity);
            sqlite3_bind_double(s, 9, p.tax);
            sqlite3_bind_double(s, 10, p.discount);
            bindText(s, 11, p.discountType);
            bindText(s, 12, p.categoryId);
            bindText(s, 13, p.brandId);
            bindText(s, 14, p.unitId);
            bindText(s, 15, p.supplierId);
            bindText(s, 16, p.image);
            bindText(s, 17, p.productType);
            sqlite3_bind_int(s, 18, p.active ? 1 : 0);
            sqlite3_bind_int64(s, 19, p.reorderLevel);
            bindTime(s, 20, p.expiryDate);
            bindInt(s, 21, p.expiryAlertDays);
            sqlite3_bind_int(s, 22, p.hasVariants ? 1 : 0);
            sqlite3_bind_int(s, 23, p.multiUnitEnabled ? 1 : 0);
            bindText(s, 24, p.pricingCurrencyId);
            bindReal(s, 25, p.priceInPricingCurrency);
            sqlite3_bind_int64(s, 26, p.version);
            sqlite3_bind_int(s, 27, p.synced ? 1 : 0);
            bindTime(s, 28, p.lastSynced);
            bindTime(s, 29, p.createdAt);
            bindTime(s, 30, p.updatedAt);
            // An INSERT like this returns no rows, so SQLITE_DONE is its one successful result.
            if (sqlite3_step(s) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            // A stepped statement must be reset before it takes new bindings. The old ones survive
            // the reset, but all 30 are bound again for the next row.
            sqlite3_reset(s);
        }
        // Committing is inside the timed part, as it belongs to the cost of storing the rows.
        exec(db, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has some.
    sqlite3_finalize(s);
    sqlite3_close(db);
}
// The count is fixed, so the library does not pick its own: 5 iterations make 500,000 rows.
BENCHMARK(BM_BarePreparedStatementLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_TypedInsertAllInTransaction(benchmark::State &state)
{
    typedInsert(state, &insertBatch);
}
BENCHMARK(BM_TypedInsertAllInTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_TypedAwaitedInsertsInTransaction(benchmark::State &state)
{
    typedInsert(state, &insertEach);
}
BENCHMARK(BM_TypedAwaitedInsertsInTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Looks up each row by server id, then updates the row found or inserts a new one. The first
// 50,000 rows meet a stored one and the other 50,000 do not, so the table ends with 100,000.
static void BM_BareUpsertLoop(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QDir(dir.path()).filePath(QStringLiteral("bare.db")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    exec(db, BenchProductsTable::tableSchema().createTableStatement().toUtf8().constData());
    exec(db, kServerIdIndex);
    QStringList names;
    QStringList marks;
    QStringList sets;
    for (const auto &c : BenchProductsTable::tableSchema().columns) {
        names << c.name();
        marks << QStringLiteral("?");
        // The id stays out of the SET list, so an updated row keeps its stored local id; the id is
        // bound last, for the WHERE.
        if (c.name() != QStringLiteral("id"))
            sets << c.name() + QStringLiteral(" = ?");
    }
    auto prepare = [db](const QString &sql) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return s;
    };
    sqlite3_stmt *insert = prepare(QStringLiteral("INSERT INTO bench_products (") + names.join(QStringLiteral(", "))
                                   + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    sqlite3_stmt *update = prepare(QStringLiteral("UPDATE bench_products SET ") + sets.join(QStringLiteral(", "))
                                   + QStringLiteral(" WHERE id = ?"));
    sqlite3_stmt *select = prepare(QStringLiteral("SELECT id FROM bench_products WHERE server_id = ? LIMIT 1"));
    // Serves both the untimed filling and the timed inserts. The id takes parameter 1, so the
    // other fields start at 2.
    auto insertRow = [&](const BenchProduct &p) {
        bindText(insert, 1, p.id);
        bindFields(insert, p, 2);
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    };
    const Rows &all = rows();
    for (auto _ : state) {
        // Each iteration needs the table half full again, as the previous one left every server id
        // stored. The filling has its own committed transaction, outside the measured time.
        state.PauseTiming();
        exec(db, "DELETE FROM bench_products");
        exec(db, "BEGIN");
        for (const auto &p : storedHalf())
            insertRow(p);
        exec(db, "COMMIT");
        state.ResumeTiming();
        exec(db, "BEGIN");
        for (const auto &p : all) {
            bindText(select, 1, p.serverId);
            const bool found = sqlite3_step(select) == SQLITE_ROW;
            if (found) {
                // The update has to name the id already in the table, not p.id: row 7 is stored
                // under its "stored-" id. SQLite copies that text, because the select's column
                // memory is valid only until the select is reset or stepped again.
                const int at = bindFields(update, p, 1);
                // The stored id, as the select found it.
                sqlite3_bind_text16(update, at, sqlite3_column_text16(select, 0), sqlite3_column_bytes16(select, 0),
                                    SQLITE_TRANSIENT);
                if (sqlite3_step(update) != SQLITE_DONE)
                    state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_reset(update);
            }
            // Comes after the stored id has been read, and before the next row is bound. The
            // result was kept in found because the row is gone after this.
            sqlite3_reset(select);
            if (!found)
                insertRow(p);
        }
        exec(db, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_BareUpsertLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Seeds half the server ids before each timed upsert, then checks afterwards how the last
// iteration's rows were matched.
static void BM_TypedUpsertAll(benchmark::State &state)
{
    QTemporaryDir dir;
    AppPaths::overrideDocumentsDir(dir.path());
    auto db = std::make_shared<AppDatabase>(openAppDatabaseConnection());
    auto &table = db->table<BenchProductsTable>();
    wait(db->customStatement(QString::fromUtf8(kServerIdIndex)));
    // Built once outside the loop. These rows set just id, name, selling price and server id,
    // which is enough for the upsert to find them.
    std::vector<BenchProductsCompanion> stored;
    for (const auto &p : storedHalf())
        stored.push_back(BenchProductsCompanion::insert(p.id, p.name, p.sellingPrice, {.serverId = p.serverId}));
    const auto all = changes();
    const UpsertOptions options{.insertOnly = {table.createdAt}};
    // Declared outside the loop so that the last iteration's outcomes are still there for the
    // check.
    std::vector<UpsertOutcome> outcomes;
    for (auto _ : state) {
        state.PauseTiming();
        wait(db->deleteFrom(table).go());
        QCoro::waitFor(db->into(table).insertAll(stored));
        state.ResumeTiming();
        outcomes = wait(db->into(table).upsertAll(*all, options));
    }
    const auto left = wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM bench_products")).getSingle());
    // The total alone would not show how rows were matched, so the outcomes that were not inserts
    // are counted too: 100,000 outcomes less 50,000 inserts must leave 50,000.
    const auto updated = std::count_if(outcomes.begin(), outcomes.end(), [](const UpsertOutcome &o) { return !o.inserted; });
    if (left.read<qint64>(u"n") != kRows || updated != kRows / 2)
        state.SkipWithError("the upsert did not match the stored half");
    state.SetItemsProcessed(state.iterations() * kRows);
    QCoro::waitFor(db->close());
    AppPaths::clearOverrides();
}
BENCHMARK(BM_TypedUpsertAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
