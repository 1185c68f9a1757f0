// A local backup of a database of 100,000 products and 100,000 orders, beside a bare VACUUM INTO
// of the same file; and a restore of that backup over the live file, beside a bare copy flushed
// to the disk. The program's backup adds the flush of the copy, its rename, the two manifests and
// the rotation; its restore adds the temporary name, the rename and the folder's flush (the file it
// replaces is removed after the restore, as the bare copy's target is removed outside its time).
// Times are wall-clock time, since the work runs on the database thread and a worker thread.
#include "core/backup/local_backup_providers.h"
#include "core/db/app_database.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

#include <unistd.h>

using namespace velmora;

namespace {

constexpr qint64 kProducts = 100'000;
constexpr qint64 kOrders = 100'000;
constexpr int kRounds = 10;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void seed(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO products (id, name, selling_price, purchase_price, quantity, server_id) "
                       "SELECT printf('p-%06d', i), 'Product ' || i, 10, 4, 1000, 'srv-' || i FROM n"),
        {kProducts}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO orders (id, order_amount, total_tax, total_discount, order_status, payment_method, "
                       "paid_amount, source, synced, created_at, idempotency_key) "
                       "SELECT printf('o-%06d', i), 60, 0, 0, 'completed', 'cash', 60, 'pos', 1, 1700000000 + i, "
                       "printf('k-%06d', i) FROM n"),
        {kOrders}));
}

// The program's database, seeded, in a temporary environment; closed again.
struct Seeded {
    test::TestEnvironment folder;
    QString file;
    Seeded()
    {
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        seed(db);
        file = appDatabaseFilePath();
        wait(db->close());
        scope.disposeAll();
    }
};

void flushFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
        throw std::runtime_error("cannot flush");
}

void localBackup(benchmark::State &state)
{
    Seeded seeded;
    ProviderScope scope;
    auto service = scope.read(localBackupServiceProvider);
    QDateTime at = QDateTime::currentDateTime();
    for (auto _ : state) {
        at = at.addSecs(1);
        wait(service->performBackup(at));
    }
    state.counters["bytes"] = double(QFileInfo(seeded.file).size());
    wait(scope.read(appDatabaseProvider)->close());
    service.reset();
    scope.disposeAll();
}

void bareVacuumInto(benchmark::State &state)
{
    Seeded seeded;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(seeded.file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    const QString target = seeded.folder.root() + QStringLiteral("/bare.db");
    sqlite3_stmt *vacuum = nullptr;
    sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &vacuum, nullptr);
    const QByteArray path = target.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        sqlite3_bind_text(vacuum, 1, path.constData(), int(path.size()), SQLITE_STATIC);
        if (sqlite3_step(vacuum) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(vacuum);
    }
    sqlite3_finalize(vacuum);
    sqlite3_close(db);
}

void localRestore(benchmark::State &state)
{
    Seeded seeded;
    QString backup;
    {
        ProviderScope scope;
        auto service = scope.read(localBackupServiceProvider);
        wait(service->performBackup(QDateTime::currentDateTime()));
        backup = wait(service->listBackups()).first().file;
        wait(scope.read(appDatabaseProvider)->close());
        service.reset();
        scope.disposeAll();
    }
    // The file step of a restore: the database is closed, as the restore leaves it.
    LocalBackupService service(nullptr, LocalBackupStorage::backupFolderPath(), seeded.file, kBackupAppVersion);
    for (auto _ : state)
        wait(service.overwriteMainDb(backup));
    state.counters["bytes"] = double(QFileInfo(backup).size());
}

void bareCopyWithFsync(benchmark::State &state)
{
    Seeded seeded;
    const QString target = seeded.folder.root() + QStringLiteral("/copy.db");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (!QFile::copy(seeded.file, target))
            state.SkipWithError("cannot copy");
        flushFile(target);
    }
}

} // namespace

BENCHMARK(localBackup)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();
BENCHMARK(bareVacuumInto)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();
BENCHMARK(localRestore)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();
BENCHMARK(bareCopyWithFsync)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();
