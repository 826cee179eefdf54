#include "geometry/L_ConvexHull.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_PointReferenceList.h"
#include "geometry/L_PointValues.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
    const std::size_t n = size();
    if (n < 3)
        return Result;

    // The distinct finite positions: vertices that coincide within 1e-6 with
    // one kept before them in sorted order count once, and vertices with a
    // coordinate that is not finite have no place on a hull.
    std::vector<std::pair<TRPoint, int>> Entries;
    Entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TGeoPoint& V = (*this)[i];
        if (std::isfinite(V.x) && std::isfinite(V.y))
            Entries.emplace_back(V.Pos(), int(i));
    }
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const auto& A, const auto& B) { return PositionLess(A.first, B.first); });
    std::vector<TRPoint> Sorted(Entries.size());
    for (std::size_t k = 0; k < Entries.size(); ++k)
        Sorted[k] = Entries[k].first;
    const std::vector<int> Group = GroupByKeptPosition(Sorted, 1e-6);
    std::vector<int> Kept;   // list indices, in sorted order
    for (std::size_t k = 0; k < Entries.size(); ++k)
        if (Group[k] == int(k))
            Kept.push_back(Entries[k].second);

    // Exactly three are taken in list order, collinear or not.
    if (Kept.size() == 3)
        std::sort(Kept.begin(), Kept.end());
    std::vector<TGeoPoint> Unique;
    Unique.reserve(Kept.size());
    for (const int i : Kept)
        Unique.push_back((*this)[std::size_t(i)]);
    std::sort(begin(), end(), [](const TGeoPoint& A, const TGeoPoint& B) { return PositionLess(A.Pos(), B.Pos()); });
    if (Unique.size() < 3)
        return Result;
    if (Unique.size() == 3) {
        for (const TGeoPoint& V : Unique)
            Result->Add(V);
        Result->SetClockwise();
        return Result;
    }
    const TGeoPoint* P = Unique.data();
    const int m = int(Unique.size());
    Result->Add(P[0]);

    // Upper chain, left to right: the steepest turn to the left wins, the
    // farther vertex on equal angles.
    int c = 0;
    while (c < m - 1) {
        int Best = c + 1;
        double BestAngle = -1e300;
        const TRPoint From = P[c].Pos();
        for (int i = c + 1; i < m; ++i) {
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
    c = m - 1;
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
