// TGeometry: splitting the holes out of an outline that runs through a
// repeated vertex.
#include "geometry/L_GeoInfo.h"

#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PointReferenceList.h"

#include <vector>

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
    TPointReferenceList<int> Refs(e);
    Refs.SetCapacity(N);
    for (const TGeoPoint& P : FPoints)
        Refs.Prepare(P.Pos());
    if (Refs.Count() == N)
        return false;
    std::vector<TPointReferenceList<int>::TPointReference*> RefOf(std::size_t(N), nullptr);
    for (int i = 0; i < N; ++i)
        RefOf[std::size_t(i)] = Refs.Add(FPoints[std::size_t(i)].Pos(), i);
    auto Repeated = [&](int i) { return RefOf[std::size_t(i)]->List().Count() > 1; };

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
