#pragma once
// TSourceCalculator: the sound pressure level that the point sources inside a
// work area produce at calculation points, handed back as the area's value
// mesh.
//
// The level at a point is the energetic sum of the direct sound of every
// source inside the area and one diffuse room term of the area:
//   direct:  Lw - 20 lg r - 11 + 10 lg Q - Dbar
//            r the 3-D distance (at least 1 m) from the receiver, at the
//            calculation height, to the source; Q the source's directivity;
//            Dbar the screening of the single most effective barrier edge
//            that the sight line crosses,
//            10 lg(1 + 10 h^2 (1/ds + 1/dr) / lambda), at most 15 dB, h the
//            height of the barrier (its first vertex) above the sight line,
//            ds and dr the 3-D distances of the crossing from source and
//            receiver, lambda = 340 / f of the value field's band (1000 Hz
//            for the total level); a sight line through a joint of barrier
//            pieces (BarrierJoints.h) with pieces running off to both sides
//            crosses there, under the lower of the two sides' highest tops
//            (sound passes over the lower edge), while one that only touches
//            a free end or a corner from outside is not screened by it;
//   room:    LwSum + 6 - 10 lg R with the room constant R = S a / (1 - a),
//            S = 2 A + P H of the area's size A, perimeter P and room height
//            H, only for an absorption 0.0001 < a < 1.
// A source whose value holds no level (the no-value level -200, not a
// number, infinite, or outside -200 .. 200 dB) is left out of both sums, and
// named in LeftOut(), so that it does not blank its whole area; nothing else
// a source holds stops the calculation. A source standing in a barrier's
// slit, which the outline leaves out, counts for the area whose floor comes
// near it on its own side of every barrier (in any direction: also in the
// inside corner of barriers that meet), with its own position; one on a
// barrier's line, or with no floor of the area near it on its side, is
// named in NoPlace() (TAreaUnifier::StandInSlit).
//
// A calculator is used by one thread and touches nothing shared: the
// sources, the outline and its barriers belong to the caller's copy of the
// model. With the threads of its control it shares the points of one call
// out among threads of its own, which only read the calculator and write
// their own levels.
//
// The levels at many points are worked out source by source, each source's
// barrier segments and joints indexed by sectors of directions from it (one
// source at a time on one thread; with several, the indexes of a block of
// sources, each made once and read by every thread); a crossing whose
// screening surely stays below that of one found before, and any once 15 dB
// is reached, is not worked out.

#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/BarrierJoints.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TAreaUnifier;
class TElementData;
class TElementDataList;
class TGDIField;
class TGDI_Source;
class TGeometryList;
class TRecordFieldReader;

// The positions of the sources of a list in a grid of cells, so that the
// sources inside a work area are found without a look at every source of the
// model. Made once for all the areas of a calculation (the list must not
// change while it is used); only read afterwards, by any number of threads.
class TSourcePositions {
public:
    explicit TSourcePositions(TElementDataList& Sources);
    // The indexes in the list, ascending, of every source whose position
    // may lie in ABounds (a superset: the caller tests each position), and
    // of every source whose position is no finite number.
    void Candidates(const TRRect& ABounds, std::vector<int>& AIndexes) const;

private:
    std::vector<int> FNotFinite;
    TRRect FBounds;
    int FN = 0;
    double FCellW = 0, FCellH = 0;
    // The sources of cell c: FIndexes[FFirst[c] .. FFirst[c + 1]), ascending.
    std::vector<std::uint32_t> FFirst;
    std::vector<int> FIndexes;
};

class TSourceCalculator : public TObject {
public:
    // Sources: every source of the model (not owned, must outlive the
    // calculator); CalcHeight: the receiver height in metres; SrcValField:
    // the source record's field whose value is the sound power level ("LW"
    // or a band field such as "DB_125HZ", any letter case). A name the
    // record lacks leaves no value field: every source is then left out.
    TSourceCalculator(TElementDataList& Sources, double CalcHeight, const QString& SrcValField);
    ~TSourceCalculator() override;
    TSourceCalculator(const TSourceCalculator&) = delete;
    TSourceCalculator& operator=(const TSourceCalculator&) = delete;

    // The value mesh of AnArea from the sources inside it (in a hole a
    // source is outside; one in a barrier's slit counts on the side of the
    // barrier it stands on, when that side belongs to the area): levels at
    // the ring points around the sources and at the sources that lie inside
    // the area, and at the boundary points, spaced at least PointInterval
    // apart (-1: no minimum).
    // False, and AMesh null, when no source lies inside the area or the
    // cancel flag was set. Errors of the field record and of the geometry
    // pass to the caller.
    bool Execute(TAreaUnifier& AnArea, double PointInterval, std::unique_ptr<TAreaMesh>& AMesh);

    // The level at APoint from the sources inside AnArea, as Execute gives
    // it to a calculation point there (-200 when no source lies inside).
    double LevelAt(TAreaUnifier& AnArea, const TRPoint& APoint);
    // The levels of the points of APoints that lie inside AnArea written as
    // their values (the others are left alone); the number of points
    // evaluated.
    int CalcLevels(TAreaUnifier& AnArea, const TPointValueList& APoints);

    // The control of the caller's work. Its cancel flag is polled between
    // calculation points: once it is set, Execute stops and gives no mesh;
    // the mesh's boundary extrapolation polls it too (the flag must outlive
    // the calculator). Its threads (this one and more) are those among which
    // the points of one area are shared out when there are many; 1 by
    // default. The levels are the same on any number. Its fast paths are
    // those of the levels at many points (each source's barrier segments
    // and joints indexed by their directions from it, the crossings tested
    // on flat numbers first); off, every level is worked out with every
    // barrier segment and joint tried, and the levels are the same either
    // way.
    void SetControl(const TWorkControl& AControl) { FControl = AControl; }
    // The positions of the calculator's sources (null: none), made from the
    // same list; the sources of an area are then looked up in it rather
    // than among all. It must outlive the calculator.
    void SetSourcePositions(const TSourcePositions* APositions) noexcept { FPositions = APositions; }

    // The sources inside the area of the last Execute, LevelAt or CalcLevels
    // that were left out because their value holds no level, in the order of
    // the source list.
    const std::vector<TElementData*>& LeftOut() const noexcept { return FLeftOut; }
    // The sources that count for the area of the last Execute, LevelAt or
    // CalcLevels (inside it, or in a barrier's slit on a side of the barrier
    // that belongs to it), with a level or left out, in the order of the
    // source list.
    const std::vector<TElementData*>& InArea() const noexcept { return FInArea; }
    // The sources in a barrier's slit in that area's floor that have no
    // place on either side of the barrier there (on the barrier's line, or
    // on a side the area does not hold), and so do not count for it; in the
    // order of the source list.
    const std::vector<TElementData*>& NoPlace() const noexcept { return FNoPlace; }

    // The wavelength used for screening: 340 / f, f the value field's long
    // description read as a whole number (1000 when it is not one).
    double Wavelength() const noexcept { return FLambda; }

    // The screening by one barrier segment AEdge, whose barrier's first vertex
    // has the height ATopZ, of the sight line from the receiver (P1) to the
    // source (P2): 0 unless the two cross properly, inside both, with the
    // barrier above the sight line there.
    static double EdgeScreening(const TGeoLine& ASightLine, const TGeoLine& AEdge, double ATopZ, double ALambda);

private:
    struct TSectorIndex;
    struct TSourceTerm {
        TGeoPoint Pos;   // the first vertex of its geometry
        double Lw;       // the value field's value
        double QLevel;   // 10 lg Q
    };
    // What the level of a source needs at every point, relative to the local
    // origin FOrigin.
    struct TSourceFlat {
        double x, y;      // the position
        double Abs;       // its absolute height
        bool Plain;       // the position is a number: the sight lines from
                          // it are looked up in its sectors
    };

    bool Cancelled() const noexcept { return FControl.Cancelled(); }
    // Collects the sources inside FArea and everything that does not change
    // from point to point; the number of sources collected.
    int Prepare(TAreaUnifier& AnArea);
    std::unique_ptr<TAreaMesh> CreateMesh(double PointInterval);
    double CalcLevelAtPoint(const TRPoint& APoint) const;
    // The levels at ACount points into ALevels; false when the cancel flag
    // was set (the levels are then incomplete).
    bool CalcLevelsAtPoints(const TRPoint* APoints, std::size_t ACount, double* ALevels) const;
    double CalcSourceLevel(std::size_t ATerm, const TGeoPoint& AReceiver) const;
    // The receiver at APoint: the calculation height over ground level 0.
    TGeoPoint Receiver(const TRPoint& APoint) const noexcept { return GeoPoint(APoint.x, APoint.y, FCalcHeight, 0); }
    // Collects the segments of ABarriers and their joints for the
    // screening.
    void PrepareScreening(const TGeometryList& ABarriers);
    // Indexes the segments by the sectors of directions from source ATerm
    // into AIndex, with the scratch buffers of AScratch (which may be
    // AIndex itself).
    void PrepareSectors(std::size_t ATerm, TSectorIndex& AIndex, TSectorIndex& AScratch) const;
    double Screening(std::size_t ATerm, const TGeoLine& ASightLine) const;
    // The screening of the sight line through joint AJoint of FJoints, when
    // it crosses the wall there (pieces running off to both sides): as a
    // crossing, at the foot of the joint on the sight line, of the highest
    // piece of the side whose highest piece is the lower; 0 otherwise. The
    // one test of a joint that both ways of the screening take.
    double JointScreening(const TGeoLine& ASightLine, std::size_t AJoint) const;
    // Screening() of the sight line from the receiver AReceiver (at Dx, Dy
    // from source ATerm, D2 = Dx^2 + Dy^2, in local coordinates), from the
    // sectors of the source, which PrepareSectors(ATerm, AIndex) has indexed.
    double ScreeningAt(std::size_t ATerm, const TSectorIndex& AIndex, double Dx, double Dy, double D2,
                       const TRPoint& AReceiver) const;

    TElementDataList& FSources;
    std::unique_ptr<TGDI_Source> FSourceGDI;
    TGDIField* FSourceField = nullptr;
    // Reads FSourceField of the sources; none without the field.
    std::unique_ptr<TRecordFieldReader> FSourceReader;
    TAreaUnifier* FArea = nullptr;
    double FCalcHeight;
    double FLambda;

    // Set by Prepare for the current area.
    std::vector<TSourceTerm> FTerms;
    std::vector<TSourceFlat> FFlat;
    TRPoint FOrigin;
    std::vector<TElementData*> FLeftOut;
    std::vector<TElementData*> FInArea;
    std::vector<TElementData*> FNoPlace;
    // The barrier segments, each with its barrier's top height, and their
    // bounds.
    struct TEdge {
        TGeoLine Line;
        double TopZ;
    };
    struct TEdgeBox {
        double MinX, MinY, MaxX, MaxY;
    };
    static TEdgeBox BoxOf(const TRLine& L) noexcept;
    std::vector<TEdge> FEdges;
    std::vector<TEdgeBox> FEdgeBoxes;
    // The segments again as flat numbers, relative to FOrigin, for the
    // crossing test of a sight line.
    struct TEdgeFlat {
        double x1, y1;     // the first end, relative to FOrigin
        double ex, ey;     // from the first end to the second
        double Margin2;    // (crossing margin * length)^2
        double TopZ;       // the barrier's top height
        double SlopeZ, SlopeG; // of its height and ground level per horizontal length
    };
    std::vector<TEdgeFlat> FEdgeFlat;
    // The joints of the segments (their indexes those of FEdges), and per
    // joint its position relative to FOrigin and the highest top of its
    // pieces (a joint no higher than both ends of a sight line cannot
    // screen it).
    TBarrierJoints FJoints;
    struct TJointFlat {
        double x, y;
        double MaxTop;
    };
    std::vector<TJointFlat> FJointFlat;
    // A candidate of a sector: a segment (its index) or a joint (FEdges'
    // size plus its index), and the square of its distance from the source
    // less the margin (a sight line shorter than that cannot reach it). The
    // candidates of a sector are sorted by it.
    struct TCandidate {
        double Reach2;
        std::uint32_t Edge;
    };
    // The sector index of one source: per sector k of directions from it
    // the candidates SectorEdges[SectorFirst[k] .. SectorFirst[k + 1]), and
    // the candidates that cover many sectors, WideEdges. One source's index
    // stays in the caches while it serves every point of a run; the buffers
    // are reused from source to source, and from call to call: each run
    // (and with several runs, each source of a block) has its own, kept by
    // the thread that shares the points out.
    static constexpr int Sectors = 512;
    // The running energetic sum of the levels at a point (in the .cpp).
    class TEnergySum;
    struct TSectorIndex {
        std::vector<std::uint32_t> SectorFirst;
        std::vector<TCandidate> SectorEdges;
        std::vector<TCandidate> WideEdges;
        // PrepareSectors' scratch: per candidate its span of sectors and its
        // reach, per sector its fill position.
        std::vector<std::pair<int, int>> Spans;
        std::vector<double> Reach2;
        std::vector<std::uint32_t> Fill;
        // A run's per point: the running sum of the sources'
        // levels, and the position relative to FOrigin.
        std::vector<TEnergySum> Direct;
        std::vector<TRPoint> Local;
    };
    // A run of points APoints[0 .. ACount) as CalcLevelsAtPoints works it
    // out, with the buffers of ARun: StartRun sets its sums to silence,
    // AddSourceLevels adds the levels of the sources AFrom .. ATo - 1 in
    // their order (false when the cancel flag was set), FinishRun writes the
    // levels with the room term. AddSourceLevels makes each source's sector
    // index in ARun, or, with AShared, reads that of source t from
    // AShared[t - AFrom].
    void StartRun(const TRPoint* APoints, std::size_t ACount, TSectorIndex& ARun) const;
    bool AddSourceLevels(const TRPoint* APoints, std::size_t ACount, TSectorIndex& ARun, std::size_t AFrom,
                         std::size_t ATo, const TSectorIndex* AShared) const;
    void FinishRun(std::size_t ACount, double* ALevels, const TSectorIndex& ARun) const;
    const TSourcePositions* FPositions = nullptr;
    std::vector<int> FCandidates;
    double FRoomLevel = -200;
    TWorkControl FControl;
};
