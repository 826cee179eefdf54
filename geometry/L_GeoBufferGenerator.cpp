#include "geometry/L_GeoBufferGenerator.h"

#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoParts.h"

#include <algorithm>
#include <vector>

#include <cmath>

TGeoBufferGenerator::TGeoBufferGenerator(TJoinType AStyle)
    : FCornerStyle(AStyle), FBuffer(std::make_unique<TGeometryList>(true))
{
}

TGeoBufferGenerator::~TGeoBufferGenerator() = default;

void TGeoBufferGenerator::Generate(const TGeometry& AGeo, double ADistance)
{
    FBuffer->Clear();
    FDistance = ADistance;
    if (AGeo.Count() == 0)
        return;
    if (AGeo.LineCount() <= 0) {
        CircleBuffer(AGeo);
        return;
    }
    TGeometry Geo(AGeo);
    if (Geo.IsClockwise())
        Geo.Reverse();

    const TRRect B = Geo.Bounds();
    const double ShiftX = B.MinX(), ShiftY = B.MinY();
    Geo.Move(-ShiftX, -ShiftY, 0, 0);
    Geo.ExtractHoles(nullptr);

    const std::unique_ptr<TGeometry> Poly = Geo.Closed() ? IntegerPolygon(Geo) : LineOutline(Geo);
    TIntRing Ring;
    Ring.reserve(static_cast<std::size_t>(Poly->Count()));
    for (const TGeoPoint& P : *Poly)
        Ring.push_back({static_cast<std::int64_t>(std::nearbyint(P.x)), static_cast<std::int64_t>(std::nearbyint(P.y))});

    const TIntRingList Result = OffsetIntegerPolygons({Ring}, ADistance * FIntFac, FCornerStyle, 2.0);
    for (const TIntRing& R : Result)
        FromClipperPolygon(R, Geo.HeightDef());
    for (int i = 0; i < FBuffer->Count(); ++i)
        FBuffer->Items(i)->Move(ShiftX, ShiftY, 0, 0);
    AssignHeights(AGeo);
}

void TGeoBufferGenerator::CircleBuffer(const TGeometry& AGeo)
{
    auto Circle = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    const TGeoPoint First = AGeo.First();
    for (int i = 0; i <= 18; ++i) {
        const double A = i * 20.0 * GeoPi / 180.0;
        TGeoPoint P = First;
        P.x = First.x + FDistance * std::cos(A);
        P.y = First.y + FDistance * std::sin(A);
        Circle->Add(P);
    }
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

void TGeoBufferGenerator::FromClipperPolygon(const TIntRing& APoly, THeightDefinition AHeightDef)
{
    auto Geo = std::make_unique<TGeometry>(gsPolygon, AHeightDef);
    for (const TIntXY& P : APoly)
        Geo->Add(static_cast<double>(P.X) * FInvIntFac, static_cast<double>(P.Y) * FInvIntFac, 0.0, NoGroundLevel);
    FBuffer->Add(Geo.release());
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
