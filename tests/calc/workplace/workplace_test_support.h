#pragma once
// Builders shared by the tests of the work-area outlines and meshes. Every
// position is given relative to an origin, so that the same case runs at
// small coordinates and at map coordinates.
#include "calc/workplace/AreaUnifier.h"
#include "model/L_ElementKinds.h"

#include <algorithm>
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

// The acoustics worked from their formulas, for straight barriers standing
// on ground level 0 and the total level (screened at 1000 Hz, lambda =
// 0.34 m):
//   direct  Lw - 20 lg r - 11 + 10 lg Q - D, r the 3-D distance (at least
//           1 m), D the screening of the most effective barrier whose line
//           the sight line crosses: 10 lg(1 + 10 h^2 (1/ds + 1/dr) /
//           lambda), at most 15 dB, h the barrier's top above the sight line
//           there, ds and dr the 3-D distances of the crossing at the top
//           from source and receiver;
//   room    LwSum + 6 - 10 lg(S a / (1 - a)), S = 2 A + P H.
struct TWorkedSource {
    XY P;
    double z, Lw;
    int Q;
};
struct TWorkedBarrier {
    XY A, B;
    double Height;
};

inline double WorkedDirect(const TWorkedSource& S, const XY& R, double Rz, const std::vector<TWorkedBarrier>& Barriers)
{
    const auto Cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    double D = 0;
    for (const TWorkedBarrier& B : Barriers) {
        // R + t (S - R) = A + u (B - A), both strictly inside.
        const double sx = S.P.x - R.x, sy = S.P.y - R.y, bx = B.B.x - B.A.x, by = B.B.y - B.A.y;
        const double Den = Cross(sx, sy, bx, by);
        if (Den == 0)
            continue;
        const double t = Cross(B.A.x - R.x, B.A.y - R.y, bx, by) / Den;
        const double u = Cross(B.A.x - R.x, B.A.y - R.y, sx, sy) / Den;
        if (!(t > 0 && t < 1 && u > 0 && u < 1))
            continue;
        const double h = B.Height - (Rz + t * (S.z - Rz));
        if (!(h > 0))
            continue;
        const double ds = std::hypot((1 - t) * std::hypot(sx, sy), S.z - B.Height);
        const double dr = std::hypot(t * std::hypot(sx, sy), Rz - B.Height);
        D = std::max(D, std::min(15.0, 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / 0.34)));
    }
    const double r = std::max(1.0, std::hypot(std::hypot(S.P.x - R.x, S.P.y - R.y), S.z - Rz));
    return S.Lw - 20 * std::log10(r) - 11 + 10 * std::log10(double(S.Q)) - D;
}

// The energetic sum of the direct sound of the sources and the room term of
// a room of floor area A, perimeter P, height H and absorption a.
inline double WorkedLevel(const std::vector<TWorkedSource>& Sources, const std::vector<TWorkedBarrier>& Barriers,
                          const XY& R, double Rz, double A, double P, double H, double a)
{
    double Energy = 0, Power = 0;
    for (const TWorkedSource& S : Sources) {
        Energy += std::pow(10.0, WorkedDirect(S, R, Rz, Barriers) / 10);
        Power += std::pow(10.0, S.Lw / 10);
    }
    Energy += std::pow(10.0, (10 * std::log10(Power) + 6 - 10 * std::log10((2 * A + P * H) * a / (1 - a))) / 10);
    return 10 * std::log10(Energy);
}

} // namespace wptest
