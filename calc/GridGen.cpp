#include "calc/GridGen.h"

#include "geometry/L_GenericQuad.h"

#include <cmath>
#include <numbers>

namespace {

// 2 pi / 15: with cos 45 degrees it sizes the keep-out circle of a ring
// point relative to the ring's radius.
constexpr double KeepOutFactor = 0.41887902047863906;

} // namespace

TGridGenerator::TGridGenerator() : FPoints(std::make_unique<TPointValueList>()) {}

TGridGenerator::~TGridGenerator() = default;

void TGridGenerator::Generate(std::span<const TGeoPoint> Sources, double Area)
{
    FPoints->Clear();
    if (Sources.empty())
        return;
    auto Quad = TGenericQuad<TPointValue*>::New(false, 32);
    const auto Enter = [&](TPointValue* P) { Quad->Add(P, TRRect{P->X(), P->Y(), P->X(), P->Y()}, 0); };
    for (const TGeoPoint& S : Sources)
        Enter(FPoints->AddPoint(S, 0));
    // A size that is no finite positive number would never end the passes.
    if (!(std::isfinite(Area) && Area > 0))
        return;

    const double RMax = std::sqrt(Area);
    double r = 0.75 * std::sqrt(Area / 100);
    const double Cos45 = std::cos(std::numbers::pi / 4);
    for (;;) {
        const double R = r * KeepOutFactor * Cos45;
        bool Added = false;
        for (const TGeoPoint& S : Sources) {
            for (double e = 0; e < 359; e += 30) {
                const double a = e * std::numbers::pi / 180;
                const double x = S.x + r * std::cos(a);
                const double y = S.y + r * std::sin(a);
                if (Quad->ItemsInCircle(x, y, R)->Count() > 0)
                    continue;
                Enter(FPoints->AddPoint(x, y, 0, 0, 0));
                Added = true;
            }
        }
        r = 2 * r;
        if (r > RMax || !Added)
            break;
    }
}
