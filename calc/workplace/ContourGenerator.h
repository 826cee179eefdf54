#pragma once
// The contour calculation of one indicator on a worker thread.
//
// TContourGenerator turns a private clone of the model and a private copy of
// the indicator's contour settings into the contour result: contour areas
// (each polygon tagged with its class index and value band), contour lines
// (the borders between neighbouring classes) and a result interpolator that
// answers the level at any point. Its Execute runs the whole calculation on
// the calling thread; the worker thread is TContourGeneratorWrapper's. It
// keeps the order of the steps: the outlines, per work area the value mesh,
// the class areas, their smoothing and their clipping to the outline
// (ContourClipping.h), then the island cut that makes the classes disjoint
// (ContourIslands.h) and the class border lines (ClassBorderLines.h).
//
// TContourGeneratorWrapper runs one generator on a thread of its own and
// reports its end on the thread that owns the wrapper (the main thread),
// queued, never making the worker wait for it. TContourRunner keeps the
// calculations of one owner (the contour section): a new start cancels the
// running one, each start has a generation number, and a cancelled
// calculation never reports completion.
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
#include "geometry/L_GeoParts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
class TSourcePositions;
class TTriangleMesh;
class TTriangleMeshList;
class TTriInterpolator;

// The level at any point of a contour result: the value meshes of the work
// areas with copies of their outlines.
class TResultInterpolator {
public:
    // What GetPointValue answers outside every work area.
    static constexpr double NoValue = -1000000.0;
    // What it answers inside a work area whose mesh holds no value.
    static constexpr double NoLevel = -200.0;

    TResultInterpolator();
    ~TResultInterpolator();
    TResultInterpolator(const TResultInterpolator&) = delete;
    TResultInterpolator& operator=(const TResultInterpolator&) = delete;

    // One work area's value mesh, indexed for interpolation, with a copy of
    // its outline.
    struct TAreaEntry {
        // Destroyed after the interpolator that indexes it.
        std::unique_ptr<TTriangleMesh> Mesh;
        std::unique_ptr<TAreaUnifier> Area;
        // The mesh's index; made on the first query (most results are
        // never asked for a level).
        std::unique_ptr<TTriInterpolator> Interpolator;
        // The outline's own border polygons (the copy's border also holds
        // the whole work area).
        std::vector<TGeometry> Border;
        // The sides of Border and of the outline's holes, indexed: the walls
        // and slits a level is not taken across. Made on the first query
        // that needs them.
        std::unique_ptr<TGeometryPartList> Sides;
        // The bounds of the mesh's triangles; none: no triangle.
        TRRect MeshBounds{};
        bool bHasTriangles = false;
    };
    // The entry of AMesh and AArea: made on any thread (one area on one
    // thread), added in the order of the areas.
    static TAreaEntry Entry(std::unique_ptr<TTriangleMesh> AMesh, const TAreaUnifier& AArea);
    void Add(TAreaEntry AEntry);
    // Keeps a clone of AMesh, for interpolation, with a copy of AArea;
    // the caller keeps both arguments.
    void AddAreaMesh(const TTriangleMesh& AMesh, const TAreaUnifier& AArea);
    // The level in the last added area whose outline holds the point: the
    // interpolated value where its mesh has a triangle there; in a gap
    // between the mesh and the outline (the outline's own polygons, not
    // parts of the work area cut away for others; holes and slits excluded),
    // the value at the nearest point of the mesh that the straight way from
    // the point reaches without crossing a side of the outline (so from its
    // own side of every wall and slit); NoLevel when there is none. NoValue
    // where no outline holds the point. Used by one thread at a time (the
    // index queries keep state).
    double GetPointValue(const TRPoint& APoint);
    int Count() const noexcept { return int(FAreas.size()); }
    // The mesh and the outline copy of the area added AIndex-th;
    // EArgumentOutOfRangeException outside 0 .. Count - 1.
    const TTriangleMesh& Mesh(int AIndex) const;
    const TAreaUnifier& Area(int AIndex) const;

private:
    // The value at the point of E's mesh nearest to APoint that the way
    // from APoint reaches without crossing a side of E's outline; false when
    // there is none.
    static bool NearestMeshValue(TAreaEntry& E, const TRPoint& APoint, double& AValue);
    // The way from A to B crosses no side of E's outline, also not through
    // a vertex (touching one, at B for instance, is no crossing).
    static bool Reaches(TAreaEntry& E, const TRPoint& A, const TRPoint& B);
    // E's interpolator and sides, made when first asked for.
    static TTriInterpolator& Interpolator(TAreaEntry& E);
    static TGeometryPartList& Sides(TAreaEntry& E);
    std::vector<TAreaEntry> FAreas;
};

class TContourGenerator {
public:
    // Works on a clone of AModel made here (so on the caller's thread).
    explicit TContourGenerator(const TQIRModelElements& AModel);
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
    // is left; its results are then empty (Execute frees what it had made,
    // so that destroying the generator is quick).
    void Terminate() noexcept { FTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const noexcept { return FTerminated.load(std::memory_order_relaxed); }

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

    // What the calculation tells the user, one text per cause naming the
    // elements: work areas calculated on their repaired outline or with
    // default room data, sources and measurements left out for want of a
    // value; after Execute has ended.
    const QStringList& Messages() const noexcept { return FMessages; }

    const TContourAreaList& ContourAreas() const noexcept { return *FContourAreas; }
    const TIsoLineList& ContourLines() const noexcept { return *FContourLines; }
    TContourSettings& Settings() noexcept { return FContourDef; }

protected:
    // The value mesh of one outline (null only when terminated). Virtual so
    // that a test can put a failing step in its place. Called on any of the
    // calculation's threads, for one area at a time on each.
    virtual std::unique_ptr<TTriangleMesh> CreateAreaMesh(TAreaUnifier& AArea);
    // Clips the smoothed areas of work area AIndex (NewContours(AIndex)) to
    // its outline (Outline(AIndex)) into that area's result. Virtual so that
    // a benchmark can take the step's input. Called as CreateAreaMesh is.
    virtual void ClipContours(int AIndex);
    TContourAreaList& NewContours(int AIndex) const { return *FWork[std::size_t(AIndex)].New; }
    TAreaUnifier& Outline(int AIndex) const;

private:
    void AddProgress(double AShare, const QString& AMsg);
    void SetProgressMsg(const QString& AMsg);

    void CreateAreaUnifiers();
    // Names the work areas whose sides cross or (for the source
    // calculation) whose room height or absorption the room term replaces.
    void CheckWorkAreas();
    // The threads of the steps per area: FThreads, one while diagnostic
    // output is on.
    int StepThreads() const noexcept;
    // The steps of one work area, on any thread.
    void CalculateArea(int AIndex);
    std::unique_ptr<TAreaMesh> CreateMeasurementMesh(TAreaUnifier& AArea);
    std::unique_ptr<TAreaMesh> CreateSourceMesh(TAreaUnifier& AArea, double PointInterval);
    std::unique_ptr<TTriangleMesh> CombineMeshes(TTriangleMeshList& AMeshes);
    void GenerateContours(int AIndex, TTriangleMesh& AMesh);
    void CalculateContourClasses(TTriangleMesh& AMesh, TContourAreaList& ANew);
    void SmoothContours(int AIndex);
    void RegenerateIslands();
    void CreateClassBorderLines();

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
    std::vector<std::pair<TRPoint, double>> FMeasured;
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
    };
    std::vector<TAreaWork> FWork;
    // The index of each outline in FAreaList.
    std::unordered_map<const TAreaUnifier*, int> FAreaIndex;
    int FThreads = IdealThreads();
    std::atomic<double> FProgressPos{0};
    mutable std::mutex FMsgLock;
    QString FProgressMsg;
    std::atomic<bool> FTerminated{false};
    // The result areas of each work area: [first, end) in FContourAreas.
    std::vector<std::pair<int, int>> FAreaRanges;
    std::unique_ptr<TContourAreaList> FContourAreas;
    std::unique_ptr<TIsoLineList> FContourLines;
    std::unique_ptr<TResultInterpolator> FInterpolator;
    // The sources left out so far (IDs, and number and name as told).
    std::vector<int> FLeftOutIDs;
    QStringList FLeftOut;
    QStringList FMessages;
};

// One generator on a worker thread of its own. Made, started, asked and
// destroyed on one thread (the owner's, with a running Qt event loop), which
// also receives the end of the calculation.
class TContourGeneratorWrapper : public QObject {
public:
    // AGenerator initialised; AGeneration names the calculation to its owner.
    TContourGeneratorWrapper(std::unique_ptr<TContourGenerator> AGenerator, quint64 AGeneration);
    // Terminates the calculation and waits for the worker to end.
    ~TContourGeneratorWrapper() override;

    // Starts the worker (once). When the system gives no thread for it, the
    // calculation ends as failed (OnFailed, OnFinished) as a worker's would.
    void Start();
    // Cancels: the worker stops soon, and neither OnComplete nor OnFailed is
    // called any more.
    void Terminate();
    bool Terminated() const noexcept { return FTerminated; }
    // The worker has ended and its end has been reported.
    bool Finished() const noexcept { return FFinished; }
    quint64 Generation() const noexcept { return FGeneration; }
    TContourGenerator& Generator() const noexcept { return *FCalculator; }
    int Progress() const noexcept { return FCalculator->Progress(); }
    QString ProgressMsg() const { return FCalculator->ProgressMsg(); }
    // Blocks until the worker has ended (its end is still reported through
    // the event loop).
    void Wait();

    // On the owner's thread, after the worker has ended, unless terminated:
    // the calculation completed (take its results from Generator()) or
    // raised (the message of the error).
    std::function<void(TContourGeneratorWrapper&)> OnComplete;
    std::function<void(TContourGeneratorWrapper&, const QString&)> OnFailed;
    // On the owner's thread, once, after the worker has ended (after
    // OnComplete or OnFailed, also when terminated). The wrapper must not be
    // destroyed inside this call.
    std::function<void(TContourGeneratorWrapper&)> OnFinished;

protected:
    bool event(QEvent* AEvent) override;

private:
    void Run();
    void WorkerEnded(bool bFailed, const QString& AMessage);
    void Join();

    std::unique_ptr<TContourGenerator> FCalculator;
    quint64 FGeneration;
    std::thread FThread;
    bool FTerminated = false;
    bool FStarted = false;
    bool FFinished = false;
};

// The contour calculations of one owner: at most one current, the cancelled
// ones ending in the background. Lives on the owner's thread, which needs a
// running Qt event loop for the reports.
class TContourRunner : public QObject {
public:
    TContourRunner();
    // Cancels every calculation and waits for every worker to end.
    ~TContourRunner() override;
    TContourRunner(const TContourRunner&) = delete;
    TContourRunner& operator=(const TContourRunner&) = delete;

    // Cancels the current calculation and starts a new one on a clone of
    // AModel and a copy of ASettings; its generation number.
    quint64 Start(const TQIRModelElements& AModel, double CalcHeight, TContourSettings& ASettings);
    // The same for an initialised generator.
    quint64 Start(std::unique_ptr<TContourGenerator> AGenerator);
    // Cancels the current calculation (nothing when none runs).
    void Cancel();

    // A current calculation has been started and has not ended.
    bool Running() const noexcept { return FCurrent != nullptr; }
    // The generation of the last start (0 before any).
    quint64 Generation() const noexcept { return FGeneration; }
    // Of the current calculation; 0 and empty when none runs.
    int Progress() const noexcept;
    QString ProgressMsg() const;
    // Workers that have not ended yet, the current one included.
    int Workers() const noexcept;
    // Blocks until every worker has ended; their reports follow through the
    // event loop.
    void WaitForWorkers();

    // The current calculation completed: take its results from AGenerator.
    std::function<void(quint64 AGeneration, TContourGenerator& AGenerator)> OnComplete;
    // The current calculation raised; the previous result stays valid.
    std::function<void(quint64 AGeneration, const QString& AMessage)> OnFailed;

private:
    void Finished(TContourGeneratorWrapper& AWrapper);
    void Release(TContourGeneratorWrapper* AWrapper);

    quint64 FGeneration = 0;
    std::unique_ptr<TContourGeneratorWrapper> FCurrent;
    std::vector<std::unique_ptr<TContourGeneratorWrapper>> FRetired;
};
