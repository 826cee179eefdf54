#pragma once
// The crossings of a cutting line or polyline with the parts of a part list,
// in order along the cutting line.
//
// Each entry's key is the distance along the cutting line from its first
// processed vertex, its datum the crossing record. Crossings at the same
// place are put in a defined order: one approached from the left of its part
// (from outside a clockwise ring) comes first. With bDeleteDuplicateIntersections
// a crossing through a vertex shared by two segments of a ring is kept once
// (on the segment that starts there), and for polylines crossings that only
// touch the parts are removed; the first and the last crossing always stay.
//
// The list is computed in the constructor; callers read Count, Items (the
// distance) and Data (the record). The part list and its geometries must
// outlive the records (each points to its part).

#include "geometry/L_GeoParts.h"

struct TGeometryIntersectionPoint {
    int FLineIndex = 0;     // segment of the cutting line (0 for a single line)
    TGeoPoint FLinePoint;   // the crossing with the cutting segment's heights
    TGeoPoint FPartPoint;   // the crossing with the crossed part's heights
    double FDist = 0;       // distance along the cutting line
    TGeometryPart* FPart = nullptr; // owned by the part list
    double FEps = 0;        // ULP of the cutting segment
};

template <>
struct TGenListTypeName<TGeometryIntersectionPoint> {
    static QString Name() { return QStringLiteral("L_GeoIntersections.TGeometryIntersectionPoint"); }
};

class TGeometryIntersections : public TGenItemList<double, TGeometryIntersectionPoint> {
public:
    // Crossings of one segment, distances from its P1.
    TGeometryIntersections(const TGeoLine& aLine, TGeometryPartList& Parts, bool bDeleteDuplicateIntersections);
    // Crossings of every segment of the geometry, distances from vertex 0.
    TGeometryIntersections(const TGeometry& aPolyLine, TGeometryPartList& Parts,
                           bool bDeleteDuplicateIntersections);
    // Crossings of segments StartIdx .. EndIdx (the closing segment of a ring
    // is segment Count - 1), distances from vertex StartIdx.
    TGeometryIntersections(const TGeometry& aPolyLine, int StartIdx, int EndIdx, TGeometryPartList& Parts,
                           bool bDeleteDuplicateIntersections);

    QString ClassName() const override { return QStringLiteral("TGeometryIntersections"); }

private:
    void Start(bool bDeleteDuplicates);
    void AddLine(const TGeoLine& aLine, int aIndex, TGeometryPartList& Parts);
    void AddPolyLine(const TGeometry& aPolyLine, int StartIdx, int EndIdx, TGeometryPartList& Parts,
                     bool bDeleteDuplicates);
    void CheckIntersections(const TRLine& RefLine);
    void RemoveTouches();
    bool SamePlace(int A, int B, int EpsOf) const;
    void KeysToDistances();

    bool FDeleteDuplicates = false;
    double FShift = 0;
    double FDist = 0;
    int FCheckedIdx = -1;
};
