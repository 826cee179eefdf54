#include "calc/workplace/AreaMesh.h"

#include "calc/L_MeshLineAdder.h"
#include "calc/L_TriPerPoint.h"
#include "calc/workplace/AreaUnifier.h"
#include "foundation/L_Timers.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_Predicates.h"
#include "geometry/L_Triangulator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Meshes are made on the calculation thread and on the interface thread.
std::atomic<int> NextMeshID{0};

// Distances below this count as this in the extrapolation weights.
constexpr double MinWeightDistance = 0.0001;
// A weighted sum below this is not taken as a value.
constexpr double MinWeightedSum = 0.0000001;
// Valued neighbours a boundary point needs in the first passes.
constexpr int StartNeighbours = 10;

// Whether a point lies strictly inside some border polygon and strictly
// inside no hole, for many points. The bounds of the outline are divided into
// cells. In a cell that no polygon segment comes near, every point has the
// answer of the cell's centre, which is worked out once. In a cell that
// segments cross, a point is inside a polygon when the centre is and the
// straight way from the centre to the point crosses an even number of that
// polygon's segments (all of which lie in the cell's list); a point that is
// on or very near a segment, or whose way touches a segment's end, gets the
// polygon test itself.
//
// The arrays live in buffers of the thread that are kept from one test to
// the next (one test at a time per thread): a large outline's arrays would
// otherwise come as fresh pages from the system for every area, and the
// page faults cost more than filling them.
//
// Making the cells polls ACancel (null: never); once it is set, the test is
// left unfinished (Stopped) and must not be asked.
class TInsideTest {
public:
    TInsideTest(const TAreaUnifier& AArea, int AQueries, const std::atomic<bool>* ACancel)
        : B(Buffers()), FCancel(ACancel)
    {
        B.Polygons.clear();
        B.Lines.clear();
        int Segments = 0;
        const TGeometryList* Lists[] = {&AArea.Border(), &AArea.Holes()};
        for (int l = 0; l < 2; ++l) {
            for (int i = 0; i < Lists[l]->Count(); ++i) {
                const TGeometry* G = Lists[l]->Get(i);
                const int p = int(B.Polygons.size());
                B.Polygons.push_back({G, G->Bounds(), l == 1, G->Closed() && G->Count() >= 3});
                Segments += G->LineCount();
                for (const TGeoLine& L : G->LineEnum()) {
                    const TRPoint A = L.P1.Pos(), E = L.P2.Pos();
                    B.Lines.push_back({A, E, std::min(A.x, E.x), std::max(A.x, E.x), std::min(A.y, E.y),
                                       std::max(A.y, E.y), p});
                }
            }
        }
        FBounds = AArea.Border().GetBounds();
        FBounds.Normalize();
        // Some 16 queries and at most a few segments a cell.
        FN = std::clamp(int(std::sqrt(std::max(double(AQueries) / 16, double(Segments) / 2))), 1, 256);
        FCellW = FBounds.Width() / FN;
        FCellH = FBounds.Height() / FN;
        if (!(FCellW > 0) || !(FCellH > 0)) {
            FN = 0;
            return;
        }
        // Beyond the on-edge tolerance of the polygon test at these coordinates.
        const double Extent = std::max({1.0, std::fabs(FBounds.MinX()), std::fabs(FBounds.MaxX()),
                                        std::fabs(FBounds.MinY()), std::fabs(FBounds.MaxY())});
        FNear = 4 * std::max(2e-6, std::sqrt(std::nextafter(Extent, 2 * Extent) - Extent));

        // The segments near each cell, cell by cell.
        const std::size_t Cells = std::size_t(FN) * std::size_t(FN);
        B.Cells.assign(Cells, TCell{});
        B.Count.assign(Cells + 1, 0);
        if (!ForEachSegment([&](std::size_t Cell, std::uint32_t) { ++B.Count[Cell + 1]; }))
            return;
        for (std::size_t c = 0; c < Cells; ++c)
            B.Count[c + 1] += B.Count[c];
        B.First.assign(B.Count.begin(), B.Count.end());
        B.Entries.resize(B.Count[Cells]);
        if (!ForEachSegment([&](std::size_t Cell, std::uint32_t Line) { B.Entries[B.Count[Cell]++] = {Line, 0, 0.0}; }))
            return;
        B.Listed.clear();
        PrepareCells();
    }

    // Cancelled while the cells were made.
    bool Stopped() const noexcept { return FStopped; }

    bool Inside(const TRPoint& C)
    {
        const int i = FN > 0 ? int(std::floor((C.x - FBounds.MinX()) / FCellW)) : -1;
        const int j = FN > 0 ? int(std::floor((C.y - FBounds.MinY()) / FCellH)) : -1;
        if (i < 0 || j < 0 || i >= FN || j >= FN)
            return Test(C);
        const std::size_t c = std::size_t(j) * std::size_t(FN) + std::size_t(i);
        const TCell& Cell = B.Cells[c];
        if (Cell.AlwaysTest)
            return Test(C);
        if (B.First[c] == B.First[c + 1])
            return Cell.Keep;
        return InsideNearSegments(Cell, c, C);
    }

private:
    struct TPolygon {
        const TGeometry* Geo;
        TRRect Bounds;
        bool Hole;
        // The polygon test can find a point inside.
        bool Usable;
    };
    // A segment of a polygon, with its bounds.
    struct TLine {
        TRPoint A, B;
        double MinX, MaxX, MinY, MaxY;
        int Polygon;
    };
    // A segment in a cell's list: the slot of its polygon in the cell's
    // listed polygons, and the side of its line the cell's centre lies on
    // (both set once the cell is prepared).
    struct TEntry {
        std::uint32_t Line;
        std::uint32_t Slot;
        double CentreSide;
    };
    struct TCell {
        bool AlwaysTest = false;
        bool Keep = false;
        // The answer of the polygons without a segment in the cell.
        bool BorderElsewhere = false, HoleElsewhere = false;
        // The polygons with a segment in the cell, each with whether the
        // centre lies inside it: Listed[ListedFirst .. + ListedCount).
        std::uint32_t ListedFirst = 0, ListedCount = 0;
        TRPoint Centre;
    };
    struct TCrossing {
        double X;
        int Polygon;
    };
    struct TBuffers {
        std::vector<TPolygon> Polygons;
        std::vector<TLine> Lines;
        std::vector<TCell> Cells;
        // The entries of cell c: Entries[First[c] .. First[c + 1]).
        std::vector<std::uint32_t> First, Count;
        std::vector<TEntry> Entries;
        std::vector<std::pair<int, bool>> Listed;
        std::vector<std::uint32_t> RowFirst, Fill;
        std::vector<TCrossing> Crossings;
        std::vector<char> Odd;
        // The answers per listed polygon of the point asked last.
        std::vector<char> In;
    };
    static TBuffers& Buffers()
    {
        thread_local TBuffers Kept;
        return Kept;
    }

    static bool StrictlyInside(const TPolygon& P, const TRPoint& C)
    {
        if (!P.Bounds.ContainsPoint(C))
            return false;
        bool OnEdge = false;
        return P.Geo->IsPointInside(C, OnEdge) && !OnEdge;
    }

    bool Test(const TRPoint& C) const
    {
        bool InBorder = false;
        for (const TPolygon& P : B.Polygons) {
            if (!P.Hole && !InBorder)
                InBorder = StrictlyInside(P, C);
            else if (P.Hole && InBorder && StrictlyInside(P, C))
                return false;
        }
        return InBorder;
    }

    // True when the flag was set (and remembered in FStopped): polled
    // (PollCancel, in the loops over segments) or tested now.
    bool PollCancel()
    {
        FStopped = FStopped || FPoll();
        return FStopped;
    }
    bool TestCancel()
    {
        FStopped = FStopped || IsCancelled(FCancel);
        return FStopped;
    }

    // False when cancelled on the way.
    template <typename F>
    bool ForEachSegment(F AOnCell)
    {
        const auto Index = [](double V, double Min, double W, int N) {
            return std::clamp(int(std::floor((V - Min) / W)), 0, N - 1);
        };
        // Row by row, the cells that the part of the segment in the row's
        // band (widened by FNear) comes within FNear of, and one FNear more
        // for the rounding of the part's ends. The first and last rows and
        // columns hold what lies beyond the bounds too.
        for (std::uint32_t s = 0; s < std::uint32_t(B.Lines.size()); ++s) {
            if (PollCancel())
                return false;
            const TLine& S = B.Lines[s];
            const double MinY = S.MinY, MaxY = S.MaxY;
            const int j1 = Index(MinY - FNear, FBounds.MinY(), FCellH, FN);
            const int j2 = Index(MaxY + FNear, FBounds.MinY(), FCellH, FN);
            const double dy = S.B.y - S.A.y;
            for (int j = j1; j <= j2; ++j) {
                const double Lo = j == 0 ? MinY : std::max(MinY, FBounds.MinY() + j * FCellH - FNear);
                const double Hi = j == FN - 1 ? MaxY : std::min(MaxY, FBounds.MinY() + (j + 1) * FCellH + FNear);
                double x1 = S.MinX, x2 = S.MaxX;
                if (dy != 0 && Lo <= Hi) {
                    const double xa = S.A.x + std::clamp((Lo - S.A.y) / dy, 0.0, 1.0) * (S.B.x - S.A.x);
                    const double xb = S.A.x + std::clamp((Hi - S.A.y) / dy, 0.0, 1.0) * (S.B.x - S.A.x);
                    x1 = std::min(xa, xb);
                    x2 = std::max(xa, xb);
                }
                const int i1 = Index(x1 - 2 * FNear, FBounds.MinX(), FCellW, FN);
                const int i2 = Index(x2 + 2 * FNear, FBounds.MinX(), FCellW, FN);
                for (int i = i1; i <= i2; ++i)
                    AOnCell(std::size_t(j) * std::size_t(FN) + std::size_t(i), s);
            }
        }
        return true;
    }

    bool NearSegment(const TLine& S, const TRPoint& C) const
    {
        return TRLine{S.A, S.B}.DistanceTo(C) < FNear;
    }

    TRPoint Centre(int i, int j) const
    {
        return {FBounds.MinX() + (i + 0.5) * FCellW, FBounds.MinY() + (j + 0.5) * FCellH};
    }

    // Every cell's answers at its centre, row by row. A cell whose centre
    // lies near one of its segments gets the polygon test for every point.
    // At the other centres each polygon's answer is the parity of its
    // segments that the ray leftwards from the centre crosses: a segment
    // crosses the row's line when one end lies above it and the other not,
    // and as no segment comes near the centre (any that did would be in
    // the cell's list), the crossing lies clearly to one side of the
    // centre, further than the error of the crossing's x. This is the
    // answer of the polygon test for a point that is not near an edge.
    void PrepareCells()
    {
        // The crossings of each row's line, row after row: a segment is
        // looked at for the rows its y-range spans.
        std::vector<std::uint32_t>& RowFirst = B.RowFirst;
        std::vector<TCrossing>& Crossings = B.Crossings;
        RowFirst.assign(std::size_t(FN) + 1, 0);
        const auto ForEachCrossing = [&](auto AOnCrossing) {
            for (std::size_t s = 0; s < B.Lines.size(); ++s) {
                if (PollCancel())
                    return false;
                const TLine& S = B.Lines[s];
                if (!B.Polygons[std::size_t(S.Polygon)].Usable)
                    continue;
                const TRPoint A = S.A, E = S.B;
                const TRPoint& Lo = A.y < E.y ? A : E;
                const TRPoint& Hi = A.y < E.y ? E : A;
                if (!(Lo.y < Hi.y))
                    continue;
                // One row more each way than the range works out: the
                // exact condition decides.
                const double From = std::floor((Lo.y - FBounds.MinY()) / FCellH - 0.5);
                const double To = std::floor((Hi.y - FBounds.MinY()) / FCellH - 0.5) + 1;
                const int j1 = int(std::clamp(From, 0.0, double(FN - 1)));
                const int j2 = int(std::clamp(To, 0.0, double(FN - 1)));
                for (int j = j1; j <= j2; ++j) {
                    const double y = Centre(0, j).y;
                    if ((A.y > y) != (E.y > y))
                        AOnCrossing(j, TCrossing{Lo.x + (y - Lo.y) / (Hi.y - Lo.y) * (Hi.x - Lo.x), S.Polygon});
                }
            }
            return true;
        };
        if (!ForEachCrossing([&](int j, const TCrossing&) { ++RowFirst[std::size_t(j) + 1]; }))
            return;
        for (int j = 0; j < FN; ++j)
            RowFirst[std::size_t(j) + 1] += RowFirst[std::size_t(j)];
        Crossings.resize(RowFirst[std::size_t(FN)]);
        B.Fill.assign(RowFirst.begin(), RowFirst.end() - 1);
        if (!ForEachCrossing([&](int j, const TCrossing& X) { Crossings[B.Fill[std::size_t(j)]++] = X; }))
            return;

        std::vector<char>& Odd = B.Odd;
        Odd.assign(B.Polygons.size(), 0);
        for (int j = 0; j < FN; ++j) {
            if (TestCancel())
                return;
            const auto Begin = Crossings.begin() + RowFirst[std::size_t(j)];
            const auto End = Crossings.begin() + RowFirst[std::size_t(j) + 1];
            std::sort(Begin, End, [](const TCrossing& A, const TCrossing& C) { return A.X < C.X; });
            std::fill(Odd.begin(), Odd.end(), 0);
            int InBorders = 0, InHoles = 0;
            auto Next = Begin;
            for (int i = 0; i < FN; ++i) {
                const std::size_t c = std::size_t(j) * std::size_t(FN) + std::size_t(i);
                const TRPoint Z = Centre(i, j);
                for (; Next != End && Next->X < Z.x; ++Next) {
                    const std::size_t p = std::size_t(Next->Polygon);
                    Odd[p] = !Odd[p];
                    (B.Polygons[p].Hole ? InHoles : InBorders) += Odd[p] ? 1 : -1;
                }
                PrepareCell(B.Cells[c], c, Z, InBorders, InHoles);
            }
        }
    }

    void PrepareCell(TCell& Cell, std::size_t c, const TRPoint& Z, int AInBorders, int AInHoles)
    {
        Cell.Centre = Z;
        if (B.First[c] == B.First[c + 1]) {
            Cell.Keep = AInBorders > 0 && AInHoles == 0;
            return;
        }
        for (std::uint32_t k = B.First[c]; k < B.First[c + 1]; ++k) {
            if (NearSegment(B.Lines[B.Entries[k].Line], Z)) {
                Cell.AlwaysTest = true;
                return;
            }
        }
        Cell.ListedFirst = std::uint32_t(B.Listed.size());
        for (std::uint32_t k = B.First[c]; k < B.First[c + 1]; ++k) {
            TEntry& E = B.Entries[k];
            const TLine& S = B.Lines[E.Line];
            const auto ListedBegin = B.Listed.begin() + Cell.ListedFirst;
            const auto Slot = std::find_if(ListedBegin, B.Listed.end(),
                                           [&](const std::pair<int, bool>& L) { return L.first == S.Polygon; });
            E.Slot = std::uint32_t(Slot - ListedBegin);
            if (Slot == B.Listed.end()) {
                const bool In = B.Odd[std::size_t(S.Polygon)] != 0;
                B.Listed.push_back({S.Polygon, In});
                if (In)
                    --(B.Polygons[std::size_t(S.Polygon)].Hole ? AInHoles : AInBorders);
            }
            E.CentreSide = Predicates::Orient2D(S.A, S.B, Z);
        }
        Cell.ListedCount = std::uint32_t(B.Listed.size()) - Cell.ListedFirst;
        Cell.BorderElsewhere = AInBorders > 0;
        Cell.HoleElsewhere = AInHoles > 0;
    }

    bool InsideNearSegments(const TCell& Cell, std::size_t c, const TRPoint& C)
    {
        // One pass over the cell's segments, each toggling the answer of its
        // polygon when the way from the centre crosses it; a point near a
        // segment (surely not near when it lies beyond twice the distance
        // from the segment's bounds), or a way that touches an end or runs
        // along a segment, gets the polygon test.
        const std::pair<int, bool>* Listed = B.Listed.data() + Cell.ListedFirst;
        B.In.resize(Cell.ListedCount);
        for (std::size_t l = 0; l < Cell.ListedCount; ++l)
            B.In[l] = Listed[l].second;
        // The bounds of the way from the centre to the point: a segment
        // whose bounds do not meet them neither crosses nor touches it.
        const double wx1 = std::min(Cell.Centre.x, C.x), wx2 = std::max(Cell.Centre.x, C.x);
        const double wy1 = std::min(Cell.Centre.y, C.y), wy2 = std::max(Cell.Centre.y, C.y);
        const double d = 2 * FNear;
        for (std::uint32_t k = B.First[c]; k < B.First[c + 1]; ++k) {
            const TEntry& E = B.Entries[k];
            const TLine& S = B.Lines[E.Line];
            if (!(C.x < S.MinX - d || C.x > S.MaxX + d || C.y < S.MinY - d || C.y > S.MaxY + d) && NearSegment(S, C))
                return Test(C);
            if (S.MaxX < wx1 || S.MinX > wx2 || S.MaxY < wy1 || S.MinY > wy2)
                continue;
            const double o1 = E.CentreSide;
            const double o2 = Predicates::Orient2D(S.A, S.B, C);
            const double o3 = Predicates::Orient2D(Cell.Centre, C, S.A);
            const double o4 = Predicates::Orient2D(Cell.Centre, C, S.B);
            if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0)
                return Test(C);
            if ((o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0))
                B.In[E.Slot] = !B.In[E.Slot];
        }
        bool InBorder = Cell.BorderElsewhere, InHole = Cell.HoleElsewhere;
        for (std::size_t l = 0; l < Cell.ListedCount; ++l)
            (B.Polygons[std::size_t(Listed[l].first)].Hole ? InHole : InBorder) |= bool(B.In[l]);
        return InBorder && !InHole;
    }

    TBuffers& B;
    const std::atomic<bool>* FCancel;
    TCancelPoll FPoll{FCancel};
    bool FStopped = false;
    TRRect FBounds;
    int FN = 0;
    double FCellW = 0, FCellH = 0, FNear = 0;
};

} // namespace

TAreaMesh::TAreaMesh(TAreaUnifier& AnArea)
    : FID(NextMeshID.fetch_add(1, std::memory_order_relaxed)), FArea(AnArea),
      FMeshLines(std::make_unique<TGeometryList>(true)), FPointVals(std::make_unique<TPointValueList>()),
      FBoundVals(std::make_unique<TPointValueList>()), FMesh(std::make_unique<TTriangleMesh>())
{
}

TAreaMesh::~TAreaMesh()
{
    // The triangles go before the points they refer to.
    FMesh.reset();
}

bool TAreaMesh::HasPositiveArea() const { return FArea.Area() > 0; }

void TAreaMesh::AddPoint(const TRPoint& APoint, double AValue)
{
    if (!std::isfinite(APoint.x) || !std::isfinite(APoint.y))
        return;
    FPointVals->AddPoint(APoint, AValue, 0, 0);
    FCalculated = false;
}

double TAreaMesh::GetBoundaryPointInterval() const
{
    if (FBoundsAdded)
        return FBoundInterval;
    const double A = FArea.Area();
    if (FPointVals->Count() == 0 || !(A > 0))
        return -1;
    return std::sqrt(A / FPointVals->Count());
}

TPointValue* TAreaMesh::GetBoundPoint(int AIndex) const { return FBoundVals->Items(AIndex); }

void TAreaMesh::AddBoundaryPoints(double Interval)
{
    FBoundVals->Clear();
    FMeshLines->Clear();
    if (FPointVals->Count() == 0 || !HasPositiveArea())
        return;
    if (Interval > 0) {
        FBoundInterval = Interval;
    } else {
        // From the area, also when boundary points were made before.
        FBoundsAdded = false;
        FBoundInterval = GetBoundaryPointInterval();
    }
    bool bChanged = false;
    for (const TGeometryList* L : {&FArea.Border(), &FArea.Holes()}) {
        for (int i = 0; i < L->Count(); ++i) {
            bChanged = L->Get(i)->RemoveDuplicatePoints() || bChanged;
            AddBorderLine(*L->Get(i), FBoundInterval);
        }
    }
    if (bChanged)
        FArea.PolygonsChanged();
    std::unique_ptr<TDebugShapeFile> DSF;
    if (TDebugShapeFile::New(QStringLiteral("area_border_") + QString::number(FID), dstPolygon, DSF)) {
        for (int i = 0; i < FMeshLines->Count(); ++i)
            DSF->AddItem(FMeshLines->Get(i), QString::number(FMeshLines->Get(i)->Count()));
    }
    FCalculated = false;
    FBoundsAdded = true;
}

void TAreaMesh::AddBorderLine(const TGeometry& APolygon, double d)
{
    auto L = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    const int Lines = APolygon.LineCount();
    for (int s = 0; s < Lines; ++s) {
        const TGeoLine Seg = APolygon.GetLine(s);
        const TRPoint P1 = Seg.P1.Pos(), P2 = Seg.P2.Pos();
        FBoundVals->AddPoint(P1, UnsetValue, 0, 0);
        L->Add(P1.x, P1.y, 0, 0);
        if (!(d > 0))
            continue;
        const double n = std::nearbyint(std::hypot(P2.x - P1.x, P2.y - P1.y) / d);
        if (!(n > 1))
            continue;
        // On the side itself: a point moved off it lies across it on one
        // side of the work area, or across the wall beyond (the other side
        // of a barrier's slit lies 0.1 away), and the mesh would reach over
        // the side. The triangulation and the line adder tell the sides of
        // a line exactly, so long runs of collinear points do them no harm.
        for (int i = 1; i < int(n); ++i) {
            const double t = double(i) / n;
            const TRPoint P{P1.x + t * (P2.x - P1.x), P1.y + t * (P2.y - P1.y)};
            FBoundVals->AddPoint(P, UnsetValue, 0, 0);
            L->Add(P.x, P.y, 0, 0);
        }
    }
    FMeshLines->Add(L.release());
}

TTriangleMesh& TAreaMesh::Mesh()
{
    if (FCalculated)
        return *FMesh;
    if (!FBoundsAdded)
        AddBoundaryPoints(-1);
    std::unique_ptr<TDebugShapeFile> DSF;
    if (TDebugShapeFile::New(QStringLiteral("area_points_") + QString::number(FID), dstPoint, DSF)) {
        DSF->AddPointValues(*FPointVals);
        DSF->AddPointValues(*FBoundVals);
        DSF.reset();
    }
    FMesh.reset();
    if (HasPositiveArea()) {
        TDivConqTriangulator Triangulator;
        Triangulator.SetCancel(FControl.Cancel);
        for (TPointValue* P : *FPointVals)
            Triangulator.AddPoint(P);
        for (TPointValue* P : *FBoundVals)
            Triangulator.AddPoint(P);
        FMesh = Triangulator.Triangulate(true);
        // Each step only while the caller's control has not stopped the
        // work (the caller then drops the unfinished mesh).
        std::unique_ptr<TTriangleReferences> References;
        if (!FControl.Cancelled())
            References = InsertBorderLines(*FMesh);
        if (!FControl.Cancelled())
            RemoveOutsideTriangles(*FMesh, *References);
        if (!FControl.Cancelled())
            ExtrapolateBoundaryValues(*References);
        // Freed with the mesh when cancelled: the caller frees that where it
        // does not hold up the cancel.
        if (FControl.Cancelled())
            FReferences = std::move(References);
    } else {
        FMesh = std::make_unique<TTriangleMesh>();
    }
    FCalculated = true;
    return *FMesh;
}

void TAreaMesh::CleanMesh(TTriangleMesh& AMesh)
{
    RemoveOutsideTriangles(AMesh, *InsertBorderLines(AMesh));
    TDebugShapeFile::SaveMesh(QStringLiteral("cleanmesh"), AMesh);
}

std::unique_ptr<TTriangleReferences> TAreaMesh::InsertBorderLines(TTriangleMesh& AMesh) const
{
    TScopedTimer T(QStringLiteral("TAreaMesh.InsertBorderLines"));
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_1_original_") + QString::number(FID), AMesh);
    TMeshLineAdder Adder(AMesh);
    for (int g = 0; g < FMeshLines->Count(); ++g) {
        if (Terminated())
            break;
        const TGeometry& L = *FMeshLines->Get(g);
        TCancelPoll Poll(FControl);
        for (const TGeoLine& S : L.LineEnum()) {
            if (Poll())
                break;
            Adder.AddLine(S.P1.Pos(), S.P2.Pos());
        }
    }
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_2_with_borders_") + QString::number(FID), AMesh);
    return Adder.ReleaseReferences();
}

void TAreaMesh::RemoveOutsideTriangles(TTriangleMesh& AMesh, TTriangleReferences& AReferences) const
{
    TInsideTest Inside(FArea, AMesh.Count(), FControl.Cancel);
    if (Inside.Stopped())
        return;
    TCancelPoll Poll(FControl);
    for (int i = AMesh.Count() - 1; i >= 0; --i) {
        if (Poll())
            return;
        const TTriangleMesh::TTriangle* T = AMesh.GetTriangle(i);
        if (!T)
            continue;
        const TRPoint C{(T->P1->X() + T->P2->X() + T->P3->X()) / 3, (T->P1->Y() + T->P2->Y() + T->P3->Y()) / 3};
        if (!Inside.Inside(C)) {
            AReferences.DeleteTriangle(T);
            AMesh.DeleteTriangle(i);
        }
    }
}

void TAreaMesh::ExtrapolateBoundaryValues(TTriangleReferences& References)
{
    // Only triangles with an unset corner take part; a pass visits them in
    // slot order, as a pass over every slot would.
    std::vector<TTriangleMesh::TTriangle*> Open;
    for (TTriangleMesh::TTriangle* T : *FMesh) {
        if (T->P1->Value() == UnsetValue || T->P2->Value() == UnsetValue || T->P3->Value() == UnsetValue)
            Open.push_back(T);
    }
    int MinNeighbours = StartNeighbours;
    bool bFound = true;
    bool bTerminated = false;
    while (bFound && !bTerminated) {
        bFound = false;
        int Changed = 0;
        std::size_t Kept = 0;
        for (std::size_t j = 0; j < Open.size(); ++j) {
            if (Terminated()) {
                bTerminated = true;
                break;
            }
            TTriangleMesh::TTriangle* T = Open[j];
            TPointValue* p = nullptr;
            for (TPointValue* P : T->Points()) {
                if (P->Value() == UnsetValue) {
                    p = P;
                    break;
                }
            }
            if (!p)
                continue;
            Open[Kept++] = T;
            bFound = true;
            double SumW = 0, SumWV = 0;
            int k = 0;
            for (const TTriangleMesh::TTriangle* U : References.GetTriangles(p)) {
                if (!U)
                    continue;
                for (const TPointValue* q : U->Points()) {
                    if (q == p || q->Value() == UnsetValue)
                        continue;
                    const double dx = q->X() - p->X(), dy = q->Y() - p->Y();
                    double d = std::sqrt(dx * dx + dy * dy);
                    if (!(d > MinWeightDistance))
                        d = MinWeightDistance;
                    const double w = 1 / (d * d);
                    SumW += w;
                    SumWV += q->Value() * w;
                    ++k;
                }
            }
            if (SumWV >= MinWeightedSum && k > MinNeighbours) {
                p->SetValue(SumWV / SumW);
                ++Changed;
            }
        }
        if (bTerminated)
            break;
        Open.resize(Kept);
        if (MinNeighbours == 1 && Changed == 0)
            break;
        if (Changed == 0)
            --MinNeighbours;
    }
    for (TTriangleMesh::TTriangle* T : *FMesh) {
        for (TPointValue* P : T->Points()) {
            if (P->Value() == UnsetValue)
                P->SetValue(NoValue);
        }
    }
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_3_extrapolated_") + QString::number(FID), *FMesh);
}
