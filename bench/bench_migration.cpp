// The upgrade of a version-40 file that holds 100,000 orders (each with one line and half of them
// not yet pushed) to the current version, timed from the first statement to its answer. Reported
// as the whole upgrade and as milliseconds per 10,000 orders.
#include "core/db/app_database.h"
#include "../tests/core/db/migration/legacy_schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace velmora;
using namespace velmora::test;

namespace {

// Times the upgrade of an old database file and, for comparison, the creation of a new one. The
// old file is built once and copied for each run, because an upgrade changes the file it opens.
// Both benchmarks build the database object on a lazy connection with the timer paused, so opening
// the file falls to the first query, which is timed. Closing is untimed and finishes before the
// next iteration removes the file.
constexpr int kOrders = 100000;

QTemporaryDir &workDir()
{
    // Created on first use and shared by both benchmarks. The directory and its files are removed
    // when the static is destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

// Built once: the file every run starts from.
const QString &templateFile()
{
    // The lambda runs only on the first call; later calls return the stored path.
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("v40.db"));
        LegacyFile f(file, 40);
        // One transaction around the inserts avoids a commit per statement. It has to be committed
        // before close(), or the rows would be rolled back.
        f.exec(QStringLiteral("BEGIN"));
        std::vector<std::vector<std::pair<QString, SqlValue>>> orders;
        std::vector<std::vector<std::pair<QString, SqlValue>>> lines;
        orders.reserve(kOrders);
        lines.reserve(kOrders);
        for (int i = 0; i < kOrders; ++i) {
            const QString id = QStringLiteral("order-%1").arg(i);
            // Odd orders look pushed, even ones do not. Order 7 has server_id "7" and synced 1;
            // order 8 has a null server_id and synced 0. Amounts repeat every 500, so order 503
            // has amount 3.
            orders.push_back({{QStringLiteral("id"), id},
                              {QStringLiteral("server_id"), i % 2 ? SqlValue(QString::number(i)) : SqlValue()},
                              {QStringLiteral("order_amount"), double(i % 500)},
                              {QStringLiteral("synced"), i % 2}});
            lines.push_back({{QStringLiteral("id"), QStringLiteral("line-%1").arg(i)},
                             {QStringLiteral("order_id"), id},
                             {QStringLiteral("product_id"), QStringLiteral("product-%1").arg(i % 300)},
                             {QStringLiteral("product_name"), QStringLiteral("Item")},
                             {QStringLiteral("quantity"), 1.0},
                             {QStringLiteral("price"), double(i % 500)}});
        }
        f.insertRows(QStringLiteral("orders"), orders);
        f.insertRows(QStringLiteral("order_items"), lines);
        f.exec(QStringLiteral("COMMIT"));
        f.close();
        return file;
    }();
    return path;
}

void upgradeVersion40(benchmark::State &state)
{
    const QString source = templateFile();
    const QString target = workDir().filePath(QStringLiteral("run.db"));
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy() does not overwrite an existing file, so the previous run's upgraded copy
        // must go first.
        QFile::remove(target);
        QFile::copy(source, target);
        auto db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([target] { return target; }));
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        const auto rows = result(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM orders")).get());
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        // The answer of the timed query doubles as a check that the upgrade kept the orders.
        if (rows.front().read<qint64>(u"n") != kOrders)
            state.SkipWithError("orders were lost");
        finish(db->close());
        state.ResumeTiming();
    }
    // Mean time per run divided by 10, the number of ten-thousands in 100,000 orders. Three runs
    // totalling 6,000 ms average 2,000 ms and report 200.
    state.counters["ms_per_10k_orders"] = totalMs / double(state.iterations()) / (kOrders / 10000.0);
}

// For comparison: a first start, which makes every table of the current version at once.
void createNewFile(benchmark::State &state)
{
    const QString target = workDir().filePath(QStringLiteral("new.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        auto db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([target] { return target; }));
        state.ResumeTiming();
        // The query reads no table; it is there to make the lazy connection open and create the
        // file.
        result(db->customSelect(QStringLiteral("SELECT 1")).get());
        state.PauseTiming();
        finish(db->close());
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(createNewFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(upgradeVersion40)->Unit(benchmark::kMillisecond)->Iterations(3);
