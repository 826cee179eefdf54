#include "calc/workplace/AreaMesh.h"

#include "calc/L_MeshLineAdder.h"
#include "calc/L_TriPerPoint.h"
#include "calc/workplace/AreaUnifier.h"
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
class TInsideTest {
public:
    TInsideTest(const TAreaUnifier& AArea, int AQueries)
    {
        const TGeometryList* Lists[] = {&AArea.Border(), &AArea.Holes()};
        for (int l = 0; l < 2; ++l) {
            for (int i = 0; i < Lists[l]->Count(); ++i) {
                const TGeometry* G = Lists[l]->Get(i);
                FPolygons.push_back({G, G->Bounds(), l == 1, G->Closed() && G->Count() >= 3});
            }
        }
        FBounds = AArea.Border().GetBounds();
        FBounds.Normalize();
        // Some 16 queries and at most a few segments a cell.
        int Segments = 0;
        for (const TPolygon& P : FPolygons)
            Segments += P.Geo->LineCount();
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
        FCells.assign(Cells, TCell{});
        std::vector<std::uint32_t> Count(Cells + 1, 0);
        ForEachSegment([&](std::size_t Cell, const TSegment&) { ++Count[Cell + 1]; });
        for (std::size_t c = 0; c < Cells; ++c)
            Count[c + 1] += Count[c];
        FFirst = Count;
        FSegments.resize(Count[Cells]);
        ForEachSegment([&](std::size_t Cell, const TSegment& S) { FSegments[Count[Cell]++] = S; });
        FSlot.assign(FSegments.size(), 0);
        FCentreSide.assign(FSegments.size(), 0);
        PrepareCells();
    }

    bool Inside(const TRPoint& C)
    {
        const int i = FN > 0 ? int(std::floor((C.x - FBounds.MinX()) / FCellW)) : -1;
        const int j = FN > 0 ? int(std::floor((C.y - FBounds.MinY()) / FCellH)) : -1;
        if (i < 0 || j < 0 || i >= FN || j >= FN)
            return Test(C);
        const std::size_t c = std::size_t(j) * std::size_t(FN) + std::size_t(i);
        const TCell& Cell = FCells[c];
        if (Cell.AlwaysTest)
            return Test(C);
        if (FFirst[c] == FFirst[c + 1])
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
    struct TSegment {
        TRPoint A, B;
        int Polygon;
    };
    struct TCell {
        bool AlwaysTest = false;
        bool Keep = false;
        TRPoint Centre;
        // The answer of the polygons without a segment in the cell.
        bool BorderElsewhere = false, HoleElsewhere = false;
        // Per polygon with a segment in the cell: the centre lies inside.
        std::vector<std::pair<int, bool>> Listed;
    };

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
        for (const TPolygon& P : FPolygons) {
            if (!P.Hole && !InBorder)
                InBorder = StrictlyInside(P, C);
            else if (P.Hole && InBorder && StrictlyInside(P, C))
                return false;
        }
        return InBorder;
    }

    template <typename F>
    void ForEachSegment(F AOnCell) const
    {
        const auto Index = [](double V, double Min, double W, int N) {
            return std::clamp(int(std::floor((V - Min) / W)), 0, N - 1);
        };
        // Row by row, the cells that the part of the segment in the row's
        // band (widened by FNear) comes within FNear of, and one FNear more
        // for the rounding of the part's ends. The first and last rows and
        // columns hold what lies beyond the bounds too.
        for (int p = 0; p < int(FPolygons.size()); ++p) {
            for (const TGeoLine& L : FPolygons[std::size_t(p)].Geo->LineEnum()) {
                const TSegment S{L.P1.Pos(), L.P2.Pos(), p};
                const double MinY = std::min(S.A.y, S.B.y), MaxY = std::max(S.A.y, S.B.y);
                const int j1 = Index(MinY - FNear, FBounds.MinY(), FCellH, FN);
                const int j2 = Index(MaxY + FNear, FBounds.MinY(), FCellH, FN);
                const double dy = S.B.y - S.A.y;
                for (int j = j1; j <= j2; ++j) {
                    const double Lo = j == 0 ? MinY : std::max(MinY, FBounds.MinY() + j * FCellH - FNear);
                    const double Hi = j == FN - 1 ? MaxY : std::min(MaxY, FBounds.MinY() + (j + 1) * FCellH + FNear);
                    double x1 = std::min(S.A.x, S.B.x), x2 = std::max(S.A.x, S.B.x);
                    if (dy != 0 && Lo <= Hi) {
                        const double xa = S.A.x + std::clamp((Lo - S.A.y) / dy, 0.0, 1.0) * (S.B.x - S.A.x);
                        const double xb = S.A.x + std::clamp((Hi - S.A.y) / dy, 0.0, 1.0) * (S.B.x - S.A.x);
                        x1 = std::min(xa, xb);
                        x2 = std::max(xa, xb);
                    }
                    const int i1 = Index(x1 - 2 * FNear, FBounds.MinX(), FCellW, FN);
                    const int i2 = Index(x2 + 2 * FNear, FBounds.MinX(), FCellW, FN);
                    for (int i = i1; i <= i2; ++i)
                        AOnCell(std::size_t(j) * std::size_t(FN) + std::size_t(i), S);
                }
            }
        }
    }

    bool NearSegment(const TSegment& S, const TRPoint& C) const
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
        struct TCrossing {
            double X;
            int Polygon;
        };
        std::vector<std::uint32_t> RowFirst(std::size_t(FN) + 1, 0);
        std::vector<TCrossing> Crossings;
        const auto ForEachCrossing = [&](auto AOnCrossing) {
            for (int p = 0; p < int(FPolygons.size()); ++p) {
                if (!FPolygons[std::size_t(p)].Usable)
                    continue;
                for (const TGeoLine& L : FPolygons[std::size_t(p)].Geo->LineEnum()) {
                    const TRPoint A = L.P1.Pos(), B = L.P2.Pos();
                    const TRPoint& Lo = A.y < B.y ? A : B;
                    const TRPoint& Hi = A.y < B.y ? B : A;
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
                        if ((A.y > y) != (B.y > y))
                            AOnCrossing(j, TCrossing{Lo.x + (y - Lo.y) / (Hi.y - Lo.y) * (Hi.x - Lo.x), p});
                    }
                }
            }
        };
        ForEachCrossing([&](int j, const TCrossing&) { ++RowFirst[std::size_t(j) + 1]; });
        for (int j = 0; j < FN; ++j)
            RowFirst[std::size_t(j) + 1] += RowFirst[std::size_t(j)];
        Crossings.resize(RowFirst[std::size_t(FN)]);
        std::vector<std::uint32_t> Fill(RowFirst.begin(), RowFirst.end() - 1);
        ForEachCrossing([&](int j, const TCrossing& X) { Crossings[Fill[std::size_t(j)]++] = X; });

        std::vector<char> Odd(FPolygons.size(), 0);
        for (int j = 0; j < FN; ++j) {
            const auto Begin = Crossings.begin() + RowFirst[std::size_t(j)];
            const auto End = Crossings.begin() + RowFirst[std::size_t(j) + 1];
            std::sort(Begin, End, [](const TCrossing& A, const TCrossing& B) { return A.X < B.X; });
            std::fill(Odd.begin(), Odd.end(), 0);
            int InBorders = 0, InHoles = 0;
            auto Next = Begin;
            for (int i = 0; i < FN; ++i) {
                const std::size_t c = std::size_t(j) * std::size_t(FN) + std::size_t(i);
                const TRPoint Z = Centre(i, j);
                for (; Next != End && Next->X < Z.x; ++Next) {
                    const std::size_t p = std::size_t(Next->Polygon);
                    Odd[p] = !Odd[p];
                    (FPolygons[p].Hole ? InHoles : InBorders) += Odd[p] ? 1 : -1;
                }
                PrepareCell(FCells[c], c, Z, Odd, InBorders, InHoles);
            }
        }
    }

    void PrepareCell(TCell& Cell, std::size_t c, const TRPoint& Z, const std::vector<char>& AOdd, int AInBorders,
                     int AInHoles)
    {
        Cell.Centre = Z;
        if (FFirst[c] == FFirst[c + 1]) {
            Cell.Keep = AInBorders > 0 && AInHoles == 0;
            return;
        }
        for (std::uint32_t k = FFirst[c]; k < FFirst[c + 1]; ++k) {
            if (NearSegment(FSegments[k], Z)) {
                Cell.AlwaysTest = true;
                return;
            }
        }
        for (std::uint32_t k = FFirst[c]; k < FFirst[c + 1]; ++k) {
            const TSegment& S = FSegments[k];
            const auto Slot = std::find_if(Cell.Listed.begin(), Cell.Listed.end(),
                                           [&](const std::pair<int, bool>& L) { return L.first == S.Polygon; });
            FSlot[k] = std::uint32_t(Slot - Cell.Listed.begin());
            if (Slot == Cell.Listed.end()) {
                const bool In = AOdd[std::size_t(S.Polygon)] != 0;
                Cell.Listed.push_back({S.Polygon, In});
                if (In)
                    --(FPolygons[std::size_t(S.Polygon)].Hole ? AInHoles : AInBorders);
            }
            FCentreSide[k] = Predicates::Orient2D(S.A, S.B, Z);
        }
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
        FIn.resize(Cell.Listed.size());
        for (std::size_t l = 0; l < Cell.Listed.size(); ++l)
            FIn[l] = Cell.Listed[l].second;
        // The bounds of the way from the centre to the point: a segment
        // whose bounds do not meet them neither crosses nor touches it.
        const double wx1 = std::min(Cell.Centre.x, C.x), wx2 = std::max(Cell.Centre.x, C.x);
        const double wy1 = std::min(Cell.Centre.y, C.y), wy2 = std::max(Cell.Centre.y, C.y);
        for (std::uint32_t k = FFirst[c]; k < FFirst[c + 1]; ++k) {
            const TSegment& S = FSegments[k];
            const double sx1 = std::min(S.A.x, S.B.x), sx2 = std::max(S.A.x, S.B.x);
            const double sy1 = std::min(S.A.y, S.B.y), sy2 = std::max(S.A.y, S.B.y);
            const double d = 2 * FNear;
            if (!(C.x < sx1 - d || C.x > sx2 + d || C.y < sy1 - d || C.y > sy2 + d) && NearSegment(S, C))
                return Test(C);
            if (sx2 < wx1 || sx1 > wx2 || sy2 < wy1 || sy1 > wy2)
                continue;
            const double o1 = FCentreSide[k];
            const double o2 = Predicates::Orient2D(S.A, S.B, C);
            const double o3 = Predicates::Orient2D(Cell.Centre, C, S.A);
            const double o4 = Predicates::Orient2D(Cell.Centre, C, S.B);
            if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0)
                return Test(C);
            if ((o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0))
                FIn[FSlot[k]] = !FIn[FSlot[k]];
        }
        bool InBorder = Cell.BorderElsewhere, InHole = Cell.HoleElsewhere;
        for (std::size_t l = 0; l < Cell.Listed.size(); ++l)
            (FPolygons[std::size_t(Cell.Listed[l].first)].Hole ? InHole : InBorder) |= bool(FIn[l]);
        return InBorder && !InHole;
    }

    std::vector<TPolygon> FPolygons;
    TRRect FBounds;
    int FN = 0;
    double FCellW = 0, FCellH = 0, FNear = 0;
    std::vector<TCell> FCells;
    std::vector<std::uint32_t> FFirst;
    std::vector<TSegment> FSegments;
    // Per segment, once its cell is prepared: the slot of its polygon in the
    // cell's Listed, and the side of its line the cell's centre lies on.
    std::vector<std::uint32_t> FSlot;
    std::vector<double> FCentreSide;
    // The answers per listed polygon of the point asked last.
    std::vector<char> FIn;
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
        for (TPointValue* P : *FPointVals)
            Triangulator.AddPoint(P);
        for (TPointValue* P : *FBoundVals)
            Triangulator.AddPoint(P);
        FMesh = Triangulator.Triangulate(true);
        std::unique_ptr<TTriangleReferences> References = InsertBorderLines(*FMesh);
        RemoveOutsideTriangles(*FMesh, *References);
        ExtrapolateBoundaryValues(*References);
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
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_1_original_") + QString::number(FID), AMesh);
    TMeshLineAdder Adder(AMesh);
    for (int g = 0; g < FMeshLines->Count(); ++g) {
        if (Terminated())
            break;
        const TGeometry& L = *FMeshLines->Get(g);
        for (const TGeoLine& S : L.LineEnum())
            Adder.AddLine(S.P1.Pos(), S.P2.Pos());
    }
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_2_with_borders_") + QString::number(FID), AMesh);
    return Adder.ReleaseReferences();
}

void TAreaMesh::RemoveOutsideTriangles(TTriangleMesh& AMesh, TTriangleReferences& AReferences) const
{
    TInsideTest Inside(FArea, AMesh.Count());
    for (int i = AMesh.Count() - 1; i >= 0; --i) {
        if (i % 256 == 0 && Terminated())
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
