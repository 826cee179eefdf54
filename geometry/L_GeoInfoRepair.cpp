// TGeometry: editing and repair (orientation, duplicates, rounding,
// simplification, parts of the outline, offset lines, holes).
#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// ---------------------------------------------------------------------------
// Orientation and duplicates

void TGeometry::SetClockwise() noexcept
{
    if (Closed() && !IsClockwise())
        Reverse();
}

bool TGeometry::CheckDuplicatePoints(bool bRepair)
{
    const int N = Count();
    if (N < 2)
        return false;
    const int MinCount = TGeoShapeHelper::MinVertexCount(FShape);
    const TRRect B = Bounds();
    const TRPoint C = B.Center();
    const double e = 4 * TRPoint{B.Width(), B.Height()}.ULP();
    auto Same = [&](TGeoPoint P, TGeoPoint Q) {
        P.x -= C.x;
        P.y -= C.y;
        Q.x -= C.x;
        Q.y -= C.y;
        return P.SameAs(Q, e);
    };
    // Deleting the first vertex of a pair leaves the next pair as it was, so
    // every test compares two neighbours of the original list: one pass that
    // keeps the vertices not deleted, in order.
    const bool bClosed = Closed();
    bool Found = false;
    int Current = N; // the vertex count as vertices are deleted
    std::size_t Kept = 0;
    for (int k = 0; k < N; ++k) {
        const TGeoPoint V = FPoints[std::size_t(k)];
        bool Delete = false;
        if (Current > MinCount && (k < N - 1 || bClosed)) {
            // The closing segment runs to the first vertex still present.
            const TGeoPoint Next = k < N - 1 ? FPoints[std::size_t(k) + 1] : (Kept > 0 ? FPoints[0] : V);
            if (Same(V, Next)) {
                Found = true;
                Delete = bRepair;
            }
        }
        if (Delete)
            --Current;
        else
            FPoints[Kept++] = V;
    }
    FPoints.resize(Kept);
    return Found;
}

// ---------------------------------------------------------------------------
// Rounding

bool TGeometry::SetPrecision(std::uint16_t NrDecimals)
{
    const double Factor = std::pow(10.0, double(NrDecimals));
    constexpr double Unrounded = 4503599627370496.0; // 2^52
    bool Changed = false;
    auto Round = [&](double& V) {
        const double Scaled = V * Factor;
        if (!(std::fabs(Scaled) < Unrounded))
            return;
        const double R = std::nearbyint(Scaled) / Factor; // ties to even
        if (R != V)
            Changed = true;
        V = R;
    };
    for (TGeoPoint& P : FPoints) {
        double x = P.x, y = P.y, z = P.z, g = P.g;
        Round(x);
        Round(y);
        Round(g);
        Round(z);
        P.Create(x, y, z, g, FHeightDef);
    }
    if (Changed)
        CheckDuplicatePoints(true);
    return Changed;
}

// ---------------------------------------------------------------------------
// Simplification

namespace {

// The turn between two directions, in [0, pi].
double TurningAngle(double A1, double A2) noexcept
{
    const double d = std::fabs(A1 - A2);
    return d <= std::numbers::pi ? d : 2 * std::numbers::pi - d;
}

} // namespace

void TGeometry::Simplify(double CornerAngleSmaller, double LineLengthShorter, double LineLengthNotLonger)
{
    const int MinCount = TGeoShapeHelper::MinVertexCount(FShape);
    std::vector<char> Deleted;
    bool Removed = true;
    while (Removed) {
        Removed = false;
        const int N = Count();
        Deleted.assign(std::size_t(std::max(N, 0)), 0);
        int Current = N;
        // After a removal the walk skips the next vertex, so the neighbours of
        // every candidate of a pass are its neighbours at the start of the pass.
        for (int a = LineCount() - 2; a >= 0;) {
            if (Current <= MinCount)
                break;
            const TGeoPoint& V0 = FPoints[std::size_t(a)];
            const TGeoPoint& V1 = FPoints[std::size_t(a) + 1];
            const TGeoPoint& V2 = FPoints[std::size_t(a + 2) % std::size_t(N)];
            const TGeoLine L1{V0, V1}, L2{V1, V2};
            const double Len1 = L1.Length(), Len2 = L2.Length();
            bool Candidate = false;
            if (!(Len1 > LineLengthNotLonger || Len2 > LineLengthNotLonger)) {
                Candidate = Len1 < LineLengthShorter || Len2 < LineLengthShorter ||
                            TurningAngle(L1.ToRLine().Angle(), L2.ToRLine().Angle()) < CornerAngleSmaller;
            }
            if (Candidate) {
                // Only when the height profile along the chord stays the same.
                const TGeoPoint OnChord = TGeoLine{V0, V2}.PointAtDistance(Len1);
                const TGeoPoint Vertex = V1;
                if (IsLess(std::fabs(OnChord.z - Vertex.z), 0.025, 1e-10) &&
                    IsLess(std::fabs(OnChord.g - Vertex.g), 0.025, 1e-10)) {
                    Deleted[std::size_t(a) + 1] = 1;
                    --Current;
                    Removed = true;
                    a -= 2;
                    continue;
                }
            }
            a -= 1;
        }
        if (Removed) {
            std::size_t Kept = 0;
            for (std::size_t k = 0; k < FPoints.size(); ++k) {
                if (!Deleted[k])
                    FPoints[Kept++] = FPoints[k];
            }
            FPoints.resize(Kept);
        }
    }
}

// ---------------------------------------------------------------------------
// Parts of the outline

std::unique_ptr<TGeometry> TGeometry::GetSegment(int StartLineIdx, int EndLineIdx) const
{
    auto R = std::make_unique<TGeometry>(gsPolyline, FHeightDef);
    const int Lines = LineCount();
    if (Lines < 1)
        return R;
    const int S = std::clamp(StartLineIdx, 0, Lines - 1);
    const int E = std::clamp(EndLineIdx, 0, Lines - 1);
    const int From = std::min(S, E), To = std::max(S, E);
    R->FPoints.reserve(std::size_t(To - From + 2));
    R->Add(LineAt(From).P1);
    for (int i = From; i <= To; ++i)
        R->Add(LineAt(i).P2);
    if (S > E)
        R->SwapNodes();
    return R;
}

// ---------------------------------------------------------------------------
// Offset lines

namespace {

// The crossing of two offset segments with the mean of their heights there.
TGeoPoint MeanCrossing(const TLineIntersectionInfo& I) noexcept
{
    TGeoPoint P = I.Point1();
    P.z = (I.Z1 + I.Z2) / 2;
    P.g = (I.G1 + I.G2) / 2;
    return P;
}

// Joins the offset segment Cur to Prev in R: at their crossing, at the mitre
// point of their carriers, or bevelled where a mitre would reach far.
void JoinParallelSegments(TGeometry& R, const TGeoLine& Prev, TGeoLine& Cur, double DistanceRight)
{
    const TLineIntersectionInfo I = Prev.Intersect(Cur);
    if (I.DoCross) {
        Cur.P1 = MeanCrossing(I);
        R.Add(Cur.P1);
    } else if (I.DoIntersect) {
        const double D = std::fabs(DistanceRight);
        const double d1 = I.Pos.DistanceTo(Prev.P1.Pos()), d2 = I.Pos.DistanceTo(Prev.P2.Pos());
        if (d1 > d2 && d2 > 2 * D) {
            R.Add(Prev.PointAtDistanceFromEnd(-D));
            Cur.P1 = Cur.PointAtDistance(-D);
            R.Add(Cur.P1);
        } else {
            Cur.P1 = MeanCrossing(I);
            R.Add(Cur.P1);
        }
    } else if (I.DoConnect) {
        R.Add(Prev.P2);
    }
}

} // namespace

std::unique_ptr<TGeometry> TGeometry::GetParallelLine(double DistanceRight) const
{
    if (!TGeoShapeHelper::IsLineOrPolygon(FShape))
        return nullptr;
    TGeometry Copy = *this;
    Copy.CheckDuplicatePoints(true);
    Copy.SetClockwise();
    auto R = std::make_unique<TGeometry>(gsPolyline, Copy.FHeightDef);
    const int Lines = Copy.LineCount();
    if (Lines < 1)
        return R;
    R->FPoints.reserve(std::size_t(Copy.Count()) + 2);
    TGeoLine Prev = Copy.LineAt(0).ParallelLine(DistanceRight);
    R->Add(Prev.P1);
    for (int i = 1; i < Lines; ++i) {
        TGeoLine Cur = Copy.LineAt(i).ParallelLine(DistanceRight);
        JoinParallelSegments(*R, Prev, Cur, DistanceRight);
        Prev = Cur;
    }
    if (Copy.Closed()) {
        TGeoLine Cur = R->LineAt(0);
        JoinParallelSegments(*R, Prev, Cur, DistanceRight);
        R->FPoints[0] = R->FPoints.back();
    } else {
        R->Add(Prev.P2);
    }
    return R;
}

std::unique_ptr<TGeometry> TGeometry::GetParallelLine(double DistanceRight, THeightDefinitionSet AvailableDefs,
                                                      THeightDefinition DefaultDef) const
{
    auto R = GetParallelLine(DistanceRight);
    if (R && !AvailableDefs.Contains(R->FHeightDef))
        R->SetHeightDef(DefaultDef);
    return R;
}
