#pragma once
// Timing helper shared by the benchmarks that measure our code and a
// reference library one after the other in the same run.

#include <benchmark/benchmark.h>

#include <chrono>

// Mean wall-clock seconds of `reps` calls of f; the result is kept alive so
// that the work cannot be optimised away.
template <class F>
double SecondsOf(F f, int reps = 1)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        benchmark::DoNotOptimize(f());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}
