#include "geometry/L_Triangulator.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_Timers.h"
#include "foundation/L_ValueCumulator.h"
#include "geometry/L_Predicates.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t Plus1[3] = {1, 2, 0};
constexpr std::uint32_t Minus1[3] = {2, 0, 1};
constexpr std::int32_t NoVertex = -1;

// The in-circle test of the points P[a], P[b], P[c], P[d] (a, b, c
// counterclockwise: positive when d lies inside their circle), with the
// cocircular case decided as if every point were lifted above the paraboloid
// by an infinitesimal that dwarfs those of all points sorted before it in the
// order by x, then y (Rank[i] is point i's place in that order). The lifts give each point
// set one triangulation, whatever the order the tests come in: of four
// points on one circle the diagonal kept is the one that does not touch the
// last of them in that order. Zero only when all four lie on one line.
inline double InCirclePerturbed(const TRPoint* P, const std::int32_t* Rank, std::int32_t a, std::int32_t b,
                                std::int32_t c, std::int32_t d) noexcept
{
    const double r = Predicates::InCircle(P[a], P[b], P[c], P[d]);
    if (r != 0.0)
        return r;
    // The determinant grows with the lift of a point by the orientation of
    // the other three, in the places the point leaves them.
    std::int32_t Order[4] = {a, b, c, d};
    std::sort(Order, Order + 4, [Rank](std::int32_t x, std::int32_t y) { return Rank[x] > Rank[y]; });
    for (const std::int32_t p : Order) {
        double o;
        if (p == d)
            o = -Predicates::Orient2D(P[a], P[b], P[c]);
        else if (p == c)
            o = Predicates::Orient2D(P[a], P[b], P[d]);
        else if (p == b)
            o = Predicates::Orient2D(P[a], P[d], P[c]);
        else
            o = Predicates::Orient2D(P[d], P[b], P[c]);
        if (o != 0.0)
            return o;
    }
    return 0.0;
}

} // namespace

void TDivConqTriangulator::AlternateAxes(TSortPoint* P, int n, int Axis, std::vector<std::int32_t>& Splits,
                                         TSortPoint* Scratch)
{
    // P[0, n) comes in x order and every part keeps it: a cut by x halves it
    // as it stands, a cut by y moves the points below to the front and those
    // above behind them, each in the order they had. Sets of two or three
    // points are triangulated directly.
    if (n <= 3)
        return;
    int Divider = n / 2;
    if (Axis == 1) {
        auto LessY = [](const TSortPoint& a, const TSortPoint& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
        auto Partition = [P, n, Scratch, &LessY](const TSortPoint& Pivot) {
            int Lower = 0, Upper = 0;
            for (int i = 0; i < n; ++i) {
                if (LessY(P[i], Pivot))
                    P[Lower++] = P[i];
                else
                    Scratch[Upper++] = P[i];
            }
            std::copy(Scratch, Scratch + Upper, P + Lower);
            return Lower;
        };
        // The set is cut at the median of a sample (of all its points when
        // they are few); should that leave the parts too unequal (a sample
        // unlike the whole), at its exact median.
        constexpr int MaxSamples = 31;
        const int Samples = std::min(n, MaxSamples);
        TSortPoint S[MaxSamples];
        for (int i = 0; i < Samples; ++i)
            S[i] = P[std::size_t(i) * std::size_t(n - 1) / std::size_t(Samples - 1)];
        std::nth_element(S, S + Samples / 2, S + Samples, LessY);
        int Lower = Partition(S[Samples / 2]);
        if (Lower < n / 4 || Lower > n - n / 4) {
            // Back into x order first.
            auto LessX = [](const TSortPoint& a, const TSortPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
            std::merge(P, P + Lower, P + Lower, P + n, Scratch, LessX);
            std::copy(Scratch, Scratch + n, P);
            std::copy(P, P + n, Scratch);
            std::nth_element(Scratch, Scratch + n / 2, Scratch + n, LessY);
            Lower = Partition(TSortPoint(Scratch[n / 2]));
        }
        Divider = Lower;
    }
    Splits.push_back(Divider);
    AlternateAxes(P, Divider, 1 - Axis, Splits, Scratch);
    AlternateAxes(P + Divider, n - Divider, 1 - Axis, Splits, Scratch);
}

TDivConqTriangulator::TDivConqTriangulator()
    : FProgress(std::make_unique<TProgressInterface>(QStringLiteral("Triangulator"))),
      FPoints(std::make_unique<TPointValueList>())
{
}

TDivConqTriangulator::TDivConqTriangulator(const TPointValueList& PointValues)
    : FProgress(std::make_unique<TProgressInterface>(QStringLiteral("Triangulator"))),
      FPoints(PointValues.Clone(true))
{
}

TDivConqTriangulator::~TDivConqTriangulator() = default;

void TDivConqTriangulator::AddPoint(double X, double Y, double V) { FPoints->AddPoint(X, Y, V, 0, 0); }

void TDivConqTriangulator::AddPoint(TPointValue* aPoint) { FPoints->AddPoint(aPoint, true); }

// ---- Oriented triangles ----
//
// For orientation o of a record: origin = vertex[next(o)], destination =
// vertex[previous(o)], apex = vertex[o]; the directed edge runs from origin to
// destination and tri[o] links to the record across it.

#define QIR_REC(o) FTriangles[(o).rec]
#define ORG(o) QIR_REC(o).vertex[Plus1[(o).orient]]
#define DEST(o) QIR_REC(o).vertex[Minus1[(o).orient]]
#define APEX(o) QIR_REC(o).vertex[(o).orient]

namespace {
inline void LNext(auto& o) noexcept { o.orient = Plus1[o.orient]; }
inline void LPrev(auto& o) noexcept { o.orient = Minus1[o.orient]; }
} // namespace

TDivConqTriangulator::TOTri TDivConqTriangulator::MakeTriangle()
{
    if (FTriangles.size() == FTriangles.capacity())
        FTriangles.reserve(FTriangles.capacity() + 65536);
    FTriangles.push_back(TRecord{{0, 0, 0}, {NoVertex, NoVertex, NoVertex}});
    const std::size_t Count = FTriangles.size() - 1;
    if (Count % 250 == 0) {
        const double Total = 2.0 * double(FCoords.size());
        FProgress->SetPos(std::min(1.0, double(Count) / Total));
    }
    return {std::uint32_t(FTriangles.size() - 1), 0};
}

void TDivConqTriangulator::Recurse(int lo, int hi, int Axis, TOTri& FarLeft, TOTri& FarRight)
{
    // Built: FarLeft and FarRight are set; FStop leaves both unset (rec 0).
    FarLeft = FarRight = {0, 0};
    if (Stopped())
        return;
    auto Bond = [this](const TOTri& a, const TOTri& b) {
        FTriangles[a.rec].tri[a.orient] = (b.rec << 2) | b.orient;
        FTriangles[b.rec].tri[b.orient] = (a.rec << 2) | a.orient;
    };
    const int n = hi - lo + 1;
    if (n == 2) {
        TOTri A = MakeTriangle();
        TOTri B = MakeTriangle();
        ORG(A) = lo;
        DEST(A) = lo + 1;
        ORG(B) = lo + 1;
        DEST(B) = lo;
        Bond(A, B);
        LPrev(A);
        LNext(B);
        Bond(A, B);
        LPrev(A);
        LNext(B);
        Bond(A, B);
        FarLeft = B;
        LPrev(FarLeft);
        FarRight = B;
        return;
    }
    if (n == 3) {
        TOTri M = MakeTriangle();
        TOTri T1 = MakeTriangle();
        TOTri T2 = MakeTriangle();
        TOTri T3 = MakeTriangle();
        const std::int32_t p0 = lo, p1 = lo + 1, p2 = lo + 2;
        const double a = Predicates::Orient2D(FCoords[p0], FCoords[p1], FCoords[p2]);
        if (a == 0.0) {
            ORG(M) = p0;
            DEST(M) = p1;
            ORG(T1) = p1;
            DEST(T1) = p0;
            ORG(T2) = p2;
            DEST(T2) = p1;
            ORG(T3) = p1;
            DEST(T3) = p2;
            Bond(M, T1);
            Bond(T2, T3);
            LNext(M);
            LPrev(T1);
            LNext(T2);
            LPrev(T3);
            Bond(M, T3);
            Bond(T1, T2);
            LNext(M);
            LPrev(T1);
            LNext(T2);
            LPrev(T3);
            Bond(M, T1);
            Bond(T2, T3);
            FarLeft = T1;
            FarRight = T2;
            return;
        }
        ORG(M) = p0;
        DEST(T1) = p0;
        ORG(T3) = p0;
        const std::int32_t q1 = a > 0 ? p1 : p2, q2 = a > 0 ? p2 : p1;
        DEST(M) = q1;
        ORG(T1) = q1;
        DEST(T2) = q1;
        APEX(M) = q2;
        ORG(T2) = q2;
        DEST(T3) = q2;
        Bond(M, T1);
        LNext(M);
        Bond(M, T2);
        LNext(M);
        Bond(M, T3);
        LPrev(T1);
        LNext(T2);
        Bond(T1, T2);
        LPrev(T1);
        LPrev(T3);
        Bond(T1, T3);
        LNext(T2);
        LPrev(T3);
        Bond(T2, T3);
        FarLeft = T1;
        if (a > 0) {
            FarRight = T2;
        } else {
            FarRight = FarLeft;
            LNext(FarRight);
        }
        return;
    }
    // Every stop is checked before a split is read, so a stop that skipped
    // some leaves no later step reading the wrong one.
    const int Divider = FSplits[FNextSplit++];
    TOTri InnerLeft, InnerRight;
    Recurse(lo, lo + Divider - 1, 1 - Axis, FarLeft, InnerLeft);
    Recurse(lo + Divider, hi, 1 - Axis, InnerRight, FarRight);
    if (FarLeft.rec == 0 || FarRight.rec == 0) {
        // A half was left unbuilt by a stop: no merge.
        FarLeft = FarRight = {0, 0};
        return;
    }
    if (!MergeHulls(FarLeft, InnerLeft, InnerRight, FarRight, Axis))
        FarLeft = FarRight = {0, 0};
}

bool TDivConqTriangulator::MergeHulls(TOTri& FarLeft, TOTri& InnerLeft, TOTri& InnerRight, TOTri& FarRight, int Axis)
{
    auto Sym = [this](const TOTri& o) {
        const std::uint32_t v = FTriangles[o.rec].tri[o.orient];
        return TOTri{v >> 2, v & 3u};
    };
    auto Bond = [this](const TOTri& a, const TOTri& b) {
        FTriangles[a.rec].tri[a.orient] = (b.rec << 2) | b.orient;
        FTriangles[b.rec].tri[b.orient] = (a.rec << 2) | a.orient;
    };
    const TRPoint* P = FCoords.data();
    auto Ccw = [P](std::int32_t a, std::int32_t b, std::int32_t c) { return Predicates::Orient2D(P[a], P[b], P[c]); };
    const std::int32_t* Rank = FOrder.data();
    auto InCircle = [P, Rank](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
        return InCirclePerturbed(P, Rank, a, b, c, d);
    };

    std::int32_t InnerLeftDest = DEST(InnerLeft);
    std::int32_t InnerLeftApex = APEX(InnerLeft);
    std::int32_t InnerRightOrg = ORG(InnerRight);
    std::int32_t InnerRightApex = APEX(InnerRight);
    if (Axis == 1) {
        // A horizontal cut: the lower half stands for the left one and the
        // upper half for the right one, as if turned a quarter turn clockwise.
        // The ends of each hull move from its leftmost and rightmost points to
        // its lowest and highest ones (ties in y to the lower x, as the halves
        // were split).
        std::int32_t FarLeftPt = ORG(FarLeft);
        std::int32_t FarLeftApex = APEX(FarLeft);
        while (P[FarLeftApex].y < P[FarLeftPt].y) {
            LNext(FarLeft);
            FarLeft = Sym(FarLeft);
            FarLeftPt = FarLeftApex;
            FarLeftApex = APEX(FarLeft);
        }
        TOTri Check = Sym(InnerLeft);
        std::int32_t CheckVertex = APEX(Check);
        while (P[CheckVertex].y > P[InnerLeftDest].y) {
            InnerLeft = Check;
            LNext(InnerLeft);
            InnerLeftApex = InnerLeftDest;
            InnerLeftDest = CheckVertex;
            Check = Sym(InnerLeft);
            CheckVertex = APEX(Check);
        }
        while (P[InnerRightApex].y < P[InnerRightOrg].y) {
            LNext(InnerRight);
            InnerRight = Sym(InnerRight);
            InnerRightOrg = InnerRightApex;
            InnerRightApex = APEX(InnerRight);
        }
        std::int32_t FarRightPt = DEST(FarRight);
        Check = Sym(FarRight);
        CheckVertex = APEX(Check);
        while (P[CheckVertex].y > P[FarRightPt].y) {
            FarRight = Check;
            LNext(FarRight);
            FarRightPt = CheckVertex;
            Check = Sym(FarRight);
            CheckVertex = APEX(Check);
        }
    }
    // The lower common tangent.
    bool Changed;
    do {
        if (Stopped())
            return false;
        Changed = false;
        if (Ccw(InnerLeftDest, InnerLeftApex, InnerRightOrg) > 0.0) {
            LPrev(InnerLeft);
            InnerLeft = Sym(InnerLeft);
            InnerLeftDest = InnerLeftApex;
            InnerLeftApex = APEX(InnerLeft);
            Changed = true;
        }
        if (Ccw(InnerRightApex, InnerRightOrg, InnerLeftDest) > 0.0) {
            LNext(InnerRight);
            InnerRight = Sym(InnerRight);
            InnerRightOrg = InnerRightApex;
            InnerRightApex = APEX(InnerRight);
            Changed = true;
        }
    } while (Changed);

    TOTri LeftCand = Sym(InnerLeft);
    TOTri RightCand = Sym(InnerRight);
    // The bottom hull triangle.
    TOTri BaseEdge = MakeTriangle();
    Bond(BaseEdge, InnerLeft);
    LNext(BaseEdge);
    Bond(BaseEdge, InnerRight);
    LNext(BaseEdge);
    ORG(BaseEdge) = InnerRightOrg;
    DEST(BaseEdge) = InnerLeftDest;
    if (InnerLeftDest == ORG(FarLeft)) {
        FarLeft = BaseEdge;
        LNext(FarLeft);
    }
    if (InnerRightOrg == DEST(FarRight)) {
        FarRight = BaseEdge;
        LPrev(FarRight);
    }

    std::int32_t LowerLeft = InnerLeftDest;
    std::int32_t LowerRight = InnerRightOrg;
    std::int32_t UpperLeft = APEX(LeftCand);
    std::int32_t UpperRight = APEX(RightCand);
    for (;;) {
        // Stopped between two steps of the knitting, the triangles made so
        // far are finished ones and nothing overlaps.
        if (Stopped())
            return false;
        const bool LeftFinished = Ccw(UpperLeft, LowerLeft, LowerRight) <= 0.0;
        const bool RightFinished = Ccw(UpperRight, LowerLeft, LowerRight) <= 0.0;
        if (LeftFinished && RightFinished) {
            TOTri NextEdge = MakeTriangle();
            ORG(NextEdge) = LowerLeft;
            DEST(NextEdge) = LowerRight;
            Bond(NextEdge, BaseEdge);
            LNext(NextEdge);
            Bond(NextEdge, RightCand);
            LNext(NextEdge);
            Bond(NextEdge, LeftCand);
            if (Axis == 1) {
                // Back to the leftmost and rightmost points: along the hull
                // clockwise from the lowest, counterclockwise from the highest.
                std::int32_t FarLeftPt = ORG(FarLeft);
                TOTri Check = Sym(FarLeft);
                std::int32_t CheckVertex = APEX(Check);
                while (P[CheckVertex].x < P[FarLeftPt].x) {
                    FarLeft = Check;
                    LPrev(FarLeft);
                    FarLeftPt = CheckVertex;
                    Check = Sym(FarLeft);
                    CheckVertex = APEX(Check);
                }
                std::int32_t FarRightPt = DEST(FarRight);
                std::int32_t FarRightApex = APEX(FarRight);
                while (P[FarRightApex].x > P[FarRightPt].x) {
                    LPrev(FarRight);
                    FarRight = Sym(FarRight);
                    FarRightPt = FarRightApex;
                    FarRightApex = APEX(FarRight);
                }
            }
            return true;
        }
        if (!LeftFinished) {
            TOTri NextEdge = LeftCand;
            LPrev(NextEdge);
            NextEdge = Sym(NextEdge);
            std::int32_t NextApex = APEX(NextEdge);
            bool BadEdge = NextApex != NoVertex && InCircle(LowerLeft, LowerRight, UpperLeft, NextApex) > 0.0;
            while (BadEdge) {
                LNext(NextEdge);
                const TOTri TopCasing = Sym(NextEdge);
                LNext(NextEdge);
                const TOTri SideCasing = Sym(NextEdge);
                Bond(NextEdge, TopCasing);
                Bond(LeftCand, SideCasing);
                LNext(LeftCand);
                const TOTri OuterCasing = Sym(LeftCand);
                LPrev(NextEdge);
                Bond(NextEdge, OuterCasing);
                ORG(LeftCand) = LowerLeft;
                DEST(LeftCand) = NoVertex;
                APEX(LeftCand) = NextApex;
                ORG(NextEdge) = NoVertex;
                DEST(NextEdge) = UpperLeft;
                APEX(NextEdge) = NextApex;
                UpperLeft = NextApex;
                NextEdge = SideCasing;
                NextApex = APEX(NextEdge);
                BadEdge = NextApex != NoVertex && InCircle(LowerLeft, LowerRight, UpperLeft, NextApex) > 0.0;
            }
        }
        if (!RightFinished) {
            TOTri NextEdge = RightCand;
            LNext(NextEdge);
            NextEdge = Sym(NextEdge);
            std::int32_t NextApex = APEX(NextEdge);
            bool BadEdge = NextApex != NoVertex && InCircle(LowerLeft, LowerRight, UpperRight, NextApex) > 0.0;
            while (BadEdge) {
                LPrev(NextEdge);
                const TOTri TopCasing = Sym(NextEdge);
                LPrev(NextEdge);
                const TOTri SideCasing = Sym(NextEdge);
                Bond(NextEdge, TopCasing);
                Bond(RightCand, SideCasing);
                LPrev(RightCand);
                const TOTri OuterCasing = Sym(RightCand);
                LNext(NextEdge);
                Bond(NextEdge, OuterCasing);
                ORG(RightCand) = NoVertex;
                DEST(RightCand) = LowerRight;
                APEX(RightCand) = NextApex;
                ORG(NextEdge) = UpperRight;
                DEST(NextEdge) = NoVertex;
                APEX(NextEdge) = NextApex;
                UpperRight = NextApex;
                NextEdge = SideCasing;
                NextApex = APEX(NextEdge);
                BadEdge = NextApex != NoVertex && InCircle(LowerLeft, LowerRight, UpperRight, NextApex) > 0.0;
            }
        }
        if (LeftFinished || (!RightFinished && InCircle(UpperLeft, LowerLeft, LowerRight, UpperRight) > 0.0)) {
            // Knit to the right: a new edge from LowerLeft to UpperRight.
            Bond(BaseEdge, RightCand);
            BaseEdge = RightCand;
            LPrev(BaseEdge);
            DEST(BaseEdge) = LowerLeft;
            LowerRight = UpperRight;
            RightCand = Sym(BaseEdge);
            UpperRight = APEX(RightCand);
        } else {
            // Knit to the left: a new edge from UpperLeft to LowerRight.
            Bond(BaseEdge, LeftCand);
            BaseEdge = LeftCand;
            LNext(BaseEdge);
            ORG(BaseEdge) = LowerRight;
            LowerLeft = UpperLeft;
            LeftCand = Sym(BaseEdge);
            UpperLeft = APEX(LeftCand);
        }
    }
}

void TDivConqTriangulator::LeaveOutNonFinitePoints()
{
    FNonFinitePoints = 0;
    for (const TPointValue* P : *FPoints)
        FNonFinitePoints += !(std::isfinite(P->X()) && std::isfinite(P->Y()));
    if (FNonFinitePoints == 0)
        return;
    TPointValueList Finite;
    Finite.SetCapacity(FPoints->Count() - FNonFinitePoints);
    for (TPointValue* P : *FPoints)
        if (std::isfinite(P->X()) && std::isfinite(P->Y()))
            Finite.AddPoint(P, true);
    FPoints->Assign(Finite, true);
    FProgress->ShowMessage(QStringLiteral("%1 punkt(er) utan ändlig position utelämnade").arg(FNonFinitePoints),
                           pmtWarning);
}

void TDivConqTriangulator::ScaleIntoExactRange()
{
    // The exact tests hold within a window of binary orders; a power of two
    // moves the positions into it without changing any test's sign, and
    // without rounding, since every scaled coordinate stays a normal double.
    double Largest = 0, Smallest = std::numeric_limits<double>::infinity();
    for (const TRPoint& P : FCoords) {
        const double ax = std::fabs(P.x), ay = std::fabs(P.y);
        Largest = std::max(Largest, std::max(ax, ay));
        if (ax > 0 && ax < Smallest)
            Smallest = ax;
        if (ay > 0 && ay < Smallest)
            Smallest = ay;
    }
    if (Largest == 0)
        return;
    int Shift;
    if (!Predicates::ExactRangeShift(std::ilogb(Smallest), std::ilogb(Largest), Shift))
        throw EInvalidArgument(QStringLiteral("TDivConqTriangulator.Triangulate - koordinaternas storlek sträcker sig från %1 till "
                                              "%2, för långt isär för att trianguleras exakt")
                                   .arg(Smallest, 0, 'g', 3)
                                   .arg(Largest, 0, 'g', 3));
    if (Shift == 0)
        return;
    for (TRPoint& P : FCoords) {
        P.x = std::ldexp(P.x, Shift);
        P.y = std::ldexp(P.y, Shift);
    }
}

std::unique_ptr<TTriangleMesh> TDivConqTriangulator::Triangulate(bool bDuplicateCheck)
{
    TScopedTimer Timer(QStringLiteral("TDivConqTriangulator.Triangulate"));
    FDuplicateCheck = bDuplicateCheck;
    FTriangles.clear();

    LeaveOutNonFinitePoints();
    if (FDuplicateCheck) {
        // One sort both merges the duplicates and orders the points.
        TCumulatorMaximum Max;
        FPoints->Progress().SetSubscriber(FProgress.get());
        FPoints->ResolveDuplicates(Max, true);
    } else {
        FPoints->Sort();
    }

    // The distinct positions (exact repeats are skipped; there are none after
    // the duplicate check), so that coinciding points never reach the
    // recursion, laid out for it: FCoords in the order the recursion takes
    // them, FOrder their list indices.
    TBigVector<TSortPoint> Work;
    Work.reserve(std::size_t(FPoints->Count()));
    {
        std::int32_t Index = 0;
        for (const TPointValue* P : *FPoints) {
            const TRPoint Pos = P->Pos();
            if (Work.empty() || Pos.x != Work.back().x || Pos.y != Work.back().y)
                Work.push_back({Pos.x, Pos.y, Index});
            ++Index;
        }
    }
    const int n = int(Work.size());
    if (n > 3) {
        // The halves of the x order are split by y, their halves by x, and so
        // on: every merge then knits two halves of about the same width and
        // height instead of two ever thinner vertical strips. The x order
        // splits in the middle.
        FSplits.clear();
        FSplits.reserve(std::size_t(n / 2));
        FNextSplit = 0;
        TBigVector<TSortPoint> Scratch(std::size_t(n / 2 + 1));
        AlternateAxes(Work.data(), n, 0, FSplits, Scratch.data());
    }
    FCoords.resize(std::size_t(n));
    FOrder.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        FCoords[std::size_t(i)] = RPoint(Work[std::size_t(i)].x, Work[std::size_t(i)].y);
        FOrder[std::size_t(i)] = Work[std::size_t(i)].Index;
    }
    TBigVector<TSortPoint>().swap(Work);

    if (n > 3) {
        ScaleIntoExactRange();
        TProgressStep Step(*FProgress);
        // Two records per point at most, plus the unused record 0.
        FTriangles.reserve(std::size_t(2 * n + 8));
        FTriangles.push_back(TRecord{{0, 0, 0}, {NoVertex, NoVertex, NoVertex}});
        TOTri FarLeft, FarRight;
        Recurse(0, n - 1, 0, FarLeft, FarRight);
    }
    // Only the records and the list indices are needed from here on: the
    // mesh is built in the room the positions took.
    TBigVector<TRPoint>().swap(FCoords);
    TProgressStep Step(*FProgress);
    auto Mesh = std::make_unique<TTriangleMesh>(*FPoints);
    if (n == 3) {
        Mesh->AddTriangle(FOrder[0], FOrder[1], FOrder[2]);
    } else if (n > 3) {
        std::size_t Real = 0;
        for (const TRecord& R : FTriangles)
            Real += R.vertex[0] >= 0 && R.vertex[1] >= 0 && R.vertex[2] >= 0;
        Mesh->ReserveTriangles(int(Real));
        TPointValueList& Pts = Mesh->Points();
        const std::size_t Records = FTriangles.size();
        for (std::size_t i = Records; i-- > 1;) {
            const TRecord& R = FTriangles[i];
            if (R.vertex[0] >= 0 && R.vertex[1] >= 0 && R.vertex[2] >= 0)
                Mesh->AddTriangle(Pts[FOrder[std::size_t(R.vertex[0])]], Pts[FOrder[std::size_t(R.vertex[1])]],
                                  Pts[FOrder[std::size_t(R.vertex[2])]]);
            if (i % 100 == 0) {
                FProgress->SetPos(double(Records - i) / double(Records));
                if (IsCancelled(FCancel))
                    break;
            }
        }
    }
    TBigVector<TRecord>().swap(FTriangles);
    TBigVector<std::int32_t>().swap(FOrder);
    std::vector<std::int32_t>().swap(FSplits);
    return Mesh;
}

#undef APEX
#undef DEST
#undef ORG
#undef QIR_REC
