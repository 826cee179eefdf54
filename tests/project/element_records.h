#pragma once
// Element records written by hand, byte for byte, for the tests of the
// section records: an "ELMDATA" record without attribute block (so the kind's
// defaults apply) and with its vertices at height z.

#include "foundation/L_BinStreamer.h"
#include "geometry/L_GeoInfo.h"

#include <QIODevice>
#include <QString>

#include <utility>
#include <vector>

struct THandElement {
    int Type = 300;
    int ID = 1;
    int Number = 1;
    QString Name;
    int Shape = gsPolygon;
    std::vector<std::pair<double, double>> Points;
    double Z = 0;
    // The height of each vertex, when not Z at every one.
    std::vector<double> Zs = {};
};

inline void WriteHandElement(TBinaryStreamer& S, const THandElement& E)
{
    S.WriteHeader(QStringLiteral("ELMDATA"), 3);
    S.SetStreamInteger(E.Type);
    S.SetStreamInteger(E.ID);
    S.SetStreamInteger(E.Number);
    S.WriteHeader(QStringLiteral("ELMINFO"), 1);
    S.SetStreamString(E.Name);
    S.SetStreamString(E.Name);
    S.WriteEndMarker();
    S.SetStreamBoolean(false); // no attribute block
    S.WriteEndMarker();
    S.WriteHeader(QStringLiteral("GEOINFO"), 2);
    S.SetStreamInteger(E.Shape);
    S.SetStreamInteger(hdRelative);
    S.SetStreamInteger(int(E.Points.size()));
    S.SetStreamInteger(int(E.Points.size()));
    for (std::size_t i = 0; i < E.Points.size(); ++i) {
        S.SetStreamDouble(E.Points[i].first);
        S.SetStreamDouble(E.Points[i].second);
        S.SetStreamDouble(0); // ground level
        S.SetStreamDouble(i < E.Zs.size() ? E.Zs[i] : E.Z); // height
    }
    S.WriteEndMarker();
    S.WriteEndMarker();
}

// A square work area of side 10 at (x, x).
inline THandElement HandArea(int AID, const QString& AName, double x = 0)
{
    THandElement E;
    E.Type = 300;
    E.ID = AID;
    E.Number = AID;
    E.Name = AName;
    E.Shape = gsPolygon;
    E.Points = {{x, x}, {x, x + 10}, {x + 10, x + 10}, {x + 10, x}};
    return E;
}

// A barrier line from (x, 0) to (x, 10) at height z.
inline THandElement HandBarrier(int AID, const QString& AName, double x = 50, double z = 3)
{
    THandElement E;
    E.Type = 500;
    E.ID = AID;
    E.Number = AID;
    E.Name = AName;
    E.Shape = gsPolyline;
    E.Points = {{x, 0}, {x, 10}};
    E.Z = z;
    return E;
}
