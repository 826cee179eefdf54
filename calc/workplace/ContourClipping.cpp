#include "calc/workplace/ContourClipping.h"

#include "calc/ContourDataLists.h"
#include "calc/workplace/ContourPass.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PolyClipper.h"

#include <vector>

namespace {

bool ClipBoundsMeet(const TRRect& A, const TRRect& B) noexcept
{
    return A.MinX() <= B.MaxX() && B.MinX() <= A.MaxX() && A.MinY() <= B.MaxY() && B.MinY() <= A.MaxY();
}

} // namespace

void ClipClassAreas(const TContourAreaList& AAreas, const TGeometryList& ABorder, const TGeometryList& AHoles,
                    TContourAreaList& AResult, const std::atomic<bool>* ACancel)
{
    const auto Cancelled = [ACancel] { return ACancel != nullptr && ACancel->load(std::memory_order_relaxed); };
    TPolyClipper Clipper;
    TGeometryList Scratch(true);
    std::vector<char> Dropped;
    // The bounds of the holes, once; per area the holes near it.
    std::vector<TRRect> HoleBounds(static_cast<std::size_t>(AHoles.Count()));
    for (int h = 0; h < AHoles.Count(); ++h)
        HoleBounds[std::size_t(h)] = AHoles.Items(h)->Bounds();
    std::vector<int> NearHoles;
    for (int a = 0; a < AAreas.Count() && !Cancelled(); ++a) {
        const TContourArea* A = AAreas.Areas(a);
        const TRRect ABounds = A->Contour().Bounds();
        // Wider than the clipper's grid, so that no piece of the area meets
        // a hole the area does not.
        const TRRect Reach{ABounds.MinX() - ClipMargin, ABounds.MinY() - ClipMargin, ABounds.MaxX() + ClipMargin,
                           ABounds.MaxY() + ClipMargin};
        NearHoles.clear();
        for (int h = 0; h < AHoles.Count(); ++h)
            if (ClipBoundsMeet(Reach, HoleBounds[std::size_t(h)]))
                NearHoles.push_back(h);
        for (int b = 0; b < ABorder.Count(); ++b) {
            const TGeometry& B = *ABorder.Items(b);
            if (!ClipBoundsMeet(ABounds, B.Bounds()))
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
                if (Cancelled())
                    return;
                const TGeometry& H = *AHoles.Items(h);
                const TRRect& HBounds = HoleBounds[std::size_t(h)];
                const int Pieces = Scratch.Count();
                for (int p = 0; p < Pieces; ++p) {
                    if (Dropped[std::size_t(p)])
                        continue;
                    TGeometry& P = *Scratch.Items(p);
                    if (!ClipBoundsMeet(P.Bounds(), HBounds))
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
                    AResult.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Scratch.Items(p));
            }
        }
    }
}
