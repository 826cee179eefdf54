#include "calc/workplace/ContourGenerator.h"

#include "calc/PolySmoother.h"
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ClassBorderLines.h"
#include "calc/workplace/ContourClipping.h"
#include "calc/workplace/ContourIslands.h"
#include "calc/workplace/ContourPass.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "foundation/L_Timers.h"
#include "foundation/L_ValueCumulator.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_Predicates.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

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

// A measured value this close to -200 is the no-value marker.
constexpr double MeasuredNoValue = -200.0;
constexpr double NoValueTolerance = 1e-10;

// An element as the calculation's messages name it: nr 3 "Name".
QString MessageName(const TElementData& AElement)
{
    return QStringLiteral("nr %1 \"%2\"").arg(AElement.Number()).arg(AElement.ShortName());
}

// AText with the names in place of %1, when there are any.
void AddNamed(QStringList& AMessages, const QString& AText, const QStringList& ANames)
{
    if (!ANames.isEmpty())
        AMessages << AText.arg(ANames.join(QStringLiteral(", ")));
}

// The same polygon in the sense of TGeometry::SameAs, with cheap tests first.
bool SamePolygon(const TGeometry& A, const TGeometry& B)
{
    if (A.Count() != B.Count() || A.Count() == 0)
        return false;
    return A.SameAs(B, false);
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

} // namespace

// ---- TResultInterpolator -------------------------------------------------------

TResultInterpolator::TResultInterpolator() = default;

TResultInterpolator::~TResultInterpolator() = default;

TResultInterpolator::TAreaEntry TResultInterpolator::Entry(std::unique_ptr<TTriangleMesh> AMesh,
                                                           const TAreaUnifier& AArea)
{
    TAreaEntry E;
    E.Mesh = std::move(AMesh);
    E.Area = AArea.Copy();
    for (int b = 0; b < AArea.Border().Count(); ++b)
        E.Border.push_back(*AArea.Border().Items(b));
    E.bHasTriangles = E.Mesh->begin() != E.Mesh->end();
    if (E.bHasTriangles) {
        E.MeshBounds = E.Mesh->Bounds();
        E.MeshBounds.Normalize();
    }
    return E;
}

TTriInterpolator& TResultInterpolator::Interpolator(TAreaEntry& E)
{
    if (!E.Interpolator) {
        auto I = std::make_unique<TTriInterpolator>();
        I->Prepare(E.Mesh.get(), nullptr);
        E.Interpolator = std::move(I);
    }
    return *E.Interpolator;
}

TGeometryPartList& TResultInterpolator::Sides(TAreaEntry& E)
{
    if (!E.Sides) {
        auto S = std::make_unique<TGeometryPartList>();
        for (const TGeometry& B : E.Border)
            S->Add(&B);
        for (int h = 0; h < E.Area->Holes().Count(); ++h)
            S->Add(E.Area->Holes().Items(h));
        E.Sides = std::move(S);
    }
    return *E.Sides;
}

void TResultInterpolator::Add(TAreaEntry AEntry)
{
    FAreas.push_back(std::move(AEntry));
}

void TResultInterpolator::AddAreaMesh(const TTriangleMesh& AMesh, const TAreaUnifier& AArea)
{
    Add(Entry(AMesh.Clone(), AArea));
}

const TTriangleMesh& TResultInterpolator::Mesh(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    return *FAreas[std::size_t(AIndex)].Mesh;
}

const TAreaUnifier& TResultInterpolator::Area(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    return *FAreas[std::size_t(AIndex)].Area;
}

bool TResultInterpolator::Reaches(TAreaEntry& E, const TRPoint& A, const TRPoint& B)
{
    const auto Strictly = [](double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); };
    // Inside the way, not at its ends.
    const auto Within = [&A, &B](const TRPoint& P) {
        const double dx = B.x - A.x, dy = B.y - A.y;
        const double t = (P.x - A.x) * dx + (P.y - A.y) * dy;
        return t > 0 && t < dx * dx + dy * dy;
    };
    // Sides that end on the way, with the side of the way their other end
    // lies on: two such sides at one vertex, to either side, cross it there.
    std::vector<std::pair<TRPoint, double>> Ends;
    const auto Found = Sides(E).ItemsOnLine(TRLine{A, B});
    for (int f = 0; f < Found->Count(); ++f) {
        const TGeoLine Side = Found->Items(f)->Line();
        const TRPoint S1 = Side.P1.Pos(), S2 = Side.P2.Pos();
        const double a1 = Predicates::Orient2D(A, B, S1), a2 = Predicates::Orient2D(A, B, S2);
        if (Strictly(a1, a2) && Strictly(Predicates::Orient2D(S1, S2, A), Predicates::Orient2D(S1, S2, B)))
            return false;
        if (a1 == 0 && a2 != 0 && Within(S1))
            Ends.push_back({S1, a2});
        else if (a2 == 0 && a1 != 0 && Within(S2))
            Ends.push_back({S2, a1});
    }
    for (std::size_t i = 0; i < Ends.size(); ++i)
        for (std::size_t j = i + 1; j < Ends.size(); ++j)
            if (Ends[i].first.x == Ends[j].first.x && Ends[i].first.y == Ends[j].first.y &&
                Strictly(Ends[i].second, Ends[j].second))
                return false;
    return true;
}

bool TResultInterpolator::NearestMeshValue(TAreaEntry& E, const TRPoint& APoint, double& AValue)
{
    if (!E.bHasTriangles)
        return false;
    const TRRect& MeshBounds = E.MeshBounds;
    const double Reach = std::max({MeshBounds.Width(), MeshBounds.Height(), 1e-3}) * 4 +
                         std::fabs(APoint.x - MeshBounds.MinX()) + std::fabs(APoint.y - MeshBounds.MinY());
    struct TCandidate {
        double Distance;
        TRPoint Point;
        const TTriangleMesh::TTriangle* Triangle;
    };
    std::vector<TCandidate> Candidates;
    // Triangles nearer than r have bounds within r: widen until one within r
    // is reached from the point.
    for (double r = 0.125;; r *= 4) {
        const auto Found = Interpolator(E).Quad().ItemsInRect({APoint.x - r, APoint.y - r, APoint.x + r, APoint.y + r});
        Candidates.clear();
        for (int f = 0; f < Found->Count(); ++f) {
            const TTriangleMesh::TTriangle* T = Found->Items(f);
            for (const TGeoLine& L : T->Lines()) {
                TRPoint Q{}, Foot{};
                TRLine{L.P1.Pos(), L.P2.Pos()}.Projection(APoint, Q, Foot);
                const double d = std::hypot(Q.x - APoint.x, Q.y - APoint.y);
                if (d <= r)
                    Candidates.push_back({d, Q, T});
            }
        }
        std::sort(Candidates.begin(), Candidates.end(),
                  [](const TCandidate& a, const TCandidate& b) { return a.Distance < b.Distance; });
        for (const TCandidate& C : Candidates) {
            if (Reaches(E, APoint, C.Point)) {
                AValue = TTriInterpolator::ValueInTriangle(*C.Triangle, C.Point);
                return true;
            }
        }
        if (r > Reach)
            return false;
    }
}

double TResultInterpolator::GetPointValue(const TRPoint& APoint)
{
    double Result = NoValue;
    for (TAreaEntry& E : FAreas) {
        if (!E.Area->PointInside(APoint))
            continue;
        double v = 0;
        if (Interpolator(E).GetValueAt(APoint, v)) {
            Result = v;
            continue;
        }
        const bool bOwn = std::any_of(E.Border.begin(), E.Border.end(),
                                      [&APoint](const TGeometry& B) { return B.IsPointInside(APoint); });
        if (!bOwn)
            continue;
        Result = NearestMeshValue(E, APoint, v) ? v : NoLevel;
    }
    return Result;
}

// ---- TContourGenerator ---------------------------------------------------------

TContourGenerator::TContourGenerator(const TQIRModelElements& AModel)
    : FModelData(AModel.Clone()),
      FMeasGDI(std::make_unique<TGDI_Measurement>()),
      FSourceGDI(std::make_unique<TGDI_Source>()),
      FProgressMsg(QStringLiteral("TContourGenerator.Create")),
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

int TContourGenerator::IdealThreads()
{
    return std::max(1, QThread::idealThreadCount());
}

int TContourGenerator::StepThreads() const noexcept
{
    // Diagnostic output writes files of the same names for every area.
    return DebugShapesEnabled ? 1 : FThreads;
}

void TContourGenerator::Execute()
{
    TScopedTimer T(TimerExecute);
    FAreaList = std::make_unique<TAreaUnifierList>();
    FAreaRanges.clear();
    CreateAreaUnifiers();
    AddProgress(10, QStringLiteral("areas processed"));
    CheckWorkAreas();

    const int n = FAreaList->Count();
    if (n > 0 && !Terminated()) {
        // What the areas' steps read, made once for all of them.
        const TContourType Type = FContourDef.ContourType();
        TGDIField* Field = nullptr;
        if (Type == ctSources || Type == ctCumulated || Type == ctDifference) {
            bSourceField = FSourceGDI->FindField(FContourDef.SourceField(), Field) && Field != nullptr;
            if (bSourceField) {
                FSources = FModelData->GetSources(false);
                // A lookup puts the list in order: done here, the areas' threads only read it.
                if (FSources->Count() > 0)
                    FSources->ElementData(0);
                FSourcePositions = std::make_unique<TSourcePositions>(*FSources);
            }
        }
        if (Type == ctMeasurments || Type == ctCumulated || Type == ctDifference) {
            bMeasurementField = FMeasGDI->FindField(FContourDef.MeasurementField(), Field) && Field != nullptr;
            if (bMeasurementField) {
                const std::unique_ptr<TMeasurementList> Measurements = FModelData->GetMeasurements(false);
                TRecordFieldReader Reader(*FMeasGDI, *Field);
                QStringList NoLevel;
                for (int i = 0; i < Measurements->Count(); ++i) {
                    TMeasurementED* M = Measurements->GetMeasurement(i);
                    if (M == nullptr || M->Geometry() == nullptr || M->Geometry()->Count() == 0)
                        continue;
                    if (!Reader.Read(M)) {
                        NoLevel << MessageName(*M);
                        continue;
                    }
                    const double Value = Field->AsFloat();
                    if (std::fabs(Value - MeasuredNoValue) <= NoValueTolerance)
                        continue;
                    FMeasured.emplace_back(M->Geometry()->GetPoint(0).Pos(), Value);
                }
                AddNamed(FMessages,
                         QString::fromUtf8("Mätningar med ett ogiltigt värde i fältet \"%1\" räknas inte med: %2")
                             .arg(FContourDef.MeasurementField(), QStringLiteral("%1")),
                         NoLevel);
            }
        }
        FWork.clear();
        FWork.resize(std::size_t(n));
        FAreaIndex.clear();
        for (int i = 0; i < n; ++i)
            FAreaIndex.emplace(FAreaList->Items(i), i);
        ForEachIndex(n, StepThreads(), [this](int i, int) { CalculateArea(i); });
        for (int i = 0; i < n && !Terminated(); ++i) {
            TAreaWork& W = FWork[std::size_t(i)];
            for (TElementData* S : W.LeftOut) {
                if (std::find(FLeftOutIDs.begin(), FLeftOutIDs.end(), S->ElementId()) != FLeftOutIDs.end())
                    continue;
                FLeftOutIDs.push_back(S->ElementId());
                FLeftOut << MessageName(*S);
            }
            // An area without a value mesh has no part in the results.
            if (!W.Clipped)
                continue;
            if (W.Entry)
                FInterpolator->Add(std::move(*W.Entry));
            const int First = FContourAreas->Count();
            FContourAreas->Append(*W.Clipped);
            FAreaRanges.emplace_back(First, FContourAreas->Count());
        }
        FWork.clear();
        FAreaIndex.clear();
    }
    FProgressPos.store(50, std::memory_order_relaxed);
    if (!Terminated())
        RegenerateIslands();
    if (!Terminated())
        CreateClassBorderLines();
    FAreaList.reset();
    if (Terminated()) {
        // The incomplete results are freed here, on the calculation's
        // thread, so that destroying the generator on the owner's is quick.
        FAreaRanges.clear();
        FContourAreas = std::make_unique<TContourAreaList>();
        FContourLines = std::make_unique<TIsoLineList>();
        FInterpolator = std::make_unique<TResultInterpolator>();
        return;
    }
    AddNamed(FMessages,
             QString::fromUtf8("Källor utan värde i fältet \"%1\" räknas inte med: %2")
                 .arg(FContourDef.SourceField(), QStringLiteral("%1")),
             FLeftOut);
}

void TContourGenerator::CheckWorkAreas()
{
    if (Terminated())
        return;
    const TContourType Type = FContourDef.ContourType();
    const bool bRoomTerm = Type == ctSources || Type == ctCumulated || Type == ctDifference;
    QStringList Crossing, NoHeight, NoAbsorption;
    const std::unique_ptr<TWorkAreaList> Areas = FModelData->GetAreas(false);
    for (int i = 0; i < Areas->Count(); ++i) {
        TWorkAreaED* W = Areas->GetWorkArea(i);
        if (W == nullptr)
            continue;
        if (TAreaUnifier::IsUsable(*W->Geometry(), 3) && W->Geometry()->HasCrossingLines())
            Crossing << MessageName(*W);
        if (!bRoomTerm)
            continue;
        const TWorkAreaAttr Stored = W->StoredAttrRec();
        if (!TWorkAreaED::IsRoomHeight(Stored.FHeight))
            NoHeight << MessageName(*W);
        if (!TWorkAreaED::IsAbsorption(Stored.FAbsorption))
            NoAbsorption << MessageName(*W);
    }
    AddNamed(FMessages, QString::fromUtf8("Arbetsområden vars sidor korsar varandra beräknas med sidorna rättade: %1"),
             Crossing);
    AddNamed(FMessages,
             QString::fromUtf8("Arbetsområden utan giltig rumshöjd beräknas med höjden %1 m: %2")
                 .arg(FloatToStrDigits(TWorkAreaED::DefaultRoomHeight, -1), QStringLiteral("%1")),
             NoHeight);
    AddNamed(FMessages,
             QString::fromUtf8("Arbetsområden utan giltig absorption beräknas med %1: %2")
                 .arg(FloatToStrDigits(TWorkAreaED::DefaultAbsorption, -1), QStringLiteral("%1")),
             NoAbsorption);
}

void TContourGenerator::CalculateArea(int AIndex)
{
    if (Terminated())
        return;
    const double s = 40.0 / FAreaList->Count();
    TAreaWork& W = FWork[std::size_t(AIndex)];
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    std::unique_ptr<TTriangleMesh> Mesh = CreateAreaMesh(Area);
    const QString Index = QString::number(AIndex);
    AddProgress(0.4 * s, Index + QStringLiteral(" generating measurement mesh"));
    if (!Mesh)
        return;
    W.New = std::make_unique<TContourAreaList>();
    W.Clipped = std::make_unique<TContourAreaList>();
    AddProgress(0.1 * s, Index + QStringLiteral(" generating contours"));
    GenerateContours(AIndex, *Mesh);
    AddProgress(0.3 * s, Index + QStringLiteral(" smoothing contours"));
    SmoothContours(AIndex);
    AddProgress(0.2 * s, Index + QStringLiteral(" clipping contours"));
    ClipContours(AIndex);
    W.New.reset();
}

void TContourGenerator::CreateAreaUnifiers()
{
    if (Terminated())
        return;
    TScopedTimer T(TimerUnifiers);
    const std::unique_ptr<TWorkAreaList> Areas = FModelData->GetAreas(false);
    const std::unique_ptr<TElementDataList> Barriers = FModelData->GetBarriers(false);
    FAreaList->AddOutlines(*Areas, *Barriers, [this] { return Terminated(); }, StepThreads());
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
    // A single mesh is a copy of one its own area has cleaned already.
    if (Meshes.Count() == 1)
        return Total;
    if ((Type == ctCumulated || Type == ctDifference) && Second)
        Second->CleanMesh(*Total);
    else if (Primary)
        Primary->CleanMesh(*Total);
    return Total;
}

std::unique_ptr<TAreaMesh> TContourGenerator::CreateMeasurementMesh(TAreaUnifier& AArea)
{
    if (Terminated() || !bMeasurementField)
        return nullptr;
    auto Mesh = std::make_unique<TAreaMesh>(AArea);
    Mesh->SetCancelFlag(&FTerminated);
    int Added = 0;
    for (const auto& [Pos, Value] : FMeasured) {
        if (!AArea.PointInside(Pos))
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
    if (Terminated() || !bSourceField)
        return nullptr;
    TSourceCalculator Calculator(*FSources, FCalcHeight, FContourDef.SourceField());
    Calculator.SetCancelFlag(&FTerminated);
    Calculator.SetThreads(StepThreads());
    Calculator.SetSourcePositions(FSourcePositions.get());
    std::unique_ptr<TAreaMesh> Mesh;
    Calculator.Execute(AArea, PointInterval, Mesh);
    std::vector<TElementData*>& LeftOut = FWork[std::size_t(FAreaIndex.at(&AArea))].LeftOut;
    LeftOut.insert(LeftOut.end(), Calculator.LeftOut().begin(), Calculator.LeftOut().end());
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

void TContourGenerator::GenerateContours(int AIndex, TTriangleMesh& AMesh)
{
    if (Terminated())
        return;
    TScopedTimer T(TimerContours);
    TAreaWork& W = FWork[std::size_t(AIndex)];
    W.Entry = std::make_unique<TResultInterpolator::TAreaEntry>(
        TResultInterpolator::Entry(AMesh.Clone(), *FAreaList->Items(AIndex)));
    CalculateContourClasses(AMesh, *W.New);
}

void TContourGenerator::CalculateContourClasses(TTriangleMesh& AMesh, TContourAreaList& ANew)
{
    if (Terminated())
        return;
    TContourDefinition& Classes = FContourDef.ClassDefs();
    const int NrClasses = Classes.Count();
    if (NrClasses > 0) {
        const double Top = Classes.ContourClass(NrClasses - 1)->HighValue();
        std::vector<int> Made;
        for (int a = 0; a < NrClasses; ++a) {
            const TContourClass* C = Classes.ContourClass(a);
            if (C->LowValue() < C->HighValue())
                Made.push_back(a);
        }
        // A class's polygons reach from its low value to Top. A group of
        // triangles that joins no others (a pocket closed by barriers) and
        // lies wholly at or above the low values of two classes made one
        // after the other gives the same pieces, hence the same polygons,
        // in both; the lower class's copies would go below as duplicates of
        // the higher's, so they are not made at all.
        std::vector<int> Group;
        std::vector<double> GroupLow;
        std::vector<char> LeaveOut;
        if (Made.size() > 1) {
            // Wider than the joiners' tolerance (1e-6 in x and in y).
            constexpr double GroupGap = 1e-5;
            Group = AMesh.SeparateGroups(GroupGap);
            for (int s = 0; s < AMesh.Count(); ++s) {
                const int g = Group[std::size_t(s)];
                if (g < 0)
                    continue;
                if (std::size_t(g) >= GroupLow.size())
                    GroupLow.resize(std::size_t(g) + 1, std::numeric_limits<double>::infinity());
                const TTriangleMesh::TTriangle* T = AMesh.Triangle(s);
                for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
                    const double v = P->Value();
                    // A group with a value that is no number is always made.
                    GroupLow[std::size_t(g)] = std::isnan(v) ? -std::numeric_limits<double>::infinity()
                                                             : std::min(GroupLow[std::size_t(g)], v);
                }
            }
        }
        for (std::size_t k = 0; k < Made.size() && !Terminated(); ++k) {
            const int a = Made[k];
            const TContourClass* C = Classes.ContourClass(a);
            bool bLeaveOut = false;
            if (k + 1 < Made.size()) {
                const double From = std::max(C->LowValue(), Classes.ContourClass(Made[k + 1])->LowValue());
                LeaveOut.assign(std::size_t(AMesh.Count()), 0);
                for (std::size_t s = 0; s < Group.size(); ++s) {
                    const int g = Group[s];
                    if (g >= 0 && GroupLow[std::size_t(g)] >= From) {
                        LeaveOut[s] = 1;
                        bLeaveOut = true;
                    }
                }
            }
            const std::unique_ptr<TGeometryList> Polygons =
                AMesh.CalculateIsoAreas(C->LowValue(), Top, bLeaveOut ? &LeaveOut : nullptr);
            for (int p = 0; p < Polygons->Count(); ++p) {
                const TGeometry* G = Polygons->Items(p);
                // A triangle is a class area too: a pocket closed by
                // barriers may hold nothing but its three corners.
                if (G->Count() >= 3)
                    ANew.AddContour(a, C->LowValue(), C->HighValue())->Contour().Assign(G);
            }
        }
    }
    // Of identical polygons only the one of the highest class stays: a
    // polygon goes when one after it is the same. Only polygons of as many
    // vertices whose bounds begin within the tolerance of SameAs (1e-6) can
    // be the same; they lie side by side in the order by vertex count, then
    // left edge.
    const int n = ANew.Count();
    struct TKey {
        int Count;
        double Left;
        int Index;
    };
    std::vector<TKey> Keys;
    Keys.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const TGeometry& G = ANew.Areas(i)->Contour();
        if (G.Count() == 0)
            continue;
        const TRRect B = G.Bounds();
        const double Left = std::min(B.MinX(), B.MaxX());
        // Bounds that are no numbers are the same as none.
        if (std::isfinite(Left))
            Keys.push_back({G.Count(), Left, i});
    }
    std::sort(Keys.begin(), Keys.end(), [](const TKey& A, const TKey& B) {
        return A.Count < B.Count || (A.Count == B.Count && A.Left < B.Left);
    });
    // Wider than the tolerance of the bounds' comparison.
    constexpr double Window = 2e-6;
    std::vector<char> Goes(std::size_t(n), 0);
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        if (k % 256 == 0 && Terminated())
            return;
        const TKey& Ki = Keys[k];
        const TGeometry& A = ANew.Areas(Ki.Index)->Contour();
        const auto Check = [&](std::size_t m) {
            const TKey& Kj = Keys[m];
            if (Kj.Index > Ki.Index && SamePolygon(A, ANew.Areas(Kj.Index)->Contour()))
                Goes[std::size_t(Ki.Index)] = 1;
        };
        for (std::size_t m = k + 1; m < Keys.size() && !Goes[std::size_t(Ki.Index)] && Keys[m].Count == Ki.Count &&
                                    !(Keys[m].Left - Ki.Left > Window);
             ++m)
            Check(m);
        for (std::size_t m = k; m-- > 0 && !Goes[std::size_t(Ki.Index)] && Keys[m].Count == Ki.Count &&
                                !(Ki.Left - Keys[m].Left > Window);)
            Check(m);
    }
    for (int i = 0; i < n; ++i)
        if (Goes[std::size_t(i)])
            ANew.Areas(i)->Contour().Clear();
    ANew.RemoveEmptyAreas();
    ANew.WriteToDebug(QStringLiteral("NewContours_NoClip"));
}

void TContourGenerator::SmoothContours(int AIndex)
{
    if (Terminated() || !(FContourDef.SmoothContours() || FContourDef.SmoothIsoLines()))
        return;
    TScopedTimer T(TimerSmooth);
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    TContourAreaList& New = NewContours(AIndex);
    TPolySmoother Smoother;
    Smoother.SetSplineSegments(FContourDef.SplineSegments());
    for (int i = 0; i < New.Count(); ++i) {
        for (const TGeoPoint& P : New.Areas(i)->Contour()) {
            const TRPoint Pos = P.Pos();
            if (Area.PointOnBorder(Pos))
                Smoother.AddFixedPoint(Pos);
        }
    }
    if (!FContourDef.SmoothContours())
        return;
    const int n = New.Count();
    for (int i = 0; i < n && !Terminated(); ++i) {
        TContourArea* A = New.Areas(i);
        TGeometry& Contour = A->Contour();
        Contour.RemoveDuplicatePoints();
        TGeometryList Holes(true);
        Contour.ExtractHoles(&Holes);
        Smoother.SmoothPoly(Contour);
        for (int h = 0; h < Holes.Count(); ++h) {
            Holes.Items(h)->RemoveDuplicatePoints();
            Smoother.SmoothPoly(*Holes.Items(h));
        }
        // A ring without holes comes back from the merger as itself turned
        // clockwise, each vertex in the ring's height definition (an open
        // one not at all): where the vertices already are, the same without
        // the copies.
        if (Holes.Count() == 0 &&
            (!Contour.Closed() || std::all_of(Contour.begin(), Contour.end(), [&](const TGeoPoint& P) {
                 return P.HeightDef == Contour.HeightDef();
             }))) {
            Contour.SetClockwise();
            continue;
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
            New.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Merger.Polygon(p));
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
    TContourAreaList& Clipped = *FWork[std::size_t(AIndex)].Clipped;
    ClipClassAreas(NewContours(AIndex), Area.Border(), Area.Holes(), Clipped, &FTerminated);
    Clipped.WriteToDebug(QStringLiteral("ClippedAreas"));
}

void TContourGenerator::RegenerateIslands()
{
    if (Terminated() || FContourAreas->Count() == 0)
        return;
    TScopedTimer T(TimerIslands);
    SetProgressMsg(QStringLiteral("regenerating islands - preprocessing"));
    FContourAreas->WriteToDebug(QStringLiteral("ContoursGenIslands_Before"));

    double Sum = 0;
    const int Total = FContourAreas->Count();
    for (int i = 0; i < Total; ++i) {
        const TContourArea* A = FContourAreas->Areas(i);
        if (!std::isnan(A->FromVal()))
            Sum += A->Contour().Area();
    }
    const double Mean = Sum / Total;

    // Each work area on its own, on any thread; the areas' results are
    // taken in their order.
    const int W = int(FAreaRanges.size());
    std::vector<std::unique_ptr<TContourAreaList>> Results(static_cast<std::size_t>(W));
    ForEachIndex(W, StepThreads(), [&](int w, int) {
        if (Terminated())
            return;
        SetProgressMsg(QStringLiteral("regenerating islands - area %1/%2").arg(w).arg(W));
        AddProgress(25.0 / W, QString());
        std::vector<const TContourArea*> Areas;
        for (int i = FAreaRanges[std::size_t(w)].first; i < FAreaRanges[std::size_t(w)].second; ++i)
            Areas.push_back(FContourAreas->Areas(i));
        Results[std::size_t(w)] = CutIslands(Areas, Mean, &FTerminated);
    });
    if (Terminated())
        return;
    auto Result = std::make_unique<TContourAreaList>();
    for (const std::unique_ptr<TContourAreaList>& R : Results)
        if (R)
            Result->Append(*R);
    Result->RemoveEmptyAreas();
    FContourAreas = std::move(Result);
    FContourAreas->WriteToDebug(QStringLiteral("ContoursGenIslands_After"));
}

void TContourGenerator::CreateClassBorderLines()
{
    // Without areas there is nothing to join (and no progress to add).
    if (Terminated() || FContourAreas->Count() == 0)
        return;
    TScopedTimer T(TimerLines);
    FContourAreas->WriteToDebug(QStringLiteral("IsoAreas"));
    std::vector<const TGeometry*> Walls;
    for (int a = 0; a < FAreaList->Count(); ++a)
        for (const TGeometryList* L : {&FAreaList->Items(a)->Border(), &FAreaList->Items(a)->Holes()})
            for (int g = 0; g < L->Count(); ++g)
                Walls.push_back(L->Items(g));
    TContourPassControl Control;
    Control.Cancel = &FTerminated;
    Control.Progress = [this](double AShare, const QString& AText) { AddProgress(AShare, AText); };
    Control.Threads = StepThreads();
    MakeClassBorderLines(*FContourAreas, Walls, Control, *FContourLines);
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
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error& E) {
        // The system gives no thread now (a busy machine): the calculation
        // ends as failed, told through the loop as a worker's end, and the
        // next change starts it again.
        QCoreApplication::postEvent(
            this, new TWorkerEndedEvent(true, QStringLiteral("ingen tråd kunde startas för beräkningen (%1)")
                                                  .arg(ExceptionMessage(E))));
    }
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
        Message = QStringLiteral("Okänt fel i konturberäkningen");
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
