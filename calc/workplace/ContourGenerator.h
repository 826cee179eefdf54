#pragma once
// The contour calculation of one indicator on a worker thread.
//
// TContourGenerator turns a private clone of the model and a private copy of
// the indicator's contour settings into the contour result: contour areas
// (each polygon tagged with its class index and value band), contour lines
// (the borders between neighbouring classes) and a result interpolator that
// answers the level at any point. Its Execute runs the whole calculation on
// the calling thread. It keeps the order of the steps: the outlines, per
// work area the value mesh, the class areas (ClassAreas.h), their
// smoothing and their clipping to the outline (ContourClipping.h), then the
// island cut that makes the classes disjoint (ContourIslands.h) and the
// class border lines (ClassBorderLines.h).
//
// The result interpolator is ResultInterpolator.h's; the worker thread and
// the runner that keeps an owner's calculations are ContourRunner.h's.
//
// Threads: the worker touches only its generator's own objects; the helper
// threads of its steps each work on work areas or class areas of their own,
// and their results are taken in the order of the areas. Progress position
// and text are the only things the worker and the owner both touch: the
// position is atomic, the text is read and written under a lock. Cancelling
// is a flag the worker and its helpers poll in every loop, down to the
// source and extrapolation loops of the value meshes.

#include "calc/ContourDataLists.h"
#include "calc/ContourSettings.h"
#include "calc/workplace/ResultInterpolator.h"
#include "foundation/L_AbandonedWork.h"
#include "foundation/L_WorkControl.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class TAreaMesh;
class TAreaUnifier;
class TAreaUnifierList;
class TElementData;
class TGDI_Measurement;
class TGDI_Source;
class TMeasurementList;
class TQIRModelElements;
class TSourceList;
class TOutlineSides;
class TSourcePositions;
class TTriangleMesh;
class TTriangleMeshList;

class TContourGenerator {
public:
    // Works on a clone of AModel made here (so on the caller's thread).
    explicit TContourGenerator(const TQIRModelElements& AModel);
    // Joins the long clips a cancel left running before it frees anything.
    virtual ~TContourGenerator();
    TContourGenerator(const TContourGenerator&) = delete;
    TContourGenerator& operator=(const TContourGenerator&) = delete;

    // The receiver height of the source calculation and a copy of the
    // settings (through their stream record). Before Execute.
    void Initialize(double CalcHeight, TContourSettings& ContourDef);

    // The whole calculation, on the calling thread and, for the steps done
    // per work area or per class area, on as many more as Threads allows.
    // The results do not depend on the number of threads. Errors of the
    // geometry and of the value meshes pass to the caller.
    void Execute();
    // The most threads Execute uses (at least 1); by default as many as the
    // machine runs at once for this process, one while diagnostic output is
    // on.
    void SetThreads(int AThreads) noexcept { FThreads = std::max(1, AThreads); }
    int Threads() const noexcept { return FThreads; }
    static int IdealThreads();
    // From any thread: the calculation stops at its next test and skips what
    // is left; its results are then empty. What it had made is not freed by
    // Execute but kept (with the threads of the long clips it left running)
    // until the generator is destroyed (the runner frees it on a disposer
    // thread), so that the worker ends at once.
    void Terminate() noexcept { FTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const noexcept { return FControl.Cancelled(); }

    // From any thread. The position rounded half to even; it is 10 after the
    // outlines, 50 after the work areas, and may pass 100 at the end.
    int Progress() const noexcept;
    double ProgressPos() const noexcept { return FProgressPos.load(std::memory_order_relaxed); }
    QString ProgressMsg() const;

    // The results, handed over: the caller owns the object returned and an
    // empty one takes its place. After Execute has ended.
    std::unique_ptr<TContourAreaList> GetContourAreas();
    std::unique_ptr<TIsoLineList> GetContourLines();
    std::unique_ptr<TResultInterpolator> GetResultInterpolator();
    // The sides of every work area's outline (border and hole polygons),
    // indexed for the owner's questions (line labels keep off them), made
    // here so that the owner makes no outlines of its own.
    std::unique_ptr<TOutlineSides> GetOutlineSides();

    // What the calculation tells the user, one text per cause naming the
    // elements: work areas calculated on their repaired outline or with
    // default room data, sources and measurements left out for want of a
    // value or of a place (outside every work area, on a barrier); after
    // Execute has ended.
    const QStringList& Messages() const noexcept { return FMessages; }

    const TContourAreaList& ContourAreas() const noexcept { return *FContourAreas; }
    const TIsoLineList& ContourLines() const noexcept { return *FContourLines; }
    TContourSettings& Settings() noexcept { return FContourDef; }

protected:
    // The value mesh of one outline (null only when terminated). Virtual so
    // that a test can put a failing step in its place. Called on any of the
    // calculation's threads, for one area at a time on each.
    virtual std::unique_ptr<TTriangleMesh> CreateAreaMesh(TAreaUnifier& AArea);

private:
    void AddProgress(double AShare, const QString& AMsg);
    void SetProgressMsg(const QString& AMsg);

    // Keeps AObject until the generator is destroyed (what a cancelled
    // calculation had made); from any thread of the work.
    void Abandon(std::shared_ptr<void> AObject) noexcept { FAbandoned.Keep(std::move(AObject)); }
    // What the value meshes of the areas are made from: the sources and the
    // measured points with a value in the settings' fields (names the
    // measurements without a valid one).
    void ReadFields();
    // The steps of every work area, their results taken in the order of the
    // areas; the sources and measured points no area takes, by cause (see
    // TellLeftOut).
    struct TLeftOut {
        // Sources without a value in the settings' field; sources in a
        // barrier's slit that no area could count on a side of it; measured
        // points no area takes, beside a barrier or outside them all.
        QStringList NoValue, NoPlace, MeasuredNoPlace, MeasuredOutside;
    };
    void CalculateAreas(TLeftOut& ALeftOut);
    // The messages of what the calculation left out, after the areas'.
    void TellLeftOut(const TLeftOut& ALeftOut);
    void CreateAreaUnifiers();
    // Names the work areas whose sides cross or (for the source
    // calculation) whose room height or absorption the room term replaces.
    void CheckWorkAreas();
    // The threads of the steps per area: FThreads, one while diagnostic
    // output is on.
    int StepThreads() const noexcept;
    // The steps of one work area, on any thread.
    void CalculateArea(int AIndex);
    // The measured points the area takes, each where it stands, or in a
    // barrier's slit of the area's floor where it stands in on its side
    // (TAreaUnifier::StandInSlit); null when it takes none.
    std::unique_ptr<TAreaMesh> CreateMeasurementMesh(TAreaUnifier& AArea);
    std::unique_ptr<TAreaMesh> CreateSourceMesh(TAreaUnifier& AArea, double PointInterval);
    std::unique_ptr<TTriangleMesh> CombineMeshes(TTriangleMeshList& AMeshes);
    void GenerateContours(int AIndex, TTriangleMesh& AMesh);
    void SmoothContours(int AIndex);
    // Clips the smoothed areas of work area AIndex to its outline into that
    // area's result.
    void ClipContours(int AIndex);
    void RegenerateIslands();
    void CreateClassBorderLines();
    void IndexOutlineSides();

    std::unique_ptr<TQIRModelElements> FModelData;
    std::unique_ptr<TGDI_Measurement> FMeasGDI;
    std::unique_ptr<TGDI_Source> FSourceGDI;
    // The model's sources, listed once for all work areas, and the
    // positions and values of the measurements that have one. The flags:
    // the contour type uses sources (measurements) and their field exists.
    std::unique_ptr<TSourceList> FSources;
    // Where the sources lie, for the look-up of each area's sources.
    std::unique_ptr<TSourcePositions> FSourcePositions;
    bool bSourceField = false;
    bool bMeasurementField = false;
    struct TMeasured {
        TRPoint Pos;
        double Value;
        const TElementData* Element;
    };
    std::vector<TMeasured> FMeasured;
    TContourSettings FContourDef;
    double FCalcHeight = 0;
    std::unique_ptr<TAreaUnifierList> FAreaList;
    // What each work area's steps give, until it is taken into the results
    // in the order of the areas.
    struct TAreaWork {
        // The area's class areas before and after clipping; none when the
        // area has no value mesh.
        std::unique_ptr<TContourAreaList> New, Clipped;
        std::unique_ptr<TResultInterpolator::TAreaEntry> Entry;
        // Sources without a value in the field.
        std::vector<TElementData*> LeftOut;
        // The sources that count for the area, and those in a barrier's slit
        // of its floor without a place on either side there.
        std::vector<TElementData*> InArea, NoPlace;
        // The measured points (indexes of FMeasured) the area takes (inside
        // it, or in a barrier's slit of its floor on their side), and those
        // in such a slit without a place on either side.
        std::vector<std::size_t> MeasuredIn, MeasuredNoPlace;
    };
    std::vector<TAreaWork> FWork;
    // The index of each outline in FAreaList.
    std::unordered_map<const TAreaUnifier*, int> FAreaIndex;
    int FThreads = IdealThreads();
    std::atomic<double> FProgressPos{0};
    mutable std::mutex FMsgLock;
    QString FProgressMsg;
    std::atomic<bool> FTerminated{false};
    // What the steps and passes are told: FTerminated, AddProgress and the
    // threads of the steps per area (set when Execute starts).
    TWorkControl FControl;
    // The result areas of each work area: [first, end) in FContourAreas.
    std::vector<std::pair<int, int>> FAreaRanges;
    std::unique_ptr<TContourAreaList> FContourAreas;
    std::unique_ptr<TIsoLineList> FContourLines;
    std::unique_ptr<TResultInterpolator> FInterpolator;
    std::unique_ptr<TOutlineSides> FOutlineSides;
    QStringList FMessages;
    // What a cancel left behind (see Abandon), and the threads of the long
    // clips it left running; the destructor joins them before any member
    // is freed, as they read the outlines and the class areas.
    TAbandonedWork FAbandoned;
};
