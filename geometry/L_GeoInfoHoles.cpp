// TGeometry: joining a hole into an outline through a bridge, and splitting
// the holes out of an outline that runs through a repeated vertex.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PointReferenceList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Marks the vertices whose position (within Eps in x and y, as
// TPointComparer(Eps) groups positions) another vertex shares; false when
// none does.
bool RepeatedPositions(const TGeoPointArray& Points, double Eps, std::vector<char>& bRepeated)
{
    const std::size_t N = Points.size();
    bRepeated.assign(N, 0);
    // The positions in x-then-y order, compared exactly. Where no two
    // different positions come within the tolerance (in x, or in y at the
    // same x), the tolerant comparer orders and groups them the same way, and
    // the exact order gives the groups.
    std::vector<std::pair<TRPoint, int>> Order(N);
    bool bPlain = true;
    for (std::size_t i = 0; i < N && bPlain; ++i) {
        Order[i] = {Points[i].Pos(), int(i)};
        bPlain = !std::isnan(Order[i].first.x) && !std::isnan(Order[i].first.y);
    }
    const double T = Eps != 0.0 ? Eps : 1e-12;
    if (bPlain) {
        std::sort(Order.begin(), Order.end(), [](const auto& A, const auto& B) {
            return A.first.x < B.first.x || (A.first.x == B.first.x && A.first.y < B.first.y);
        });
        bool bAny = false;
        for (std::size_t k = 1; k < N && bPlain; ++k) {
            const TRPoint& A = Order[k - 1].first;
            const TRPoint& B = Order[k].first;
            if (A.x == B.x && A.y == B.y) {
                bRepeated[std::size_t(Order[k - 1].second)] = bRepeated[std::size_t(Order[k].second)] = 1;
                bAny = true;
            } else {
                bPlain = A.x != B.x ? B.x - A.x > T : B.y - A.y > T;
            }
        }
        if (bPlain)
            return bAny;
        // Positions within the tolerance of each other, no coordinate
        // that is not a number: grouped as the point map groups them
        // (GroupByKeptPosition), without building one.
        std::vector<TRPoint> Sorted(N);
        std::vector<int> Index(N);
        for (std::size_t i = 0; i < N; ++i) {
            Sorted[i] = Order[i].first;
            Index[i] = Order[i].second;
        }
        const std::vector<int> Group = GroupByKeptPosition(Sorted, T);
        std::vector<int> Members(N, 0);
        for (const int g : Group)
            ++Members[std::size_t(g)];
        bool bShares = false;
        for (std::size_t k = 0; k < N; ++k) {
            const bool bShared = Members[std::size_t(Group[k])] > 1;
            bRepeated[std::size_t(Index[k])] = bShared ? 1 : 0;
            bShares = bShares || bShared;
        }
        return bShares;
    }
    // Positions of which some coordinate is not a number: grouped by the
    // point map itself.
    TPointReferenceList<int> Refs(Eps);
    Refs.SetCapacity(int(N));
    for (const TGeoPoint& P : Points)
        Refs.Prepare(P.Pos());
    if (Refs.Count() == int(N))
        return false;
    std::vector<TPointReferenceList<int>::TPointReference*> RefOf(N, nullptr);
    for (std::size_t i = 0; i < N; ++i)
        RefOf[i] = Refs.Add(Points[i].Pos(), int(i));
    for (std::size_t i = 0; i < N; ++i)
        bRepeated[i] = RefOf[i]->List().Count() > 1 ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------------------
// Splitting many holes off a large ring
//
// ExtractOneHole walks the whole ring for each hole it splits off (it sorts
// the positions, removes duplicates and spikes, copies the rest), so a ring
// holding hundreds of holes costs their number times its length. On a large
// ring whose distinct positions lie well apart, TLinkedRing takes the same
// steps on a linked ring, touching only what each step changes:
//  - positions are compared by group (exact equality): two distinct
//    positions differ by more than every tolerance the steps use (the
//    grouping's, the spike test's 1e-12, the duplicate test's) in x or in y,
//    on the ring and on every ring made of its vertices, so each tolerant
//    comparison gives what the exact one gives; the visits of one position
//    are one point (heights too), so a duplicate is a repeated group;
//  - a vertex that shares its position with no other keeps doing so as
//    vertices go, so the walk to the next pinch resumes where the last ended;
//  - the pinch's second visit is looked for from both sides, and only the
//    shorter part is copied: the other's area is the ring's less the copy's,
//    known to within a bound far below the difference that decides which
//    part is the hole;
//  - the ring has no duplicate and no spike but at the joint where a part
//    was cut out: RemoveSpikes itself runs on a stand-in of the ring's ends
//    and the vertices about the joint.
// A step outside these (a spike left over, deletions reaching past the
// stand-in, an area too close to call, a ring grown small) is left to
// ExtractOneHole, on the ring written back.

// Rings smaller than this are split by ExtractOneHole alone.
constexpr std::size_t ManyVertices = 64;
// The vertices on either side of a joint, and at either end of a ring, that
// the removal of spikes is replayed on.
constexpr int JointReach = 16;
constexpr int EndReach = 32;
// Splits that make building a linked ring worth it.
constexpr int FewSplits = 4;

class TLinkedRing {
public:
    enum TState { rsSplittable, rsNotNow, rsNever };

    // Builds the ring from APoints; rsNever when they are too few, not all
    // finite, or when two distinct positions come within the tolerances;
    // rsNotNow when the ring has a duplicate or a spike.
    TState Build(const TGeoPointArray& APoints)
    {
        const std::size_t N = APoints.size();
        if (N < ManyVertices)
            return rsNever;
        FPts = APoints;
        double MinX = FPts[0].x, MaxX = MinX, MinY = FPts[0].y, MaxY = MinY, Ulp = 0;
        for (const TGeoPoint& P : FPts) {
            if (!std::isfinite(P.x) || !std::isfinite(P.y))
                return rsNever;
            // Copies: the vertex is packed.
            const double x = P.x, y = P.y;
            MinX = std::min(MinX, x);
            MaxX = std::max(MaxX, x);
            MinY = std::min(MinY, y);
            MaxY = std::max(MaxY, y);
            Ulp = std::max(Ulp, P.Pos().ULP());
        }
        const double W = MaxX - MinX, H = MaxY - MinY, D = std::max(W, H);
        // Wider than the grouping tolerance (the largest ulp, at least
        // 1e-12), the spike test's 1e-12 and the duplicate test's four ulp
        // of the extent, with the rounding of coordinates taken relative to
        // the centre.
        const double Gap = 4 * std::max(Ulp, 1e-12) + 8 * 4 * TRPoint{W, H}.ULP() + 8 * ULP(D);
        FCx = (MinX + MaxX) / 2;
        FCy = (MinY + MaxY) / 2;

        std::vector<int> Order(N);
        for (std::size_t i = 0; i < N; ++i)
            Order[i] = int(i);
        std::sort(Order.begin(), Order.end(), [this](int A, int B) {
            const TGeoPoint &P = FPts[std::size_t(A)], &Q = FPts[std::size_t(B)];
            return P.x < Q.x || (P.x == Q.x && P.y < Q.y);
        });
        // Two distinct positions must differ by more than Gap in x or in y:
        // along each run of equal x the neighbours differ in y by more, and
        // no position of a run within Gap in x has a y within Gap.
        FGroup.assign(N, 0);
        FMembers.clear();
        FRepeated = 0;
        std::vector<std::size_t> Runs; // the start of each run of equal x
        for (std::size_t k = 0; k < N; ++k) {
            const TGeoPoint& B = FPts[std::size_t(Order[k])];
            if (k == 0 || FPts[std::size_t(Order[k - 1])].x != B.x) {
                Runs.push_back(k);
                FMembers.push_back(0);
            } else if (const TGeoPoint& A = FPts[std::size_t(Order[k - 1])]; A.y != B.y) {
                if (!(B.y - A.y > Gap))
                    return rsNever;
                FMembers.push_back(0);
            }
            const int G = int(FMembers.size()) - 1;
            // The visits of a position are one point (the removal of
            // duplicates compares heights too).
            if (FMembers[std::size_t(G)] > 0) {
                const TGeoPoint& A = FPts[std::size_t(Order[k - 1])];
                if (!(A.z == B.z && A.g == B.g && A.HeightDef == B.HeightDef))
                    return rsNever;
            } else if (!std::isfinite(B.z) || !std::isfinite(B.g)) {
                return rsNever;
            }
            FGroup[std::size_t(Order[k])] = G;
            if (++FMembers[std::size_t(G)] == 2)
                ++FRepeated;
        }
        Runs.push_back(N);
        const auto YOf = [&](std::size_t k) { return FPts[std::size_t(Order[k])].y; };
        for (std::size_t r = 0; r + 1 < Runs.size(); ++r) {
            const double X = FPts[std::size_t(Order[Runs[r]])].x;
            for (std::size_t t = r + 1; t + 1 < Runs.size() && !(FPts[std::size_t(Order[Runs[t]])].x - X > Gap); ++t) {
                for (std::size_t k = Runs[r]; k < Runs[r + 1]; ++k) {
                    std::size_t Lo = Runs[t], Hi = Runs[t + 1];
                    while (Lo < Hi) {
                        const std::size_t Mid = (Lo + Hi) / 2;
                        if (YOf(Mid) < YOf(k) - Gap)
                            Lo = Mid + 1;
                        else
                            Hi = Mid;
                    }
                    if (Lo < Runs[t + 1] && !(YOf(Lo) > YOf(k) + Gap))
                        return rsNever;
                }
            }
        }
        FNext.resize(N);
        FPrev.resize(N);
        FArea = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const std::size_t j = i + 1 < N ? i + 1 : 0;
            FNext[i] = int(j);
            FPrev[j] = int(i);
            FArea += Cross(int(i), int(j));
            if (FGroup[i] == FGroup[j] || FGroup[i] == FGroup[(i + 2) % N])
                return rsNotNow;
        }
        FHead = 0;
        FSize = N;
        FAlive.assign(N, 1);
        FInAny.assign(N, 0);
        FInTail.assign(N, 0);
        FStamp = 0;
        // The rounding of the shoelace sums, this ring's and the estimate's,
        // stays far below this.
        FAreaSlack = 16 * double(N) * double(N) * std::numeric_limits<double>::epsilon() * D * D;
        return rsSplittable;
    }

    // Splits holes off as ExtractOneHole would, one after another, adding
    // them to AHoles; ATidy removes a ring's spikes and duplicates
    // (TGeometry::RemoveSpikes). Where ExtractOneHole keeps the part cut out
    // as the outline and makes the rest a hole (the part's area being the
    // larger), the part goes to APending and the ring goes on as that hole.
    // True when no repeated position is left (ExtractOneHole would find
    // nothing), false when the next split is left to ExtractOneHole. ASplit
    // counts the splits.
    template <class TTidy>
    bool Split(TGeometryList& AHoles, THeightDefinition AHeightDef, const TTidy& ATidy, int& ASplit,
               std::vector<std::unique_ptr<TGeometry>>& APending)
    {
        ASplit = 0;
        int Start = -1, Resume = -1;
        bool bClean = true;
        std::vector<int> Gone, Tail;
        while (FRepeated > 0) {
            if (FSize < ManyVertices)
                return false;
            if (Start < 0) {
                // The walk starts at the first vertex whose position the ring
                // passes once.
                int v = FHead;
                for (std::size_t k = 0; k < FSize && Repeated(v); ++k)
                    v = Next(v);
                if (Repeated(v))
                    return false;
                Start = Resume = v;
            }
            // The pinch: the first repeated vertex of the walk.
            int p1 = Resume;
            while (!Repeated(p1)) {
                p1 = Next(p1);
                if (p1 == Start)
                    return false;
            }
            const int Pinch = FGroup[std::size_t(p1)];
            const int q = Next(p1), Last = Prev(Start);
            // Its second visit p2, looked for ahead from q and, when the
            // position has no other visit, back from the walk's last vertex
            // too: the part found first is the shorter. The hole part runs
            // from q to p2, the outline part from Start to p1 and from after
            // p2 to the last vertex (Tail, backwards).
            int p2 = -1;
            bool bHoleAhead = true;
            Tail.clear();
            for (int f = q, b = Last;;) {
                if (FGroup[std::size_t(f)] == Pinch) {
                    p2 = f;
                    break;
                }
                f = Next(f);
                if (f == Start)
                    return false;
                if (FMembers[std::size_t(Pinch)] == 2) {
                    if (FGroup[std::size_t(b)] == Pinch) {
                        p2 = b;
                        bHoleAhead = false;
                        break;
                    }
                    Tail.push_back(b);
                    b = Prev(b);
                }
            }
            const int After = Next(p2);

            // The shorter part as ExtractOneHole builds it: it becomes the
            // hole when its area is the smaller one (the rest's area is the
            // ring's less its own).
            auto Part = std::make_unique<TGeometry>(gsPolygon, AHeightDef);
            double PartArea = 0;
            std::size_t PartCount = 0;
            const auto Take = [&](int v, int w) {
                Part->Add(FPts[std::size_t(v)]);
                PartArea += Cross(v, w);
                ++PartCount;
            };
            if (bHoleAhead) {
                for (int v = q; v != p2; v = Next(v))
                    Take(v, Next(v));
                Take(p2, q);
            } else {
                for (int v = Start; v != p1; v = Next(v))
                    Take(v, Next(v));
                int v = p1;
                for (auto It = Tail.rbegin(); It != Tail.rend(); v = *It++)
                    Take(v, *It);
                Take(v, Start);
            }
            if (FSize - PartCount < ManyVertices)
                return false;
            ATidy(*Part);
            const double Rest = FArea - PartArea;
            // ExtractOneHole keeps the part of the larger area (the outline
            // part when both are equal).
            const double PartAbs = Part->Area(), RestAbs = std::fabs(Rest) / 2;
            const bool bPartIsHole = PartAbs < RestAbs - FAreaSlack;
            if (!bPartIsHole && !(PartAbs > RestAbs + FAreaSlack))
                return false;

            // The rest's ring: with the hole part gone, from the walk's start;
            // with the outline part gone, from q. Its joint runs from Joint to
            // JointNext.
            const int NewHead = bHoleAhead ? Start : q;
            const int NewTail = bHoleAhead ? (After == Start ? p1 : Last) : p2;
            const int Joint = bHoleAhead ? p1 : p2;
            const int JointNext = bHoleAhead ? After : q;
            const auto NextNew = [&](int v) { return v == Joint ? JointNext : v == NewTail ? NewHead : Next(v); };
            const auto PrevNew = [&](int v) { return v == JointNext ? Joint : v == NewHead ? NewTail : Prev(v); };
            int NewFirst = NewHead;
            if (!SettleJoint(NewHead, NewTail, Joint, NextNew, PrevNew, ATidy, Gone, NewFirst, bClean))
                return false;

            if (bHoleAhead) {
                for (int v = q; v != After;) {
                    const int w = Next(v);
                    Forget(v);
                    v = w;
                }
                Link(p1, After);
            } else {
                for (int v = Start; v != q;) {
                    const int w = Next(v);
                    Forget(v);
                    v = w;
                }
                for (const int v : Tail)
                    Forget(v);
                Link(p2, q);
            }
            for (const int v : Gone) {
                Link(Prev(v), Next(v));
                Forget(v);
            }
            FHead = NewFirst;
            FArea = Rest;
            ++ASplit;
            if (bPartIsHole && bHoleAhead && FHead == Start) {
                // The vertices from the start to where the stand-in began
                // before the joint still pass their position once.
                Resume = FAlive[std::size_t(FJointStart)] ? FJointStart : Start;
            } else {
                Start = -1;
            }
            if (!bPartIsHole) {
                // The part is the outline from here on and the ring a hole:
                // the ring's holes come first, then the ring, then the part's.
                APending.push_back(std::move(Part));
            } else if (Part->Count() > 2) {
                Part->ExtractHoles(&AHoles);
                AHoles.Add(Part.release());
            }
            if (!bClean)
                return false;
        }
        return true;
    }

    // The ring's vertices from its first on, of height definition AHeightDef.
    void WriteBack(TGeoPointArray& APoints, THeightDefinition AHeightDef) const
    {
        APoints.clear();
        APoints.reserve(FSize);
        int v = FHead;
        for (std::size_t k = 0; k < FSize; ++k, v = FNext[std::size_t(v)]) {
            APoints.push_back(FPts[std::size_t(v)]);
            APoints.back().SetHeightDef(AHeightDef);
        }
    }

    // The ring's vertices from its first on, as a polygon of height
    // definition AHeightDef.
    std::unique_ptr<TGeometry> Ring(THeightDefinition AHeightDef) const
    {
        auto G = std::make_unique<TGeometry>(gsPolygon, AHeightDef);
        int v = FHead;
        for (std::size_t k = 0; k < FSize; ++k, v = Next(v))
            G->Add(FPts[std::size_t(v)]);
        return G;
    }

private:
    int Next(int v) const { return FNext[std::size_t(v)]; }
    int Prev(int v) const { return FPrev[std::size_t(v)]; }
    void Link(int v, int w)
    {
        FNext[std::size_t(v)] = w;
        FPrev[std::size_t(w)] = v;
    }
    bool Repeated(int v) const { return FMembers[std::size_t(FGroup[std::size_t(v)])] > 1; }

    // Twice the signed area of the triangle of the centre and vertices a, b.
    double Cross(int a, int b) const
    {
        const TGeoPoint &A = FPts[std::size_t(a)], &B = FPts[std::size_t(b)];
        return (A.x - FCx) * (B.y - FCy) - (B.x - FCx) * (A.y - FCy);
    }

    void Forget(int v)
    {
        if (--FMembers[std::size_t(FGroup[std::size_t(v)])] == 1)
            --FRepeated;
        FAlive[std::size_t(v)] = 0;
        --FSize;
    }

    // RemoveSpikes (by ATidy) on the ring that runs from AHead to ATail along
    // ANext / APrev and has no spike or duplicate but about AJoint: it runs
    // on a stand-in of the ring's first and last vertices and those about
    // the joint, each position standing for its group, the stretches in
    // between (where nothing changes) standing as three positions of their
    // own. AGone is left as the vertices deleted, AFirst as the ring's first
    // vertex after, ASpikeFree false when a spike is left over. False when a
    // deletion would reach a stretch left out.
    template <class TNext, class TPrev, class TTidy>
    bool SettleJoint(int AHead, int ATail, int AJoint, const TNext& ANext, const TPrev& APrev, const TTidy& ATidy,
                     std::vector<int>& AGone, int& AFirst, bool& ASpikeFree)
    {
        AGone.clear();
        ++FStamp;
        const auto Mark = [&](int v, std::vector<unsigned>& AMarks) { AMarks[std::size_t(v)] = FStamp; };
        const auto Marked = [&](int v, const std::vector<unsigned>& AMarks) { return AMarks[std::size_t(v)] == FStamp; };
        for (int v = AHead, k = 0; k < EndReach; ++k, v = ANext(v))
            Mark(v, FInAny);
        int TailStart = ATail;
        for (int k = 0; k < EndReach; ++k) {
            Mark(TailStart, FInAny);
            Mark(TailStart, FInTail);
            if (k + 1 < EndReach)
                TailStart = APrev(TailStart);
        }
        int JointStart = AJoint;
        for (int k = 0; k < JointReach && JointStart != AHead; ++k)
            JointStart = APrev(JointStart);
        int v = JointStart;
        for (;; v = ANext(v)) {
            Mark(v, FInAny);
            if (v == AJoint)
                break;
        }
        for (int k = 0; k < JointReach && v != ATail; ++k) {
            v = ANext(v);
            Mark(v, FInAny);
        }
        FJointStart = JointStart;

        // The stand-in: the marked vertices from the head on, in ring order;
        // a stretch of unmarked ones becomes three positions of their own.
        FSeq.clear();
        bool bJointTaken = false;
        for (v = AHead;;) {
            while (Marked(v, FInAny)) {
                bJointTaken = bJointTaken || v == JointStart;
                FSeq.push_back(v);
                if (v == ATail)
                    break;
                v = ANext(v);
            }
            if (v == ATail && !FSeq.empty() && FSeq.back() == ATail)
                break;
            FSeq.insert(FSeq.end(), 3, -1);
            v = !bJointTaken && !Marked(JointStart, FInTail) ? JointStart : TailStart;
            if (Marked(v, FInAny) && std::find(FSeq.begin(), FSeq.end(), v) != FSeq.end())
                return false;
        }
        TGeometry Stand(gsPolygon, hdUserDefined);
        double Own = 0;
        for (const int v : FSeq)
            Stand.Add(v < 0 ? --Own : double(FGroup[std::size_t(v)]), 0, 0, 0);
        // The vertices next to a left-out stretch must stay.
        const std::size_t M = FSeq.size();
        std::vector<int> Keep;
        for (std::size_t k = 0; k < M; ++k) {
            if (FSeq[k] < 0)
                continue;
            for (std::size_t d = 1; d <= 2; ++d)
                if ((k >= d && FSeq[k - d] < 0) || (k + d < M && FSeq[k + d] < 0))
                    Keep.push_back(FSeq[k]);
        }
        ATidy(Stand);
        // What stays is in the stand-in's order (deletions only): matched
        // to it from the front. Visits of one position are one point, so it
        // does not matter which of them a match takes.
        ++FStamp;
        std::size_t j = 0;
        Own = 0;
        for (const TGeoPoint& P : Stand) {
            while (j < M && (FSeq[j] < 0 ? --Own : double(FGroup[std::size_t(FSeq[j])])) != P.x)
                ++j;
            if (j == M)
                return false;
            if (FSeq[j] < 0) {
                ++j;
                continue;
            }
            Mark(FSeq[j], FInTail);
            if (&P == &*Stand.begin())
                AFirst = FSeq[j];
            ++j;
        }
        if (Stand.Count() < 3 || Stand.First().x < 0)
            return false;
        for (const int v : Keep)
            if (!Marked(v, FInTail))
                return false;
        std::size_t Stretches = 0;
        for (const TGeoPoint& P : Stand)
            Stretches += P.x < 0 ? 1 : 0;
        if (Stretches != std::size_t(std::count(FSeq.begin(), FSeq.end(), -1)))
            return false;
        for (const int v : FSeq)
            if (v >= 0 && !Marked(v, FInTail))
                AGone.push_back(v);
        // Left as ExtractOneHole's next pass expects it: no duplicate, no
        // spike.
        ASpikeFree = true;
        const int S = Stand.Count();
        for (int i = 0; i < S; ++i) {
            const double a = Stand.GetPoint(i).x;
            ASpikeFree = ASpikeFree && a != Stand.GetPoint((i + 1) % S).x && a != Stand.GetPoint((i + 2) % S).x;
        }
        return true;
    }

    TGeoPointArray FPts;
    std::vector<int> FGroup, FMembers, FNext, FPrev, FSeq;
    std::vector<char> FAlive;
    // Marks of the current step: FStamp where set.
    std::vector<unsigned> FInAny, FInTail;
    unsigned FStamp = 0;
    int FJointStart = -1;
    int FRepeated = 0;
    int FHead = 0;
    std::size_t FSize = 0;
    double FCx = 0, FCy = 0, FArea = 0, FAreaSlack = 0;
};

} // namespace

bool TGeometry::InsertHole(TGeometry& AHole)
{
    if (!AHole.Closed() || AHole.Count() < 3 || FPoints.size() < 3 || !Bounds().ContainsRect(AHole.Bounds()))
        return false;
    int Leftmost;
    const TRPoint Start = AHole.GetLeftMostPoint(Leftmost).Pos();
    bool OnEdge = false;
    if (!IsPointInside(Start, OnEdge))
        return false;
    const std::size_t N = FPoints.size();
    bool Cut = false;
    TRPoint Bridge;
    std::size_t At = 0;
    if (OnEdge) {
        // The hole touches this outline at its leftmost vertex: it is joined
        // in there, through a bridge of no length.
        for (std::size_t i = 0; i < N && !Cut; ++i) {
            if (LineAt(int(i)).ToRLine().ContainsPoint(Start)) {
                Cut = true;
                Bridge = Start;
                At = (i + 1) % N;
            }
        }
    } else {
        // The bridge runs from the hole's leftmost vertex to the nearest cut
        // of this outline towards decreasing x.
        // A side whose y-range stays clear of the ray's line, or that lies
        // wholly to the right of its start, cannot be hit (the hit the ray
        // finds lies on its line within far less than RayReach, or at its
        // start or its point 100 to the left, on an end within 1e-6 of the
        // side): such sides are passed over before the exact test.
        constexpr double RayReach = 1e-5;
        const TRay Ray = TRay::CreateInfinite(Start, std::numbers::pi);
        for (std::size_t i = 0; i < N; ++i) {
            // Copies: the vertex is packed.
            const TRPoint S1 = FPoints[i].Pos(), S2 = FPoints[(i + 1) % N].Pos();
            if (std::min(S1.y, S2.y) > Start.y + RayReach || std::max(S1.y, S2.y) < Start.y - RayReach ||
                std::min(S1.x, S2.x) > Start.x + RayReach)
                continue;
            TRPoint P;
            if (Ray.Intersects(LineAt(int(i)).ToRLine(), P) && (!Cut || P.x > Bridge.x)) {
                Cut = true;
                Bridge = P;
                At = (i + 1) % N;
            }
        }
    }
    if (!Cut)
        return false;
    AHole.ShiftNodes(Leftmost);
    if (AHole.IsClockwise())
        AHole.Reverse();

    TGeoPointArray Inserted;
    Inserted.reserve(AHole.FPoints.size() + 3);
    if (OnEdge) {
        // Out from the touching vertex, once round the hole and back to it;
        // where an outline vertex lies there, that vertex is the one.
        const std::size_t Before = (At + N - 1) % N;
        if (FPoints[At].Pos().SameAs(Start, 0.0))
            At = At + 1;
        else if (!FPoints[Before].Pos().SameAs(Start, 0.0))
            Inserted.push_back(AHole.FPoints.front());
        Inserted.insert(Inserted.end(), AHole.FPoints.begin() + 1, AHole.FPoints.end());
        Inserted.push_back(AHole.FPoints.front());
    } else {
        TGeoPoint B;
        B.Clear();
        B.SetPos(Bridge);
        Inserted.push_back(B);
        Inserted.insert(Inserted.end(), AHole.FPoints.begin(), AHole.FPoints.end());
        Inserted.push_back(AHole.FPoints.front());
        Inserted.push_back(B);
    }
    for (TGeoPoint& P : Inserted)
        P.SetHeightDef(FHeightDef);
    FPoints.insert(FPoints.begin() + std::ptrdiff_t(At), Inserted.begin(), Inserted.end());
    return true;
}

void TGeometry::RemoveSpikes()
{
    bool Changed = true;
    const TPointComparer Exact(0);
    while (Changed) {
        Changed = false;
        int i = 0;
        while (i < Count() && Count() >= 3) {
            const int n = Count();
            if (Exact.Compare(FPoints[std::size_t(i)].Pos(), FPoints[std::size_t((i + 2) % n)].Pos()) == 0) {
                // Vertex i + 1 is the tip of a spike of no width.
                Delete((i + 1) % n);
                if (i > 0)
                    --i;
                Changed = true;
            } else {
                ++i;
            }
        }
        RemoveDuplicatePoints();
    }
}

bool TGeometry::ExtractOneHole(TGeometryList* ExtractedHoles)
{
    if (FShape != gsPolygon)
        return false;
    RemoveDuplicatePoints();
    const int N = Count();
    if (N < 4)
        return false;

    // Which vertices share their position with another.
    const double e = ULPPrecision();
    std::vector<char> bRepeated;
    if (!RepeatedPositions(FPoints, e, bRepeated))
        return false;
    auto Repeated = [&](int i) { return bRepeated[std::size_t(i)] != 0; };

    // Walk the ring from a vertex that is not repeated: the part between the
    // two visits of the first repeated position is the hole.
    int Start = N - 1;
    for (int i = 0; i < N; ++i) {
        if (!Repeated(i)) {
            Start = i;
            break;
        }
    }
    auto O = std::make_unique<TGeometry>(gsPolygon, FHeightDef);
    auto H = std::make_unique<TGeometry>(gsPolygon, FHeightDef);
    enum { BeforeHole, InHole, AfterHole } State = BeforeHole;
    TRPoint Pinch;
    for (int k = 0; k < N; ++k) {
        const TGeoPoint& V = FPoints[std::size_t((Start + k) % N)];
        switch (State) {
        case BeforeHole:
            O->Add(V);
            if (Repeated((Start + k) % N)) {
                Pinch = V.Pos();
                State = InHole;
            }
            break;
        case InHole:
            H->Add(V);
            if (V.Pos().SameAs(Pinch, e))
                State = AfterHole;
            break;
        case AfterHole:
            O->Add(V);
            break;
        }
    }
    if (O->Count() == N)
        return false;

    Clear();
    O->RemoveSpikes();
    H->RemoveSpikes();
    if (H->Area() > O->Area())
        std::swap(O, H);
    if (ExtractedHoles && H->Count() > 2) {
        H->ExtractHoles(ExtractedHoles);
        ExtractedHoles->Add(H.release());
    }
    AddGeo(*O, gamAdd);
    return true;
}

bool TGeometry::ExtractHoles(TGeometryList* ExtractedHoles)
{
    // The first hole as always.
    if (!ExtractOneHole(ExtractedHoles))
        return false;
    // Without a list, one hole per call.
    if (!ExtractedHoles)
        return true;
    // With one every hole is split off: on a large ring by TLinkedRing as
    // long as it can, by ExtractOneHole in between and on small rings. A
    // ring of a few holes (most are) is split by the plain walk alone, as
    // building a linked ring costs about one walk: TLinkedRing takes over
    // after FewSplits of them. A ring on which it gets few splits done
    // before it leaves the next to ExtractOneHole is given to it again after
    // 1, 2, 4, ... more.
    bool bLinked = FShape == gsPolygon;
    int Skip = FewSplits, Wait = 1;
    for (;;) {
        if (bLinked && Skip == 0) {
            TLinkedRing Ring;
            const TLinkedRing::TState State = Ring.Build(FPoints);
            bLinked = State != TLinkedRing::rsNever;
            int Split = 0;
            if (State == TLinkedRing::rsSplittable) {
                std::vector<std::unique_ptr<TGeometry>> Pending;
                const bool bDone = Ring.Split(
                    *ExtractedHoles, FHeightDef, [](TGeometry& AHole) { AHole.RemoveSpikes(); }, Split, Pending);
                if (Pending.empty()) {
                    if (Split > 0)
                        Ring.WriteBack(FPoints, FHeightDef);
                    if (bDone)
                        return true;
                } else {
                    // The ring became a hole of the last part kept: its holes
                    // and it go first, then each kept part's holes, and each
                    // kept part but the first, which is this outline.
                    std::unique_ptr<TGeometry> Hole = Ring.Ring(FHeightDef);
                    if (!bDone)
                        Hole->ExtractHoles(ExtractedHoles);
                    ExtractedHoles->Add(Hole.release());
                    while (!Pending.empty()) {
                        std::unique_ptr<TGeometry> Kept = std::move(Pending.back());
                        Pending.pop_back();
                        Kept->ExtractHoles(ExtractedHoles);
                        if (!Pending.empty())
                            ExtractedHoles->Add(Kept.release());
                        else
                            FPoints = std::move(Kept->FPoints);
                    }
                    return true;
                }
            }
            if (Split < FewSplits) {
                Skip = Wait;
                Wait *= 2;
            } else {
                Wait = 1;
            }
        } else if (Skip > 0) {
            --Skip;
        }
        if (!ExtractOneHole(ExtractedHoles))
            return true;
    }
}
