#include "calc/ContourClipping.h"

#include "calc/ContourDataLists.h"
#include "calc/ContourPass.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PackedBoxTree.h"
#include "geometry/L_PolyClipper.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// ASubject clipped with AOther as AClipper does it (near the subject with
// bNear): the pieces, null without any. Null and AStopped when AControl
// stopped a long clip (ALong then holds it, and AAbandoned its thread). The pieces of a long clip are in ALong.
const TGeometryList* ClipPiece(TPolyClipper& AClipper, std::shared_ptr<TLongClip>& ALong, const TGeometry& ASubject,
                               const std::vector<const TGeometry*>& AOther, TClipMode AMode, bool bNear,
                               const TWorkControl& AControl, TAbandonedWork* AAbandoned, bool& AStopped)
{
    AStopped = false;
    std::size_t Points = 0;
    for (const TGeometry* G : AOther)
        Points += std::size_t(G->Count());
    if (Points < AbandonableClipPoints || AAbandoned == nullptr)
        return AClipper.Clip({&ASubject}, AOther, AMode) ? &AClipper.Clippings() : nullptr;
    ALong = std::make_shared<TLongClip>();
    ALong->Clipper.SetClipNearSubject(bNear);
    ALong->Subject = ASubject;
    ALong->Other = AOther;
    const std::shared_ptr<TLongClip> Long = ALong;
    if (!RunAbandonable(AControl, AAbandoned, QStringLiteral("A long clip of class areas"), [Long, AMode] {
            Long->bClipped = Long->Clipper.Clip({&Long->Subject}, Long->Other, AMode);
        })) {
        AStopped = true;
        return nullptr;
    }
    return ALong->bClipped ? &ALong->Clipper.Clippings() : nullptr;
}

// Polygons by their bounds; a query gives, in list order, those whose
// bounds meet a rectangle (not indexed: all of them).
class TPolygonBoxes {
public:
    TPolygonBoxes(const TGeometryList& AList, bool bIndexed) : FList(AList), bIndexed(bIndexed)
    {
        if (!bIndexed) {
            for (int i = 0; i < AList.Count(); ++i)
                FFound.push_back(AList.Items(i));
            return;
        }
        std::vector<TItemBox> Boxes;
        std::vector<int> Ids;
        for (int i = 0; i < AList.Count(); ++i) {
            TRRect B = AList.Items(i)->Bounds();
            B.Normalize();
            Ids.push_back(i);
            Boxes.push_back({B.MinX(), B.MinY(), B.MaxX(), B.MaxY()});
        }
        FTree.Build(Boxes, Ids);
    }
    const std::vector<const TGeometry*>& Meeting(const TGeometry& AGeo)
    {
        if (!bIndexed)
            return FFound;
        TRRect B = AGeo.Bounds();
        B.Normalize();
        FIds.clear();
        FTree.Query({B.MinX(), B.MinY(), B.MaxX(), B.MaxY()}, [this](int i) {
            FIds.push_back(i);
            return false;
        });
        std::sort(FIds.begin(), FIds.end());
        FFound.clear();
        for (const int i : FIds)
            FFound.push_back(FList.Items(i));
        return FFound;
    }

private:
    const TGeometryList& FList;
    bool bIndexed;
    TPackedBoxTree FTree;
    std::vector<int> FIds;
    std::vector<const TGeometry*> FFound;
};

} // namespace

bool ClipClassAreas(const TContourAreaList& AAreas, const TGeometryList& ABorder, const TGeometryList& AHoles,
                    const TWorkControl& AControl, TContourAreaList& AResult, TAbandonedWork* AAbandoned)
{
    TPolyClipper Clipper;
    // Fast: a class area is small next to the border polygons it meets (a
    // pocket between barriers against the whole bay): each clip reads
    // them only near the area, and takes only those whose bounds meet it.
    Clipper.SetClipNearSubject(AControl.Fast);
    TGeometryList Scratch(true);
    std::vector<char> Dropped;
    TPolygonBoxes Border(ABorder, AControl.Fast), Holes(AHoles, AControl.Fast);
    std::shared_ptr<TLongClip> Long;
    bool bStopped = false;
    for (int a = 0; a < AAreas.Count(); ++a) {
        if (AControl.Cancelled())
            return false;
        const TContourArea* A = AAreas.Areas(a);
        // The border polygons do not overlap: one clip with all of them
        // near the area.
        const std::vector<const TGeometry*>& NearBorder = Border.Meeting(A->Contour());
        Scratch.Clear();
        if (NearBorder.empty())
            continue;
        const TGeometryList* Pieces =
            ClipPiece(Clipper, Long, A->Contour(), NearBorder, cmIntersect, AControl.Fast, AControl, AAbandoned, bStopped);
        if (bStopped)
            return false;
        if (Pieces == nullptr)
            continue;
        for (int c = 0; c < Pieces->Count(); ++c)
            Scratch.Add(Pieces->Items(c)->Clone().release());
        Dropped.assign(std::size_t(Scratch.Count()), 0);
        // Each piece loses the holes near it in one clip (the holes do not
        // overlap either); the pieces that clip makes have none of them left.
        const int Made = Scratch.Count();
        for (int p = 0; p < Made; ++p) {
            if (AControl.Cancelled())
                return false;
            TGeometry& P = *Scratch.Items(p);
            const std::vector<const TGeometry*>& NearHoles = Holes.Meeting(P);
            if (NearHoles.empty())
                continue;
            const TGeometryList* Left =
                ClipPiece(Clipper, Long, P, NearHoles, cmDifference, AControl.Fast, AControl, AAbandoned, bStopped);
            if (bStopped)
                return false;
            if (Left == nullptr) {
                // Nothing of the piece lies outside the holes: the piece
                // belongs to the areas in them, not to this one.
                Dropped[std::size_t(p)] = 1;
                continue;
            }
            const TGeometryList& R = *Left;
            for (int c = 1; c < R.Count(); ++c) {
                Scratch.Add(R.Items(c)->Clone().release());
                Dropped.push_back(0);
            }
            const TGeoShape Shape = P.Shape();
            P.Assign(R.Items(0));
            P.SetShape(Shape);
        }
        for (int p = 0; p < Scratch.Count(); ++p) {
            if (!Dropped[std::size_t(p)])
                AResult.AddContour(A->ID(), A->FromVal(), A->ToVal())->Contour().Assign(Scratch.Items(p));
        }
    }
    return true;
}
