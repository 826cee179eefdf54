#include "geometry/L_ClipperAdapter.h"

#include <clipper.hpp>

#include <cfloat>
#include <cmath>
#include <exception>

namespace {

// The library's limit for coordinates (its 128-bit range).
constexpr double MaxGridValue = 4.6e18;

// Positions to grid steps and back. The step is a power of two, so scaling
// is exact and only the rounding to the grid changes a coordinate.
class TGrid {
public:
    explicit TGrid(double Tolerance)
    {
        if (std::isnan(Tolerance) || std::isinf(Tolerance))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - invalid tolerance"));
        if (Tolerance < DBL_MIN)
            Tolerance = DBL_MIN;
        int E = 0;
        const double M = std::frexp(Tolerance, &E); // Tolerance = M * 2^E, M in [0.5, 1)
        if (M == 0.5)
            --E;
        FStep = std::ldexp(1.0, E);
        FInvStep = std::ldexp(1.0, -E);
    }

    ClipperLib::cInt ToGrid(double V) const
    {
        const double S = V * FInvStep;
        if (!(std::fabs(S) <= MaxGridValue))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - coordinate %1 outside the clipping range")
                                        .arg(V, 0, 'g', 17));
        return static_cast<ClipperLib::cInt>(std::nearbyint(S));
    }
    double FromGrid(ClipperLib::cInt V) const noexcept { return static_cast<double>(V) * FStep; }

private:
    double FStep = 1, FInvStep = 1;
};

ClipperLib::Paths ToPaths(const TXYRingList& Rings, const TGrid& Grid)
{
    ClipperLib::Paths Paths(Rings.size());
    for (std::size_t i = 0; i < Rings.size(); ++i) {
        ClipperLib::Path& Path = Paths[i];
        Path.reserve(Rings[i].size());
        for (const TRPoint& P : Rings[i])
            Path.emplace_back(Grid.ToGrid(P.x), Grid.ToGrid(P.y));
    }
    return Paths;
}

ClipperLib::ClipType ToClipType(TClipMode Mode)
{
    switch (Mode) {
    case cmIntersect:
        return ClipperLib::ctIntersection;
    case cmDifference:
        return ClipperLib::ctDifference;
    case cmXOR:
        return ClipperLib::ctXor;
    case cmUnion:
        return ClipperLib::ctUnion;
    }
    throw EPolygonClipError(QStringLiteral("PolygonBoolean - unknown clip mode"));
}

ClipperLib::JoinType ToJoinType(TJoinType Join)
{
    switch (Join) {
    case jtSquare:
        return ClipperLib::jtSquare;
    case jtRound:
        return ClipperLib::jtRound;
    case jtMiter:
        return ClipperLib::jtMiter;
    }
    throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - unknown corner style"));
}

[[noreturn]] void RaiseLibraryError(const char* Where, const std::exception& E)
{
    throw EPolygonClipError(QStringLiteral("%1 - %2").arg(QLatin1String(Where), QString::fromUtf8(E.what())));
}

} // namespace

TXYRingList PolygonBoolean(const TXYRingList& Subject, const TXYRingList& Clip, TClipMode Mode, double Tolerance)
{
    const TGrid Grid(Tolerance);
    const ClipperLib::ClipType Type = ToClipType(Mode);
    const ClipperLib::Paths SubjectPaths = ToPaths(Subject, Grid);
    const ClipperLib::Paths ClipPaths = ToPaths(Clip, Grid);

    ClipperLib::Paths Solution;
    try {
        ClipperLib::Clipper C;
        C.AddPaths(SubjectPaths, ClipperLib::ptSubject, true);
        C.AddPaths(ClipPaths, ClipperLib::ptClip, true);
        if (!C.Execute(Type, Solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            throw EPolygonClipError(QStringLiteral("PolygonBoolean - the clipping library failed"));
    } catch (const ClipperLib::clipperException& E) {
        RaiseLibraryError("PolygonBoolean", E);
    }

    TXYRingList Result(Solution.size());
    for (std::size_t i = 0; i < Solution.size(); ++i) {
        TXYRing& Ring = Result[i];
        Ring.reserve(Solution[i].size());
        for (const ClipperLib::IntPoint& P : Solution[i])
            Ring.push_back({Grid.FromGrid(P.X), Grid.FromGrid(P.Y)});
    }
    return Result;
}

TIntRingList OffsetIntegerPolygons(const TIntRingList& Polygons, double Delta, TJoinType Join, double MiterLimit)
{
    ClipperLib::Paths Paths(Polygons.size());
    for (std::size_t i = 0; i < Polygons.size(); ++i) {
        Paths[i].reserve(Polygons[i].size());
        for (const TIntXY& P : Polygons[i]) {
            if (std::fabs(static_cast<double>(P.X)) > MaxGridValue || std::fabs(static_cast<double>(P.Y)) > MaxGridValue)
                throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - coordinate outside the clipping range"));
            Paths[i].emplace_back(P.X, P.Y);
        }
    }
    if (!std::isfinite(Delta))
        throw EPolygonClipError(QStringLiteral("OffsetIntegerPolygons - invalid distance"));

    ClipperLib::Paths Solution;
    try {
        ClipperLib::ClipperOffset Offset(MiterLimit);
        Offset.AddPaths(Paths, ToJoinType(Join), ClipperLib::etClosedPolygon);
        Offset.Execute(Solution, Delta);
    } catch (const ClipperLib::clipperException& E) {
        RaiseLibraryError("OffsetIntegerPolygons", E);
    }

    TIntRingList Result(Solution.size());
    for (std::size_t i = 0; i < Solution.size(); ++i) {
        Result[i].reserve(Solution[i].size());
        for (const ClipperLib::IntPoint& P : Solution[i])
            Result[i].push_back({P.X, P.Y});
    }
    return Result;
}
