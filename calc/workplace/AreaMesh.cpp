#include "calc/workplace/AreaMesh.h"

#include "calc/L_MeshLineAdder.h"
#include "calc/L_TriPerPoint.h"
#include "calc/workplace/AreaUnifier.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_Triangulator.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Meshes are made on the calculation thread and on the interface thread.
std::atomic<int> NextMeshID{0};

// The step of the shifts of the boundary points between vertices.
constexpr double ShiftStep = 0.02;
// Distances below this count as this in the extrapolation weights.
constexpr double MinWeightDistance = 0.0001;
// A weighted sum below this is not taken as a value.
constexpr double MinWeightedSum = 0.0000001;
// Valued neighbours a boundary point needs in the first passes.
constexpr int StartNeighbours = 10;

// A polygon of the outline with its bounds, for the centroid tests.
struct TBoundedPolygon {
    const TGeometry* Geo;
    TRRect Bounds;
};

std::vector<TBoundedPolygon> Bounded(const TGeometryList& AList)
{
    std::vector<TBoundedPolygon> R;
    R.reserve(std::size_t(AList.Count()));
    for (int i = 0; i < AList.Count(); ++i)
        R.push_back({AList.Get(i), AList.Get(i)->Bounds()});
    return R;
}

// Some polygon holds the point strictly (inside, not on its edge).
bool StrictlyInsideAny(const std::vector<TBoundedPolygon>& APolygons, const TRPoint& APoint)
{
    for (const TBoundedPolygon& P : APolygons) {
        if (!P.Bounds.ContainsPoint(APoint))
            continue;
        bool OnEdge = false;
        if (P.Geo->IsPointInside(APoint, OnEdge) && !OnEdge)
            return true;
    }
    return false;
}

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
        const double Length = std::hypot(P2.x - P1.x, P2.y - P1.y);
        const double n = std::nearbyint(Length / d);
        if (!(n > 1))
            continue;
        for (int i = 1; i < int(n); ++i) {
            const double t = double(i) / n;
            double x = P1.x + t * (P2.x - P1.x);
            double y = P1.y + t * (P2.y - P1.y);
            if (i % 2) {
                x += (i % 4) * ShiftStep;
                y += (i % 3) * ShiftStep;
            } else {
                x -= (i % 3) * ShiftStep;
                y -= (i % 4) * ShiftStep;
            }
            FBoundVals->AddPoint(TRPoint{x, y}, UnsetValue, 0, 0);
            L->Add(x, y, 0, 0);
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
        InsertBorderLines(*FMesh);
        RemoveOutsideTriangles(*FMesh);
        ExtrapolateBoundaryValues();
    } else {
        FMesh = std::make_unique<TTriangleMesh>();
    }
    FCalculated = true;
    return *FMesh;
}

void TAreaMesh::CleanMesh(TTriangleMesh& AMesh)
{
    InsertBorderLines(AMesh);
    RemoveOutsideTriangles(AMesh);
    TDebugShapeFile::SaveMesh(QStringLiteral("cleanmesh"), AMesh);
}

void TAreaMesh::InsertBorderLines(TTriangleMesh& AMesh) const
{
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_1_original_") + QString::number(FID), AMesh);
    {
        TMeshLineAdder Adder(AMesh);
        for (int g = 0; g < FMeshLines->Count(); ++g) {
            const TGeometry& L = *FMeshLines->Get(g);
            for (const TGeoLine& S : L.LineEnum())
                Adder.AddLine(S.P1.Pos(), S.P2.Pos());
        }
    }
    TDebugShapeFile::SaveMesh(QStringLiteral("area_mesh_2_with_borders_") + QString::number(FID), AMesh);
}

void TAreaMesh::RemoveOutsideTriangles(TTriangleMesh& AMesh) const
{
    const std::vector<TBoundedPolygon> Border = Bounded(FArea.Border());
    const std::vector<TBoundedPolygon> Holes = Bounded(FArea.Holes());
    for (int i = AMesh.Count() - 1; i >= 0; --i) {
        const TTriangleMesh::TTriangle* T = AMesh.GetTriangle(i);
        if (!T)
            continue;
        const TRPoint C{(T->P1->X() + T->P2->X() + T->P3->X()) / 3, (T->P1->Y() + T->P2->Y() + T->P3->Y()) / 3};
        if (!StrictlyInsideAny(Border, C) || StrictlyInsideAny(Holes, C))
            AMesh.DeleteTriangle(i);
    }
}

void TAreaMesh::ExtrapolateBoundaryValues()
{
    TTriangleReferences References(*FMesh);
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
            if (FTerminated.load(std::memory_order_relaxed)) {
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
                    double d = std::hypot(q->X() - p->X(), q->Y() - p->Y());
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
