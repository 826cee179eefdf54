#include "geometry/L_ArrangementBoolean.h"

#include "geometry/L_PackedBoxTree.h"
#include "geometry/L_UnionFind.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace {

using i128 = __int128;
using u128 = unsigned __int128;
using u32 = std::uint32_t;

// Coordinates up to this magnitude keep every orientation test within 2^123.
constexpr std::int64_t MaxCoordinate = std::int64_t(1) << 60;
// More crossings than this would need more memory than a clip may take
// (about 250 bytes a crossing).
constexpr std::size_t MaxCrossings = 25'000'000;
constexpr u32 NoId = ~u32(0);

int Sign(i128 v) noexcept
{
    return (v > 0) - (v < 0);
}

i128 Cross(i128 ax, i128 ay, i128 bx, i128 by) noexcept
{
    return ax * by - ay * bx;
}

i128 Orient(const TIntXY& a, const TIntXY& b, const TIntXY& c) noexcept
{
    return Cross(i128(b.X) - a.X, i128(b.Y) - a.Y, i128(c.X) - a.X, i128(c.Y) - a.Y);
}

// Segments ab and cd cross at an inner point of both.
bool ProperlyCross(const TIntXY& a, const TIntXY& b, const TIntXY& c, const TIntXY& d) noexcept
{
    const int o1 = Sign(Orient(a, b, c)), o2 = Sign(Orient(a, b, d));
    const int o3 = Sign(Orient(c, d, a)), o4 = Sign(Orient(c, d, b));
    return o1 && o2 && o3 && o4 && o1 != o2 && o3 != o4;
}

// The 256-bit product of two unsigned 128-bit numbers, as (high, low).
struct TU256 {
    u128 Hi, Lo;
};

TU256 Multiply(u128 a, u128 b) noexcept
{
    const u128 M = ~std::uint64_t(0);
    const u128 a0 = a & M, a1 = a >> 64, b0 = b & M, b1 = b >> 64;
    const u128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u128 Mid = (p00 >> 64) + (p01 & M) + (p10 & M);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (Mid >> 64), (p00 & M) | (Mid << 64)};
}

// The sign of n1 / d1 - n2 / d2 for positive d1 and d2, exactly.
int CompareFractions(i128 n1, i128 d1, i128 n2, i128 d2) noexcept
{
    const int s1 = Sign(n1), s2 = Sign(n2);
    if (s1 != s2)
        return s1 < s2 ? -1 : 1;
    if (s1 == 0)
        return 0;
    const TU256 L = Multiply(u128(s1 < 0 ? -n1 : n1), u128(d2));
    const TU256 R = Multiply(u128(s2 < 0 ? -n2 : n2), u128(d1));
    const int c = L.Hi != R.Hi ? (L.Hi < R.Hi ? -1 : 1) : L.Lo != R.Lo ? (L.Lo < R.Lo ? -1 : 1) : 0;
    return s1 < 0 ? -c : c;
}

// A fraction with a positive denominator.
struct TFraction {
    i128 Num, Den;
};

struct TSide {
    TIntXY A, B;
    u32 NodeA, NodeB; // the vertex nodes at A and B
    std::uint8_t Operand; // 0 subject, 1 clip
    i128 Dx() const noexcept { return i128(B.X) - A.X; }
    i128 Dy() const noexcept { return i128(B.Y) - A.Y; }
};

// A crossing on a side: its position along the side (approximate, for the
// sort) and its number.
struct TOccurrence {
    double Key;
    u32 Crossing;
};

class TArrangement {
public:
    TArrangement(const TIntRingList& Subject, const TIntRingList& Clip, TClipMode Mode)
        : FMode(Mode), FSubject(Subject), FClip(Clip)
    {
        AddSides(Subject, 0);
        FSubjectSides = FSides.size();
        AddSides(Clip, 1);
    }

    TArrangementAnswer Run(std::size_t MinCrossings, std::vector<TIntPolygon>& Result)
    {
        if (FDegenerate)
            return TArrangementAnswer::Degenerate;
        FindCrossings();
        if (FOwnCrossings < MinCrossings)
            return TArrangementAnswer::Sparse;
        if (FTooMany)
            return TArrangementAnswer::TooLarge;
        if (FDegenerate)
            return TArrangementAnswer::Degenerate;
        if (FMode == cmIntersect && !Restrict())
            return TArrangementAnswer::Degenerate;
        if (FSides.empty())
            return TArrangementAnswer::Done; // nothing of either is left
        FindVertices();
        SortCuts();
        if (!BuildGraph() || !LinkComponents() || !LabelFaces())
            return TArrangementAnswer::Degenerate;
        Trace(Result);
        return TArrangementAnswer::Done;
    }

private:
    TClipMode FMode;
    const TIntRingList &FSubject, &FClip;
    std::vector<TSide> FSides;
    std::size_t FSubjectSides = 0; // the subject's sides come first
    std::vector<TIntXY> FVertices; // vertex node positions, sorted
    std::vector<std::pair<u32, u32>> FCrossings;
    // Vertices that lie inside a side: the side is cut there too.
    struct TTouch {
        u32 Side;
        TIntXY P;
    };
    std::vector<TTouch> FTouches;
    std::size_t FOwnCrossings = 0;
    bool FDegenerate = false, FTooMany = false;
    std::vector<TItemBox> FBoxes;
    TPackedBoxTree FTree;

    // Cuts along each side, in order (CSR by side): crossing c as c, the
    // vertex of touch j as crossings + j.
    std::vector<u32> FOccStart, FOcc;
    // The nodes are numbered along a space-filling curve, so that what lies
    // close together is stored close together.
    u32 FNodes = 0;
    std::vector<TIntXY> FNodeXY;   // by node, crossings rounded to the grid
    std::vector<u32> FVertexNode;  // by vertex
    // Pieces: the stretches of the sides between nodes.
    std::vector<u32> FFirstPiece, FFrom, FTo;
    std::vector<u32> FPieceAfter; // by cut: the piece of its side that follows it
    // Half-edges, numbered by the node they leave and round it counter-
    // clockwise (CSR by node): the other half of their piece, their side
    // (with Backward where they run against it) and the next one round the
    // face on their left.
    static constexpr u32 Backward = u32(1) << 31;
    std::vector<u32> FNodeStart, FTwin, FHalfSide, FOrigin, FNext;
    std::vector<u32> FFace;
    u32 FFaces = 0;
    std::vector<u32> FFaceFirst;   // by face: a half-edge of it
    std::vector<std::uint8_t> FIn; // by face: part of the result
    // Faces found to be one (the outer face of a part of the graph and the
    // face of the other parts it lies in), both ways, sorted.
    std::vector<std::pair<u32, u32>> FLinks;
    u32 FRoot = NoId; // the unbounded face

    // Vertices and crossings before cuts at one point are merged.
    u32 Nodes() const noexcept { return u32(FVertices.size() + FCrossings.size()); }
    const TSide& SideOf(u32 h) const noexcept { return FSides[FHalfSide[h] & ~Backward]; }
    // Direction of a half-edge.
    i128 HDx(u32 h) const noexcept { return FHalfSide[h] & Backward ? -SideOf(h).Dx() : SideOf(h).Dx(); }
    i128 HDy(u32 h) const noexcept { return FHalfSide[h] & Backward ? -SideOf(h).Dy() : SideOf(h).Dy(); }

    void AddSides(const TIntRingList& Rings, std::uint8_t Operand)
    {
        std::size_t Total = FSides.size();
        for (const TIntRing& Ring : Rings)
            Total += Ring.size();
        FSides.reserve(Total);
        for (const TIntRing& Ring : Rings) {
            const std::size_t n = Ring.size();
            if (n < 2)
                continue;
            for (std::size_t i = 0; i < n; ++i) {
                const TIntXY &A = Ring[i], &B = Ring[(i + 1) % n];
                if (std::max({std::abs(A.X), std::abs(A.Y)}) >= MaxCoordinate) {
                    FDegenerate = true;
                    return;
                }
                if (A == B)
                    continue;
                FSides.push_back({A, B, NoId, NoId, Operand});
            }
        }
    }

    struct TIntBox {
        std::int64_t X0, Y0, X1, Y1;
    };
    TIntBox BoxOf(std::size_t First, std::size_t Last) const noexcept
    {
        TIntBox B{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
                  std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
        for (std::size_t i = First; i < Last; ++i)
            for (const TIntXY& P : {FSides[i].A, FSides[i].B}) {
                B = {std::min(B.X0, P.X), std::min(B.Y0, P.Y), std::max(B.X1, P.X), std::max(B.Y1, P.Y)};
            }
        return B;
    }

    // An intersection lies within the box of each operand: each operand is
    // cut down to a box a little larger than the other's, which leaves out
    // the crossings beyond it. The parts of a ring outside the box are
    // moved onto the box's border (each point to the nearest point of the
    // box, after the ring is cut at the lines of the box's sides), which
    // keeps the even-odd state of every point inside the box; where those
    // stretches along the border overlap, they are replaced by the stretches
    // covered an odd number of times. False where the result is degenerate.
    bool Restrict()
    {
        if (FSubjectSides == 0 || FSubjectSides == FSides.size())
            return true;
        constexpr std::int64_t Margin = 16;
        TIntBox Boxes[2] = {BoxOf(FSubjectSides, FSides.size()), BoxOf(0, FSubjectSides)};
        for (TIntBox& B : Boxes) {
            B = {B.X0 - Margin, B.Y0 - Margin, B.X1 + Margin, B.Y1 + Margin};
            if (std::max({-B.X0, -B.Y0, B.X1, B.Y1}) >= MaxCoordinate)
                return true;
        }
        FSides.clear();
        FCrossings.clear();
        FTouches.clear();
        FOwnCrossings = 0;
        AddSidesWithin(FSubject, 0, Boxes[0]);
        FSubjectSides = FSides.size();
        AddSidesWithin(FClip, 1, Boxes[1]);
        FindCrossings();
        return !FDegenerate && !FTooMany;
    }

    void AddSidesWithin(const TIntRingList& Rings, std::uint8_t Operand, const TIntBox& Box)
    {
        auto Clamp = [&Box](TIntXY P) {
            return TIntXY{std::clamp(P.X, Box.X0, Box.X1), std::clamp(P.Y, Box.Y0, Box.Y1)};
        };
        // Stretches along the border: by side of the box (x = X0, x = X1,
        // y = Y0, y = Y1), their ends along it.
        std::vector<std::int64_t> Border[4];
        std::vector<TIntXY> Points;
        for (const TIntRing& Ring : Rings) {
            const std::size_t n = Ring.size();
            if (n < 2)
                continue;
            Points.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const TIntXY &A = Ring[i], &B = Ring[(i + 1) % n];
                Points.push_back(Clamp(A));
                // Where the side crosses the lines of the box's sides.
                struct TCut {
                    long double t;
                    int Line;
                } Cuts[4];
                int k = 0;
                const std::int64_t Lines[4] = {Box.X0, Box.X1, Box.Y0, Box.Y1};
                for (int l = 0; l < 4; ++l) {
                    const std::int64_t a = l < 2 ? A.X : A.Y, b = l < 2 ? B.X : B.Y;
                    if ((a < Lines[l] && b > Lines[l]) || (a > Lines[l] && b < Lines[l]))
                        Cuts[k++] = {static_cast<long double>(Lines[l] - a) / static_cast<long double>(b - a), l};
                }
                for (int c = 1; c < k; ++c) // at most four, in order along the side
                    for (int d = c; d > 0 && Cuts[d].t < Cuts[d - 1].t; --d)
                        std::swap(Cuts[d], Cuts[d - 1]);
                for (int c = 0; c < k; ++c) {
                    const long double t = Cuts[c].t;
                    TIntXY P{A.X + std::llroundl(static_cast<long double>(B.X - A.X) * t),
                             A.Y + std::llroundl(static_cast<long double>(B.Y - A.Y) * t)};
                    (Cuts[c].Line < 2 ? P.X : P.Y) = Lines[Cuts[c].Line];
                    Points.push_back(Clamp(P));
                }
            }
            for (std::size_t i = 0, m = Points.size(); i < m; ++i) {
                const TIntXY &A = Points[i], &B = Points[(i + 1) % m];
                if (A == B)
                    continue;
                const int Line = A.X == B.X && (A.X == Box.X0 || A.X == Box.X1) ? (A.X == Box.X0 ? 0 : 1)
                                 : A.Y == B.Y && (A.Y == Box.Y0 || A.Y == Box.Y1) ? (A.Y == Box.Y0 ? 2 : 3)
                                                                                  : -1;
                if (Line < 0) {
                    FSides.push_back({A, B, NoId, NoId, Operand});
                    continue;
                }
                Border[Line].push_back(Line < 2 ? A.Y : A.X);
                Border[Line].push_back(Line < 2 ? B.Y : B.X);
            }
        }
        // A point of the border lies under an odd number of stretches where
        // an odd number of their ends lie at or before it.
        for (int Line = 0; Line < 4; ++Line) {
            std::vector<std::int64_t>& Ends = Border[Line];
            std::sort(Ends.begin(), Ends.end());
            const std::int64_t At = Line == 0 ? Box.X0 : Line == 1 ? Box.X1 : Line == 2 ? Box.Y0 : Box.Y1;
            auto Point = [&](std::int64_t v) { return Line < 2 ? TIntXY{At, v} : TIntXY{v, At}; };
            bool bOdd = false;
            std::int64_t From = 0;
            for (std::size_t i = 0; i < Ends.size();) {
                std::size_t j = i;
                while (j < Ends.size() && Ends[j] == Ends[i])
                    ++j;
                if ((j - i) % 2) {
                    if (bOdd)
                        FSides.push_back({Point(From), Point(Ends[i]), NoId, NoId, Operand});
                    else
                        From = Ends[i];
                    bOdd = !bOdd;
                }
                i = j;
            }
        }
    }

    // Segment endpoint p lies on side s, strictly between its ends.
    static bool Inside(const TSide& s, const TIntXY& p) noexcept
    {
        return std::min(s.A.X, s.B.X) <= p.X && p.X <= std::max(s.A.X, s.B.X) && std::min(s.A.Y, s.B.Y) <= p.Y &&
               p.Y <= std::max(s.A.Y, s.B.Y) && !(p == s.A) && !(p == s.B);
    }

    void Classify(u32 i, u32 j)
    {
        const TSide &s = FSides[i], &t = FSides[j];
        const int o1 = Sign(Orient(s.A, s.B, t.A)), o2 = Sign(Orient(s.A, s.B, t.B));
        const int o3 = Sign(Orient(t.A, t.B, s.A)), o4 = Sign(Orient(t.A, t.B, s.B));
        if (o1 && o2 && o3 && o4) {
            if (o1 != o2 && o3 != o4) {
                if (FCrossings.size() + FTouches.size() >= MaxCrossings) {
                    FTooMany = true;
                    return;
                }
                FCrossings.push_back({std::min(i, j), std::max(i, j)});
                if (s.Operand == t.Operand)
                    ++FOwnCrossings;
            }
            return;
        }
        // Sides along one line that overlap are left to the library; an end
        // inside the other side cuts it there; a shared end is a node.
        const bool bCollinear = !o1 && !o2 && !o3 && !o4;
        const bool bInS[2] = {o1 == 0 && Inside(s, t.A), o2 == 0 && Inside(s, t.B)};
        const bool bInT[2] = {o3 == 0 && Inside(t, s.A), o4 == 0 && Inside(t, s.B)};
        if (bCollinear && (bInS[0] || bInS[1] || bInT[0] || bInT[1] || (s.A == t.A && s.B == t.B) ||
                           (s.A == t.B && s.B == t.A))) {
            FDegenerate = true;
            return;
        }
        if (FCrossings.size() + FTouches.size() + 2 >= MaxCrossings) {
            FTooMany = true;
            return;
        }
        if (bInS[0])
            FTouches.push_back({i, t.A});
        if (bInS[1])
            FTouches.push_back({i, t.B});
        if (bInT[0])
            FTouches.push_back({j, s.A});
        if (bInT[1])
            FTouches.push_back({j, s.B});
    }

    void FindCrossings()
    {
        const std::size_t n = FSides.size();
        FBoxes.resize(n);
        std::vector<int> Ids(n);
        for (std::size_t i = 0; i < n; ++i) {
            const TSide& s = FSides[i];
            FBoxes[i] = {double(std::min(s.A.X, s.B.X)), double(std::min(s.A.Y, s.B.Y)),
                         double(std::max(s.A.X, s.B.X)), double(std::max(s.A.Y, s.B.Y))};
            Ids[i] = int(i);
        }
        FTree.Build(FBoxes, Ids);
        FTree.Pairs([](int, int) { return false; },
                    [this](int a, int b) {
                        if (!FDegenerate && !FTooMany)
                            Classify(u32(a), u32(b));
                    });
    }

    // The position of cut c (a crossing or a touch) along side s, as a
    // fraction of its length.
    TFraction Param(u32 s, u32 c) const noexcept
    {
        if (c >= FCrossings.size()) {
            const TSide& S = FSides[s];
            const TIntXY& P = FTouches[c - FCrossings.size()].P;
            return {(i128(P.X) - S.A.X) * S.Dx() + (i128(P.Y) - S.A.Y) * S.Dy(), S.Dx() * S.Dx() + S.Dy() * S.Dy()};
        }
        const TSide &S = FSides[FCrossings[c].first], &T = FSides[FCrossings[c].second];
        const i128 qx = i128(T.A.X) - S.A.X, qy = i128(T.A.Y) - S.A.Y;
        i128 Den = Cross(S.Dx(), S.Dy(), T.Dx(), T.Dy());
        i128 Num = s == FCrossings[c].first ? Cross(qx, qy, T.Dx(), T.Dy()) : Cross(qx, qy, S.Dx(), S.Dy());
        if (Den < 0) {
            Den = -Den;
            Num = -Num;
        }
        return {Num, Den};
    }

    // The position of crossing c along side s in doubles, and a bound of its
    // error; a bound of infinity where the doubles cannot tell.
    double ApproxParam(u32 s, u32 c, double& Error) const noexcept
    {
        constexpr double U = 4 * std::numeric_limits<double>::epsilon();
        const TSide &S = FSides[FCrossings[c].first], &T = FSides[FCrossings[c].second];
        const double qx = double(T.A.X - S.A.X), qy = double(T.A.Y - S.A.Y);
        const double sx = double(S.B.X - S.A.X), sy = double(S.B.Y - S.A.Y);
        const double tx = double(T.B.X - T.A.X), ty = double(T.B.Y - T.A.Y);
        const double Den = sx * ty - sy * tx, DenError = U * (std::fabs(sx * ty) + std::fabs(sy * tx));
        const bool bFirst = s == FCrossings[c].first;
        const double a = qx * (bFirst ? ty : sy), b = qy * (bFirst ? tx : sx);
        const double Num = a - b, NumError = U * (std::fabs(a) + std::fabs(b));
        if (!(std::fabs(Den) > 2 * DenError)) {
            Error = std::numeric_limits<double>::infinity();
            return 0;
        }
        const double t = Num / Den;
        Error = (NumError + std::fabs(t) * DenError) / (std::fabs(Den) - DenError) + U * std::fabs(t);
        return t;
    }

    TIntXY CrossingPoint(u32 c) const noexcept
    {
        const u32 s = FCrossings[c].first;
        {
            const TSide& S = FSides[s];
            double Error = 0;
            const double t = ApproxParam(s, c, Error);
            const double dx = double(S.B.X - S.A.X), dy = double(S.B.Y - S.A.Y);
            if ((std::fabs(dx) + std::fabs(dy)) * Error < 0.25)
                return {S.A.X + std::int64_t(std::floor(dx * t + 0.5)), S.A.Y + std::int64_t(std::floor(dy * t + 0.5))};
        }
        const TFraction F = Param(s, c);
        const TSide& S = FSides[s];
        const long double t = static_cast<long double>(F.Num) / static_cast<long double>(F.Den);
        return {S.A.X + std::llroundl(static_cast<long double>(S.Dx()) * t),
                S.A.Y + std::llroundl(static_cast<long double>(S.Dy()) * t)};
    }

    // The vertex nodes: the sides' ends, sorted.
    void FindVertices()
    {
        FVertices.reserve(2 * FSides.size());
        for (const TSide& s : FSides) {
            FVertices.push_back(s.A);
            FVertices.push_back(s.B);
        }
        std::sort(FVertices.begin(), FVertices.end(), LessXY);
        FVertices.erase(std::unique(FVertices.begin(), FVertices.end()), FVertices.end());
        for (TSide& s : FSides) {
            s.NodeA = VertexOf(s.A);
            s.NodeB = VertexOf(s.B);
        }
    }
    static bool LessXY(const TIntXY& a, const TIntXY& b) noexcept { return a.X != b.X ? a.X < b.X : a.Y < b.Y; }
    u32 VertexOf(const TIntXY& p) const
    {
        return u32(std::lower_bound(FVertices.begin(), FVertices.end(), p, LessXY) - FVertices.begin());
    }
    // The node a cut lies on before cuts at one point are merged.
    u32 CutNode(u32 c) const
    {
        return c < FCrossings.size() ? u32(FVertices.size() + c) : VertexOf(FTouches[c - FCrossings.size()].P);
    }

    // The cuts along every side, in order. Cuts at one point (more than two
    // sides through it, or a crossing at a vertex) become one node.
    void SortCuts()
    {
        // A vertex inside a side is found once for each side that ends there.
        std::sort(FTouches.begin(), FTouches.end(), [](const TTouch& a, const TTouch& b) {
            return a.Side != b.Side ? a.Side < b.Side : a.P.X != b.P.X ? a.P.X < b.P.X : a.P.Y < b.P.Y;
        });
        FTouches.erase(std::unique(FTouches.begin(), FTouches.end(),
                                   [](const TTouch& a, const TTouch& b) { return a.Side == b.Side && a.P == b.P; }),
                       FTouches.end());
        const std::size_t n = FSides.size(), k = FCrossings.size(), Cuts = 2 * k + FTouches.size();
        FOccStart.assign(n + 1, 0);
        for (const auto& [s, t] : FCrossings) {
            ++FOccStart[s + 1];
            ++FOccStart[t + 1];
        }
        for (const TTouch& T : FTouches)
            ++FOccStart[T.Side + 1];
        std::partial_sum(FOccStart.begin(), FOccStart.end(), FOccStart.begin());
        std::vector<TOccurrence> Occ(Cuts);
        {
            std::vector<u32> Fill(FOccStart.begin(), FOccStart.end() - 1);
            // Keys within 1e-12 are ordered exactly below: a key from doubles
            // serves where it is known to 1e-14.
            auto Add = [&](u32 s, u32 c) {
                double Error = 1;
                double Key = c < k ? ApproxParam(s, c, Error) : 0;
                if (!(Error < 1e-14)) {
                    const TFraction F = Param(s, c);
                    Key = double(static_cast<long double>(F.Num) / static_cast<long double>(F.Den));
                }
                Occ[Fill[s]++] = {Key, c};
            };
            for (u32 c = 0; c < k; ++c) {
                Add(FCrossings[c].first, c);
                Add(FCrossings[c].second, c);
            }
            for (u32 j = 0; j < FTouches.size(); ++j)
                Add(FTouches[j].Side, u32(k + j));
        }
        FMerged = TUnionFind<u32>(Nodes());
        for (u32 s = 0; s < n; ++s) {
            auto Less = [&](const TOccurrence& a, const TOccurrence& b) {
                if (std::fabs(a.Key - b.Key) > 1e-12)
                    return a.Key < b.Key;
                if (a.Crossing == b.Crossing)
                    return false;
                const TFraction Fa = Param(s, a.Crossing), Fb = Param(s, b.Crossing);
                return CompareFractions(Fa.Num, Fa.Den, Fb.Num, Fb.Den) < 0;
            };
            std::sort(Occ.begin() + FOccStart[s], Occ.begin() + FOccStart[s + 1], Less);
            for (u32 i = FOccStart[s] + 1; i < FOccStart[s + 1]; ++i) {
                const TOccurrence &a = Occ[i - 1], &b = Occ[i];
                if (std::fabs(a.Key - b.Key) > 1e-12)
                    continue;
                const TFraction Fa = Param(s, a.Crossing), Fb = Param(s, b.Crossing);
                if (CompareFractions(Fa.Num, Fa.Den, Fb.Num, Fb.Den) == 0)
                    FMerged.Unite(CutNode(a.Crossing), CutNode(b.Crossing));
            }
        }
        FOcc.resize(Cuts);
        for (std::size_t i = 0; i < Cuts; ++i)
            FOcc[i] = Occ[i].Crossing;
    }
    TUnionFind<u32> FMerged{0}; // nodes at one point

    // The nodes in the order of a space-filling curve: the cells of a grid
    // over them, each with a few nodes, in Morton order.
    void NumberNodes()
    {
        const u32 V = u32(FVertices.size()), N0 = Nodes();
        std::vector<u32> Root(N0);
        std::vector<TIntXY> XY(N0);
        std::int64_t X0 = std::numeric_limits<std::int64_t>::max(), Y0 = X0, X1 = -X0, Y1 = -X0;
        for (u32 v = 0; v < N0; ++v) {
            Root[v] = FMerged.Find(v);
            if (Root[v] != v)
                continue;
            XY[v] = v < V ? FVertices[v] : CrossingPoint(v - V);
            X0 = std::min(X0, XY[v].X);
            X1 = std::max(X1, XY[v].X);
            Y0 = std::min(Y0, XY[v].Y);
            Y1 = std::max(Y1, XY[v].Y);
        }
        int Bits = 1;
        while (Bits < 15 && (std::size_t(1) << (2 * Bits + 2)) < N0)
            ++Bits;
        int Shift = 0;
        while (((std::max(X1 - X0, Y1 - Y0)) >> Shift) >= (std::int64_t(1) << Bits))
            ++Shift;
        auto Spread = [](u32 x) {
            x = (x | (x << 8)) & 0x00FF00FFu;
            x = (x | (x << 4)) & 0x0F0F0F0Fu;
            x = (x | (x << 2)) & 0x33333333u;
            return (x | (x << 1)) & 0x55555555u;
        };
        std::vector<u32> Keys(N0);
        std::vector<u32> Count((std::size_t(1) << (2 * Bits)) + 1, 0);
        for (u32 v = 0; v < N0; ++v)
            if (Root[v] == v) {
                Keys[v] = Spread(u32((XY[v].X - X0) >> Shift)) | Spread(u32((XY[v].Y - Y0) >> Shift)) << 1;
                ++Count[Keys[v] + 1];
            }
        std::partial_sum(Count.begin(), Count.end(), Count.begin());
        FNodes = Count.back();
        FNodeXY.resize(FNodes);
        std::vector<u32> NewId(N0);
        for (u32 v = 0; v < N0; ++v)
            if (Root[v] == v) {
                NewId[v] = Count[Keys[v]]++;
                FNodeXY[NewId[v]] = XY[v];
            }
        for (u32 v = 0; v < N0; ++v)
            Root[v] = NewId[Root[v]];
        FVertexNode.assign(Root.begin(), Root.begin() + V);
        FNodeOf = std::move(Root);
    }
    std::vector<u32> FNodeOf; // by vertex or crossing: its node

    // The pieces and the half-edges round every node; false where two sides
    // leave a node in one direction (they overlap).
    bool BuildGraph()
    {
        NumberNodes();
        const std::size_t n = FSides.size();
        auto NodeAt = [&](u32 c) {
            return c < FCrossings.size() ? FNodeOf[FVertices.size() + c]
                                         : FVertexNode[VertexOf(FTouches[c - FCrossings.size()].P)];
        };

        // Pieces; cuts at one point leave none between them.
        std::vector<u32> PieceSide;
        FFirstPiece.resize(n + 1);
        FFrom.reserve(FOcc.size() + n);
        FTo.reserve(FOcc.size() + n);
        PieceSide.reserve(FOcc.size() + n);
        FPieceAfter.resize(FOcc.size());
        for (u32 s = 0; s < n; ++s) {
            FFirstPiece[s] = u32(FFrom.size());
            u32 At = FVertexNode[FSides[s].NodeA];
            for (u32 o = FOccStart[s]; o < FOccStart[s + 1]; ++o) {
                const u32 X = NodeAt(FOcc[o]);
                if (X != At) {
                    FFrom.push_back(At);
                    FTo.push_back(X);
                    PieceSide.push_back(s);
                    At = X;
                }
                FPieceAfter[o] = u32(FFrom.size());
            }
            FFrom.push_back(At);
            FTo.push_back(FVertexNode[FSides[s].NodeB]);
            PieceSide.push_back(s);
        }
        FFirstPiece[n] = u32(FFrom.size());
        const std::size_t Pieces = FFrom.size(), H = 2 * Pieces;

        FNodeStart.assign(FNodes + 1, 0);
        for (u32 q = 0; q < Pieces; ++q) {
            ++FNodeStart[FFrom[q] + 1];
            ++FNodeStart[FTo[q] + 1];
        }
        std::partial_sum(FNodeStart.begin(), FNodeStart.end(), FNodeStart.begin());
        FTwin.resize(H);
        FHalfSide.resize(H);
        FOrigin.resize(H);
        {
            std::vector<u32> Fill(FNodeStart.begin(), FNodeStart.end() - 1);
            for (u32 q = 0; q < Pieces; ++q) {
                const u32 a = Fill[FFrom[q]]++, b = Fill[FTo[q]]++;
                FTwin[a] = b;
                FTwin[b] = a;
                FHalfSide[a] = PieceSide[q];
                FHalfSide[b] = PieceSide[q] | Backward;
                FOrigin[a] = FFrom[q];
                FOrigin[b] = FTo[q];
            }
        }
        // Round a node: counter-clockwise from the direction of +x. The
        // half-edges move to their places and their twins follow them.
        bool bSame = false;
        auto Upper = [](i128 dx, i128 dy) { return dy > 0 || (dy == 0 && dx > 0); };
        auto Less = [&](u32 a, u32 b) {
            const i128 ax = HDx(a), ay = HDy(a), bx = HDx(b), by = HDy(b);
            const bool ua = Upper(ax, ay), ub = Upper(bx, by);
            if (ua != ub)
                return ua;
            const i128 c = Cross(ax, ay, bx, by);
            bSame = bSame || (c == 0 && a != b);
            return c > 0;
        };
        std::vector<u32> Order, Twins, Sides;
        for (u32 v = 0; v < FNodes; ++v) {
            const u32 First = FNodeStart[v], Last = FNodeStart[v + 1];
            Order.resize(Last - First);
            std::iota(Order.begin(), Order.end(), First);
            std::sort(Order.begin(), Order.end(), Less);
            Twins.clear();
            Sides.clear();
            for (const u32 h : Order) {
                Twins.push_back(FTwin[h]);
                Sides.push_back(FHalfSide[h]);
            }
            for (u32 i = 0; i < Order.size(); ++i) {
                FTwin[First + i] = Twins[i];
                FHalfSide[First + i] = Sides[i];
                FTwin[Twins[i]] = First + i;
            }
        }
        if (bSame)
            return false;
        // The half-edge after h round the face on its left leaves h's end
        // next clockwise from h's twin.
        FNext.resize(H);
        for (u32 v = 0; v < FNodes; ++v)
            for (u32 i = FNodeStart[v], Last = FNodeStart[v + 1]; i < Last; ++i)
                FNext[FTwin[i]] = i == FNodeStart[v] ? Last - 1 : i - 1;

        // The faces: the cycles of Next.
        FFace.assign(H, NoId);
        for (u32 h = 0; h < H; ++h) {
            if (FFace[h] != NoId)
                continue;
            u32 e = h;
            do {
                FFace[e] = FFaces;
                e = FNext[e];
            } while (e != h);
            FFaceFirst.push_back(h);
            ++FFaces;
        }
        return true;
    }

    // Each connected part of the graph lies in a face of the other parts
    // (or outside all of them): its outer face is that face. It is found by
    // a ray from the part's lowest leftmost vertex towards -x: the nearest
    // piece of another part it meets. False where the ray meets a vertex or
    // a crossing.
    bool LinkComponents()
    {
        const u32 V = u32(FVertices.size());
        TUnionFind<u32> Parts(FNodes);
        for (u32 q = 0; q < FFrom.size(); ++q)
            Parts.Unite(FFrom[q], FTo[q]);
        u32 Unbounded = NoId;
        std::vector<std::uint8_t> Seen(FNodes, 0);
        for (u32 Vertex = 0; Vertex < V; ++Vertex) {
            const u32 v = FVertexNode[Vertex];
            const u32 Part = Parts.Find(v);
            if (Seen[Part] || FNodeStart[v] == FNodeStart[v + 1])
                continue;
            Seen[Part] = 1;
            // The lowest leftmost vertex of a part (the vertices are sorted):
            // every side leaves it towards +x or straight up. Left of the
            // most counter-clockwise of them lies the outer face.
            u32 Best = FNodeStart[v];
            for (u32 h = FNodeStart[v] + 1; h < FNodeStart[v + 1]; ++h)
                if (Cross(HDx(Best), HDy(Best), HDx(h), HDy(h)) > 0)
                    Best = h;
            const u32 Outer = FFace[Best];
            const TIntXY P = FVertices[Vertex];
            u32 Hit = NoId;
            TFraction HitX{0, 1};
            bool bBad = false;
            const TItemBox Ray{-std::numeric_limits<double>::max(), double(P.Y), double(P.X), double(P.Y)};
            FTree.Query(Ray, [&](int Id) {
                const TSide& s = FSides[std::size_t(Id)];
                if (Parts.Find(FVertexNode[s.NodeA]) == Part)
                    return false;
                if ((s.A.Y == P.Y && s.A.X < P.X) || (s.B.Y == P.Y && s.B.X < P.X)) {
                    bBad = true;
                    return true;
                }
                if ((s.A.Y > P.Y) == (s.B.Y > P.Y))
                    return false;
                const int o = Sign(Orient(s.A, s.B, P));
                if ((s.Dy() > 0 && o >= 0) || (s.Dy() < 0 && o <= 0))
                    return false; // P not right of the side
                TFraction X{i128(s.A.X) * s.Dy() + (i128(P.Y) - s.A.Y) * s.Dx(), s.Dy()};
                if (X.Den < 0) {
                    X.Num = -X.Num;
                    X.Den = -X.Den;
                }
                const int c = Hit == NoId ? 1 : CompareFractions(X.Num, X.Den, HitX.Num, HitX.Den);
                if (c == 0) {
                    bBad = true;
                    return true;
                }
                if (c > 0) {
                    Hit = u32(Id);
                    HitX = X;
                }
                return false;
            });
            if (bBad)
                return false;
            if (Hit == NoId) {
                if (Unbounded == NoId)
                    Unbounded = Outer;
                else
                    Link(Unbounded, Outer);
                continue;
            }
            // The piece of the side that the ray meets: the crossings on the
            // side before the point met.
            const TSide& s = FSides[Hit];
            TFraction At{i128(P.Y) - s.A.Y, s.Dy()};
            if (At.Den < 0) {
                At.Num = -At.Num;
                At.Den = -At.Den;
            }
            u32 Lo = FOccStart[Hit], Hi = FOccStart[Hit + 1];
            while (Lo < Hi) {
                const u32 Mid = Lo + (Hi - Lo) / 2;
                const TFraction F = Param(Hit, FOcc[Mid]);
                const int c = CompareFractions(F.Num, F.Den, At.Num, At.Den);
                if (c == 0)
                    return false;
                if (c < 0)
                    Lo = Mid + 1;
                else
                    Hi = Mid;
            }
            const u32 Piece = Lo == FOccStart[Hit] ? FFirstPiece[Hit] : FPieceAfter[Lo - 1];
            u32 Along = FNodeStart[FFrom[Piece]];
            while (FHalfSide[Along] != Hit || FOrigin[FTwin[Along]] != FTo[Piece])
                ++Along;
            // P lies left of the half-edge that runs down the piece.
            Link(Outer, FFace[s.Dy() < 0 ? Along : FTwin[Along]]);
        }
        std::sort(FLinks.begin(), FLinks.end());
        FRoot = Unbounded;
        return FRoot != NoId;
    }
    void Link(u32 a, u32 b)
    {
        FLinks.push_back({a, b});
        FLinks.push_back({b, a});
    }

    // The even-odd state of every face in both operands, from the unbounded
    // face (outside both) across the pieces: a piece of the subject changes
    // the first, one of the clip the second. Linked faces are one.
    bool LabelFaces()
    {
        constexpr std::uint8_t Unset = 0xFF;
        std::vector<std::uint8_t> State(FFaces, Unset);
        std::vector<u32> Queue{FRoot};
        Queue.reserve(FFaces);
        State[FRoot] = 0;
        auto Reach = [&](u32 f, std::uint8_t S) {
            if (State[f] == Unset) {
                State[f] = S;
                Queue.push_back(f);
                return true;
            }
            return State[f] == S;
        };
        for (std::size_t q = 0; q < Queue.size(); ++q) {
            const u32 f = Queue[q];
            const std::uint8_t S = State[f];
            u32 e = FFaceFirst[f];
            do {
                if (!Reach(FFace[FTwin[e]], S ^ (SideOf(e).Operand == 0 ? 1 : 2)))
                    return false;
                e = FNext[e];
            } while (e != FFaceFirst[f]);
            if (!FLinks.empty())
                for (auto L = std::lower_bound(FLinks.begin(), FLinks.end(), std::pair<u32, u32>(f, 0));
                     L != FLinks.end() && L->first == f; ++L)
                    if (!Reach(L->second, S))
                        return false;
        }
        if (Queue.size() != FFaces)
            return false;
        FIn.resize(FFaces);
        for (u32 f = 0; f < FFaces; ++f)
            FIn[f] = InClipResult(FMode, State[f] & 1, State[f] & 2) ? 1 : 0;
        return true;
    }

    bool Boundary(u32 h) const noexcept { return FIn[FFace[h]] && !FIn[FFace[FTwin[h]]]; }


    // The boundary of the result, the result on its left: at every node the
    // walk turns to the next boundary half-edge clockwise, through the
    // faces of the result. Cycles of one connected region (faces of the
    // result next to each other across pieces) make one polygon: the one of
    // the largest area its outline, the others its holes.
    void Trace(std::vector<TIntPolygon>& Result)
    {
        const std::size_t H = FFace.size();
        TUnionFind<u32> Regions(FFaces);
        for (const auto& [a, b] : FLinks)
            Regions.Unite(a, b);
        if (FMode == cmUnion || FMode == cmXOR) // elsewhere no two faces of the result share a piece
            for (u32 h = 0; h < H; ++h)
                if (FIn[FFace[h]] && FIn[FFace[FTwin[h]]])
                    Regions.Unite(FFace[h], FFace[FTwin[h]]);

        std::vector<TIntXY> Points;
        std::vector<std::size_t> CycleStart{0};
        std::vector<u32> CycleRegion;
        std::vector<std::uint8_t> Used(H, 0);
        for (u32 h = 0; h < H; ++h) {
            if (Used[h] || !Boundary(h))
                continue;
            const std::size_t First = Points.size();
            u32 e = h;
            do {
                Used[e] = 1;
                const TIntXY P = FNodeXY[FOrigin[e]];
                if (Points.size() == First || !(Points.back() == P))
                    Points.push_back(P);
                e = FNext[e];
                while (!Boundary(e))
                    e = FNext[FTwin[e]];
            } while (e != h);
            while (Points.size() > First + 1 && Points.back() == Points[First])
                Points.pop_back();
            if (Points.size() - First < 3) {
                Points.resize(First);
                continue;
            }
            CycleStart.push_back(Points.size());
            CycleRegion.push_back(Regions.Find(FFace[h]));
        }
        std::vector<u32>().swap(FNext);
        std::vector<u32>().swap(FFace);

        // A region of one cycle is a polygon without holes; the cycles of
        // the others are gathered by region.
        const std::size_t Cycles = CycleRegion.size();
        std::vector<u32> PerRegion(FFaces, 0);
        for (const u32 r : CycleRegion)
            ++PerRegion[r];
        std::vector<u32> Order;
        Result.reserve(Result.size() + Cycles);
        for (u32 c = 0; c < Cycles; ++c) {
            if (PerRegion[CycleRegion[c]] == 1)
                Result.push_back({TIntRing(Points.begin() + std::ptrdiff_t(CycleStart[c]),
                                           Points.begin() + std::ptrdiff_t(CycleStart[c + 1])),
                                  {}});
            else
                Order.push_back(c);
        }
        std::stable_sort(Order.begin(), Order.end(), [&](u32 a, u32 b) { return CycleRegion[a] < CycleRegion[b]; });
        const std::size_t Grouped = Order.size();
        auto Ring = [&](u32 c) {
            return TIntRing(Points.begin() + std::ptrdiff_t(CycleStart[c]),
                            Points.begin() + std::ptrdiff_t(CycleStart[c + 1]));
        };
        auto Area = [&](u32 c) {
            const TIntXY O = Points[CycleStart[c]];
            long double A = 0;
            for (std::size_t i = CycleStart[c] + 1; i + 1 < CycleStart[c + 1]; ++i)
                A += static_cast<long double>(Cross(i128(Points[i].X) - O.X, i128(Points[i].Y) - O.Y,
                                                    i128(Points[i + 1].X) - O.X, i128(Points[i + 1].Y) - O.Y));
            return A;
        };
        for (std::size_t g = 0; g < Grouped;) {
            std::size_t e = g + 1;
            while (e < Grouped && CycleRegion[Order[e]] == CycleRegion[Order[g]])
                ++e;
            std::size_t Outline = g;
            if (e - g > 1) {
                long double Largest = Area(Order[g]);
                for (std::size_t i = g + 1; i < e; ++i) {
                    const long double A = Area(Order[i]);
                    if (A > Largest) {
                        Largest = A;
                        Outline = i;
                    }
                }
            }
            TIntPolygon Polygon{Ring(Order[Outline]), {}};
            for (std::size_t i = g; i < e; ++i)
                if (i != Outline)
                    Polygon.Holes.push_back(Ring(Order[i]));
            Result.push_back(std::move(Polygon));
            g = e;
        }
    }
};

} // namespace

bool FewSelfCrossings(const TIntXY* Points, const std::size_t* RingEnds, std::size_t Rings, std::size_t Limit)
{
    const std::size_t n = Rings ? RingEnds[Rings - 1] : 0;
    if (n * (n - 1) / 2 < Limit)
        return true;
    // Side i runs from point i to the next point of its ring.
    thread_local std::vector<u32> Next;
    Next.resize(n);
    for (std::size_t r = 0, First = 0; r < Rings; First = RingEnds[r++])
        for (std::size_t i = First; i < RingEnds[r]; ++i)
            Next[i] = u32(i + 1 < RingEnds[r] ? i + 1 : First);
    double X0 = std::numeric_limits<double>::max(), Y0 = X0, X1 = -X0, Y1 = -X0, Extent = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TIntXY &A = Points[i], &B = Points[Next[i]];
        const double ax = double(A.X), ay = double(A.Y);
        X0 = std::min(X0, ax);
        X1 = std::max(X1, ax);
        Y0 = std::min(Y0, ay);
        Y1 = std::max(Y1, ay);
        Extent += std::fabs(double(B.X) - ax) + std::fabs(double(B.Y) - ay);
    }
    const double Cell = std::max({Extent / double(n), std::sqrt((X1 - X0) * (Y1 - Y0) / double(4 * n)), 1.0});
    const double Inv = 1 / Cell;
    const auto Columns = u32((X1 - X0) * Inv) + 1, Rows = u32((Y1 - Y0) * Inv) + 1;
    if (double(Columns) * double(Rows) > double(8 * n + 64))
        return false;
    struct TRange {
        u32 C0, R0, C1, R1;
    };
    thread_local std::vector<TRange> Ranges;
    thread_local std::vector<u32> Start, In;
    Ranges.resize(n);
    Start.assign(std::size_t(Columns) * Rows + 1, 0);
    std::size_t Entries = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TIntXY &A = Points[i], &B = Points[Next[i]];
        TRange& R = Ranges[i];
        R.C0 = std::min(Columns - 1, u32((double(std::min(A.X, B.X)) - X0) * Inv));
        R.C1 = std::min(Columns - 1, u32((double(std::max(A.X, B.X)) - X0) * Inv));
        R.R0 = std::min(Rows - 1, u32((double(std::min(A.Y, B.Y)) - Y0) * Inv));
        R.R1 = std::min(Rows - 1, u32((double(std::max(A.Y, B.Y)) - Y0) * Inv));
        Entries += std::size_t(R.C1 - R.C0 + 1) * (R.R1 - R.R0 + 1);
        if (Entries > 8 * n)
            return false;
        for (u32 r = R.R0; r <= R.R1; ++r)
            for (u32 c = R.C0; c <= R.C1; ++c)
                ++Start[std::size_t(r) * Columns + c + 1];
    }
    std::partial_sum(Start.begin(), Start.end(), Start.begin());
    In.resize(Entries);
    for (std::size_t i = 0; i < n; ++i) {
        const TRange& R = Ranges[i];
        for (u32 r = R.R0; r <= R.R1; ++r)
            for (u32 c = R.C0; c <= R.C1; ++c)
                In[Start[std::size_t(r) * Columns + c]++] = u32(i);
    }
    // Start[c] is now the end of cell c. Each pair is tested in the first
    // cell both meet; neighbouring sides of a ring are not tested.
    std::size_t Tests = 0, Crossings = 0;
    u32 From = 0;
    for (std::size_t c = 0; c + 1 < Start.size(); ++c) {
        const u32 To = Start[c];
        for (u32 a = From; a < To; ++a) {
            const u32 i = In[a];
            const TRange& Ra = Ranges[i];
            for (u32 b = a + 1; b < To; ++b) {
                const u32 j = In[b];
                const TRange& Rb = Ranges[j];
                if (std::size_t(std::max(Ra.R0, Rb.R0)) * Columns + std::max(Ra.C0, Rb.C0) != c || Next[i] == j ||
                    Next[j] == i)
                    continue;
                const TIntXY &A = Points[i], &B = Points[Next[i]], &C = Points[j], &D = Points[Next[j]];
                if (std::max(A.X, B.X) < std::min(C.X, D.X) || std::max(C.X, D.X) < std::min(A.X, B.X) ||
                    std::max(A.Y, B.Y) < std::min(C.Y, D.Y) || std::max(C.Y, D.Y) < std::min(A.Y, B.Y))
                    continue;
                if (++Tests > 32 * n)
                    return false;
                if (ProperlyCross(A, B, C, D) && ++Crossings >= Limit)
                    return false;
            }
        }
        From = To;
    }
    return true;
}

TArrangementAnswer ArrangementBoolean(const TIntRingList& Subject, const TIntRingList& Clip, TClipMode Mode,
                                      std::size_t MinCrossings, std::vector<TIntPolygon>& Result)
{
    Result.clear();
    TArrangement Arrangement(Subject, Clip, Mode);
    return Arrangement.Run(MinCrossings, Result);
}
