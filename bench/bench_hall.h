#pragma once
// Generated workplace models of the contour benchmarks:
//  - a hall: 30 work areas (a 6 x 5 grid of 50 x 40 m bays, every fifth bay
//    with a smaller office inside it), 200 sources, 50 barriers, 15 classes,
//    smoothing on;
//  - a typical project: 10 work areas, 50 sources, 20 barriers, 10 classes.
// Coordinates lie around (5e5, 6.5e6), as on a map.

#include "calc/ContourSettings.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "foundation/L_Timers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace benchhall {

inline constexpr double X0 = 5e5, Y0 = 6.5e6;
struct TScene {
    TQIRModelElements Model{true};
    TContourSettings Settings;

    void AddArea(double x1, double y1, double x2, double y2)
    {
        auto A = std::make_unique<TWorkAreaED>(0);
        TGeometry& G = *A->Geometry();
        G = TGeometry(gsPolygon, hdRelative);
        G.Add(X0 + x1, Y0 + y1, 0, 0);
        G.Add(X0 + x1, Y0 + y2, 0, 0);
        G.Add(X0 + x2, Y0 + y2, 0, 0);
        G.Add(X0 + x2, Y0 + y1, 0, 0);
        A->SetAttrRec({false, 0.2, 6});
        Model.Add(A.release());
    }

    // Cols x Rows bays of BW x BH; every fifth bay (counting from 0) gets an
    // office of a quarter of its size inside it, up to NAreas areas in all.
    TScene(int NAreas, int Cols, int Rows, double BW, double BH, int NSources, int NBarriers, int NClasses)
    {
        int Made = 0;
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols && Made < NAreas; ++c) {
                AddArea(c * BW, r * BH, (c + 1) * BW, (r + 1) * BH);
                ++Made;
            }
        for (int b = 0; Made < NAreas; b += 5, ++Made) {
            const double x = (b % Cols) * BW + BW / 4, y = ((b / Cols) % Rows) * BH + BH / 4;
            AddArea(x, y, x + BW / 2, y + BH / 2);
        }
        const double W = Cols * BW, H = Rows * BH;
        std::mt19937_64 Rng(42);
        std::uniform_real_distribution<double> X(1, W - 1), Y(1, H - 1), Lw(80, 105), Len(5, 30), Ang(0, 6.283),
            Hb(2, 4);
        for (int i = 0; i < NSources; ++i) {
            auto S = std::make_unique<TSourceED>(0);
            *S->Geometry() = TGeometry(gsPoint, hdRelative);
            // Drawn one after the other: the order in which a call's arguments
            // are evaluated differs between compilers. y is drawn first, as the
            // recorded hall results were made.
            const double y = Y(Rng);
            const double x = X(Rng);
            S->Geometry()->Add(X0 + x, Y0 + y, 1.5, 0);
            TSourceAttr E{};
            E.Spectrum.fill(-200);
            E.Total = std::round(Lw(Rng));
            E.Q = 1 << (i % 4);
            S->SetEmission(E);
            Model.Add(S.release());
        }
        for (int i = 0; i < NBarriers; ++i) {
            auto B = std::make_unique<TElementData>(etBarrier, 0);
            *B->Geometry() = TGeometry(gsLine, hdRelative);
            const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng), h = Hb(Rng);
            B->Geometry()->Add(X0 + x, Y0 + y, h, 0);
            B->Geometry()->Add(X0 + std::clamp(x + l * std::cos(a), 1.0, W - 1),
                               Y0 + std::clamp(y + l * std::sin(a), 1.0, H - 1), h, 0);
            Model.Add(B.release());
        }
        Settings.SetContourType(ctSources);
        Settings.SetSourceField(QStringLiteral("LW"));
        Settings.SetSmoothingOn(true);
        const double Step = 45.0 / NClasses;
        for (int k = 0; k < NClasses; ++k) {
            TContourClass* C = Settings.ClassDefs().AddContour();
            C->SetLowValue(60 + k * Step);
            C->SetHighValue(60 + (k + 1) * Step);
        }
    }
};

inline TScene& Hall()
{
    static TScene S(30, 6, 5, 50, 40, 200, 50, 15);
    return S;
}

inline TScene& Typical()
{
    static TScene S(10, 5, 2, 30, 20, 50, 20, 10);
    return S;
}

// Seconds the program's stopwatch of that name has run (0 when it has not).
inline double TimerSeconds(const QString& Name)
{
    TTimerSet& T = TimerSetInstance();
    for (int i = 0; i < T.Count(); ++i)
        if (T.Description(i) == Name)
            return T.TimeSpent(i);
    return 0;
}

} // namespace benchhall
