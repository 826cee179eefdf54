#include "geometry/L_GeoBufferGenerator.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_GeoParts.h"
#include "geometry/L_MultiPartMerger.h"

#include <algorithm>
#include <vector>

#include <cmath>

TGeoBufferGenerator::TGeoBufferGenerator(TJoinType AStyle)
    : FCornerStyle(AStyle), FBuffer(std::make_unique<TGeometryList>(true))
{
}

TGeoBufferGenerator::~TGeoBufferGenerator() = default;

namespace {

[[noreturn]] void RaiseOutOfRange(const QString& What, double Value)
{
    throw EPolygonClipError(QStringLiteral("TGeoBufferGenerator.Generate - %1 %2 utanför en buffertzons område")
                                .arg(What)
                                .arg(Value, 0, 'g', 17));
}

// Integer units beyond this do not convert to 64-bit integers (2^63).
constexpr double IntegerLimit = 9223372036854775808.0;

} // namespace

void TGeoBufferGenerator::Generate(const TGeometry& AGeo, double ADistance)
{
    // AGeo may be one of the buffer polygons about to be replaced: work on a
    // copy taken before the list is emptied.
    const TGeometry Source(AGeo);
    FBuffer->Clear();
    FDistance = ADistance;
    if (Source.Count() == 0)
        return;
    // Offset corners reach at most twice the distance (the mitre limit).
    const double Reach = 2 * std::fabs(ADistance) * FIntFac;
    if (!std::isfinite(ADistance) || !(Reach < IntegerLimit))
        RaiseOutOfRange(QStringLiteral("distance"), ADistance);
    for (const TGeoPoint& P : Source) {
        if (!std::isfinite(P.x))
            RaiseOutOfRange(QStringLiteral("x coordinate"), P.x);
        if (!std::isfinite(P.y))
            RaiseOutOfRange(QStringLiteral("y coordinate"), P.y);
    }
    // A single vertex, or vertices that all fall on one integer position (a
    // line of no length), is buffered as a point.
    const TRRect Extent = Source.Bounds();
    if (Source.LineCount() <= 0 || std::max(Extent.Width(), Extent.Height()) * FIntFac < 0.5) {
        CircleBuffer(Source);
        return;
    }
    TGeometry Geo(Source);
    if (Geo.IsClockwise())
        Geo.Reverse();

    const double ShiftX = Extent.MinX(), ShiftY = Extent.MinY();
    Geo.Move(-ShiftX, -ShiftY, 0, 0);
    // Only the outline is buffered: every hole joined in is split off.
    TGeometryList Holes(true);
    Geo.ExtractHoles(&Holes);

    const std::unique_ptr<TGeometry> Poly = Geo.Closed() ? IntegerPolygon(Geo) : LineOutline(Geo);
    TIntRing Ring;
    Ring.reserve(static_cast<std::size_t>(Poly->Count()));
    for (const TGeoPoint& P : *Poly) {
        // The range is checked before the conversion to integers, for the
        // vertex and for the offset corners around it.
        if (!(std::fabs(P.x) + Reach < IntegerLimit))
            RaiseOutOfRange(QStringLiteral("x coordinate"), P.x * FInvIntFac + ShiftX);
        if (!(std::fabs(P.y) + Reach < IntegerLimit))
            RaiseOutOfRange(QStringLiteral("y coordinate"), P.y * FInvIntFac + ShiftY);
        Ring.push_back({static_cast<std::int64_t>(std::nearbyint(P.x)), static_cast<std::int64_t>(std::nearbyint(P.y))});
    }

    const TIntRingList Result = OffsetIntegerPolygons({Ring}, ADistance * FIntFac, FCornerStyle, 2.0);
    // The library gives outlines counter-clockwise and the holes an offset
    // encloses clockwise: each hole is joined into its outline.
    TMultiPartMerger Merger;
    for (const TIntRing& R : Result) {
        const std::unique_ptr<TGeometry> Piece = FromClipperPolygon(R, Geo.HeightDef());
        if (Piece->Count() < 3)
            continue;
        Piece->Move(ShiftX, ShiftY, 0, 0);
        Merger.Add(*Piece, Piece->IsClockwise() ? TMultiPartMerger::rrHole : TMultiPartMerger::rrOutline);
    }
    for (int i = 0; i < Merger.Count(); ++i) {
        std::unique_ptr<TGeometry> Polygon = Merger.Polygon(i).Clone();
        Polygon->SetClockwise();
        FBuffer->Add(Polygon.release());
    }
    AssignHeights(Source);
}

void TGeoBufferGenerator::CircleBuffer(const TGeometry& AGeo)
{
    // Clockwise from the east, the last vertex repeating the first.
    auto Circle = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    const TGeoPoint First = AGeo.First();
    for (int i = 0; i <= 18; ++i) {
        const double A = -i * 20.0 * GeoPi / 180.0;
        TGeoPoint P = First;
        P.x = First.x + FDistance * std::cos(A);
        P.y = First.y + FDistance * std::sin(A);
        Circle->Add(P);
    }
    if (!Circle->IsClockwise()) // a negative distance turns the circle round
        Circle->Reverse();
    FBuffer->Add(Circle.release());
}

std::unique_ptr<TGeometry> TGeoBufferGenerator::IntegerPolygon(const TGeometry& AGeo) const
{
    auto Result = std::make_unique<TGeometry>(gsPolygon, AGeo.HeightDef());
    for (const TGeoPoint& P : AGeo) {
        TGeoPoint Q = P;
        Q.x = std::nearbyint(P.x * FIntFac);
        Q.y = std::nearbyint(P.y * FIntFac);
        Result->Add(Q);
    }
    return Result;
}

std::unique_ptr<TGeometry> TGeoBufferGenerator::LineOutline(const TGeometry& AGeo) const
{
    TGeometry Line(gsPolyline, AGeo.HeightDef());
    for (const TGeoPoint& P : AGeo) {
        TGeoPoint Q = P;
        Q.x = P.x * FIntFac;
        Q.y = P.y * FIntFac;
        Line.Add(Q);
    }
    std::unique_ptr<TGeometry> Result = Line.GetParallelLine(1.0);
    const std::unique_ptr<TGeometry> Left = Line.GetParallelLine(-1.0);
    Result->AddGeo(*Left, TGeometry::gamAddReversed);
    Result->SetShape(gsPolygon);
    return Result;
}

std::unique_ptr<TGeometry> TGeoBufferGenerator::FromClipperPolygon(const TIntRing& APoly,
                                                                   THeightDefinition AHeightDef) const
{
    auto Geo = std::make_unique<TGeometry>(gsPolygon, AHeightDef);
    for (const TIntXY& P : APoly)
        Geo->Add(static_cast<double>(P.X) * FInvIntFac, static_cast<double>(P.Y) * FInvIntFac, 0.0, NoGroundLevel);
    return Geo;
}

void TGeoBufferGenerator::AssignHeights(const TGeometry& ASource)
{
    // The nearest point of the source as NearestPoint finds it (the first
    // strictly nearest segment, stopping at one that touches), among the
    // segments the quad tree finds near the vertex: every buffer vertex lies
    // within twice the distance (the mitre limit) of the source.
    std::unique_ptr<TGeometryPartList> Parts;
    if (ASource.Shape() != gsPoint && ASource.LineCount() > 0)
        Parts = std::make_unique<TGeometryPartList>(&ASource);
    const double Reach = 2 * std::fabs(FDistance) + 0.01;
    std::vector<TGeometryPart*> Near;
    auto SourceZ = [&](const TGeoPoint& P) {
        if (Parts) {
            const auto Found = Parts->ItemsInCircle(P.Pos(), Reach);
            Near.clear();
            for (int i = 0; i < Found->Count(); ++i)
                Near.push_back(Found->Items(i));
            std::sort(Near.begin(), Near.end(),
                      [](const TGeometryPart* A, const TGeometryPart* B) { return A->PartIndex() < B->PartIndex(); });
            double Best = 1e50, Z = 0;
            for (const TGeometryPart* Part : Near) {
                double Dist = 0;
                const TGeoPoint Q = Part->Line().ClosestPoint(P, Dist);
                if (Dist < Best) {
                    Best = Dist;
                    Z = Q.z;
                }
                if (IsEqual(Dist, 0.0, 1e-10))
                    break;
            }
            if (!Near.empty())
                return Z;
        }
        return ASource.NearestPoint(P).z;
    };
    for (int k = 0; k < FBuffer->Count(); ++k) {
        TGeometry* Geo = FBuffer->Items(k);
        Geo->SetHeightDef(ASource.HeightDef());
        for (int i = 0; i < Geo->Count(); ++i)
            Geo->SetZ(i, SourceZ(Geo->GetPoint(i)));
        Geo->ResetGroundLevels();
    }
}
