#include "geometry/L_ConvexHull.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointValues.h"

#include <algorithm>

int TGeoPointList::Comparer(const TGeoPoint& Left, const TGeoPoint& Right) noexcept
{
    const double dx = Left.x - Right.x;
    if (dx != 0.0)
        return dx < 0 ? -1 : 1;
    const double dy = Left.y - Right.y;
    if (dy != 0.0)
        return dy < 0 ? -1 : 1;
    return 0;
}

std::unique_ptr<TGeometry> TGeoPointList::ConvexHull()
{
    auto Result = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    const int n = static_cast<int>(size());
    if (n < 3)
        return Result;
    const TGeoPoint* P = data();
    if (n == 3) {
        for (int i = 0; i < 3; ++i)
            Result->Add(P[i]);
        Result->SetClockwise();
        return Result;
    }
    std::sort(begin(), end(), [](const TGeoPoint& A, const TGeoPoint& B) { return Comparer(A, B) < 0; });
    P = data();
    Result->Add(P[0]);

    // Upper chain, left to right: the steepest turn to the left wins, the
    // farther vertex on equal angles.
    int c = 0;
    while (c < n - 1) {
        int Best = c + 1;
        double BestAngle = -1e300;
        const TRPoint From = P[c].Pos();
        for (int i = c + 1; i < n; ++i) {
            double A = From.AngleTo(P[i].Pos());
            if (A > GeoPi)
                A -= GeoTwoPi;
            if (A >= BestAngle) {
                BestAngle = A;
                Best = i;
            }
        }
        Result->Add(P[Best]);
        c = Best;
    }

    // Lower chain, right to left, back to vertex 0.
    c = n - 1;
    while (c > 0) {
        int Best = c - 1;
        double BestAngle = -1e300;
        const TRPoint From = P[c].Pos();
        for (int i = c - 1; i >= 0; --i) {
            double A = From.AngleTo(P[i].Pos());
            if (A > 0)
                A -= GeoTwoPi;
            if (A >= BestAngle) {
                BestAngle = A;
                Best = i;
            }
        }
        if (Best == 0)
            break;
        Result->Add(P[Best]);
        c = Best;
    }
    Result->SetClockwise();
    return Result;
}

std::unique_ptr<TGeometry> TConvexHull::ConvexHull(const TGeometry& Points)
{
    TGeoPointList List(Points.begin(), Points.end());
    return List.ConvexHull();
}

std::unique_ptr<TGeometry> TConvexHull::ConvexHull(const TPointValueList& Points)
{
    TGeoPointList List;
    List.reserve(static_cast<std::size_t>(Points.Count()));
    for (const TPointValue* P : Points)
        List.push_back(P->Point());
    return List.ConvexHull();
}
