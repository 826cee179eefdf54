// TGeometry: joining a hole into an outline through a bridge, and splitting
// the holes out of an outline that runs through a repeated vertex.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PointReferenceList.h"

#include <algorithm>
#include <cmath>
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
    if (!ExtractOneHole(ExtractedHoles))
        return false;
    // With a list every further hole is split off; without one, one per call.
    if (ExtractedHoles) {
        while (ExtractOneHole(ExtractedHoles)) {
        }
    }
    return true;
}
