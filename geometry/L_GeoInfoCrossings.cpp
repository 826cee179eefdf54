// TGeometry: the search for crossing segments and the repair that untangles
// them.
//
// The segments go into a quad tree under a stable edge number whose bounds
// never change while the edge exists. The repair reverses the vertices
// between two crossing segments (a 2-opt move): the segments in between keep
// their end points (they only run the other way and change their index), and
// only the two crossing segments are replaced. So the tree is kept instead of
// being built again, and the scan for the next crossing resumes where it
// found the last one: the segments before it crossed nothing, and now can
// cross only the two new ones.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GenericQuad.h"

#include <algorithm>
#include <vector>

namespace {

class TCrossingSearch {
public:
    TCrossingSearch(const TGeoPointArray& Points, int LineCount)
        : FPoints(Points), FLines(LineCount), FQuad(TGenericQuad<int>::New(false, 32))
    {
        const std::size_t N = std::size_t(std::max(LineCount, 0));
        FEdgeAt.resize(N);
        FIndexOf.resize(N);
        for (int k = 0; k < LineCount; ++k) {
            FEdgeAt[std::size_t(k)] = k;
            FIndexOf[std::size_t(k)] = k;
            Enter(k);
        }
    }

    // The first segment I from Start on that crosses a segment J > I at an
    // inner point of both; the partner is the first crossing candidate the
    // tree gives.
    bool FindFrom(int Start, int& I, int& J)
    {
        for (int i = Start; i < FLines - 1; ++i) {
            if (FirstPartner(i, i, J)) {
                I = i;
                return true;
            }
        }
        return false;
    }

    // After the vertices I + 1 .. J of the point array were reversed: the
    // edges between change their index and direction, segments I and J are
    // new. Returns where the next search must begin.
    int Reversed(int I, int J)
    {
        Leave(FEdgeAt[std::size_t(I)]);
        Leave(FEdgeAt[std::size_t(J)]);
        std::reverse(FEdgeAt.begin() + I + 1, FEdgeAt.begin() + J);
        for (int k = I + 1; k < J; ++k)
            FIndexOf[std::size_t(FEdgeAt[std::size_t(k)])] = k;
        Enter(FEdgeAt[std::size_t(I)]);
        Enter(FEdgeAt[std::size_t(J)]);
        // Segments before I crossed nothing; now they may cross the new ones.
        int Resume = I;
        for (const int NewSegment : {I, J}) {
            const TRLine L = Segment(NewSegment);
            ForEachCandidate(L, [&](int Edge) {
                const int k = FIndexOf[std::size_t(Edge)];
                if (k < Resume && Cross(L, Segment(k)))
                    Resume = k;
                return false;
            });
        }
        return Resume;
    }

private:
    TRLine Segment(int k) const
    {
        const std::size_t N = FPoints.size();
        const std::size_t i = std::size_t(k);
        return {FPoints[i].Pos(), FPoints[i + 1 < N ? i + 1 : 0].Pos()};
    }

    // Edge numbers stay with their segment; the index of an edge is FIndexOf.
    void Enter(int Edge)
    {
        const TRLine L = Segment(FIndexOf[std::size_t(Edge)]);
        // The tree refuses very large or non-finite bounds: such edges are
        // candidates of every search.
        if (!FQuad->Add(Edge, L.ToRect(), 0))
            FOutside.push_back(Edge);
    }
    void Leave(int Edge)
    {
        const auto It = std::find(FOutside.begin(), FOutside.end(), Edge);
        if (It != FOutside.end())
            FOutside.erase(It);
        else
            FQuad->Remove(Edge);
    }

    // Calls Visit for the edges whose bounds the segment touches, in the
    // tree's order, until it returns true.
    template <class TVisit>
    bool ForEachCandidate(const TRLine& L, TVisit Visit)
    {
        const auto Candidates = FQuad->ItemsOnLine(L);
        for (int c = 0, n = Candidates->Count(); c < n; ++c) {
            if (Visit(Candidates->Items(c)))
                return true;
        }
        for (const int Edge : FOutside) {
            if (Visit(Edge))
                return true;
        }
        return false;
    }

    // Segments whose bounds do not meet cannot cross: a cheap test before
    // the intersection.
    static bool Cross(const TRLine& A, const TRLine& B)
    {
        return A.ToRect().Intersects(B.ToRect()) && A.Intersect(B).DoCross;
    }

    bool FirstPartner(int i, int Above, int& J)
    {
        const TRLine L = Segment(i);
        return ForEachCandidate(L, [&](int Edge) {
            const int j = FIndexOf[std::size_t(Edge)];
            if (j > Above && Cross(L, Segment(j))) {
                J = j;
                return true;
            }
            return false;
        });
    }

    const TGeoPointArray& FPoints;
    int FLines;
    std::unique_ptr<TGenericQuad<int>> FQuad;
    std::vector<int> FEdgeAt;  // segment index -> edge number
    std::vector<int> FIndexOf; // edge number -> segment index
    std::vector<int> FOutside; // edges the tree did not take
};

} // namespace

bool TGeometry::FindCrossingLines(int& I, int& J) const
{
    if (LineCount() < 2)
        return false;
    TCrossingSearch Search(FPoints, LineCount());
    return Search.FindFrom(0, I, J);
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
    int Start = 0, Moves = 0, I, J;
    while (Moves < Lines && Search.FindFrom(Start, I, J)) {
        std::reverse(FPoints.begin() + I + 1, FPoints.begin() + J + 1);
        Start = Search.Reversed(I, J);
        ++Moves;
    }
    return true;
}
