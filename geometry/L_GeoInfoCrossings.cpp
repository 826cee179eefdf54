// TGeometry: the search for crossing segments and the repair that untangles
// them.
//
// The segments' bounds go into a packed R-tree. The first crossing (the
// lowest segment index that crosses another) is found by a traversal of the
// tree against itself, which tests only segments whose bounds meet and
// leaves out the subtrees that cannot hold a lower index than the one found
// so far: O(n log n + m) for n segments and m pairs of meeting bounds, about
// O(n log n) for an outline without crossings.
//
// The repair reverses the vertices between two crossing segments (a 2-opt
// move): the segments in between keep their end points (they only run the
// other way and change their index), and only the two crossing segments are
// replaced. A segment whose search found no partner is marked free, and stays
// free until one of the new segments of a later move crosses it; the scan for
// the next crossing skips free segments instead of searching them again. So
// every search of a segment either finds a crossing (one per move) or frees
// the segment (once, and again only after a new segment crossed it), and a
// search costs O(log n) plus the segments whose bounds meet the searched one.
// The new segments wait in a short list beside the tree, which is packed
// again when the list grows long.
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PackedBoxTree.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The segments of a vertex ring under stable edge numbers. An edge keeps its
// end points (in a fixed order, so that the crossing test of two edges does
// not depend on their direction or index) for as long as it exists.
class TCrossingSearch {
public:
    TCrossingSearch(const TGeoPointArray& Points, int LineCount) : FPoints(Points), FLines(LineCount)
    {
        const std::size_t N = std::size_t(std::max(LineCount, 0));
        FEdgeAt.resize(N);
        for (int k = 0; k < LineCount; ++k) {
            FEdgeAt[std::size_t(k)] = k;
            NewEdge(Segment(k));
        }
        Pack();
    }

    // The lowest segment index I that crosses another segment (which lies
    // beyond it), and the first such partner J the search finds. Only before
    // any move, while edge numbers are segment indexes.
    bool FindFirst(int& I, int& J)
    {
        int Best = FLines;
        auto Skip = [&](int LowA, int LowB) { return std::min(LowA, LowB) >= Best; };
        auto Visit = [&](int A, int B) {
            const int Low = std::min(A, B);
            if (Low < Best && Cross(A, B)) {
                Best = Low;
                J = std::max(A, B);
            }
        };
        FTree.Pairs(Skip, Visit);
        if (Best >= FLines)
            return false;
        I = Best;
        return true;
    }

    // 2-opt moves on the lowest crossing segment and its first partner until
    // nothing crosses or Lines moves are made. Points is the array the search
    // was made on.
    //
    // An edge is marked free once a search found no partner for it; it stays
    // free until a new edge crosses it. The segments below Next are free, so
    // the lowest crossing segment is the first one from Next on that is not
    // free and has a partner, and every partner of it lies beyond it.
    void Untangle(TGeoPointArray& Points)
    {
        // The segments below the first crossing one are free.
        int Next = 0, Moves = 0, J = 0;
        if (!FindFirst(Next, J))
            return;
        for (int k = 0; k < Next; ++k)
            FFree[std::size_t(k)] = 1;
        while (Moves < FLines) {
            while (Next < FLines && FFree[std::size_t(FEdgeAt[std::size_t(Next)])])
                ++Next;
            if (Next >= FLines)
                break;
            const int I = Next, EI = FEdgeAt[std::size_t(I)];
            int EJ = -1;
            if (!FirstPartner(EI, EJ)) {
                FFree[std::size_t(EI)] = 1;
                ++Next;
                continue;
            }
            const int J = FIndexOf[std::size_t(EJ)];
            Kill(EI);
            Kill(EJ);
            std::reverse(Points.begin() + I + 1, Points.begin() + J + 1);
            std::reverse(FEdgeAt.begin() + I + 1, FEdgeAt.begin() + J);
            for (int k = I + 1; k < J; ++k)
                FIndexOf[std::size_t(FEdgeAt[std::size_t(k)])] = k;
            const int NI = NewEdge(Segment(I)), NJ = NewEdge(Segment(J));
            FEdgeAt[std::size_t(I)] = NI;
            FEdgeAt[std::size_t(J)] = NJ;
            FIndexOf[std::size_t(NI)] = I;
            FIndexOf[std::size_t(NJ)] = J;

            // Free edges that cross a new one are free no longer; the next
            // move may lie at one of them below I.
            Next = I;
            for (const int New : {NI, NJ}) {
                Visit(New, [&](int Other) {
                    if (FFree[std::size_t(Other)] && Cross(New, Other)) {
                        FFree[std::size_t(Other)] = 0;
                        Next = std::min(Next, FIndexOf[std::size_t(Other)]);
                    }
                    return false;
                });
            }
            ++Moves;
            if (FExtra.size() > FRepackAt)
                Pack();
        }
    }

private:
    TRLine Segment(int k) const
    {
        const std::size_t N = FPoints.size();
        const std::size_t i = std::size_t(k);
        return {FPoints[i].Pos(), FPoints[i + 1 < N ? i + 1 : 0].Pos()};
    }

    int NewEdge(TRLine L)
    {
        if (L.P2.x < L.P1.x || (L.P2.x == L.P1.x && L.P2.y < L.P1.y))
            L.Reverse();
        const int Edge = int(FEdges.size());
        FEdges.push_back(L);
        FBoxes.push_back(TItemBox::Of(L));
        FAlive.push_back(1);
        FFree.push_back(0);
        FIndexOf.push_back(int(FIndexOf.size()));
        // A segment with a non-finite coordinate crosses nothing.
        if (FBoxes.back().Finite())
            FExtra.push_back(Edge);
        return Edge;
    }

    void Kill(int Edge)
    {
        FAlive[std::size_t(Edge)] = 0;
        const auto It = std::find(FExtra.begin(), FExtra.end(), Edge);
        if (It != FExtra.end()) {
            *It = FExtra.back();
            FExtra.pop_back();
        }
    }

    // The living edges go into the tree; the list of new edges is emptied.
    void Pack()
    {
        std::vector<int> Ids;
        Ids.reserve(FEdges.size());
        for (std::size_t e = 0; e < FEdges.size(); ++e) {
            if (FAlive[e] && FBoxes[e].Finite())
                Ids.push_back(int(e));
        }
        FTree.Build(FBoxes, Ids);
        FExtra.clear();
        FRepackAt = 64 + 4 * std::size_t(std::sqrt(double(Ids.size())));
    }

    // Two edges cross at an inner point of both. The test is made in the
    // order of the edge numbers, so that its answer is the same for both.
    bool Cross(int E1, int E2) const
    {
        const TRLine& A = FEdges[std::size_t(std::min(E1, E2))];
        const TRLine& B = FEdges[std::size_t(std::max(E1, E2))];
        if (SameSide(A, B) || SameSide(B, A))
            return false;
        return A.Intersect(B).DoCross;
    }

    // Both ends of B lie clearly on one side of A's carrier: the two cannot
    // cross. A cheap test before the intersection; near the carrier, or with
    // values that overflow, it leaves the decision to the intersection.
    static bool SameSide(const TRLine& A, const TRLine& B) noexcept
    {
        const double dx = A.P2.x - A.P1.x, dy = A.P2.y - A.P1.y;
        auto Side = [&](const TRPoint& P, double& Bound) {
            const double px = P.x - A.P1.x, py = P.y - A.P1.y;
            const double l = dx * py, r = dy * px;
            Bound = 1e-12 * (std::fabs(l) + std::fabs(r));
            return l - r;
        };
        double B1 = 0, B2 = 0;
        const double S1 = Side(B.P1, B1), S2 = Side(B.P2, B2);
        return (S1 > B1 && S2 > B2) || (S1 < -B1 && S2 < -B2);
    }

    // Calls Check for the other living edges whose bounds meet those of
    // Edge, until it returns true; true when it did.
    template <class TCheck>
    bool Visit(int Edge, TCheck&& Check)
    {
        const TItemBox& Box = FBoxes[std::size_t(Edge)];
        if (!Box.Finite())
            return false;
        auto Candidate = [&](int Other) { return Other != Edge && FAlive[std::size_t(Other)] && Check(Other); };
        if (FTree.Query(Box, Candidate))
            return true;
        for (const int Other : FExtra) {
            if (Box.Meets(FBoxes[std::size_t(Other)]) && Candidate(Other))
                return true;
        }
        return false;
    }

    // The first edge the search finds that crosses Edge.
    bool FirstPartner(int Edge, int& Partner)
    {
        return Visit(Edge, [&](int Other) {
            if (!Cross(Edge, Other))
                return false;
            Partner = Other;
            return true;
        });
    }

    const TGeoPointArray& FPoints;
    int FLines;
    std::vector<TRLine> FEdges; // by edge number, ends in a fixed order
    std::vector<TItemBox> FBoxes;
    std::vector<char> FAlive;
    std::vector<char> FFree;   // no living edge crosses it
    std::vector<int> FEdgeAt;  // segment index -> edge number
    std::vector<int> FIndexOf; // edge number -> segment index
    std::vector<int> FExtra;   // living edges not in the tree
    std::size_t FRepackAt = 0;
    TPackedBoxTree FTree;
};

} // namespace

bool TGeometry::FindCrossingLines(int& I, int& J) const
{
    if (LineCount() < 2)
        return false;
    TCrossingSearch Search(FPoints, LineCount());
    return Search.FindFirst(I, J);
}

bool TGeometry::HasCrossingLines() const
{
    int I, J;
    return FindCrossingLines(I, J);
}

bool TGeometry::FixCrossingLines()
{
    const int Lines = LineCount();
    if (Lines < 2)
        return true;
    TCrossingSearch Search(FPoints, Lines);
    Search.Untangle(FPoints);
    return true;
}
