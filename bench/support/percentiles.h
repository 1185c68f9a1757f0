#pragma once

// The counters a frame-timed benchmark reports besides its mean: the median and the 99th
// percentile of its single runs, in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace velmora::bench {

inline void percentiles(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

} // namespace velmora::bench
