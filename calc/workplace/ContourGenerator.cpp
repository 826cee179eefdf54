#include "calc/workplace/ContourGenerator.h"

#include "calc/PolySmoother.h"
#include "calc/workplace/AreaMesh.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "foundation/L_Timers.h"
#include "foundation/L_ValueCumulator.h"
#include "geometry/DebugShapeFile.h"
#include "geometry/L_GenericQuad.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_PolyClipper.h"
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
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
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

// Pieces of an island cut smaller than this share of the mean area are
// dropped: slivers the clipper's rounding leaves, which may overlap their
// neighbours (on a hall of 120 m² per class area: below 12 cm²).
constexpr double MinIslandShare = 1e-5;
// Class areas smaller than this share of the mean area are cut once more by
// their neighbours of a higher class.
constexpr double SmallClassAreaShare = 1e-3;
// Vertices of class areas of different classes of one work area closer
// than this are one position: the clips that made two neighbouring class
// areas each rounded their common border to a grid of its own (about 1e-9
// at map coordinates), so the lower one's border may run a hair inside the
// higher one all along, a sliver below the grid of any further clip. Far
// below the spacing of a class area's own vertices (SnapDistance).
constexpr double SharedVertexDistance = 1e-8;
// Line ends closer than this are the same border piece.
constexpr double DuplicateEndDistance = 0.001;
// Line ends are looked for within this radius and joined closer than JoinDistance.
constexpr double JoinSearchRadius = 0.01;
constexpr double JoinDistance = 1e-4;
// Far wider than the grid of a clip at map coordinates.
constexpr double ClipMargin = 1e-3;
// A point this close to a work-area border lies on it.
constexpr double BorderDistance = 0.0001;
// Wider than that.
constexpr double BorderMargin = 0.001;

// Runs AWork(i, slot) once for every i in [0, ACount), on up to AThreads
// threads: this one (slot 0) and as many more as there is work for (slots
// 1 ..). Indices are handed out in ascending order; each slot is one thread,
// so a slot's scratch is used by one thread at a time. The first exception
// raised stops the handing out, and is raised here once every thread has
// ended.
template <typename F>
void ForEachIndex(int ACount, int AThreads, F&& AWork)
{
    std::atomic<int> Next{0};
    std::mutex ErrorLock;
    std::exception_ptr Error;
    const auto Run = [&](int ASlot) {
        for (int i = Next.fetch_add(1); i < ACount; i = Next.fetch_add(1)) {
            try {
                AWork(i, ASlot);
            } catch (...) {
                std::lock_guard<std::mutex> Lock(ErrorLock);
                if (!Error)
                    Error = std::current_exception();
                Next.store(ACount);
                return;
            }
        }
    };
    std::vector<std::thread> Threads;
    const int Count = std::min(AThreads, ACount);
    for (int t = 1; t < Count; ++t)
        Threads.emplace_back(Run, t);
    Run(0);
    for (std::thread& T : Threads)
        T.join();
    if (Error)
        std::rethrow_exception(Error);
}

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

// Vertices of a class area closer than this are one position.
constexpr double SnapDistance = 1e-6;

bool IsSpike(const TRPoint& A, const TRPoint& B, const TRPoint& C) noexcept
{
    const double ux = B.x - A.x, uy = B.y - A.y, vx = C.x - B.x, vy = C.y - B.y;
    if (ux * vx + uy * vy >= 0)
        return false;
    const double Longer = std::max(std::hypot(ux, uy), std::hypot(vx, vy));
    return std::fabs(ux * vy - uy * vx) <= SnapDistance * Longer;
}

// A class area as the clipper leaves it may hold positions a grid step apart
// where a hole nearly touches its outline, and spikes (the ring running out
// and straight back); split into outline and holes, those would cross. Here
// positions closer than SnapDistance take the position of the first of them
// in the ring, and spikes and repeated positions go. False when fewer than
// three vertices are left.
bool CleanPolygon(TGeometry& G)
{
    const int n = G.Count();
    std::vector<TRPoint> P(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        P[std::size_t(i)] = G.GetPoint(i).Pos();
    // Near positions, found along x; each takes the position of the lowest
    // index of its group.
    std::vector<int> Order(static_cast<std::size_t>(n)), Root(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        Order[std::size_t(i)] = Root[std::size_t(i)] = i;
    std::sort(Order.begin(), Order.end(), [&P](int a, int b) { return P[std::size_t(a)].x < P[std::size_t(b)].x; });
    const auto Find = [&Root](int a) {
        while (Root[std::size_t(a)] != a)
            a = Root[std::size_t(a)] = Root[std::size_t(Root[std::size_t(a)])];
        return a;
    };
    for (std::size_t a = 0; a < Order.size(); ++a) {
        const TRPoint& Pa = P[std::size_t(Order[a])];
        for (std::size_t b = a + 1; b < Order.size() && P[std::size_t(Order[b])].x - Pa.x <= SnapDistance; ++b) {
            const TRPoint& Pb = P[std::size_t(Order[b])];
            if (std::fabs(Pb.y - Pa.y) <= SnapDistance && std::hypot(Pb.x - Pa.x, Pb.y - Pa.y) <= SnapDistance) {
                const int ra = Find(Order[a]), rb = Find(Order[b]);
                if (ra != rb)
                    Root[std::size_t(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    }
    for (int i = 0; i < n; ++i)
        P[std::size_t(i)] = P[std::size_t(Find(i))];
    std::vector<TRPoint> S;
    S.reserve(P.size());
    for (const TRPoint& q : P) {
        while (S.size() >= 2 && IsSpike(S[S.size() - 2], S.back(), q))
            S.pop_back();
        if (!S.empty() && S.back().x == q.x && S.back().y == q.y)
            continue;
        S.push_back(q);
    }
    // Where the ring closes.
    for (bool bChanged = true; bChanged && S.size() >= 3;) {
        bChanged = false;
        if (S.back().x == S.front().x && S.back().y == S.front().y) {
            S.pop_back();
            bChanged = true;
        } else if (IsSpike(S[S.size() - 2], S.back(), S.front())) {
            S.pop_back();
            bChanged = true;
        } else if (IsSpike(S.back(), S.front(), S[1])) {
            S.erase(S.begin());
            bChanged = true;
        }
    }
    if (S.size() < 3)
        return false;
    bool bSame = int(S.size()) == n;
    for (int i = 0; i < n && bSame; ++i)
        bSame = S[std::size_t(i)].x == G.GetPoint(i).x && S[std::size_t(i)].y == G.GetPoint(i).y;
    if (bSame)
        return true;
    const TGeoPoint First = G.GetPoint(0);
    G.Clear();
    for (const TRPoint& Q : S)
        G.Add(Q, First.z, First.g);
    return true;
}

// Whether a cleaned class area holds more than one outline (loops that turn
// the same way as its largest one, side by side where the ring touches
// itself). The ring is split into its loops at repeated positions.
bool HasOutlineLobes(const TGeometry& G)
{
    struct THash {
        std::size_t operator()(const std::pair<double, double>& P) const noexcept
        {
            return std::hash<double>()(P.first) * 31 + std::hash<double>()(P.second);
        }
    };
    std::unordered_map<std::pair<double, double>, std::size_t, THash> At;
    std::vector<TRPoint> Path;
    std::vector<double> Loops;
    const auto LoopArea = [&Path](std::size_t From) {
        double Sum = 0;
        const TRPoint& O = Path[From];
        for (std::size_t i = From + 1; i + 1 < Path.size(); ++i)
            Sum += (Path[i].x - O.x) * (Path[i + 1].y - O.y) - (Path[i + 1].x - O.x) * (Path[i].y - O.y);
        return Sum / 2;
    };
    const int n = G.Count();
    Path.reserve(std::size_t(n));
    At.reserve(std::size_t(n));
    for (int i = 0; i <= n; ++i) {
        const TRPoint P = G.GetPoint(i % n).Pos();
        const auto Found = At.find({P.x, P.y});
        if (Found == At.end()) {
            At.emplace(std::pair{P.x, P.y}, Path.size());
            Path.push_back(P);
            continue;
        }
        const std::size_t From = Found->second;
        Loops.push_back(LoopArea(From));
        for (std::size_t k = From + 1; k < Path.size(); ++k)
            At.erase({Path[k].x, Path[k].y});
        Path.resize(From + 1);
    }
    if (Loops.size() < 2)
        return false;
    const double Largest = *std::max_element(Loops.begin(), Loops.end(),
                                             [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    int Same = 0;
    for (const double A : Loops)
        Same += (A > 0) == (Largest > 0) && std::fabs(A) > SnapDistance * SnapDistance;
    return Same > 1;
}

// Rectangles (by ID, as entered) in a uniform grid of cells; a query gives
// the IDs, ascending, of the rectangles that meet it by the tests of
// TGenericQuad: a rectangle query, the rectangles overlap or touch; a circle
// query, that with the circle's square and the circle reaching the
// rectangle (TGenericQuadItem::CircleMeetsRect).
class TRectGrid {
public:
    explicit TRectGrid(std::vector<TRRect> ARects) : FRects(std::move(ARects))
    {
        FMark.assign(FRects.size(), 0);
        if (FRects.empty())
            return;
        FBounds = FRects.front();
        for (const TRRect& R : FRects) {
            FBounds.IncludePoint({R.MinX(), R.MinY()});
            FBounds.IncludePoint({R.MaxX(), R.MaxY()});
        }
        FBounds.Normalize();
        const int n = std::clamp(int(std::sqrt(double(FRects.size()))), 1, 1024);
        FCellW = std::max(FBounds.Width() / n, 1e-9);
        FCellH = std::max(FBounds.Height() / n, 1e-9);
        FNX = std::clamp(int(FBounds.Width() / FCellW) + 1, 1, 1025);
        FNY = std::clamp(int(FBounds.Height() / FCellH) + 1, 1, 1025);
        std::vector<int> Count(std::size_t(FNX) * std::size_t(FNY) + 1, 0);
        ForCells(FRects, [&Count](std::size_t c, int) { ++Count[c + 1]; });
        for (std::size_t c = 1; c < Count.size(); ++c)
            Count[c] += Count[c - 1];
        FStart = Count;
        FItems.resize(std::size_t(Count.back()));
        ForCells(FRects, [this, &Count](std::size_t c, int id) { FItems[std::size_t(Count[c]++)] = id; });
    }

    void InRect(const TRRect& ARect, std::vector<int>& AOut)
    {
        TRRect A = ARect;
        A.Normalize();
        Query(A, [&A](const TRRect& R) { return RectsMeet(R, A); }, AOut);
    }
    // bSorted false: in no particular order.
    void InCircle(const TRPoint& C, double Radius, std::vector<int>& AOut, bool bSorted = true)
    {
        TRRect Square{C.x - Radius, C.y - Radius, C.x + Radius, C.y + Radius};
        Square.Normalize();
        Query(Square,
              [&](const TRRect& R) { return RectsMeet(R, Square) && TGenericQuadItem::CircleMeetsRect(R, C, Radius); },
              AOut, bSorted);
    }

private:
    static bool RectsMeet(const TRRect& A, const TRRect& B) noexcept
    {
        return !(A.x2 < B.x1 || A.x1 > B.x2 || A.y2 < B.y1 || A.y1 > B.y2);
    }
    int CellX(double x) const { return std::clamp(int(std::floor((x - FBounds.MinX()) / FCellW)), 0, FNX - 1); }
    int CellY(double y) const { return std::clamp(int(std::floor((y - FBounds.MinY()) / FCellH)), 0, FNY - 1); }
    template <typename F>
    void ForCells(const std::vector<TRRect>& ARects, F AVisit) const
    {
        for (std::size_t i = 0; i < ARects.size(); ++i) {
            const TRRect& R = ARects[i];
            for (int x = CellX(R.MinX()); x <= CellX(R.MaxX()); ++x)
                for (int y = CellY(R.MinY()); y <= CellY(R.MaxY()); ++y)
                    AVisit(std::size_t(x) * std::size_t(FNY) + std::size_t(y), int(i));
        }
    }
    template <typename F>
    void Query(const TRRect& A, F AMeets, std::vector<int>& AOut, bool bSorted = true)
    {
        AOut.clear();
        if (FRects.empty())
            return;
        ++FStamp;
        for (int x = CellX(A.MinX()); x <= CellX(A.MaxX()); ++x)
            for (int y = CellY(A.MinY()); y <= CellY(A.MaxY()); ++y) {
                const std::size_t c = std::size_t(x) * std::size_t(FNY) + std::size_t(y);
                for (int k = FStart[c]; k < FStart[c + 1]; ++k) {
                    const int id = FItems[std::size_t(k)];
                    if (FMark[std::size_t(id)] == FStamp)
                        continue;
                    FMark[std::size_t(id)] = FStamp;
                    if (AMeets(FRects[std::size_t(id)]))
                        AOut.push_back(id);
                }
            }
        if (bSorted)
            std::sort(AOut.begin(), AOut.end());
    }

    std::vector<TRRect> FRects;
    TRRect FBounds{};
    double FCellW = 1, FCellH = 1;
    int FNX = 1, FNY = 1;
    std::vector<int> FStart, FItems;
    std::vector<unsigned> FMark;
    unsigned FStamp = 0;
};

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
    E.Interpolator = std::make_unique<TTriInterpolator>();
    E.Interpolator->Prepare(E.Mesh.get(), nullptr);
    E.Area = AArea.Copy();
    for (int b = 0; b < AArea.Border().Count(); ++b)
        E.Border.push_back(*AArea.Border().Items(b));
    E.Sides = std::make_unique<TGeometryPartList>();
    for (const TGeometry& B : E.Border)
        E.Sides->Add(&B);
    for (int h = 0; h < E.Area->Holes().Count(); ++h)
        E.Sides->Add(E.Area->Holes().Items(h));
    E.bHasTriangles = E.Mesh->begin() != E.Mesh->end();
    if (E.bHasTriangles) {
        E.MeshBounds = E.Mesh->Bounds();
        E.MeshBounds.Normalize();
    }
    return E;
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
    const auto Found = E.Sides->ItemsOnLine(TRLine{A, B});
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
        const auto Found = E.Interpolator->Quad().ItemsInRect({APoint.x - r, APoint.y - r, APoint.x + r, APoint.y + r});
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
        if (E.Interpolator->GetValueAt(APoint, v)) {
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
        for (int a = 0; a < NrClasses && !Terminated(); ++a) {
            const TContourClass* C = Classes.ContourClass(a);
            if (!(C->LowValue() < C->HighValue()))
                continue;
            const std::unique_ptr<TGeometryList> Polygons = AMesh.CalculateIsoAreas(C->LowValue(), Top);
            for (int p = 0; p < Polygons->Count(); ++p) {
                const TGeometry* G = Polygons->Items(p);
                // A triangle is a class area too: a pocket closed by
                // barriers may hold nothing but its three corners.
                if (G->Count() >= 3)
                    ANew.AddContour(a, C->LowValue(), C->HighValue())->Contour().Assign(G);
            }
        }
    }
    // Of identical polygons only the one of the highest class stays.
    const int n = ANew.Count();
    for (int i = 0; i < n; ++i) {
        if (Terminated())
            return;
        TGeometry& A = ANew.Areas(i)->Contour();
        for (int j = i + 1; j < n; ++j) {
            if (SamePolygon(A, ANew.Areas(j)->Contour())) {
                A.Clear();
                break;
            }
        }
    }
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
    TGeometryList& Border = Area.Border();
    TGeometryList& Holes = Area.Holes();
    TContourAreaList& New = NewContours(AIndex);
    TContourAreaList& Clipped = *FWork[std::size_t(AIndex)].Clipped;
    TPolyClipper Clipper;
    TGeometryList Scratch(true);
    std::vector<char> Dropped;
    // The bounds of the holes, once; per area the holes near it.
    std::vector<TRRect> HoleBounds(static_cast<std::size_t>(Holes.Count()));
    for (int h = 0; h < Holes.Count(); ++h)
        HoleBounds[std::size_t(h)] = Holes.Items(h)->Bounds();
    std::vector<int> NearHoles;
    for (int a = 0; a < New.Count() && !Terminated(); ++a) {
        const TContourArea* A = New.Areas(a);
        const TRRect ABounds = A->Contour().Bounds();
        // Wider than the clipper's grid, so that no piece of the area meets
        // a hole the area does not.
        const TRRect Reach{ABounds.MinX() - ClipMargin, ABounds.MinY() - ClipMargin, ABounds.MaxX() + ClipMargin,
                           ABounds.MaxY() + ClipMargin};
        NearHoles.clear();
        for (int h = 0; h < Holes.Count(); ++h)
            if (BoundsMeet(Reach, HoleBounds[std::size_t(h)]))
                NearHoles.push_back(h);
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
            for (const int h : NearHoles) {
                if (Terminated())
                    return;
                const TGeometry& H = *Holes.Items(h);
                const TRRect& HBounds = HoleBounds[std::size_t(h)];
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
                    Clipped.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Scratch.Items(p));
            }
        }
    }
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

    // Work area by work area, from the highest class down: a class keeps
    // what no higher class covers. Upper holds the union of the classes
    // above, so a class is cut by all of them at once, not only by the next
    // one up, and no two classes overlap whatever smoothing did to them.
    const int W = int(FAreaRanges.size());
    // Each work area on its own, on any thread; the areas' results are
    // taken in their order.
    std::vector<std::unique_ptr<TContourAreaList>> Results(static_cast<std::size_t>(W));
    const auto IslandsOf = [&](int w) {
        auto Result = std::make_unique<TContourAreaList>();
        TGeometryList Loops(true);
        const auto Keep = [&Result, &Loops, Mean](const TContourArea& A, const TGeometry& AContour) {
            TGeometry C(AContour);
            // A piece left without area once cleaned (a sliver of no width
            // along a border) is no class area.
            if (!CleanPolygon(C) || !(C.Area() >= MinIslandShare * Mean))
                return;
            // A ring that touches itself may hold two outlines side by side
            // (turning the same way); those become polygons of their own.
            if (!HasOutlineLobes(C)) {
                Result->AddContour(A.ID(), A.FromVal(), A.ToVal())->Contour().Assign(C);
                return;
            }
            TGeometry Outline(C);
            Loops.Clear();
            Outline.ExtractHoles(&Loops);
            TMultiPartMerger Merger;
            const bool bClockwise = Outline.IsClockwise();
            Merger.Add(Outline, TMultiPartMerger::rrOutline);
            for (int l = 0; l < Loops.Count(); ++l)
                Merger.Add(*Loops.Items(l), Loops.Items(l)->IsClockwise() == bClockwise ? TMultiPartMerger::rrOutline
                                                                                      : TMultiPartMerger::rrHole);
            Merger.MergeParts();
            for (int m = 0; m < Merger.Count(); ++m) {
                if (Merger.Polygon(m).Count() >= 3 && Merger.Polygon(m).Area() >= MinIslandShare * Mean)
                    Result->AddContour(A.ID(), A.FromVal(), A.ToVal())->Contour().Assign(Merger.Polygon(m));
            }
        };
        TPolyClipper Clipper;
        // This work area's class areas start the list.
        const int KeptFrom = 0;
        TGeometryList Upper(true), Own(true);
        std::vector<const TGeometry*> Subject, Clip;
        // The clipper's rounding and the cleaning may leave class areas of one
        // work area overlapping by a hair, which counts against a small class
        // area: a lower class area whose bounds meet those of a higher one
        // (found through a grid of their bounds), one of the two small, is cut
        // by it once more, and keeps what is left when that is smaller.
        std::vector<TRRect> KeptBounds;
        std::vector<char> Small;
        std::vector<int> Near;
        const auto CutOverlaps = [&](int AFirst) {
            const int Last = Result->Count();
            KeptBounds.clear();
            Small.clear();
            for (int i = AFirst; i < Last; ++i) {
                TRRect B = Result->Areas(i)->Contour().Bounds();
                B.Normalize();
                KeptBounds.push_back(B);
                Small.push_back(Result->Areas(i)->Contour().Area() < SmallClassAreaShare * Mean ? 1 : 0);
            }
            if (std::find(Small.begin(), Small.end(), 1) == Small.end())
                return;
            TRectGrid Grid(KeptBounds);
            for (int i = AFirst; i < Last && !Terminated(); ++i) {
                TContourArea& Lo = *Result->Areas(i);
                if (std::isnan(Lo.FromVal()) || Lo.Contour().Count() == 0)
                    continue;
                Grid.InRect(KeptBounds[std::size_t(i - AFirst)], Near);
                for (const int k : Near) {
                    const TContourArea& Hi = *Result->Areas(AFirst + k);
                    if (!Small[std::size_t(i - AFirst)] && !Small[std::size_t(k)])
                        continue;
                    // No side of the larger near the smaller: the two only touch
                    // or lie apart (the smaller inside the larger without a hole
                    // around it the island cut has already ruled out).
                    {
                        const bool bLoSmall = Small[std::size_t(i - AFirst)] != 0;
                        const TGeometry& Larger = bLoSmall ? Hi.Contour() : Lo.Contour();
                        TRRect Box = KeptBounds[std::size_t(bLoSmall ? i - AFirst : k)];
                        Box = {Box.MinX() - ClipMargin, Box.MinY() - ClipMargin, Box.MaxX() + ClipMargin,
                               Box.MaxY() + ClipMargin};
                        bool bNear = false;
                        const int m = Larger.Count();
                        for (int v = 0; v < m && !bNear; ++v) {
                            const TGeoPoint& P1 = Larger.GetPoint(v);
                            const TGeoPoint& P2 = Larger.GetPoint((v + 1) % m);
                            bNear = std::max(P1.x, P2.x) >= Box.MinX() && std::min(P1.x, P2.x) <= Box.MaxX() &&
                                    std::max(P1.y, P2.y) >= Box.MinY() && std::min(P1.y, P2.y) <= Box.MaxY();
                        }
                        if (!bNear)
                            continue;
                    }
                    if (!(Hi.FromVal() > Lo.FromVal()) || Hi.Contour().Count() == 0 || Lo.Contour().Count() == 0)
                        continue;
                    const double Before = Lo.Contour().Area();
                    const double Limit = 1e-10 * (Before + Hi.Contour().Area()) / 2;
                    if (!Clipper.Clip(Lo.Contour(), Hi.Contour(), cmDifference)) {
                        if (Clipper.Clippings().Count() == 0)
                            Lo.Contour().Clear();
                        continue;
                    }
                    const TGeometryList& R = Clipper.Clippings();
                    double After = 0;
                    for (int c = 0; c < R.Count(); ++c)
                        After += R.Items(c)->Area();
                    if (!(Before - After > Limit))
                        continue;
                    const TGeoShape Shape = Lo.Contour().Shape();
                    Lo.Contour().Clear();
                    for (int c = 0; c < R.Count(); ++c) {
                        if (!(R.Items(c)->Area() >= MinIslandShare * Mean))
                            continue;
                        if (Lo.Contour().Count() == 0) {
                            Lo.Contour().Assign(R.Items(c));
                            Lo.Contour().SetShape(Shape);
                        } else {
                            Result->AddContour(Lo.ID(), Lo.FromVal(), Lo.ToVal())->Contour().Assign(R.Items(c));
                        }
                    }
                }
            }
        };
        // Vertices of the class areas from AFirst on (one work area) closer than
        // SharedVertexDistance, found through cells at least that size (each
        // vertex meets those of its own and the neighbouring cells), form
        // groups; in each, the vertices of a class lower than the group's
        // highest take the position of a vertex of that class, so that where two
        // class areas meet, the lower one's border runs exactly along the higher
        // one's. Vertices only move (by less than the clipper's rounding), none
        // is added.
        struct TVertex {
            double x, y, From;
            int Area, Index;
        };
        struct TCellRef {
            std::uint64_t Cell; // column in the high half, row in the low half
            int Vertex;
        };
        std::vector<TVertex> Verts;
        std::vector<TCellRef> Cells, Unsorted;
        std::vector<std::size_t> StripStart, StripFill;
        std::vector<int> Root, Top, Doubled;
        const auto ShareVertices = [&](int AFirst) {
            const int Last = Result->Count();
            if (Last - AFirst < 2)
                return;
            Verts.clear();
            TRRect Bounds{};
            for (int i = AFirst; i < Last; ++i) {
                const TContourArea& A = *Result->Areas(i);
                if (std::isnan(A.FromVal()))
                    continue;
                int v = -1;
                for (const TGeoPoint& P : A.Contour()) {
                    ++v;
                    if (!std::isfinite(P.x) || !std::isfinite(P.y))
                        continue;
                    if (Verts.empty())
                        Bounds = {P.x, P.y, P.x, P.y};
                    Bounds.Extend(P.Pos());
                    Verts.push_back({P.x, P.y, A.FromVal(), i, v});
                }
            }
            // Cells no smaller than the distance, at most 2^30 to a side.
            const double Size = std::max({SharedVertexDistance, (Bounds.MaxX() - Bounds.MinX()) / 1073741824.0,
                                          (Bounds.MaxY() - Bounds.MinY()) / 1073741824.0});
            if (!std::isfinite(Size))
                return;
            // Ordered by cell: first into strips of columns (counted), then
            // within each strip.
            const std::size_t n = Verts.size();
            const std::uint64_t Strips = std::clamp<std::uint64_t>(n / 4, 1, 4096);
            Unsorted.resize(n);
            StripStart.assign(Strips + 1, 0);
            for (std::size_t i = 0; i < n; ++i) {
                const auto cx = std::uint64_t(std::clamp((Verts[i].x - Bounds.MinX()) / Size, 0.0, 1073741823.0));
                const auto cy = std::uint64_t(std::clamp((Verts[i].y - Bounds.MinY()) / Size, 0.0, 1073741823.0));
                Unsorted[i] = {cx << 32 | cy, int(i)};
                ++StripStart[(cx * Strips >> 30) + 1];
            }
            for (std::size_t k = 1; k <= Strips; ++k)
                StripStart[k] += StripStart[k - 1];
            Cells.resize(n);
            StripFill.assign(StripStart.begin(), StripStart.end() - 1);
            for (const TCellRef& C : Unsorted)
                Cells[StripFill[(C.Cell >> 32) * Strips >> 30]++] = C;
            for (std::size_t k = 0; k < Strips; ++k)
                std::sort(Cells.begin() + std::ptrdiff_t(StripStart[k]), Cells.begin() + std::ptrdiff_t(StripStart[k + 1]),
                          [](const TCellRef& A, const TCellRef& B) { return A.Cell < B.Cell; });
            Root.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                Root[i] = int(i);
            const auto Find = [&Root](int a) {
                while (Root[std::size_t(a)] != a)
                    a = Root[std::size_t(a)] = Root[std::size_t(Root[std::size_t(a)])];
                return a;
            };
            const auto Join = [&](int a, int b) {
                const TVertex &A = Verts[std::size_t(a)], &B = Verts[std::size_t(b)];
                const double dx = A.x - B.x, dy = A.y - B.y;
                if (!(dx * dx + dy * dy <= SharedVertexDistance * SharedVertexDistance))
                    return;
                const int ra = Find(a), rb = Find(b);
                if (ra != rb)
                    Root[std::size_t(std::max(ra, rb))] = std::min(ra, rb);
            };
            // Each vertex meets those after it in its own and the next cell of
            // its column, and those of the three neighbouring cells of the next
            // column (found with a pointer that only moves on).
            std::size_t Next = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t C = Cells[i].Cell;
                for (std::size_t j = i + 1; j < n && Cells[j].Cell <= C + 1; ++j)
                    Join(Cells[i].Vertex, Cells[j].Vertex);
                const std::uint64_t Right = C + (std::uint64_t(1) << 32);
                const std::uint64_t From = (C & 0xFFFFFFFFu) == 0 ? Right : Right - 1;
                while (Next < n && Cells[Next].Cell < From)
                    ++Next;
                for (std::size_t j = Next; j < n && Cells[j].Cell <= Right + 1; ++j)
                    Join(Cells[i].Vertex, Cells[j].Vertex);
            }
            // The vertex of the highest class of each group.
            Top.assign(n, -1);
            for (std::size_t i = 0; i < n; ++i) {
                int& T = Top[std::size_t(Find(int(i)))];
                if (T < 0 || Verts[i].From > Verts[std::size_t(T)].From)
                    T = int(i);
            }
            // Two vertices of one ring that take the same position one after
            // the other become one.
            Doubled.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const TVertex& T = Verts[std::size_t(Top[std::size_t(Find(int(i)))])];
                TVertex& V = Verts[i];
                if (!(T.From > V.From) || (V.x == T.x && V.y == T.y))
                    continue;
                V.x = T.x;
                V.y = T.y;
                TGeometry& G = Result->Areas(V.Area)->Contour();
                G.SetX(V.Index, T.x);
                G.SetY(V.Index, T.y);
                const TGeoPoint& Before = *(G.begin() + (V.Index + G.Count() - 1) % G.Count());
                const TGeoPoint& After = *(G.begin() + (V.Index + 1) % G.Count());
                if ((Before.x == T.x && Before.y == T.y) || (After.x == T.x && After.y == T.y))
                    Doubled.push_back(V.Area);
            }
            std::sort(Doubled.begin(), Doubled.end());
            Doubled.erase(std::unique(Doubled.begin(), Doubled.end()), Doubled.end());
            for (const int a : Doubled) {
                TGeometry& G = Result->Areas(a)->Contour();
                for (int v = G.Count() - 1; v >= 0 && G.Count() > 3; --v) {
                    const int u = (v + G.Count() - 1) % G.Count();
                    if (u != v && G.X(u) == G.X(v) && G.Y(u) == G.Y(v))
                        G.Delete(v);
                }
            }
        };
        SetProgressMsg(QStringLiteral("regenerating islands - area %1/%2").arg(w).arg(W));
        AddProgress(25.0 / W, QString());
        // The classes of this work area by their lower value, and within one
        // lower value by class (the same lower value may start two classes).
        std::map<double, std::map<std::pair<int, double>, std::vector<const TContourArea*>>> ByFrom;
        for (int i = FAreaRanges[std::size_t(w)].first; i < FAreaRanges[std::size_t(w)].second; ++i) {
            const TContourArea* A = FContourAreas->Areas(i);
            if (std::isnan(A->FromVal()))
                Keep(*A, A->Contour());
            else
                ByFrom[A->FromVal()][{A->ID(), A->ToVal()}].push_back(A);
        }
        Upper.Clear();
        TRRect UpperBounds{};
        for (auto Group = ByFrom.rbegin(); Group != ByFrom.rend(); ++Group) {
            if (Terminated())
                return;
            const bool bLowest = std::next(Group) == ByFrom.rend();
            for (const auto& [Class, Pieces] : Group->second) {
                // The pieces of a class as disjoint polygons (smoothing may
                // have made them overlap).
                Own.Clear();
                Subject.clear();
                if (Pieces.size() == 1) {
                    Subject.push_back(&Pieces.front()->Contour());
                } else {
                    for (const TContourArea* A : Pieces) {
                        if (Terminated())
                            return;
                        Clip.assign(Subject.begin(), Subject.end());
                        if (!Clipper.Clip({&A->Contour()}, Clip, cmUnion))
                            continue;
                        Own.Clear();
                        Subject.clear();
                        for (int c = 0; c < Clipper.Clippings().Count(); ++c)
                            Subject.push_back(Own.Items(Own.Add(Clipper.Clippings().Items(c)->Clone().release())));
                    }
                }
                // Those that reach the classes above are cut by them
                // together; the others stay as they are.
                std::vector<const TGeometry*> Cut;
                for (const TGeometry* G : Subject) {
                    if (Upper.Count() > 0 && BoundsMeet(G->Bounds(), UpperBounds))
                        Cut.push_back(G);
                    else
                        Keep(*Pieces.front(), *G);
                }
                if (!Cut.empty()) {
                    if (Terminated())
                        return;
                    Clip.clear();
                    for (const TGeometry* G : Upper.ItemValues())
                        Clip.push_back(G);
                    if (Clipper.Clip(Cut, Clip, cmDifference)) {
                        const TGeometryList& R = Clipper.Clippings();
                        for (int c = 0; c < R.Count(); ++c) {
                            // Slivers along the borders of the classes above.
                            if (R.Items(c)->Area() / Mean >= MinIslandShare)
                                Keep(*Pieces.front(), *R.Items(c));
                        }
                    }
                }
                if (bLowest || Terminated())
                    continue;
                // The union of this class with those above, for the classes below.
                if (Upper.Count() == 0) {
                    for (const TGeometry* G : Subject)
                        Upper.Add(G->Clone().release());
                } else {
                    Clip.clear();
                    for (const TGeometry* G : Upper.ItemValues())
                        Clip.push_back(G);
                    if (Clipper.Clip(Subject, Clip, cmUnion)) {
                        Upper.Clear();
                        for (int c = 0; c < Clipper.Clippings().Count(); ++c)
                            Upper.Add(Clipper.Clippings().Items(c)->Clone().release());
                    }
                }
                UpperBounds = Upper.GetBounds();
                UpperBounds.Normalize();
            }
        }
        if (Terminated())
            return;
        CutOverlaps(KeptFrom);
        ShareVertices(KeptFrom);
        Results[std::size_t(w)] = std::move(Result);
    };
    ForEachIndex(W, StepThreads(), [&IslandsOf](int w, int) { IslandsOf(w); });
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

    // Every edge of every area that does not lie on a work-area border, as a
    // piece of two vertices rounded to the millimetre. The pieces are kept
    // flat (positions, class and value) until they are joined: a line object
    // is made only for each joined line.
    struct TPiece {
        TRPoint V[2];
        int Area; // its class area: the line's class and value
    };
    std::vector<TPiece> Pieces;
    std::vector<int> AreaID(static_cast<std::size_t>(FContourAreas->Count()));
    std::vector<double> AreaValue(AreaID.size());
    for (int a = 0; a < FContourAreas->Count(); ++a) {
        AreaID[std::size_t(a)] = FContourAreas->Areas(a)->ID();
        AreaValue[std::size_t(a)] = FContourAreas->Areas(a)->ToVal();
    }
    const auto ToMillimetre = [](double V) {
        // As TGeometry::SetPrecision(3) rounds.
        constexpr double Factor = 1000.0;
        const double Scaled = V * Factor;
        if (!(std::fabs(Scaled) < 4503599627370496.0)) // 2^52
            return V;
        return std::nearbyint(Scaled) / Factor;
    };
    const auto Rounded = [&ToMillimetre](const TRPoint& P) { return TRPoint{ToMillimetre(P.x), ToMillimetre(P.y)}; };
    // The pieces as lines, for the diagnostic output only.
    const auto WritePiecesToDebug = [&](const QString& AName, const std::vector<char>* AGone) {
        if (!DebugShapesEnabled)
            return;
        TIsoLineList Lines;
        for (std::size_t p = 0; p < Pieces.size(); ++p) {
            if (AGone && (*AGone)[p])
                continue;
            TIsoLine* L = Lines.AddLine(AreaID[std::size_t(Pieces[p].Area)], AreaValue[std::size_t(Pieces[p].Area)]);
            for (const TRPoint& V : Pieces[p].V)
                L->Line().Add(V.x, V.y, 0, -20000.0);
        }
        Lines.WriteToDebug(AName);
    };

    auto TPieces = std::make_unique<TScopedTimer>(TimerPieces);
    SetProgressMsg(QStringLiteral("class border lines - pieces"));
    // A point is on a work-area border when some segment of a border or
    // hole polygon of any outline passes closer than BorderDistance (as
    // TAreaUnifier::PointOnBorder tests); the segments are found through a
    // grid of their bounds.
    std::vector<TRLine> Segments;
    std::vector<TRRect> SegmentBounds;
    for (int a = 0; a < FAreaList->Count() && !Terminated(); ++a)
        for (const TGeometryList* L : {&FAreaList->Items(a)->Border(), &FAreaList->Items(a)->Holes()})
            for (int g = 0; g < L->Count(); ++g) {
                const TGeometry& Poly = *L->Items(g);
                for (int v = 0; v < Poly.LineCount(); ++v) {
                    const TGeoLine Seg = Poly.GetLine(v);
                    Segments.push_back({Seg.P1.Pos(), Seg.P2.Pos()});
                    TRRect B{Seg.P1.x, Seg.P1.y, Seg.P2.x, Seg.P2.y};
                    B.Normalize();
                    SegmentBounds.push_back(B);
                }
            }
    if (Terminated())
        return;
    const int Threads = StepThreads();
    // The class areas in runs, each run's pieces collected on any thread
    // and taken in the order of the runs; each thread queries a grid of its
    // own (a query marks what it has seen).
    std::vector<TRectGrid> SegmentGrids(std::size_t(std::max(1, Threads)), TRectGrid(std::move(SegmentBounds)));
    const int AreaCount = FContourAreas->Count();
    const int Runs = std::min(AreaCount, 16 * Threads);
    std::vector<std::vector<TPiece>> RunPieces(static_cast<std::size_t>(Runs));
    ForEachIndex(Runs, Threads, [&](int ARun, int ASlot) {
        TRectGrid& SegmentGrid = SegmentGrids[std::size_t(ASlot)];
        std::vector<int> Near;
        const auto OnAnyBorder = [&](const TRPoint& P) {
            SegmentGrid.InCircle(P, BorderMargin, Near, false);
            for (const int k : Near) {
                if (Segments[std::size_t(k)].DistanceTo(P) < BorderDistance)
                    return true;
            }
            return false;
        };
        const int First = int(std::int64_t(AreaCount) * ARun / Runs);
        const int Last = int(std::int64_t(AreaCount) * (ARun + 1) / Runs);
        // At most one piece per vertex: room for all at once.
        std::size_t MostPieces = 0;
        for (int i = First; i < Last; ++i)
            MostPieces += std::size_t(FContourAreas->Areas(i)->Contour().Count());
        std::vector<TPiece>& Out = RunPieces[std::size_t(ARun)];
        Out.reserve(MostPieces);
        TGeometryList Rings(true);
        std::vector<std::pair<double, double>> Positions;
        std::vector<char> OnBorder;
        for (int i = First; i < Last && !Terminated(); ++i) {
            const TContourArea* A = FContourAreas->Areas(i);
            TGeometry Outline(A->Contour());
            Rings.Clear();
            // The class areas are cleaned (positions closer than SnapDistance
            // are one): a ring without a repeated position has nothing to split.
            Positions.clear();
            for (const TGeoPoint& P : Outline)
                Positions.emplace_back(double(P.x), double(P.y)); // copies: the vertex is packed
            std::sort(Positions.begin(), Positions.end());
            if (std::adjacent_find(Positions.begin(), Positions.end()) != Positions.end())
                Outline.ExtractHoles(&Rings);
            Rings.Add(new TGeometry(std::move(Outline)));
            for (int r = 0; r < Rings.Count(); ++r) {
                if (Terminated())
                    return;
                const TGeometry& Ring = *Rings.Items(r);
                const int n = Ring.Count();
                if (n < 2)
                    continue;
                OnBorder.assign(std::size_t(n), 0);
                for (int v = 0; v < n; ++v)
                    OnBorder[std::size_t(v)] = OnAnyBorder(Ring.GetPoint(v).Pos()) ? 1 : 0;
                for (int v = 0; v < n; ++v) {
                    const int w = (v + 1) % n;
                    if (OnBorder[std::size_t(v)] && OnBorder[std::size_t(w)])
                        continue;
                    Out.push_back({{Rounded(Ring.GetPoint(v).Pos()), Rounded(Ring.GetPoint(w).Pos())}, i});
                }
            }
        }
    });
    if (Terminated())
        return;
    std::size_t Total = 0;
    for (const std::vector<TPiece>& R : RunPieces)
        Total += R.size();
    Pieces.reserve(Total);
    for (std::vector<TPiece>& R : RunPieces) {
        Pieces.insert(Pieces.end(), R.begin(), R.end());
        std::vector<TPiece>().swap(R);
    }
    // The room left over is given back before the lines are made.
    Pieces.shrink_to_fit();
    TPieces.reset();
    AddProgress(2, QString());
    WritePiecesToDebug(QStringLiteral("IsoLinesSingle"), nullptr);
    if (Terminated())
        return;

    auto TDoubles = std::make_unique<TScopedTimer>(TimerDoubles);
    SetProgressMsg(QStringLiteral("class border lines - doubles"));
    const int n = int(Pieces.size());
    // The bounds of a piece as TGeometry::Bounds gives them.
    const auto PieceBounds = [&Pieces](int AIndex) {
        const TPiece& P = Pieces[std::size_t(AIndex)];
        TRRect R;
        R.CreateCoords(P.V[0].x, P.V[0].y, P.V[0].x, P.V[0].y);
        R.Extend(P.V[0]);
        R.Extend(P.V[1]);
        R.Normalize();
        return R;
    };
    // The pieces by their bounds (the index is not told when a line grows in
    // the join).
    std::vector<TRRect> Bounds(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        Bounds[std::size_t(i)] = PieceBounds(i);
    TRectGrid Quad(std::move(Bounds));
    // Pieces removed as doubles or joined into another line.
    std::vector<char> Gone(static_cast<std::size_t>(n), 0);
    // The distance from APoint to the nearest of the vertices [AFirst,
    // ALast), and its index (the first of equals; -1 when every distance is
    // not a number, and ADistance is left as it is), as
    // TGeometry::NearestVertex gives them.
    const auto NearestVertex = [](const TRPoint* AFirst, const TRPoint* ALast, const TRPoint& APoint,
                                  double& ADistance) {
        int Best = -1;
        double BestDistance = std::numeric_limits<double>::infinity();
        for (const TRPoint* V = AFirst; V != ALast; ++V) {
            const double D = V->DistanceTo(APoint);
            if (D < BestDistance) {
                BestDistance = D;
                Best = int(V - AFirst);
            }
        }
        if (Best >= 0)
            ADistance = BestDistance;
        return Best;
    };

    // Candidates are taken in line order, so that the result does not depend
    // on where the lines lie in memory.
    std::vector<int> Found;

    // Doubles: of two pieces that share an end and differ in value, the one
    // of the higher value goes.
    for (int i = 0; i < n; ++i) {
        AddProgress(15.0 / n, QString());
        if (Gone[std::size_t(i)])
            continue;
        const TPiece& Pi = Pieces[std::size_t(i)];
        Quad.InRect(PieceBounds(i), Found);
        for (const int g : Found) {
            if (g == i)
                continue;
            const TPiece& Pg = Pieces[std::size_t(g)];
            const double Vi = AreaValue[std::size_t(Pi.Area)], Vg = AreaValue[std::size_t(Pg.Area)];
            if (Gone[std::size_t(g)] || Vg == Vi)
                continue;
            double d1 = 1e50, d2 = 1e50;
            NearestVertex(std::begin(Pg.V), std::end(Pg.V), Pi.V[0], d1);
            NearestVertex(std::begin(Pg.V), std::end(Pg.V), Pi.V[1], d2);
            if (!(d1 < DuplicateEndDistance || d2 < DuplicateEndDistance))
                continue;
            // A removed piece stays in the index: every query passes over
            // removed pieces, and taking one out costs more than passing it.
            const int Higher = Vi > Vg ? i : g;
            Gone[std::size_t(Higher)] = 1;
            if (Higher == i)
                break;
        }
        if (Terminated())
            return;
    }
    TDoubles.reset();
    WritePiecesToDebug(QStringLiteral("IsoLines_BeforeMerge"), &Gone);
    TScopedTimer TJoin(TimerJoin);
    SetProgressMsg(QStringLiteral("class border lines - joining"));

    // Pieces whose ends meet are joined into one line. Line i grows at both
    // ends until no piece or line meets them; then it goes to the result
    // (LineOf[i]) and the next line starts: a line before i is a joined line,
    // one after it still a piece.
    std::vector<TIsoLine*> LineOf(static_cast<std::size_t>(n), nullptr);
    std::deque<TRPoint> Current;
    std::vector<TRPoint> Taken;
    bool bStarted = false;
    int i = 0;
    while (i < n) {
        if (Terminated())
            return;
        if (Gone[std::size_t(i)]) {
            ++i;
            continue;
        }
        if (!bStarted) {
            Current.assign(std::begin(Pieces[std::size_t(i)].V), std::end(Pieces[std::size_t(i)].V));
            bStarted = true;
        }
        AddProgress(10.0 / n, QString());
        bool bGrew = false;
        for (int End = 0; End < 2; ++End) {
            const TRPoint P = End == 0 ? Current.front() : Current.back();
            Quad.InCircle(P, JoinSearchRadius, Found);
            for (const int g : Found) {
                if (g == i || Gone[std::size_t(g)])
                    continue;
                double d = 1e50;
                int k = -1, LastK = 1;
                Taken.clear();
                if (g < i) {
                    const TGeometry& Lg = LineOf[std::size_t(g)]->Line();
                    k = Lg.NearestVertex(P, d);
                    LastK = Lg.Count() - 1;
                    if (d < JoinDistance)
                        for (const TGeoPoint& V : Lg)
                            Taken.push_back(V.Pos());
                } else {
                    const TPiece& Pg = Pieces[std::size_t(g)];
                    k = NearestVertex(std::begin(Pg.V), std::end(Pg.V), P, d);
                    Taken.assign(std::begin(Pg.V), std::end(Pg.V));
                }
                if (!(d < JoinDistance))
                    continue;
                bool bAdded = false;
                if (End == 0) {
                    if (k == LastK) {
                        Current.insert(Current.begin(), Taken.begin(), Taken.end());
                        bAdded = true;
                    }
                    if (k == 0) {
                        Current.insert(Current.begin(), Taken.rbegin(), Taken.rend());
                        bAdded = true;
                    }
                } else {
                    if (k == 0) {
                        Current.insert(Current.end(), Taken.begin(), Taken.end());
                        bAdded = true;
                    }
                    if (k == LastK) {
                        Current.insert(Current.end(), Taken.rbegin(), Taken.rend());
                        bAdded = true;
                    }
                }
                if (bAdded) {
                    Gone[std::size_t(g)] = 1;
                    if (g < i)
                        LineOf[std::size_t(g)]->Line().Clear();
                    bGrew = true;
                    break;
                }
            }
        }
        if (!bGrew) {
            TIsoLine* L = FContourLines->AddLine(AreaID[std::size_t(Pieces[std::size_t(i)].Area)],
                                                 AreaValue[std::size_t(Pieces[std::size_t(i)].Area)]);
            for (const TRPoint& V : Current)
                L->Line().Add(V.x, V.y, 0, -20000.0);
            LineOf[std::size_t(i)] = L;
            bStarted = false;
            ++i;
        }
    }
    // Lines taken into a later one.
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
