// One document number from an active pool: the select, the advance and the audit row on the
// database thread, with no network. Reported per number, on a pool whose audit already holds the
// numbers issued by earlier iterations.
#include "core/sync/number_pool/number_pool_service.h"
#include "core/platform/uuid.h"
#include "../tests/core/db/database_test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::test;

namespace {

void issueFromActivePool(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pool.db"));
    auto db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([file] { return file; }));
    auto clock = std::make_shared<SystemClock>();
    finish(db->customStatement(
        QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                       "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, 'voucher', 1, 100000000, 1, "
                       "'RV-{year}-{n:06d}', NULL, ?, ?, 0)"),
        {newUuidV4(), clock->nowMs(), clock->nowMs() + NumberPoolService::kDefaultLifetimeMs}));
    auto pool = std::make_shared<NumberPoolService>([db] { return db; },
                                                    [] { return std::shared_ptr<HttpClient>(); }, clock);
    for (auto _ : state) {
        const QString number = result(pool->getNumberAndTag(QStringLiteral("voucher"), QStringLiteral("RV")));
        benchmark::DoNotOptimize(number);
    }
    finish(db->close());
}

} // namespace

BENCHMARK(issueFromActivePool)->Unit(benchmark::kMicrosecond)->Iterations(5000);
