/*
 * Turns a model's sources and/or measurements into contour class areas, class border lines, a
 * result interpolator and an index of outline sides. Execute runs the steps in order: build the
 * work-area outlines, check them for messages, read the value fields, and calculate each work area
 * into its own TAreaWork slot (mesh, class areas, smoothing, clipping). Then it merges the slots
 * in area order, cuts islands per area, joins class borders into lines and indexes outline sides.
 * Progress is a relaxed atomic percentage plus a mutex-guarded message, so other threads can read
 * both during a run. On cancel, partial results go to Abandon and are freed with the generator;
 * the destructor joins FAbandoned first. Each Get method hands over its result once and leaves an
 * empty one behind.
 */
#include "calc/workplace/ContourGenerator.h"

#include "calc/ClassAreas.h"
#include "calc/ClassBorderLines.h"
#include "calc/ContourClipping.h"
#include "calc/ContourIslands.h"
#include "calc/PolySmoother.h"
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "foundation/L_Timers.h"
#include "foundation/L_ValueCumulator.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_OutlineSides.h"
#include "geometry/L_TriInterpolator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

// Stopwatch names of the steps.
const QString TimerExecute = QStringLiteral("TContourGenerator.Execute");
const QString TimerUnifiers = QStringLiteral("TContourGenerator.CreateAreaUnifiers");
const QString TimerMesh = QStringLiteral("TContourGenerator.CreateAreaMesh");
const QString TimerClasses = QStringLiteral("MakeClassAreas");
const QString TimerSmooth = QStringLiteral("TContourGenerator.SmoothContours");
const QString TimerClip = QStringLiteral("ClipClassAreas");
const QString TimerIslands = QStringLiteral("CutIslands");
const QString TimerLines = QStringLiteral("MakeClassBorderLines");

// A measured value this close to -200 is the no-value marker.
constexpr double MeasuredNoValue = -200.0;
// A value within 1e-10 of -200, such as -200.00000000005, counts as the marker; those measurements
// are left out without being named.
constexpr double NoValueTolerance = 1e-10;

// An element as the calculation's messages name it: nr 3 "Name".
QString MessageName(const TElementData& AElement)
{
    // Number fills %1 and ShortName %2, giving for example nr 3 "Fan".
    return QStringLiteral("nr %1 \"%2\"").arg(AElement.Number()).arg(AElement.ShortName());
}

// AText with the names in place of %1, when there are any.
void AddNamed(QStringList& AMessages, const QString& AText, const QStringList& ANames)
{
    // Callers fill the text's other arguments first and put "%1" back for the names; an empty list
    // adds no message, so a case with no elements stays silent.
    if (!ANames.isEmpty())
        AMessages << AText.arg(ANames.join(QStringLiteral(", ")));
}

} // namespace

// ---- TContourGenerator ---------------------------------------------------------

TContourGenerator::TContourGenerator(const TQIRModelElements& AModel)
    : FModelData(AModel.Clone()),
      FMeasGDI(std::make_unique<TGDI_Measurement>()),
      FSourceGDI(std::make_unique<TGDI_Source>()),
      FProgressMsg(QStringLiteral("TContourGenerator.Create")),
      FContourAreas(std::make_unique<TContourAreaList>()),
      FContourLines(std::make_unique<TIsoLineList>()),
      FInterpolator(std::make_unique<TResultInterpolator>()),
      FOutlineSides(std::make_unique<TOutlineSides>())
{
    // Every step gets FControl: it sees the same cancel flag that Terminated tests and reports its
    // shares through AddProgress.
    FControl.Cancel = &FTerminated;
    FControl.Progress = [this](double AShare, const QString& AText) { AddProgress(AShare, AText); };
}

TContourGenerator::~TContourGenerator()
{
    // The threads read the outlines and the class areas, which the members
    // hold: ended before the first member goes.
    FAbandoned.Join();
}

void TContourGenerator::Initialize(double CalcHeight, TContourSettings& ContourDef)
{
    FCalcHeight = CalcHeight;
    FContourDef.Assign(ContourDef);
}

int TContourGenerator::Progress() const noexcept
{
    // The position is a double summed from fractional shares such as 0.4 * s, and it is rounded
    // only when read.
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
    // Relaxed order is enough because only the sum is read and no other data depends on it; an
    // empty message keeps the last one.
    FProgressPos.fetch_add(AShare, std::memory_order_relaxed);
    if (!AMsg.isEmpty())
        SetProgressMsg(AMsg);
}

std::unique_ptr<TContourAreaList> TContourGenerator::GetContourAreas()
{
    // The caller takes ownership and the generator keeps a fresh empty list, so a second call
    // returns an empty one; the three Get methods below work the same way.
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

std::unique_ptr<TOutlineSides> TContourGenerator::GetOutlineSides()
{
    return std::exchange(FOutlineSides, std::make_unique<TOutlineSides>());
}

void TContourGenerator::IndexOutlineSides()
{
    // The sides of every border and hole polygon of every area go into a local index, which
    // replaces FOutlineSides only once Build returns.
    auto Sides = std::make_unique<TOutlineSides>();
    for (int a = 0; a < FAreaList->Count(); ++a)
        for (const TGeometryList* L : {&FAreaList->Items(a)->Border(), &FAreaList->Items(a)->Holes()})
            for (int i = 0; i < L->Count(); ++i)
                Sides->Add(*L->Get(i));
    Sides->Build(&FTerminated);
    FOutlineSides = std::move(Sides);
}

int TContourGenerator::IdealThreads()
{
    // At least one thread, whatever Qt reports.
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
    // The step thread count is fixed for the whole run; it is 1 while diagnostic shapes are
    // written.
    FControl.Threads = StepThreads();
    FAreaList = std::make_unique<TAreaUnifierList>();
    FAreaRanges.clear();
    CreateAreaUnifiers();
    AddProgress(10, QStringLiteral("areas processed"));
    CheckWorkAreas();
    TLeftOut LeftOut;
    // Without any work area, ReadFields and CalculateAreas are skipped and LeftOut stays empty.
    if (FAreaList->Count() > 0 && !Terminated()) {
        ReadFields();
        CalculateAreas(LeftOut);
    }
    // Each area adds 0.4 s, 0.1 s, 0.3 s and 0.2 s with s = 40 / areas, so a full run reaches 10 +
    // 40 = 50. An area without a mesh adds only its 0.4 s, and setting 50 here makes up the rest.
    FProgressPos.store(50, std::memory_order_relaxed);
    if (!Terminated())
        RegenerateIslands();
    if (!Terminated())
        CreateClassBorderLines();
    if (!Terminated())
        IndexOutlineSides();
    // The outlines stay until the generator is destroyed: freeing them
    // takes a while at many barriers, and a cancel would wait for it.
    if (Terminated()) {
        // The incomplete results go with the generator: freeing them takes
        // longer than anything between two cancel tests.
        FAreaRanges.clear();
        Abandon(std::exchange(FContourAreas, std::make_unique<TContourAreaList>()));
        Abandon(std::exchange(FContourLines, std::make_unique<TIsoLineList>()));
        Abandon(std::exchange(FInterpolator, std::make_unique<TResultInterpolator>()));
        return;
    }
    // Left-out elements are named only after a complete run.
    TellLeftOut(LeftOut);
}

void TContourGenerator::ReadFields()
{
    const TContourType Type = FContourDef.ContourType();
    TGDIField* Field = nullptr;
    if (Type == ctSources || Type == ctCumulated || Type == ctDifference) {
        // FindField sets Field; the field counts only when it was found and Field is not null.
        bSourceField = FSourceGDI->FindField(FContourDef.SourceField(), Field) && Field != nullptr;
        if (bSourceField) {
            FSources = FModelData->GetSources(false);
            // A lookup puts the list in order: done here, the areas' threads only read it.
            if (FSources->Count() > 0)
                FSources->ElementData(0);
            // The positions are built once here and read by every area's calculator.
            FSourcePositions = std::make_unique<TSourcePositions>(*FSources);
        }
    }
    // Measured values count only for the measurement, cumulated and difference types.
    if (Type != ctMeasurments && Type != ctCumulated && Type != ctDifference)
        return;
    bMeasurementField = FMeasGDI->FindField(FContourDef.MeasurementField(), Field) && Field != nullptr;
    if (!bMeasurementField)
        return;
    const std::unique_ptr<TMeasurementList> Measurements = FModelData->GetMeasurements(false);
    TRecordFieldReader Reader(*FMeasGDI, *Field);
    QStringList NoLevel;
    for (int i = 0; i < Measurements->Count(); ++i) {
        TMeasurementED* M = Measurements->GetMeasurement(i);
        // A measurement without a geometry point has no position and is skipped without a message.
        if (M == nullptr || M->Geometry() == nullptr || M->Geometry()->Count() == 0)
            continue;
        if (!Reader.Read(M)) {
            NoLevel << MessageName(*M);
            continue;
        }
        const double Value = Field->AsFloat();
        if (std::fabs(Value - MeasuredNoValue) <= NoValueTolerance)
            continue;
        // Its position is the first point of its geometry, and the element is kept so messages can
        // name it.
        FMeasured.push_back({M->Geometry()->GetPoint(0).Pos(), Value, M});
    }
    // The field name fills %1 and %2 becomes %1, which AddNamed then fills with the names.
    AddNamed(FMessages,
             QString::fromUtf8("Mätningar med ett ogiltigt värde i fältet \"%1\" räknas inte med: %2")
                 .arg(FContourDef.MeasurementField(), QStringLiteral("%1")),
             NoLevel);
}

void TContourGenerator::CalculateAreas(TLeftOut& ALeftOut)
{
    const int n = FAreaList->Count();
    FWork.clear();
    // There is one work slot per area, indexed as in FAreaList, and each area's calculation writes
    // only its own slot. FAreaIndex maps a unifier back to that index for the mesh makers, which
    // get only the unifier.
    FWork.resize(std::size_t(n));
    FAreaIndex.clear();
    for (int i = 0; i < n; ++i)
        FAreaIndex.emplace(FAreaList->Items(i), i);
    ForEachIndex(n, FControl.Threads, [this](int i, int) { CalculateArea(i); });
    // A source one area has no place for may count in another (the
    // side it stands on is that area's).
    std::vector<int> Counted, Unplaced, NoValue;
    // Counted holds the IDs of sources placed in any area, sorted for the binary search below.
    for (const TAreaWork& W : FWork)
        for (const TElementData* S : W.InArea)
            Counted.push_back(S->ElementId());
    std::sort(Counted.begin(), Counted.end());
    for (int i = 0; i < n && !Terminated(); ++i) {
        TAreaWork& W = FWork[std::size_t(i)];
        for (TElementData* S : W.LeftOut) {
            // A source without a value is named once, even when several areas leave it out.
            if (std::find(NoValue.begin(), NoValue.end(), S->ElementId()) != NoValue.end())
                continue;
            NoValue.push_back(S->ElementId());
            ALeftOut.NoValue << MessageName(*S);
        }
        for (TElementData* S : W.NoPlace) {
            // A source is named only if no area counted it and it is not already named.
            if (std::binary_search(Counted.begin(), Counted.end(), S->ElementId()) ||
                std::find(Unplaced.begin(), Unplaced.end(), S->ElementId()) != Unplaced.end())
                continue;
            Unplaced.push_back(S->ElementId());
            ALeftOut.NoPlace << MessageName(*S);
        }
        // An area without a value mesh has no part in the results.
        if (!W.Clipped)
            continue;
        if (W.Entry)
            FInterpolator->Add(std::move(*W.Entry));
        // The area's class areas fill [First, end) of FContourAreas. Areas giving 3 and 2 pieces
        // record (0, 3) and (3, 5), which RegenerateIslands reads per area.
        const int First = FContourAreas->Count();
        FContourAreas->Append(*W.Clipped);
        FAreaRanges.emplace_back(First, FContourAreas->Count());
    }
    // A measured point one area has no place for may be another's.
    std::vector<char> Taken(FMeasured.size(), 0);
    for (const TAreaWork& W : FWork) {
        for (const std::size_t m : W.MeasuredIn)
            Taken[m] = 1;
        for (const std::size_t m : W.MeasuredNoPlace)
            Taken[m] = Taken[m] == 1 ? 1 : 2;
    }
    for (std::size_t m = 0; m < FMeasured.size(); ++m) {
        if (Taken[m] != 1)
            (Taken[m] == 2 ? ALeftOut.MeasuredNoPlace : ALeftOut.MeasuredOutside)
                << MessageName(*FMeasured[m].Element);
    }
    // What the areas made when cancelled is freed with the generator.
    if (Terminated())
        Abandon(std::make_unique<std::vector<TAreaWork>>(std::move(FWork)));
    FWork.clear();
    FAreaIndex.clear();
}

void TContourGenerator::TellLeftOut(const TLeftOut& ALeftOut)
{
    AddNamed(FMessages,
             QString::fromUtf8("Källor utan värde i fältet \"%1\" räknas inte med: %2")
                 .arg(FContourDef.SourceField(), QStringLiteral("%1")),
             ALeftOut.NoValue);
    AddNamed(FMessages,
             QString::fromUtf8(
                 "Källor tätt intill en barriär som inte kan räknas till någon sida av den räknas inte med: %1"),
             ALeftOut.NoPlace);
    AddNamed(FMessages, QString::fromUtf8("Mätningar utanför alla arbetsområden räknas inte med: %1"),
             ALeftOut.MeasuredOutside);
    AddNamed(FMessages,
             QString::fromUtf8(
                 "Mätningar tätt intill en barriär som inte kan räknas till någon sida av den räknas inte med: %1"),
             ALeftOut.MeasuredNoPlace);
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
    // Floor that a barrier's slit took from a room narrower than the slit.
    constexpr double SlitFloorNamed = 1e-3;
    QStringList Narrow;
    for (int i = 0; i < FAreaList->Count() && !Terminated(); ++i) {
        const TAreaUnifier& U = *FAreaList->Items(i);
        if (U.FloorInSlits() >= SlitFloorNamed || U.BarrierInNarrowFloor())
            Narrow << MessageName(U.ED());
    }
    AddNamed(FMessages,
             QString::fromUtf8("Delar av arbetsområden som är för smala för barriärerna i dem räknas inte med: %1"),
             Narrow);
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
    // s is this area's share of the 40 points the areas get: with 4 areas s = 10, split 4, 1, 3
    // and 2 over the steps.
    const double s = 40.0 / FAreaList->Count();
    TAreaWork& W = FWork[std::size_t(AIndex)];
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    std::unique_ptr<TTriangleMesh> Mesh = CreateAreaMesh(Area);
    const QString Index = QString::number(AIndex);
    AddProgress(0.4 * s, Index + QStringLiteral(" generating measurement mesh"));
    // Without a mesh W.Clipped stays null, so CalculateAreas leaves the area out.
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
    if (Terminated()) {
        Abandon(std::move(Mesh));
        return;
    }
    // Only the clipped areas and the interpolator entry are kept; the unclipped class areas are
    // freed here.
    W.New.reset();
}

void TContourGenerator::CreateAreaUnifiers()
{
    if (Terminated())
        return;
    TScopedTimer T(TimerUnifiers);
    const std::unique_ptr<TWorkAreaList> Areas = FModelData->GetAreas(false);
    const std::unique_ptr<TElementDataList> Barriers = FModelData->GetBarriers(false);
    FAreaList->AddOutlines(*Areas, *Barriers, FControl);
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
    // Cancelled: what was made is freed with the generator.
    const auto Cancelled = [&](std::unique_ptr<TTriangleMesh> ATotal) -> std::unique_ptr<TTriangleMesh> {
        Abandon(std::move(ATotal));
        Abandon(std::move(Primary));
        Abandon(std::move(Second));
        return nullptr;
    };
    if (Terminated())
        return Cancelled(nullptr);

    // The source mesh first, so that the cumulated values are (predicted,
    // measured) in that order.
    TTriangleMeshList Meshes(false);
    if (Second)
        Meshes.Add(&Second->GetMesh());
    if (Primary)
        Meshes.Add(&Primary->GetMesh());
    if (Terminated())
        return Cancelled(nullptr);
    std::unique_ptr<TTriangleMesh> Total = CombineMeshes(Meshes);
    if (Terminated())
        return Cancelled(std::move(Total));
    // A single mesh is a copy of one its own area has cleaned already.
    if (Meshes.Count() == 1)
        return Total;
    // With both meshes present, the source mesh cleans the combined mesh.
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
    Mesh->SetControl(FControl);
    // AArea must be an item of FAreaList, because at throws for any other unifier.
    TAreaWork& W = FWork[std::size_t(FAreaIndex.at(&AArea))];
    W.MeasuredIn.clear();
    W.MeasuredNoPlace.clear();
    for (std::size_t m = 0; m < FMeasured.size(); ++m) {
        // A point in a barrier's slit counts on its side, at the nearest
        // point of the floor there.
        TRPoint Pos = FMeasured[m].Pos;
        // A point outside the area is kept only when it stands in a slit on the area's side, moved
        // to the floor there. A NoPlace stand is recorded; any other stand is skipped here and may
        // count in another area.
        if (!AArea.PointInside(Pos)) {
            const TAreaUnifier::TSlitStand Stand = AArea.StandInSlit(FMeasured[m].Pos, &Pos);
            if (Stand == TAreaUnifier::TSlitStand::NoPlace)
                W.MeasuredNoPlace.push_back(m);
            if (Stand != TAreaUnifier::TSlitStand::OnItsSide)
                continue;
        }
        Mesh->AddPoint(Pos, FMeasured[m].Value);
        W.MeasuredIn.push_back(m);
    }
    // With no point in this area there is no measurement mesh, so the cumulated and difference
    // types keep only the source mesh.
    if (W.MeasuredIn.empty())
        return nullptr;
    return Mesh;
}

std::unique_ptr<TAreaMesh> TContourGenerator::CreateSourceMesh(TAreaUnifier& AArea, double PointInterval)
{
    if (Terminated() || !bSourceField)
        return nullptr;
    TSourceCalculator Calculator(*FSources, FCalcHeight, FContourDef.SourceField());
    Calculator.SetControl(FControl);
    Calculator.SetSourcePositions(FSourcePositions.get());
    std::unique_ptr<TAreaMesh> Mesh;
    Calculator.Execute(AArea, PointInterval, Mesh);
    TAreaWork& W = FWork[std::size_t(FAreaIndex.at(&AArea))];
    // Left-out sources are appended, while InArea and NoPlace are replaced by the calculator's
    // lists.
    W.LeftOut.insert(W.LeftOut.end(), Calculator.LeftOut().begin(), Calculator.LeftOut().end());
    W.InArea = Calculator.InArea();
    W.NoPlace = Calculator.NoPlace();
    return Mesh;
}

std::unique_ptr<TTriangleMesh> TContourGenerator::CombineMeshes(TTriangleMeshList& AMeshes)
{
    // With one mesh the result is a copy, which the cancel flag can cut short.
    if (AMeshes.Count() == 1)
        return AMeshes.Items(0)->Clone(FControl.Cancel);
    std::unique_ptr<TCumulatorAbstract> Cumulator;
    // The difference type combines with TCumulatorDifference and the cumulated type with the
    // decibel sum; values go in list order, source mesh first.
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
    TScopedTimer T(TimerClasses);
    TAreaWork& W = FWork[std::size_t(AIndex)];
    // The interpolator entry gets its own copy, made before MakeClassAreas reads AMesh.
    std::unique_ptr<TTriangleMesh> Copy = AMesh.Clone(FControl.Cancel);
    if (Terminated()) {
        Abandon(std::move(Copy));
        return;
    }
    W.Entry = std::make_unique<TResultInterpolator::TAreaEntry>(
        TResultInterpolator::Entry(std::move(Copy), *FAreaList->Items(AIndex)));
    // The unclipped areas go to the debug output only when MakeClassAreas reports success.
    if (MakeClassAreas(AMesh, FContourDef.ClassDefs(), FControl, *W.New))
        W.New->WriteToDebug(QStringLiteral("NewContours_NoClip"));
}

void TContourGenerator::SmoothContours(int AIndex)
{
    // Fixed points are gathered when either smoothing is on; the areas themselves are smoothed
    // only with SmoothContours.
    if (Terminated() || !(FContourDef.SmoothContours() || FContourDef.SmoothIsoLines()))
        return;
    TScopedTimer T(TimerSmooth);
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    TContourAreaList& New = *FWork[std::size_t(AIndex)].New;
    TPolySmoother Smoother;
    Smoother.SetSplineSegments(FContourDef.SplineSegments());
    for (int i = 0; i < New.Count() && !Terminated(); ++i) {
        for (const TGeoPoint& P : New.Areas(i)->Contour()) {
            const TRPoint Pos = P.Pos();
            // Vertices on the area's border become fixed points, so smoothing leaves the class
            // areas meeting the border where they did.
            if (Area.PointOnBorder(Pos))
                Smoother.AddFixedPoint(Pos);
        }
    }
    if (Terminated() || !FContourDef.SmoothContours())
        return;
    // n is read once, so areas that the merger adds below are not smoothed again.
    const int n = New.Count();
    for (int i = 0; i < n && !Terminated(); ++i) {
        TContourArea* A = New.Areas(i);
        TGeometry& Contour = A->Contour();
        Contour.RemoveDuplicatePoints();
        TGeometryList Holes(true);
        // Each hole is taken out, cleared of duplicate points and smoothed on its own, then merged
        // back below.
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
        // Part 0 replaces the contour unless it is empty; every other part becomes a class area
        // with the same ID and band at the end of New.
        if (Merger.Polygon(0).Count() > 0)
            Contour.Assign(Merger.Polygon(0));
        for (int p = 1; p < Parts; ++p)
            New.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Merger.Polygon(p));
    }
}

void TContourGenerator::ClipContours(int AIndex)
{
    if (Terminated())
        return;
    TScopedTimer T(TimerClip);
    TAreaUnifier& Area = *FAreaList->Items(AIndex);
    TContourAreaList& Clipped = *FWork[std::size_t(AIndex)].Clipped;
    ClipClassAreas(*FWork[std::size_t(AIndex)].New, Area.Border(), Area.Holes(), FControl, Clipped, &FAbandoned);
    Clipped.WriteToDebug(QStringLiteral("ClippedAreas"));
}

void TContourGenerator::RegenerateIslands()
{
    // The Count check keeps Mean from dividing by zero.
    if (Terminated() || FContourAreas->Count() == 0)
        return;
    TScopedTimer T(TimerIslands);
    SetProgressMsg(QStringLiteral("regenerating islands - preprocessing"));
    FContourAreas->WriteToDebug(QStringLiteral("ContoursGenIslands_Before"));

    // Mean averages over all class areas, but only those with a numeric lower value add to the
    // sum: areas of 10, 20 and 30 plus one with a NaN band give 60 / 4 = 15.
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
    // Each index writes only its own Results slot, and the slots are read only after all of them
    // finish.
    ForEachIndex(W, FControl.Threads, [&](int w, int) {
        if (Terminated())
            return;
        SetProgressMsg(QStringLiteral("regenerating islands - area %1/%2").arg(w).arg(W));
        // The 25 points are spread evenly over the areas, 2.5 each for 10 areas; w in the message
        // counts from 0.
        AddProgress(25.0 / W, QString());
        std::vector<const TContourArea*> Areas;
        for (int i = FAreaRanges[std::size_t(w)].first; i < FAreaRanges[std::size_t(w)].second; ++i)
            Areas.push_back(FContourAreas->Areas(i));
        auto Cut = std::make_unique<TContourAreaList>();
        // An area whose cut fails adds nothing to the result.
        if (CutIslands(Areas, Mean, FControl, *Cut, &FAbandoned))
            Results[std::size_t(w)] = std::move(Cut);
        else
            Abandon(std::move(Cut));
    });
    if (Terminated()) {
        Abandon(std::make_unique<std::vector<std::unique_ptr<TContourAreaList>>>(std::move(Results)));
        return;
    }
    // Results are joined in area order, failed areas skipped, and then the empty areas are
    // dropped.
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
    // Walls point into FAreaList's outlines, which stay until the generator is destroyed.
    std::vector<const TGeometry*> Walls;
    for (int a = 0; a < FAreaList->Count(); ++a)
        for (const TGeometryList* L : {&FAreaList->Items(a)->Border(), &FAreaList->Items(a)->Holes()})
            for (int g = 0; g < L->Count(); ++g)
                Walls.push_back(L->Items(g));
    MakeClassBorderLines(*FContourAreas, Walls, FControl, *FContourLines, &FAbandoned);
}
