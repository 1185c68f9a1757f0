#pragma once

// How a figure beside bare SQLite is taken: the program and its bare twin, each on its own copy of
// one seeded file and warmed up alike, take turns, a round of units at a time (the order swapped
// every round). A disk that slows down or a neighbour that wakes up for a few seconds so weighs on
// both sides nearly alike, where two benchmarks run one after the other each met a machine of its
// own. The time reported (manual time) is the program's per unit; "bare_us" is the bare side's,
// "ratio" the program's total over the bare total, and "ratio_median" the median of the rounds'
// ratios, which one slow round cannot move; asked for, "round_NN" is each round's ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace velmora::bench {

// Each iteration is one round: program(n) for `round` units, and bare(n) for as many, n counting
// on from `first`. Returns the n after the last unit.
template <typename Program, typename Bare>
int takeTurns(benchmark::State &state, int round, int first, Program program, Bare bare, bool eachRound = false)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double programSeconds = 0;
    double bareSeconds = 0;
    int n = first;
    bool programFirst = true;
    for (auto _ : state) {
        double programRound = 0;
        double bareRound = 0;
        for (int side = 0; side < 2; ++side) {
            const bool programTurn = (side == 0) == programFirst;
            const auto began = Clock::now();
            for (int i = 0; i < round; ++i) {
                if (programTurn)
                    program(n + i);
                else
                    bare(n + i);
            }
            (programTurn ? programRound : bareRound) = std::chrono::duration<double>(Clock::now() - began).count();
        }
        n += round;
        programFirst = !programFirst;
        programSeconds += programRound;
        bareSeconds += bareRound;
        ratios.push_back(programRound / bareRound);
        state.SetIterationTime(programRound / round);
    }
    if (ratios.empty())
        return n;
    const double units = double(ratios.size()) * round;
    state.counters["bare_us"] = bareSeconds / units * 1e6;
    state.counters["ratio"] = programSeconds / bareSeconds;
    if (eachRound) {
        for (size_t r = 0; r < ratios.size(); ++r) {
            char name[16];
            std::snprintf(name, sizeof name, "round_%02zu", r + 1);
            state.counters[name] = ratios[r];
        }
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    // Each iteration's time is the program's per unit, so one item an iteration gives its rate.
    state.SetItemsProcessed(state.iterations());
    return n;
}

} // namespace velmora::bench
