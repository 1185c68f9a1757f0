/*
 * Times reading a provider through a scope again and again: one plain provider, and a family
 * cycled through its keys.
 */
#include "core/platform/provider_scope.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace velmora;

namespace {
const Provider<int> valueProvider{"valueProvider", [](Ref &) { return 1; }};
const ProviderFamily<int, int> keyedFamily{"keyedFamily", [](Ref &, int k) { return k; }};
} // namespace

static void BM_ReadBuiltProvider(benchmark::State &state)
{
    ProviderScope scope;
    for (auto _ : state)
        benchmark::DoNotOptimize(scope.read(valueProvider));
}
BENCHMARK(BM_ReadBuiltProvider);

static void BM_ReadFamilyMember(benchmark::State &state)
{
    ProviderScope scope;
    int k = 0;
    // Keys run from 0 to 999 and repeat, so after 1,000 reads no key is new.
    for (auto _ : state)
        benchmark::DoNotOptimize(scope.read(keyedFamily(k++ % 1000)));
}
BENCHMARK(BM_ReadFamilyMember);
