// 10^6 interpolations on a mesh of about 10^5 triangles: ours (quad-tree
// search, exact side tests, barycentric value) beside CGAL's Delaunay
// hierarchy (point location) with the same barycentric value, on the same
// points and queries, at the origin and at map coordinates.
#include "geometry/L_TriInterpolator.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <benchmark/benchmark.h>

#include <random>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<double, K>;
using Hvb = CGAL::Triangulation_hierarchy_vertex_base_2<Vb>;
using Tds = CGAL::Triangulation_data_structure_2<Hvb>;
using CgalDelaunay = CGAL::Triangulation_hierarchy_2<CGAL::Delaunay_triangulation_2<K, Tds>>;

// Builds one seeded set of 50000 valued points and 10^6 query points, then times the same queries
// two ways: through our triangle mesh and interpolator, and through CGAL's Delaunay hierarchy with
// a hand-written barycentric value. Argument 0 places everything at the origin and argument 1 at
// map coordinates. Each run reports the triangle count and how many queries fell inside the mesh.
struct TInput {
    std::vector<std::pair<TRPoint, double>> Points;
    std::vector<TRPoint> Queries;
};

// 50000 points with values over 1000 x 1000 from (x0, y0), 10^6 queries.
TInput MakeInput(double x0, double y0)
{
    // The fixed seed gives both benchmarks identical points and queries for the same shift.
    std::mt19937 Rng(8);
    std::uniform_real_distribution<double> U(0, 1000);
    TInput In;
    for (int i = 0; i < 50000; ++i) {
        const double x = U(Rng), y = U(Rng);
        // The value x + y is linear, so interpolating it inside any triangle reproduces it up to
        // rounding.
        In.Points.push_back({RPoint(x0 + x, y0 + y), x + y});
    }
    // The queries come from the same generator after the points, so they too are fixed by the
    // seed.
    In.Queries.resize(1000000);
    for (TRPoint& Q : In.Queries)
        Q = RPoint(x0 + U(Rng), y0 + U(Rng));
    return In;
}

void BM_TriInterpolator_GetValueAt(benchmark::State& State)
{
    const double Shift = State.range(0) ? 1 : 0;
    const TInput In = MakeInput(5e5 * Shift, 6.5e6 * Shift);
    TPointValueList L;
    for (const auto& [P, V] : In.Points)
        L.AddPoint(P, V, 0, 0);
    auto Mesh = TTriangleMesh::Generate(L, nullptr);
    TTriInterpolator I;
    I.Prepare(Mesh.get(), nullptr);
    int Found = 0;
    for (auto _ : State) {
        double Sum = 0, V = 0;
        // Reset each pass, so "found" counts a single pass over the queries.
        Found = 0;
        for (const TRPoint& Q : In.Queries)
            if (I.GetValueAt(Q, V)) {
                Sum += V;
                ++Found;
            }
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["triangles"] = Mesh->Count();
    State.counters["found"] = Found;
}

void BM_TriInterpolator_CGAL(benchmark::State& State)
{
    const double Shift = State.range(0) ? 1 : 0;
    const TInput In = MakeInput(5e5 * Shift, 6.5e6 * Shift);
    CgalDelaunay D;
    for (const auto& [P, V] : In.Points)
        D.insert(K::Point_2(P.x, P.y))->info() = V;
    int Found = 0;
    for (auto _ : State) {
        double Sum = 0;
        Found = 0;
        for (const TRPoint& Q : In.Queries) {
            const K::Point_2 p(Q.x, Q.y);
            const CgalDelaunay::Face_handle F = D.locate(p);
            // A query outside the convex hull locates an infinite face; it is skipped, like a miss
            // in our run.
            if (D.is_infinite(F))
                continue;
            const K::Point_2 &A = F->vertex(0)->point(), &B = F->vertex(1)->point(), &E = F->vertex(2)->point();
            const double bx = B.x() - A.x(), by = B.y() - A.y(), cx = E.x() - A.x(), cy = E.y() - A.y();
            const double px = p.x() - A.x(), py = p.y() - A.y();
            // d is twice the signed area of A, B, E. a2 and a3 are the sub-areas opposite B and E.
            // Example: A(0,0), B(1,0), E(0,1), p(0.25,0.5) gives d=1, a2=0.25, a3=0.5, so A's
            // weight is 0.25.
            const double d = bx * cy - by * cx;
            const double a2 = px * cy - py * cx, a3 = bx * py - by * px;
            Sum += (d - a2 - a3) / d * F->vertex(0)->info() + a2 / d * F->vertex(1)->info() +
                   a3 / d * F->vertex(2)->info();
            ++Found;
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["triangles"] = double(D.number_of_faces());
    State.counters["found"] = Found;
}

} // namespace

BENCHMARK(BM_TriInterpolator_GetValueAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TriInterpolator_CGAL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
