/*
 * Cuts each class area to a work area's outline in two clips. First it intersects the class area
 * with each border polygon whose bounds meet its own. Then it subtracts, in one difference, the
 * holes whose boxes meet each piece, found through a packed box tree built once over all hole
 * bounds. One TPolyClipper, the Scratch list and the Dropped flags are reused for every pair.
 * Pieces that keep some area are added to AResult with their class area's ID and band. The cancel
 * flag is polled before each class area and each piece.
 */
#include "calc/workplace/ContourClipping.h"

#include "calc/ContourDataLists.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PackedBoxTree.h"
#include "geometry/L_PolyClipper.h"

#include <algorithm>
#include <vector>

namespace {

// Closed overlap test of two rectangles: bounds that only touch at an edge or corner still meet,
// so such a pair is clipped; a pair that fails cannot share any area.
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
    // The holes by their bounds, once.
    std::vector<TItemBox> HoleBoxes;
    // HoleIds runs 0, 1, 2 … in step with HoleBoxes, so each id the tree reports is an index into
    // AHoles.
    std::vector<int> HoleIds;
    for (int h = 0; h < AHoles.Count(); ++h) {
        TRRect B = AHoles.Items(h)->Bounds();
        B.Normalize();
        HoleIds.push_back(h);
        HoleBoxes.push_back({B.MinX(), B.MinY(), B.MaxX(), B.MaxY()});
    }
    TPackedBoxTree HoleTree;
    HoleTree.Build(HoleBoxes, HoleIds);
    std::vector<int> Near;
    std::vector<const TGeometry*> NearHoles;
    for (int a = 0; a < AAreas.Count() && !Cancelled(); ++a) {
        const TContourArea* A = AAreas.Areas(a);
        const TRRect ABounds = A->Contour().Bounds();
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
            // Dropped holds one flag per piece of Scratch and grows with it as differences add
            // pieces, so both stay indexed alike.
            Dropped.assign(std::size_t(Scratch.Count()), 0);
            // Each piece loses the holes near it in one clip (the holes of
            // an outline do not overlap); the pieces that clip makes have
            // none of them left.
            const int Pieces = Scratch.Count();
            for (int p = 0; p < Pieces; ++p) {
                if (Cancelled())
                    return;
                TGeometry& P = *Scratch.Items(p);
                TRRect PBounds = P.Bounds();
                PBounds.Normalize();
                Near.clear();
                HoleTree.Query({PBounds.MinX(), PBounds.MinY(), PBounds.MaxX(), PBounds.MaxY()}, [&Near](int h) {
                    Near.push_back(h);
                    return false;
                });
                if (Near.empty())
                    continue;
                // The tree reports holes in its own order; sorting hands them to the difference in
                // AHoles order every time.
                std::sort(Near.begin(), Near.end());
                NearHoles.clear();
                for (const int h : Near)
                    NearHoles.push_back(AHoles.Items(h));
                if (!Clipper.Clip({&P}, NearHoles, cmDifference)) {
                    // Nothing of the piece lies outside the holes: the
                    // piece belongs to the areas in them, not to this one.
                    Dropped[std::size_t(p)] = 1;
                    continue;
                }
                const TGeometryList& R = Clipper.Clippings();
                // The first result replaces the piece in place and later ones go to the end with a
                // zero flag; a piece split in three keeps index p and adds two.
                for (int c = 1; c < R.Count(); ++c) {
                    Scratch.Add(R.Items(c)->Clone().release());
                    Dropped.push_back(0);
                }
                // The shape is read before Assign and set again after it, so the piece keeps the
                // shape it had instead of the clip result's.
                const TGeoShape Shape = P.Shape();
                P.Assign(R.Items(0));
                P.SetShape(Shape);
            }
            // Pieces come out in Scratch order: first the intersection's pieces, then every piece
            // the differences appended.
            for (int p = 0; p < Scratch.Count(); ++p) {
                if (!Dropped[std::size_t(p)])
                    AResult.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Scratch.Items(p));
            }
        }
    }
}
