#pragma once
// Large rings for the crossing search and its repair, shared by the tests and
// the benchmark.
#include "geometry/L_GeoInfo.h"
#include "tests/foundation/thread_time_test_support.h"

#include <cmath>
#include <numbers>
#include <random>

namespace geotest {

// The star polygon of N vertices (N odd) on a circle of radius 1000 round
// (Cx, Cy) that joins every (N / 2)th: each edge crosses N - 3 others, about
// N^2 / 4 crossings in all.
inline TGeometry DenseStar(int N, double Cx, double Cy)
{
    TGeometry G(gsPolygon, hdRelative);
    for (int k = 0; k < N; ++k) {
        const double A = 2 * std::numbers::pi * double((k * (N / 2)) % N) / N;
        G.Add(Cx + 1000 * std::cos(A), Cy + 1000 * std::sin(A), 0, 0);
    }
    return G;
}

// N random vertices in the square 0..1000: about 0.1 N^2 crossings.
inline TGeometry RandomRing(int N, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    std::uniform_real_distribution<double> Coord(0, 1000);
    TGeometry G(gsPolygon, hdRelative);
    for (int k = 0; k < N; ++k) {
        const double x = Coord(Rng);
        G.Add(x, Coord(Rng), 0, 0);
    }
    return G;
}

// A comb: a spine below y = 0 and Teeth teeth from y = 0 to y = 1000, each
// 0.5 wide with gaps of 0.5; the long edges of the teeth all span the middle
// of the outline. Tooth t starts at vertex 1 + 4 t.
inline TGeometry Comb(int Teeth)
{
    TGeometry G(gsPolygon, hdRelative);
    G.Add(0, -10, 0, 0);
    for (int t = 0; t < Teeth; ++t) {
        G.Add(t, 0, 0, 0);
        G.Add(t, 1000, 0, 0);
        G.Add(t + 0.5, 1000, 0, 0);
        G.Add(t + 0.5, 0, 0, 0);
    }
    G.Add(Teeth, -10, 0, 0);
    return G;
}

using ::ThreadSeconds;

// Timed tests hold their limits only without the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Timed = false;
#else
constexpr bool Timed = true;
#endif

} // namespace geotest
