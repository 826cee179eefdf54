/*
 * Finds the crossings of a cutting segment or polyline with the parts that the part list's index
 * offers, and keeps them ordered along the cutting line. Each segment's crossings are added under
 * a provisional key. CheckIntersections then sorts them, thins out equal keys and spaces them
 * apart; records up to FCheckedIdx were settled by earlier calls. After the last segment, touches
 * are removed and the plain distances become the keys.
 */
#include "geometry/L_GeoIntersections.h"

namespace {

// The side of the part's line from which the reference line comes: the side
// of its start, or, when that lies on the part's line, the side opposite to
// its end.
TRelativePosition SideOfPart(const TRLine& PartLine, const TRLine& RefLine) noexcept
{
    // Example: a reference line that starts on the part's line and ends on its right counts as
    // coming from the left.
    const TRelativePosition S = PartLine.RelativePosition(RefLine.P1);
    if (S != rpOnLine)
        return S;
    return OppositeSide(PartLine.RelativePosition(RefLine.P2));
}

} // namespace

TGeometryIntersections::TGeometryIntersections(const TGeoLine& aLine, TGeometryPartList& Parts,
                                               bool bDeleteDuplicateIntersections)
    : TGenItemList(false)
{
    SetDuplicates(dupAccept);
    Start(bDeleteDuplicateIntersections);
    AddLine(aLine, 0, Parts);
    KeysToDistances();
}

TGeometryIntersections::TGeometryIntersections(const TGeometry& aPolyLine, TGeometryPartList& Parts,
                                               bool bDeleteDuplicateIntersections)
    : TGeometryIntersections(aPolyLine, 0, aPolyLine.LineCount() - 1, Parts, bDeleteDuplicateIntersections)
{
}

TGeometryIntersections::TGeometryIntersections(const TGeometry& aPolyLine, int StartIdx, int EndIdx,
                                               TGeometryPartList& Parts, bool bDeleteDuplicateIntersections)
    : TGenItemList(false)
{
    SetDuplicates(dupAccept);
    AddPolyLine(aPolyLine, StartIdx, EndIdx, Parts, bDeleteDuplicateIntersections);
}

void TGeometryIntersections::Start(bool bDeleteDuplicates)
{
    FDeleteDuplicates = bDeleteDuplicates;
    FShift = 0;
    FDist = 0;
}

void TGeometryIntersections::AddLine(const TGeoLine& aLine, int aIndex, TGeometryPartList& Parts)
{
    const TRLine Cut = aLine.ToRLine();
    const auto Candidates = Parts.ItemsOnLine(Cut);
    for (int c = 0; c < Candidates->Count(); ++c) {
        TGeometryPart* Part = Candidates->Items(c);
        const TLineIntersectionInfo Info = aLine.Intersect(Part->Line());
        if (!(Info.DoCross || (Info.DoConnect && Info.DoIntersect)))
            continue;
        TGeometryIntersectionPoint Rec;
        Rec.FLineIndex = aIndex;
        Rec.FLinePoint = Info.Point1();
        Rec.FPartPoint = Info.Point2();
        Rec.FPart = Part;
        const double Along = Cut.P1.DistanceTo(Info.Pos);
        // The key adds FShift, 0.1 per earlier segment. So a crossing at a vertex shared by two
        // cutting segments gets keys 0.1 apart, and every new key sorts after the keys of earlier
        // segments.
        Rec.FDist = FDist + Along;
        Rec.FEps = Cut.ULP();
        AddData(FDist + FShift + Along, Rec);
    }
    CheckIntersections(Cut);
}

void TGeometryIntersections::CheckIntersections(const TRLine& RefLine)
{
    if (Count() < 2)
        return;
    Sort();

    if (FDeleteDuplicates) {
        for (int j = Count() - 1; j >= 1; --j) {
            int i = j - 1;
            while (j >= 1 && i > FCheckedIdx && i >= 0 && IsEqual(Items(j), Items(i), Data(j).FEps)) {
                const TGeometryPart* Pj = Data(j).FPart;
                const TGeometryPart* Pi = Data(i).FPart;
                // Same-place records approached from different sides of their parts both stay.
                if (SideOfPart(Pj->Line().ToRLine(), RefLine) != SideOfPart(Pi->Line().ToRLine(), RefLine)) {
                    --i;
                    continue;
                }
                // Of a same-side pair, the record on the higher part index stays (parts 3 and 4
                // leave 4); when j lies on part 0 and i on any part but 1, j stays. Either way, j
                // then names the survivor and i the record before it.
                const int pj = Pj->PartIndex(), pi = Pi->PartIndex();
                if (pj > pi || (pj == 0 && pi != 1))
                    Delete(i);
                else
                    Delete(j);
                --j;
                --i;
            }
        }
    }

    for (int j = Count() - 1; j >= 1; --j) {
        const int i = j - 1;
        if (i < FCheckedIdx)
            break;
        // With equal distances, the record approached from its part's left moves in front.
        if (IsEqual(Data(j).FDist, Data(i).FDist, Data(j).FEps) &&
            SideOfPart(Data(j).FPart->Line().ToRLine(), RefLine) == rpLeft)
            Exchange(j, i);
        // Each key is pushed at least 0.001 below the next: keys 5, 5, 5 become 4.998, 4.999, 5,
        // so a later Sort keeps this order.
        Put(i, std::min(Items(i), Items(j) - 0.001));
    }
    FCheckedIdx = Count() - 1;
}

void TGeometryIntersections::AddPolyLine(const TGeometry& aPolyLine, int StartIdx, int EndIdx,
                                         TGeometryPartList& Parts, bool bDeleteDuplicates)
{
    Start(bDeleteDuplicates);
    for (int k = StartIdx; k <= EndIdx; ++k) {
        const TGeoLine Segment = aPolyLine.GetLine(k);
        AddLine(Segment, k, Parts);
        FDist += Segment.Length();
        FShift += 0.1;
    }
    if (FDeleteDuplicates)
        RemoveTouches();
    KeysToDistances();
}

bool TGeometryIntersections::SamePlace(int A, int B, int EpsOf) const
{
    return Data(A).FPartPoint.SameAs(Data(B).FPartPoint, Data(EpsOf).FEps);
}

void TGeometryIntersections::RemoveTouches()
{
    int k = Count() - 2;
    while (k > 2) {
        // Two neighbours at the same point of a part mark a touch, and both go; this loop never
        // reaches the first two records or the last one.
        if (SamePlace(k, k - 1, k)) {
            Delete(k);
            Delete(k - 1);
            k -= 2;
        } else {
            --k;
        }
    }
    // At each end the outermost record stays and its same-place neighbours go, while more than two
    // records remain.
    while (Count() > 2 && SamePlace(0, 1, 0))
        Delete(1);
    while (Count() > 2 && SamePlace(Count() - 2, Count() - 1, Count() - 1))
        Delete(Count() - 2);
}

void TGeometryIntersections::KeysToDistances()
{
    // Callers get plain distances, without the shift and the 0.001 spacing, in the order settled
    // above.
    for (int i = 0; i < Count(); ++i)
        Put(i, Data(i).FDist);
}
