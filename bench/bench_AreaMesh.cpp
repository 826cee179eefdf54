// The value mesh of one work area: a 100 x 60 m hall at map coordinates with
// 20 barrier slits (four of them notches from the walls) and the ring points
// of 40 sources (six rings of 16 points from 0.5 to 16 m), against CGAL's
// Constrained_Delaunay_triangulation_2 inserting the same points (value and
// boundary points) and the same border segments as constraints and marking
// the triangles inside the domain, in the same run. "ratio" is our time over
// CGAL's, measured back to back: for the outline and the whole mesh
// (boundary points, triangulation, line insertion, removal of outside
// triangles, extrapolation), and for the mesh alone on a ready outline.

#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "model/L_ElementKinds.h"

#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <cmath>
#include <list>
#include <random>
#include <vector>

namespace {

// Every scene coordinate is shifted by these, so the meshes work on large absolute values; the
// hall corner (100, 60), for example, becomes (500100, 6500060).
constexpr double X0 = 5e5, Y0 = 6.5e6;

// The hall, its barrier lines, and the value points, each with its level.
struct TScene {
    std::unique_ptr<TWorkAreaED> Hall;
    std::vector<TGeometry> Barriers;
    std::vector<std::pair<TRPoint, double>> Values;
};

// Takes a two-point line in hall-relative metres and shifts both ends by X0, Y0; both points get
// the same third and fourth arguments.
TGeometry Segment(double x1, double y1, double x2, double y2)
{
    TGeometry G(gsLine, hdRelative);
    G.Add(X0 + x1, Y0 + y1, 2, 0);
    G.Add(X0 + x2, Y0 + y2, 2, 0);
    return G;
}

// Takes the hall with every barrier added as an obstacle. Scene, FullMesh, TCgalInput and
// BM_AreaMesh each build their own.
std::unique_ptr<TAreaUnifier> Outline(const TScene& S)
{
    auto U = std::make_unique<TAreaUnifier>(*S.Hall);
    for (const TGeometry& B : S.Barriers)
        U->AddBarrier(B);
    return U;
}

// The fixed seed gives the same barriers and points on every run, so the counters of different
// runs compare.
TScene Scene()
{
    TScene S;
    S.Hall = std::make_unique<TWorkAreaED>(0);
    TGeometry& H = *S.Hall->Geometry();
    H.SetShape(gsPolygon);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 60}, {100, 60}, {100, 0}})
        H.Add(X0 + x, Y0 + y, 0, 0);
    std::mt19937 Rng(9);
    std::uniform_real_distribution<double> X(8, 92), Y(8, 52), Len(4, 12), Dir(0, GeoTwoPi);
    // Notches from the walls, then free-standing barriers.
    S.Barriers.push_back(Segment(20, -1, 20, 10));
    S.Barriers.push_back(Segment(70, 61, 70, 48));
    S.Barriers.push_back(Segment(-1, 30, 12, 30));
    S.Barriers.push_back(Segment(101, 20, 90, 24));
    while (S.Barriers.size() < 20) {
        const double x = X(Rng), y = Y(Rng), a = Dir(Rng), l = Len(Rng);
        S.Barriers.push_back(Segment(x, y, x + l * std::cos(a), y + l * std::sin(a)));
    }
    // This outline only filters the ring points. Any point outside the domain is dropped, so there
    // are fewer values than 40 × 6 × 16 = 3840.
    const std::unique_ptr<TAreaUnifier> U = Outline(S);
    std::uniform_real_distribution<double> SX(2, 98), SY(2, 58);
    for (int s = 0; s < 40; ++s) {
        const double cx = X0 + SX(Rng), cy = Y0 + SY(Rng);
        for (int r = 0; r < 6; ++r) {
            // R doubles from 0.5 to 16 m. The level 95 − 20·log10(R) runs from about 101.0 dB at
            // 0.5 m to about 70.9 dB at 16 m. The r·0.1 turn keeps the points of neighbouring
            // rings off one ray.
            const double R = 0.5 * std::pow(2.0, r);
            for (int k = 0; k < 16; ++k) {
                const double a = k * GeoTwoPi / 16 + r * 0.1;
                const TRPoint P{cx + R * std::cos(a), cy + R * std::sin(a)};
                if (U->PointInside(P))
                    S.Values.push_back({P, 95 - 20 * std::log10(R)});
            }
        }
    }
    return S;
}

// Counting the triangles gives a result that DoNotOptimize can hold and that the triangles counter
// reports.
std::size_t MeshOn(TAreaUnifier& U, const TScene& S)
{
    TAreaMesh M(U);
    for (const auto& [P, V] : S.Values)
        M.AddPoint(P, V);
    std::size_t n = 0;
    for (const TTriangleMesh::TTriangle* T : M.Mesh()) {
        (void)T;
        ++n;
    }
    return n;
}

// Builds the outline too, so its time belongs to the whole mesh.
std::size_t FullMesh(const TScene& S)
{
    const std::unique_ptr<TAreaUnifier> U = Outline(S);
    return MeshOn(*U, S);
}

// CGAL's constrained Delaunay triangulation with the nesting level of each
// face, as in CGAL's polygon triangulation example.
struct TFaceInfo {
    // −1 marks a face not yet reached. The infinite side gets 0, and each constrained edge crossed
    // adds one, so odd levels lie inside the hall and outside its holes.
    int Nesting = -1;
    bool InDomain() const { return Nesting % 2 == 1; }
};
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Fbb = CGAL::Triangulation_face_base_with_info_2<TFaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<CGAL::Triangulation_vertex_base_2<K>, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

// Floods from Start across unconstrained edges, giving Index to each face reached. A constrained
// edge to an unmarked face goes to Border to start the next level. An already marked Start returns
// at once.
void MarkDomains(CDT& T, CDT::Face_handle Start, int Index, std::list<CDT::Edge>& Border)
{
    if (Start->info().Nesting != -1)
        return;
    std::list<CDT::Face_handle> Queue{Start};
    while (!Queue.empty()) {
        CDT::Face_handle F = Queue.front();
        Queue.pop_front();
        // A face can be queued by two neighbours; only the first visit marks it.
        if (F->info().Nesting != -1)
            continue;
        F->info().Nesting = Index;
        for (int i = 0; i < 3; ++i) {
            const CDT::Edge E(F, i);
            CDT::Face_handle N = F->neighbor(i);
            if (N->info().Nesting == -1) {
                if (T.is_constrained(E))
                    Border.push_back(E);
                else
                    Queue.push_back(N);
            }
        }
    }
}

// Each ring is inserted as a closed polyline. Border edges are then taken in order, so each level
// is filled outward from the one before.
std::size_t CgalMesh(const std::vector<K::Point_2>& Points, const std::vector<std::vector<K::Point_2>>& Rings)
{
    CDT T;
    T.insert(Points.begin(), Points.end());
    for (const auto& R : Rings)
        T.insert_constraint(R.begin(), R.end(), true);
    std::list<CDT::Edge> Border;
    MarkDomains(T, T.infinite_face(), 0, Border);
    while (!Border.empty()) {
        const CDT::Edge E = Border.front();
        Border.pop_front();
        CDT::Face_handle N = E.first->neighbor(E.second);
        // The face across may already have been reached from another border edge.
        if (N->info().Nesting == -1)
            MarkDomains(T, N, E.first->info().Nesting + 1, Border);
    }
    std::size_t n = 0;
    for (CDT::Face_handle F : T.finite_face_handles())
        n += F->info().InDomain();
    return n;
}

// Gives CGAL the same input our mesh gets: the value points, the boundary points TAreaMesh adds,
// and its mesh lines as rings. It is built outside any timing.
struct TCgalInput {
    std::vector<K::Point_2> Points;
    std::vector<std::vector<K::Point_2>> Rings;
    explicit TCgalInput(const TScene& S)
    {
        const std::unique_ptr<TAreaUnifier> U = Outline(S);
        TAreaMesh M(*U);
        for (const auto& [P, V] : S.Values) {
            M.AddPoint(P, V);
            Points.emplace_back(P.x, P.y);
        }
        M.AddBoundaryPoints(-1);
        for (int i = 0; i < M.BoundaryPointCount(); ++i)
            Points.emplace_back(M.BoundaryPoint(i)->X(), M.BoundaryPoint(i)->Y());
        for (int g = 0; g < M.MeshLines().Count(); ++g) {
            Rings.emplace_back();
            for (const TGeoPoint& P : *M.MeshLines().Get(g))
                Rings.back().emplace_back(P.x, P.y);
        }
    }
};

// The benchmark loop times the whole mesh. The ratios come from separate back-to-back SecondsOf
// measurements of ten runs each, so both sides are timed under the same conditions.
void BM_AreaMesh(benchmark::State& state)
{
    const TScene S = Scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(FullMesh(S));
    const TCgalInput In(S);
    const std::unique_ptr<TAreaUnifier> U = Outline(S);
    const double Full = SecondsOf([&] { return FullMesh(S); }, 10);
    const double Mesh = SecondsOf([&] { return MeshOn(*U, S); }, 10);
    const double Theirs = SecondsOf([&] { return CgalMesh(In.Points, In.Rings); }, 10);
    state.counters["points"] = double(In.Points.size());
    int BorderVertices = 0;
    // The border vertices are summed over all rings of the outline.
    for (int i = 0; i < U->Border().Count(); ++i)
        BorderVertices += U->Border().Get(i)->Count();
    state.counters["border_vertices"] = BorderVertices;
    state.counters["holes"] = U->Holes().Count();
    state.counters["triangles"] = double(FullMesh(S));
    state.counters["cgal_triangles"] = double(CgalMesh(In.Points, In.Rings));
    state.counters["ratio"] = Full / Theirs;
    state.counters["ratio_mesh_only"] = Mesh / Theirs;
}

void BM_AreaMesh_CGAL(benchmark::State& state)
{
    // The input is built once, so only the triangulation and marking are timed.
    const TCgalInput In(Scene());
    for (auto _ : state)
        benchmark::DoNotOptimize(CgalMesh(In.Points, In.Rings));
}

BENCHMARK(BM_AreaMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaMesh_CGAL)->Unit(benchmark::kMillisecond);

} // namespace
