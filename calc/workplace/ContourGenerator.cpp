#include "calc/workplace/ContourGenerator.h"

#include "calc/PolySmoother.h"
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Round.h"
#include "foundation/L_Timers.h"
#include "foundation/L_ValueCumulator.h"
#include "geometry/L_GenericQuad.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Stopwatch names of the steps.
const QString TimerExecute = QStringLiteral("TContourGenerator.Execute");
const QString TimerUnifiers = QStringLiteral("TContourGenerator.CreateAreaUnifiers");
const QString TimerMesh = QStringLiteral("TContourGenerator.CreateAreaMesh");
const QString TimerContours = QStringLiteral("TContourGenerator.GenerateContours");
const QString TimerSmooth = QStringLiteral("TContourGenerator.SmoothContours");
const QString TimerClip = QStringLiteral("TContourGenerator.ClipContours");
const QString TimerIslands = QStringLiteral("TContourGenerator.RegenerateIslands");
const QString TimerLines = QStringLiteral("TContourGenerator.CreateClassBorderLines");
const QString TimerPieces = QStringLiteral("TContourGenerator.CollectBorderPieces");
const QString TimerDoubles = QStringLiteral("TContourGenerator.RemoveDuplicateBorderLines");
const QString TimerJoin = QStringLiteral("TContourGenerator.JoinBorderLines");

// A measured value this close to -200 is the no-value marker.
constexpr double MeasuredNoValue = -200.0;
constexpr double NoValueTolerance = 1e-10;
// Pieces of an island cut smaller than this share of the mean area are dropped.
constexpr double MinIslandShare = 1e-6;
// Line ends closer than this are the same border piece.
constexpr double DuplicateEndDistance = 0.001;
// Line ends are looked for within this radius and joined closer than JoinDistance.
constexpr double JoinSearchRadius = 0.01;
constexpr double JoinDistance = 1e-4;
constexpr int LineQuadItems = 32;
// Wider than the distance at which a point counts as on a work-area border.
constexpr double BorderMargin = 0.001;

// The same polygon in the sense of TGeometry::SameAs, with cheap tests first.
bool SamePolygon(const TGeometry& A, const TGeometry& B)
{
    if (A.Count() != B.Count() || A.Count() == 0)
        return false;
    return A.SameAs(B, false);
}

bool BoundsMeet(const TRRect& A, const TRRect& B) noexcept
{
    return A.MinX() <= B.MaxX() && B.MinX() <= A.MaxX() && A.MinY() <= B.MaxY() && B.MinY() <= A.MaxY();
}

// The report of a worker's end, posted to its wrapper.
class TWorkerEndedEvent : public QEvent {
public:
    TWorkerEndedEvent(bool AFailed, const QString& AMessage) : QEvent(Kind()), bFailed(AFailed), Message(AMessage) {}
    static QEvent::Type Kind()
    {
        static const auto K = QEvent::Type(QEvent::registerEventType());
        return K;
    }
    bool bFailed;
    QString Message;
};

// Qt's event queue is locked by Qt's own mutex, which ThreadSanitizer does
// not see: the hand-over of an event from the worker to the owner's thread is
// made known to it here (nothing in other builds).
void AnnotateHandOver([[maybe_unused]] const void* AEvent)
{
#ifdef __SANITIZE_THREAD__
    __tsan_release(const_cast<void*>(AEvent));
#endif
}

void AnnotateTakeOver([[maybe_unused]] const void* AEvent)
{
#ifdef __SANITIZE_THREAD__
    __tsan_acquire(const_cast<void*>(AEvent));
#endif
}

// The IDs of a query's result, ascending.
void SortedIDs(const TGenericQuad<TGeometry*>::TResultList& AFound, std::vector<int>& AIDs)
{
    AIDs.clear();
    for (int f = 0; f < AFound.Count(); ++f)
        AIDs.push_back(int(AFound.Data(f)));
    std::sort(AIDs.begin(), AIDs.end());
}

} // namespace

// ---- TResultInterpolator -------------------------------------------------------

TResultInterpolator::TResultInterpolator() = default;

TResultInterpolator::~TResultInterpolator()
{
    // The interpolators index the meshes: they go first.
    FAreas.clear();
    FMeshes.clear();
}

void TResultInterpolator::AddAreaMesh(const TTriangleMesh& AMesh, const TAreaUnifier& AArea)
{
    FMeshes.push_back(AMesh.Clone());
    TAreaEntry E;
    E.Interpolator = std::make_unique<TTriInterpolator>();
    E.Interpolator->Prepare(FMeshes.back().get(), nullptr);
    E.Area = AArea.Copy();
    FAreas.push_back(std::move(E));
}

double TResultInterpolator::GetPointValue(const TRPoint& APoint)
{
    double Result = NoValue;
    for (TAreaEntry& E : FAreas) {
        double v = 0;
        if (E.Area->PointInside(APoint) && E.Interpolator->GetValueAt(APoint, v))
            Result = v;
    }
    return Result;
}

// ---- TContourGenerator ---------------------------------------------------------

TContourGenerator::TContourGenerator(const TQIRModelElements& AModel)
    : FModelData(AModel.Clone()),
      FMeasGDI(std::make_unique<TGDI_Measurement>()),
      FSourceGDI(std::make_unique<TGDI_Source>()),
      FProgressMsg(QStringLiteral("TContourGenerator.Create")),
      FNewContours(std::make_unique<TContourAreaList>()),
      FContourAreas(std::make_unique<TContourAreaList>()),
      FContourLines(std::make_unique<TIsoLineList>()),
      FInterpolator(std::make_unique<TResultInterpolator>())
{
}

TContourGenerator::~TContourGenerator() = default;

void TContourGenerator::Initialize(double CalcHeight, TContourSettings& ContourDef)
{
    FCalcHeight = CalcHeight;
    FContourDef.Assign(ContourDef);
}

int TContourGenerator::Progress() const noexcept
{
    return RoundToInt(FProgressPos.load(std::memory_order_relaxed));
}

QString TContourGenerator::ProgressMsg() const
{
    std::lock_guard<std::mutex> Lock(FMsgLock);
    return FProgressMsg;
}

void TContourGenerator::SetProgressMsg(const QString& AMsg)
{
    std::lock_guard<std::mutex> Lock(FMsgLock);
    FProgressMsg = AMsg;
}

void TContourGenerator::AddProgress(double AShare, const QString& AMsg)
{
    FProgressPos.fetch_add(AShare, std::memory_order_relaxed);
    if (!AMsg.isEmpty())
        SetProgressMsg(AMsg);
}

std::unique_ptr<TContourAreaList> TContourGenerator::GetContourAreas()
{
    return std::exchange(FContourAreas, std::make_unique<TContourAreaList>());
}

std::unique_ptr<TIsoLineList> TContourGenerator::GetContourLines()
{
    return std::exchange(FContourLines, std::make_unique<TIsoLineList>());
}

std::unique_ptr<TResultInterpolator> TContourGenerator::GetResultInterpolator()
{
    return std::exchange(FInterpolator, std::make_unique<TResultInterpolator>());
}

void TContourGenerator::Execute()
{
    TScopedTimer T(TimerExecute);
    FAreaList = std::make_unique<TAreaUnifierList>();
    CreateAreaUnifiers();
    AddProgress(10, QStringLiteral("areas processed"));

    const int n = FAreaList->Count();
    if (n > 0) {
        const double s = 40.0 / n;
        for (int i = 0; i < n && !Terminated(); ++i) {
            FCurArea = i;
            TAreaUnifier& Area = *FAreaList->Items(i);
            std::unique_ptr<TTriangleMesh> Mesh = CreateAreaMesh(Area);
            const QString Index = QString::number(i);
            AddProgress(0.4 * s, Index + QStringLiteral(" generating measurement mesh"));
            if (!Mesh)
                continue;
            AddProgress(0.1 * s, Index + QStringLiteral(" generating contours"));
            GenerateContours(*Mesh, Area);
            AddProgress(0.3 * s, Index + QStringLiteral(" smoothing contours"));
            SmoothContours(i);
            AddProgress(0.2 * s, Index + QStringLiteral(" clipping contours"));
            ClipContours(i);
        }
    }
    FProgressPos.store(50, std::memory_order_relaxed);
    if (!Terminated())
        RegenerateIslands();
    if (!Terminated())
        CreateClassBorderLines();
    FAreaList.reset();
    if (!FLeftOut.isEmpty())
        FMessages << QString::fromUtf8("Källor utan värde i fältet \"%1\" räknas inte med: %2")
                         .arg(FContourDef.SourceField(), FLeftOut.join(QStringLiteral(", ")));
}

void TContourGenerator::CreateAreaUnifiers()
{
    if (Terminated())
        return;
    TScopedTimer T(TimerUnifiers);
    const std::unique_ptr<TWorkAreaList> Areas = FModelData->GetAreas(false);
    const std::unique_ptr<TElementDataList> Barriers = FModelData->GetBarriers(false);
    FAreaList->AddOutlines(*Areas, *Barriers, [this] { return Terminated(); });
    FAreaList->WriteToDebug(QStringLiteral("AreaU"));
}

std::unique_ptr<TTriangleMesh> TContourGenerator::CreateAreaMesh(TAreaUnifier& AArea)
{
    if (Terminated())
        return nullptr;
    TScopedTimer T(TimerMesh);
    const TContourType Type = FContourDef.ContourType();
    std::unique_ptr<TAreaMesh> Primary, Second;
    switch (Type) {
    case ctSources:
        Primary = CreateSourceMesh(AArea, -1);
        break;
    case ctMeasurments:
        Primary = CreateMeasurementMesh(AArea);
        break;
    case ctCumulated:
    case ctDifference:
        Primary = CreateMeasurementMesh(AArea);
        Second = CreateSourceMesh(AArea, -1);
        if (Primary && Second)
            Primary->AddBoundaryPoints(Second->GetBoundaryPointInterval());
        break;
    }
    if (Terminated())
        return nullptr;

    // The source mesh first, so that the cumulated values are (predicted,
    // measured) in that order.
    TTriangleMeshList Meshes(false);
    if (Second)
        Meshes.Add(&Second->GetMesh());
    if (Primary)
        Meshes.Add(&Primary->GetMesh());
    if (Terminated())
        return nullptr;
    std::unique_ptr<TTriangleMesh> Total = CombineMeshes(Meshes);
    if ((Type == ctCumulated || Type == ctDifference) && Second)
        Second->CleanMesh(*Total);
    else if (Primary)
        Primary->CleanMesh(*Total);
    return Total;
}

std::unique_ptr<TAreaMesh> TContourGenerator::CreateMeasurementMesh(TAreaUnifier& AArea)
{
    const TContourType Type = FContourDef.ContourType();
    if (Terminated() || !(Type == ctMeasurments || Type == ctCumulated || Type == ctDifference))
        return nullptr;
    TGDIField* Field = nullptr;
    if (!FMeasGDI->FindField(FContourDef.MeasurementField(), Field) || Field == nullptr)
        return nullptr;
    auto Mesh = std::make_unique<TAreaMesh>(AArea);
    Mesh->SetCancelFlag(&FTerminated);
    const std::unique_ptr<TMeasurementList> Measurements = FModelData->GetMeasurements(false);
    int Added = 0;
    for (int i = 0; i < Measurements->Count(); ++i) {
        TMeasurementED* M = Measurements->GetMeasurement(i);
        if (M == nullptr || M->Geometry() == nullptr || M->Geometry()->Count() == 0)
            continue;
        const TRPoint Pos = M->Geometry()->GetPoint(0).Pos();
        if (!AArea.PointInside(Pos))
            continue;
        FMeasGDI->FromElementData(M);
        const double Value = Field->AsFloat();
        if (std::fabs(Value - MeasuredNoValue) <= NoValueTolerance)
            continue;
        Mesh->AddPoint(Pos, Value);
        ++Added;
    }
    if (Added == 0)
        return nullptr;
    return Mesh;
}

std::unique_ptr<TAreaMesh> TContourGenerator::CreateSourceMesh(TAreaUnifier& AArea, double PointInterval)
{
    const TContourType Type = FContourDef.ContourType();
    if (Terminated() || !(Type == ctSources || Type == ctCumulated || Type == ctDifference))
        return nullptr;
    TGDIField* Field = nullptr;
    if (!FSourceGDI->FindField(FContourDef.SourceField(), Field) || Field == nullptr)
        return nullptr;
    const std::unique_ptr<TSourceList> Sources = FModelData->GetSources(false);
    TSourceCalculator Calculator(*Sources, FCalcHeight, FContourDef.SourceField());
    Calculator.SetCancelFlag(&FTerminated);
    std::unique_ptr<TAreaMesh> Mesh;
    Calculator.Execute(AArea, PointInterval, Mesh);
    for (TElementData* S : Calculator.LeftOut()) {
        if (std::find(FLeftOutIDs.begin(), FLeftOutIDs.end(), S->ElementId()) != FLeftOutIDs.end())
            continue;
        FLeftOutIDs.push_back(S->ElementId());
        FLeftOut << QStringLiteral("nr %1 \"%2\"").arg(S->Number()).arg(S->ShortName());
    }
    return Mesh;
}

std::unique_ptr<TTriangleMesh> TContourGenerator::CombineMeshes(TTriangleMeshList& AMeshes)
{
    if (AMeshes.Count() == 1)
        return AMeshes.Items(0)->Clone();
    std::unique_ptr<TCumulatorAbstract> Cumulator;
    if (FContourDef.ContourType() == ctDifference)
        Cumulator = std::make_unique<TCumulatorDifference>();
    else
        Cumulator = std::make_unique<TCumulatorDecibel>();
    const std::unique_ptr<TPointValueList> Points = AMeshes.Cumulate(*Cumulator);
    return TTriangleMesh::Generate(*Points, nullptr);
}

void TContourGenerator::GenerateContours(TTriangleMesh& AMesh, TAreaUnifier& AArea)
{
    if (Terminated())
        return;
    TScopedTimer T(TimerContours);
    FInterpolator->AddAreaMesh(AMesh, AArea);
    FNewContours->Clear();
    CalculateContourClasses(AMesh);
}

void TContourGenerator::CalculateContourClasses(TTriangleMesh& AMesh)
{
    if (Terminated())
        return;
    TContourDefinition& Classes = FContourDef.ClassDefs();
    const int NrClasses = Classes.Count();
    if (NrClasses > 0) {
        const double Top = Classes.ContourClass(NrClasses - 1)->HighValue();
        for (int a = 0; a < NrClasses && !Terminated(); ++a) {
            const TContourClass* C = Classes.ContourClass(a);
            if (!(C->LowValue() < C->HighValue()))
                continue;
            const std::unique_ptr<TGeometryList> Polygons = AMesh.CalculateIsoAreas(C->LowValue(), Top);
            for (int p = 0; p < Polygons->Count(); ++p) {
                const TGeometry* G = Polygons->Items(p);
                if (G->Count() > 3)
                    FNewContours->AddContour(a, C->LowValue(), C->HighValue())->Contour().Assign(G);
            }
        }
    }
    // Of identical polygons only the one of the highest class stays.
    const int n = FNewContours->Count();
    for (int i = 0; i < n; ++i) {
        TGeometry& A = FNewContours->Areas(i)->Contour();
        for (int j = i + 1; j < n; ++j) {
            if (SamePolygon(A, FNewContours->Areas(j)->Contour())) {
                A.Clear();
                break;
            }
        }
    }
    FNewContours->RemoveEmptyAreas();
    FNewContours->WriteToDebug(QStringLiteral("NewContours_NoClip"));
}

void TContourGenerator::SmoothContours(int AIndex)
{
    if (Terminated() || !(FContourDef.SmoothContours() || FContourDef.SmoothIsoLines()))
        return;
    TScopedTimer T(TimerSmooth);
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    TPolySmoother Smoother;
    Smoother.SetSplineSegments(FContourDef.SplineSegments());
    for (int i = 0; i < FNewContours->Count(); ++i) {
        for (const TGeoPoint& P : FNewContours->Areas(i)->Contour()) {
            const TRPoint Pos = P.Pos();
            if (Area.PointOnBorder(Pos))
                Smoother.AddFixedPoint(Pos);
        }
    }
    if (!FContourDef.SmoothContours())
        return;
    const int n = FNewContours->Count();
    for (int i = 0; i < n && !Terminated(); ++i) {
        TContourArea* A = FNewContours->Areas(i);
        TGeometry& Contour = A->Contour();
        Contour.RemoveDuplicatePoints();
        TGeometryList Holes(true);
        Contour.ExtractHoles(&Holes);
        Smoother.SmoothPoly(Contour);
        for (int h = 0; h < Holes.Count(); ++h) {
            Holes.Items(h)->RemoveDuplicatePoints();
            Smoother.SmoothPoly(*Holes.Items(h));
        }
        TMultiPartMerger Merger;
        Merger.Add(Contour);
        for (int h = 0; h < Holes.Count(); ++h)
            Merger.Add(*Holes.Items(h));
        Merger.MergeParts();
        const int Parts = Merger.Count();
        if (Parts == 0)
            continue;
        if (Merger.Polygon(0).Count() > 0)
            Contour.Assign(Merger.Polygon(0));
        for (int p = 1; p < Parts; ++p)
            FNewContours->AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Merger.Polygon(p));
    }
}

TAreaUnifier& TContourGenerator::Outline(int AIndex) const
{
    return *FAreaList->Items(AIndex);
}

void TContourGenerator::ClipContours(int AIndex)
{
    if (Terminated())
        return;
    TScopedTimer T(TimerClip);
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    TGeometryList& Border = Area.Border();
    TGeometryList& Holes = Area.Holes();
    TPolyClipper Clipper;
    TGeometryList Scratch(true);
    std::vector<char> Dropped;
    for (int a = 0; a < FNewContours->Count() && !Terminated(); ++a) {
        const TContourArea* A = FNewContours->Areas(a);
        const TRRect ABounds = A->Contour().Bounds();
        for (int b = 0; b < Border.Count(); ++b) {
            const TGeometry& B = *Border.Items(b);
            if (!BoundsMeet(ABounds, B.Bounds()))
                continue;
            Scratch.Clear();
            if (Clipper.Clip(A->Contour(), B, cmIntersect)) {
                for (int c = 0; c < Clipper.Clippings().Count(); ++c)
                    Scratch.Add(Clipper.Clippings().Items(c)->Clone().release());
            }
            if (Scratch.Count() == 0)
                continue;
            Dropped.assign(std::size_t(Scratch.Count()), 0);
            for (int h = 0; h < Holes.Count(); ++h) {
                const TGeometry& H = *Holes.Items(h);
                const TRRect HBounds = H.Bounds();
                const int Pieces = Scratch.Count();
                for (int p = 0; p < Pieces; ++p) {
                    if (Dropped[std::size_t(p)])
                        continue;
                    TGeometry& P = *Scratch.Items(p);
                    if (!BoundsMeet(P.Bounds(), HBounds))
                        continue;
                    if (!Clipper.Clip(P, H, cmDifference)) {
                        // Nothing of the piece lies outside the hole: the
                        // piece belongs to the area in the hole, not to this one.
                        Dropped[std::size_t(p)] = 1;
                        continue;
                    }
                    const TGeometryList& R = Clipper.Clippings();
                    for (int c = 1; c < R.Count(); ++c) {
                        Scratch.Add(R.Items(c)->Clone().release());
                        Dropped.push_back(0);
                    }
                    const TGeoShape Shape = P.Shape();
                    P.Assign(R.Items(0));
                    P.SetShape(Shape);
                }
            }
            for (int p = 0; p < Scratch.Count(); ++p) {
                if (!Dropped[std::size_t(p)])
                    FContourAreas->AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Scratch.Items(p));
            }
        }
    }
    FContourAreas->WriteToDebug(QStringLiteral("ClippedAreas"));
}

void TContourGenerator::RegenerateIslands()
{
    if (Terminated() || FContourAreas->Count() == 0)
        return;
    TScopedTimer T(TimerIslands);
    SetProgressMsg(QStringLiteral("regenerating islands - preprocessing"));
    FContourAreas->WriteToDebug(QStringLiteral("ContoursGenIslands_Before"));

    // The areas by their lower value, ascending.
    std::map<double, std::vector<TContourArea*>> ByFrom;
    double Sum = 0;
    const int Total = FContourAreas->Count();
    for (int i = 0; i < Total; ++i) {
        TContourArea* A = FContourAreas->Areas(i);
        if (std::isnan(A->FromVal()))
            continue;
        ByFrom[A->FromVal()].push_back(A);
        Sum += A->Contour().Area();
    }
    const double Mean = Sum / Total;
    std::vector<std::vector<TContourArea*>*> Groups;
    for (auto& [From, List] : ByFrom)
        Groups.push_back(&List);
    const int G = int(Groups.size());

    TPolyClipper Clipper;
    std::vector<TContourArea*> Working;
    std::vector<TGeometry> Kept;
    for (int k = 0; k + 1 < G; ++k) {
        SetProgressMsg(QStringLiteral("regenerating islands - area %1/%2").arg(k).arg(G));
        AddProgress(25.0 / G, QString());
        const std::vector<TContourArea*>& Upper = *Groups[std::size_t(k) + 1];
        for (TContourArea* L : *Groups[std::size_t(k)]) {
            if (Terminated())
                return;
            Working.assign(1, L);
            for (TContourArea* U : Upper) {
                const TGeometry& UC = U->Contour();
                const double UArea = UC.Area();
                const TRRect UBounds = UC.Bounds();
                const std::size_t Pieces = Working.size();
                for (std::size_t p = 0; p < Pieces; ++p) {
                    TContourArea* P = Working[p];
                    TGeometry& PC = P->Contour();
                    if (PC.Area() < UArea || !BoundsMeet(PC.Bounds(), UBounds) || !PC.IntersectsWith(UC))
                        continue;
                    if (!Clipper.Clip(PC, UC, cmDifference))
                        continue;
                    Kept.clear();
                    const TGeometryList& R = Clipper.Clippings();
                    for (int c = 0; c < R.Count(); ++c) {
                        if (R.Items(c)->Area() / Mean >= MinIslandShare)
                            Kept.push_back(*R.Items(c));
                    }
                    if (Kept.empty())
                        continue;
                    PC.Assign(Kept[0]);
                    for (std::size_t c = 1; c < Kept.size(); ++c) {
                        TContourArea* N = FContourAreas->AddContour(P->ID(), P->FromVal(), P->ToVal());
                        N->Contour().Assign(Kept[c]);
                        Working.push_back(N);
                    }
                }
            }
        }
    }
    FContourAreas->WriteToDebug(QStringLiteral("ContoursGenIslands_After"));
}

void TContourGenerator::CreateClassBorderLines()
{
    // Without areas there is nothing to join (and no progress to add).
    if (Terminated() || FContourAreas->Count() == 0)
        return;
    TScopedTimer T(TimerLines);
    FContourAreas->WriteToDebug(QStringLiteral("IsoAreas"));

    // Every edge of every area that does not lie on a work-area border.
    auto TPieces = std::make_unique<TScopedTimer>(TimerPieces);
    TGeometryList Rings(true);
    // Only outlines whose bounds (of border and hole polygons) come near the
    // point are asked.
    std::vector<TRRect> OutlineBounds;
    for (int a = 0; a < FAreaList->Count(); ++a) {
        TRRect B = FAreaList->Items(a)->Border().GetBounds();
        if (FAreaList->Items(a)->Holes().Count() > 0)
            B.IncludeRect(FAreaList->Items(a)->Holes().GetBounds());
        OutlineBounds.push_back({B.MinX() - BorderMargin, B.MinY() - BorderMargin, B.MaxX() + BorderMargin,
                                 B.MaxY() + BorderMargin});
    }
    const auto OnAnyBorder = [this, &OutlineBounds](const TRPoint& P) {
        for (int a = 0; a < FAreaList->Count(); ++a) {
            const TRRect& B = OutlineBounds[std::size_t(a)];
            if (P.x < B.x1 || P.x > B.x2 || P.y < B.y1 || P.y > B.y2)
                continue;
            if (FAreaList->Items(a)->PointOnBorder(P))
                return true;
        }
        return false;
    };
    for (int i = 0; i < FContourAreas->Count() && !Terminated(); ++i) {
        const TContourArea* A = FContourAreas->Areas(i);
        TGeometry Outline(A->Contour());
        Rings.Clear();
        Outline.ExtractHoles(&Rings);
        Rings.Add(new TGeometry(std::move(Outline)));
        for (int r = 0; r < Rings.Count(); ++r) {
            const TGeometry& Ring = *Rings.Items(r);
            const int n = Ring.Count();
            if (n < 2)
                continue;
            std::vector<char> OnBorder(std::size_t(n), 0);
            for (int v = 0; v < n; ++v)
                OnBorder[std::size_t(v)] = OnAnyBorder(Ring.GetPoint(v).Pos()) ? 1 : 0;
            for (int v = 0; v < n; ++v) {
                const int w = (v + 1) % n;
                if (OnBorder[std::size_t(v)] && OnBorder[std::size_t(w)])
                    continue;
                TIsoLine* L = FContourLines->AddLine(A->ID(), A->ToVal());
                L->Line().Add(Ring.GetPoint(v).Pos(), 0, -20000.0);
                L->Line().Add(Ring.GetPoint(w).Pos(), 0, -20000.0);
            }
        }
    }
    TPieces.reset();
    AddProgress(2, QString());
    FContourLines->WriteToDebug(QStringLiteral("IsoLinesSingle"));
    if (Terminated())
        return;

    auto TDoubles = std::make_unique<TScopedTimer>(TimerDoubles);
    const int n = FContourLines->Count();
    const std::unique_ptr<TGenericQuad<TGeometry*>> Quad = TGenericQuad<TGeometry*>::New(false, LineQuadItems);
    for (int i = 0; i < n; ++i) {
        TGeometry& L = FContourLines->Lines(i)->Line();
        L.SetPrecision(3);
        Quad->Add(&L, L.Bounds(), i);
    }

    // Candidates are taken in line order, so that the result does not depend
    // on where the lines lie in memory.
    std::vector<int> Found;

    // Doubles: of two pieces that share an end and differ in value, the one
    // of the higher value goes.
    for (int i = 0; i < n; ++i) {
        AddProgress(15.0 / n, QString());
        TIsoLine* Li = FContourLines->Lines(i);
        if (Li->Line().Count() == 0)
            continue;
        SortedIDs(*Quad->ItemsInRect(Li->Line().Bounds()), Found);
        for (const int g : Found) {
            if (g == i)
                continue;
            TIsoLine* Lg = FContourLines->Lines(g);
            if (Lg->Line().Count() == 0 || Lg->Value() == Li->Value())
                continue;
            double d1 = 1e50, d2 = 1e50;
            Lg->Line().NearestVertex(Li->Line().First().Pos(), d1);
            Lg->Line().NearestVertex(Li->Line().Last().Pos(), d2);
            if (!(d1 < DuplicateEndDistance || d2 < DuplicateEndDistance))
                continue;
            // An emptied line stays in the index: every query passes over
            // empty lines, and taking it out costs more than passing it.
            TIsoLine* Higher = Li->Value() > Lg->Value() ? Li : Lg;
            Higher->Line().Clear();
            if (Higher == Li)
                break;
        }
        if (Terminated())
            return;
    }
    TDoubles.reset();
    FContourLines->WriteToDebug(QStringLiteral("IsoLines_BeforeMerge"));
    TScopedTimer TJoin(TimerJoin);

    // Pieces whose ends meet are joined into one line.
    int i = 0;
    while (i < n) {
        if (Terminated())
            return;
        TGeometry& Li = FContourLines->Lines(i)->Line();
        if (Li.Count() == 0) {
            ++i;
            continue;
        }
        AddProgress(10.0 / n, QString());
        bool bGrew = false;
        for (int End = 0; End < 2; ++End) {
            const TRPoint P = End == 0 ? Li.First().Pos() : Li.Last().Pos();
            SortedIDs(*Quad->ItemsInCircle(P, JoinSearchRadius), Found);
            for (const int g : Found) {
                if (g == i)
                    continue;
                TGeometry& Lg = FContourLines->Lines(g)->Line();
                if (Lg.Count() == 0)
                    continue;
                double d = 1e50;
                const int k = Lg.NearestVertex(End == 0 ? Li.First().Pos() : Li.Last().Pos(), d);
                if (!(d < JoinDistance))
                    continue;
                const int LastK = Lg.Count() - 1;
                bool bAdded = false;
                if (End == 0) {
                    if (k == LastK) {
                        Li.AddGeo(Lg, TGeometry::gamInsert);
                        bAdded = true;
                    }
                    if (k == 0) {
                        Li.AddGeo(Lg, TGeometry::gamInsertReversed);
                        bAdded = true;
                    }
                } else {
                    if (k == 0) {
                        Li.AddGeo(Lg, TGeometry::gamAdd);
                        bAdded = true;
                    }
                    if (k == LastK) {
                        Li.AddGeo(Lg, TGeometry::gamAddReversed);
                        bAdded = true;
                    }
                }
                if (bAdded) {
                    Lg.Clear();
                    bGrew = true;
                    break;
                }
            }
        }
        if (!bGrew)
            ++i;
    }
    FContourLines->RemoveEmptyLines();
    AddProgress(3, QString());
    FContourLines->SaveToDebugShape();
}

// ---- TContourGeneratorWrapper ------------------------------------------------------

TContourGeneratorWrapper::TContourGeneratorWrapper(std::unique_ptr<TContourGenerator> AGenerator,
                                                   quint64 AGeneration)
    : FCalculator(std::move(AGenerator)), FGeneration(AGeneration)
{
}

TContourGeneratorWrapper::~TContourGeneratorWrapper()
{
    FTerminated = true;
    FCalculator->Terminate();
    Join();
}

void TContourGeneratorWrapper::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    FThread = std::thread([this] { Run(); });
}

void TContourGeneratorWrapper::Terminate()
{
    FTerminated = true;
    FCalculator->Terminate();
}

void TContourGeneratorWrapper::Wait() { Join(); }

void TContourGeneratorWrapper::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TContourGeneratorWrapper::Run()
{
    bool bFailed = false;
    QString Message;
    try {
        FCalculator->Execute();
    } catch (const std::exception& E) {
        bFailed = true;
        Message = ExceptionMessage(E);
    } catch (...) {
        bFailed = true;
        Message = QStringLiteral("Unknown error in the contour calculation");
    }
    // Queued: the worker never waits for the owner's thread. A report that
    // arrives after the wrapper is gone is dropped with it.
    auto* E = new TWorkerEndedEvent(bFailed, Message);
    AnnotateHandOver(E);
    QCoreApplication::postEvent(this, E);
}

bool TContourGeneratorWrapper::event(QEvent* AEvent)
{
    AnnotateTakeOver(AEvent);
    if (AEvent->type() != TWorkerEndedEvent::Kind())
        return QObject::event(AEvent);
    const auto* E = static_cast<TWorkerEndedEvent*>(AEvent);
    WorkerEnded(E->bFailed, E->Message);
    return true;
}

void TContourGeneratorWrapper::WorkerEnded(bool bFailed, const QString& AMessage)
{
    Join();
    if (!FTerminated) {
        if (bFailed) {
            if (OnFailed)
                OnFailed(*this, AMessage);
        } else if (OnComplete) {
            OnComplete(*this);
        }
    }
    FFinished = true;
    if (OnFinished)
        OnFinished(*this);
}

// ---- TContourRunner ------------------------------------------------------------

TContourRunner::TContourRunner() = default;

TContourRunner::~TContourRunner()
{
    if (FCurrent)
        FCurrent->Terminate();
    for (const auto& W : FRetired)
        W->Terminate();
    // The wrappers join their workers as they go.
    FCurrent.reset();
    FRetired.clear();
}

quint64 TContourRunner::Start(const TQIRModelElements& AModel, double CalcHeight, TContourSettings& ASettings)
{
    auto Generator = std::make_unique<TContourGenerator>(AModel);
    Generator->Initialize(CalcHeight, ASettings);
    return Start(std::move(Generator));
}

quint64 TContourRunner::Start(std::unique_ptr<TContourGenerator> AGenerator)
{
    Cancel();
    auto W = std::make_unique<TContourGeneratorWrapper>(std::move(AGenerator), ++FGeneration);
    W->OnComplete = [this](TContourGeneratorWrapper& AW) {
        if (OnComplete)
            OnComplete(AW.Generation(), AW.Generator());
    };
    W->OnFailed = [this](TContourGeneratorWrapper& AW, const QString& AMessage) {
        if (OnFailed)
            OnFailed(AW.Generation(), AMessage);
    };
    W->OnFinished = [this](TContourGeneratorWrapper& AW) { Finished(AW); };
    FCurrent = std::move(W);
    FCurrent->Start();
    return FGeneration;
}

void TContourRunner::Cancel()
{
    if (!FCurrent)
        return;
    FCurrent->Terminate();
    FRetired.push_back(std::move(FCurrent));
}

int TContourRunner::Progress() const noexcept { return FCurrent ? FCurrent->Progress() : 0; }

QString TContourRunner::ProgressMsg() const { return FCurrent ? FCurrent->ProgressMsg() : QString(); }

int TContourRunner::Workers() const noexcept
{
    int n = FCurrent && !FCurrent->Finished() ? 1 : 0;
    for (const auto& W : FRetired)
        n += W->Finished() ? 0 : 1;
    return n;
}

void TContourRunner::WaitForWorkers()
{
    if (FCurrent)
        FCurrent->Wait();
    for (const auto& W : FRetired)
        W->Wait();
}

void TContourRunner::Finished(TContourGeneratorWrapper& AWrapper)
{
    if (FCurrent.get() == &AWrapper)
        FRetired.push_back(std::move(FCurrent));
    // Not inside the wrapper's own call: freed on the next pass of the loop.
    QMetaObject::invokeMethod(
        this, [this, W = &AWrapper] { Release(W); }, Qt::QueuedConnection);
}

void TContourRunner::Release(TContourGeneratorWrapper* AWrapper)
{
    std::erase_if(FRetired, [AWrapper](const std::unique_ptr<TContourGeneratorWrapper>& W) {
        return W.get() == AWrapper;
    });
}
