#pragma once
// Builders shared by the tests of the work-area outlines and meshes. Every
// position is given relative to an origin, so that the same case runs at
// small coordinates and at map coordinates.
#include "calc/workplace/AreaUnifier.h"
#include "model/L_ElementKinds.h"

#include <cmath>
#include <memory>
#include <vector>

namespace wptest {

struct XY {
    double x, y;
};

// Small coordinates, and map coordinates of a national grid.
inline const TRPoint MapOrigin{5e5, 6.5e6};

inline TGeometry Poly(const TRPoint& O, const std::vector<XY>& Points, TGeoShape Shape = gsPolygon)
{
    TGeometry G(Shape, hdRelative);
    for (const XY& P : Points)
        G.Add(O.x + P.x, O.y + P.y, 0, 0);
    return G;
}

inline TGeometry Rect(const TRPoint& O, double x1, double y1, double x2, double y2)
{
    return Poly(O, {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}

inline TGeometry Line(const TRPoint& O, const std::vector<XY>& Points) { return Poly(O, Points, gsLine); }

inline std::unique_ptr<TWorkAreaED> Area(const TGeometry& AGeo)
{
    auto A = std::make_unique<TWorkAreaED>(0);
    A->Geometry()->Assign(AGeo);
    return A;
}

inline TRPoint At(const TRPoint& O, double x, double y) { return {O.x + x, O.y + y}; }

// The vertices of a line from AStart in the direction AHeading (degrees
// counter-clockwise from +x), legs of ALeg, turning by each of ATurns
// (degrees, positive to the left) in turn.
inline std::vector<XY> ZigZag(XY AStart, double AHeading, double ALeg, const std::vector<double>& ATurns)
{
    std::vector<XY> R{AStart};
    double h = AHeading * M_PI / 180;
    for (std::size_t i = 0; i <= ATurns.size(); ++i) {
        AStart = {AStart.x + ALeg * std::cos(h), AStart.y + ALeg * std::sin(h)};
        R.push_back(AStart);
        if (i < ATurns.size())
            h += ATurns[i] * M_PI / 180;
    }
    return R;
}

} // namespace wptest
