#pragma once
// Generated workplace models of the contour benchmarks (coordinates around
// (5e5, 6.5e6), as on a map):
//  - a hall: 30 work areas (a 6 x 5 grid of 50 x 40 m bays), 200 sources,
//    50 barriers, 15 classes, smoothing on; HallScene(k) is the hall k times
//    larger each way (k^2 times the bays, sources and barriers);
//  - a typical project: 10 work areas, 50 sources, 20 barriers, 10 classes;
//  - a plant: one hall area of 120k x 80k m holding 29k^2 other areas: rooms
//    of 16 x 12 m in rows that share their walls, boxes of 5 x 4 m nested in
//    rooms and one box of 2 x 1.5 m in a box; 200k^2 sources (up to 3 in each
//    area's own part, the rest anywhere), 50k^2 barriers 2-6 m long in random
//    directions spread over the hall, 15 classes of 5 dB from 40 dB,
//    smoothing on. PlantScene(4): 465 work areas, 3,200 sources, 800
//    barriers.
//  - a floor plan (PlanScene(n)): office blocks of rooms along a corridor,
//    about n wall segments as a CAD plan draws them (shared end points,
//    T-junctions, doors), the walls as barriers.

#include "calc/ContourSettings.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "foundation/L_Timers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace benchhall {

inline constexpr double X0 = 5e5, Y0 = 6.5e6;
struct TScene {
    TQIRModelElements Model{true};
    TContourSettings Settings;

    // Relative to (X0, Y0).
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
    void AddSource(double x, double y, double ALevel, int AQ)
    {
        auto S = std::make_unique<TSourceED>(0);
        *S->Geometry() = TGeometry(gsPoint, hdRelative);
        S->Geometry()->Add(X0 + x, Y0 + y, 1.5, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = ALevel;
        E.Q = AQ;
        S->SetEmission(E);
        Model.Add(S.release());
    }
    void AddBarrier(double x1, double y1, double x2, double y2, double h)
    {
        auto B = std::make_unique<TElementData>(etBarrier, 0);
        *B->Geometry() = TGeometry(gsLine, hdRelative);
        B->Geometry()->Add(X0 + x1, Y0 + y1, h, 0);
        B->Geometry()->Add(X0 + x2, Y0 + y2, h, 0);
        Model.Add(B.release());
    }
    // Sources' levels, smoothing on, NClasses classes of Step dB from From.
    void SetClasses(int NClasses, double From, double Step)
    {
        Settings.SetContourType(ctSources);
        Settings.SetSourceField(QStringLiteral("LW"));
        Settings.SetSmoothingOn(true);
        for (int k = 0; k < NClasses; ++k) {
            TContourClass* C = Settings.ClassDefs().AddContour();
            C->SetLowValue(From + k * Step);
            C->SetHighValue(From + (k + 1) * Step);
        }
    }

    TScene() = default;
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
            // Drawn one after the other: the order in which a call's arguments
            // are evaluated differs between compilers. y is drawn first, as the
            // recorded hall results were made.
            const double y = Y(Rng);
            const double x = X(Rng);
            AddSource(x, y, std::round(Lw(Rng)), 1 << (i % 4));
        }
        for (int i = 0; i < NBarriers; ++i) {
            const double x = X(Rng), y = Y(Rng), l = Len(Rng), a = Ang(Rng), h = Hb(Rng);
            AddBarrier(x, y, std::clamp(x + l * std::cos(a), 1.0, W - 1), std::clamp(y + l * std::sin(a), 1.0, H - 1),
                       h);
        }
        SetClasses(NClasses, 60, 45.0 / NClasses);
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

// The hall's floor (its 30 work areas and 200 sources) with NBarriers
// barriers: the scenes of the barrier sweeps.
inline std::unique_ptr<TScene> HallFloorScene(int NBarriers)
{
    return std::make_unique<TScene>(30, 6, 5, 50, 40, 200, NBarriers, 15);
}

// The hall K times larger each way.
inline std::unique_ptr<TScene> HallScene(int K)
{
    return std::make_unique<TScene>(30 * K * K, 6 * K, 5 * K, 50, 40, 200 * K * K, 50 * K * K, 15);
}

// The plant K times larger each way (see the top of the file).
inline std::unique_ptr<TScene> PlantScene(int K)
{
    auto S = std::make_unique<TScene>();
    std::mt19937_64 Rng(63);
    const double W = 120.0 * K, H = 80.0 * K;
    struct TBox {
        double x1, y1, x2, y2;
        bool Holds(double x, double y) const { return x > x1 && x < x2 && y > y1 && y < y2; }
    };
    std::vector<TBox> Areas{{0, 0, W, H}};
    // Rows of rooms 16 x 12 m, neighbours sharing their walls, 26 m apart.
    const int Rows = 3 * K, PerRow = int(std::lround(6.25 * K));
    const double Left = (W - 16.0 * PerRow) / 2;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < PerRow; ++c)
            Areas.push_back({Left + 16.0 * c, 8 + 26.0 * r, Left + 16.0 * (c + 1), 8 + 26.0 * r + 12});
    const int Rooms = Rows * PerRow;
    const int Boxes = 29 * K * K - 1 - Rooms;
    std::vector<int> Order(static_cast<std::size_t>(Rooms));
    std::iota(Order.begin(), Order.end(), 1);
    std::shuffle(Order.begin(), Order.end(), Rng);
    std::uniform_real_distribution<double> BoxX(1, 10), BoxY(1, 7);
    for (int b = 0; b < Boxes; ++b) {
        const TBox& R = Areas[std::size_t(Order[std::size_t(b)])];
        const double x = R.x1 + BoxX(Rng), y = R.y1 + BoxY(Rng);
        Areas.push_back({x, y, x + 5, y + 4});
    }
    const TBox Outer = Areas.back();
    Areas.push_back({Outer.x1 + 1.5, Outer.y1 + 1.25, Outer.x1 + 3.5, Outer.y1 + 2.75});
    for (const TBox& A : Areas)
        S->AddArea(A.x1, A.y1, A.x2, A.y2);

    std::uniform_real_distribution<double> U(0, 1), Lw(80, 105), Len(2, 6), Ang(0, 6.283), Hb(2, 4);
    const int NSources = 200 * K * K;
    int Made = 0;
    // Up to 3 sources in each area's own part (inside it, in none of the
    // smaller areas inside it).
    for (std::size_t a = 0; a < Areas.size() && Made < NSources; ++a) {
        const TBox& A = Areas[a];
        for (int k = 0; k < int(a % 4) && Made < NSources; ++k) {
            for (int Try = 0; Try < 100; ++Try) {
                const double x = A.x1 + (A.x2 - A.x1) * U(Rng);
                const double y = A.y1 + (A.y2 - A.y1) * U(Rng);
                bool bOwn = A.Holds(x, y);
                for (std::size_t b = 0; b < Areas.size() && bOwn; ++b)
                    bOwn = b == a || !Areas[b].Holds(x, y) ||
                           (Areas[b].x2 - Areas[b].x1) * (Areas[b].y2 - Areas[b].y1) > (A.x2 - A.x1) * (A.y2 - A.y1);
                if (!bOwn)
                    continue;
                const double Level = std::round(Lw(Rng));
                S->AddSource(x, y, Level, 1 << (Made % 4));
                ++Made;
                break;
            }
        }
    }
    for (; Made < NSources; ++Made) {
        const double x = 1 + (W - 2) * U(Rng);
        const double y = 1 + (H - 2) * U(Rng);
        const double Level = std::round(Lw(Rng));
        S->AddSource(x, y, Level, 1 << (Made % 4));
    }
    for (int i = 0; i < 50 * K * K; ++i) {
        const double x = 1 + (W - 2) * U(Rng);
        const double y = 1 + (H - 2) * U(Rng);
        const double l = Len(Rng), a = Ang(Rng), h = Hb(Rng);
        S->AddBarrier(x, y, std::clamp(x + l * std::cos(a), 1.0, W - 1), std::clamp(y + l * std::sin(a), 1.0, H - 1),
                      h);
    }
    S->SetClasses(15, 40, 5);
    return S;
}

// A floor plan of about NSegments wall segments, the walls as barriers 3 m
// high: office blocks of 48 x 30 m in rows, each a work area reaching 1 m
// past its outer walls, with a corridor 2 m wide along its middle and rooms
// 3-8 m wide on both sides of it. Every wall is drawn as a CAD plan has it:
// segments from junction to junction, so that neighbours share their end
// points; a partition meets the outer wall and the corridor wall in a
// T-junction, and each room has a door of 0.9 m in the corridor wall. Three
// sources in each block's rooms, 15 classes of 3 dB from 60 dB, smoothing on.
inline std::unique_ptr<TScene> PlanScene(int NSegments)
{
    auto S = std::make_unique<TScene>();
    std::mt19937_64 Rng(91);
    std::uniform_real_distribution<double> RoomWidth(3, 8), U(0, 1), Lw(80, 100);
    constexpr double BW = 48, BH = 30, Yard = 6, Corridor = 2, Door = 0.9, WallHeight = 3;
    constexpr double Low = BH / 2 - Corridor / 2, High = BH / 2 + Corridor / 2;
    // Roughly 75 segments a block: blocks in a square of rows.
    const int Blocks = std::max(1, NSegments / 75);
    const int Cols = std::max(1, int(std::ceil(std::sqrt(double(Blocks) * BH / BW))));
    int Made = 0;
    for (int b = 0; Made < NSegments; ++b) {
        const double x0 = (b % Cols) * (BW + Yard), y0 = (b / Cols) * (BH + Yard);
        S->AddArea(x0 - 1, y0 - 1, x0 + BW + 1, y0 + BH + 1);
        const auto Wall = [&](double x1, double y1, double x2, double y2) {
            if (Made < NSegments)
                S->AddBarrier(x0 + x1, y0 + y1, x0 + x2, y0 + y2, WallHeight);
            ++Made;
        };
        // The rooms of one side: partitions from the outer wall (at y Outer)
        // to the corridor wall (at y Inner), outer wall and corridor wall
        // split at every partition, a door in the corridor wall per room.
        const auto Side = [&](double Outer, double Inner) {
            std::vector<double> At{0};
            while (BW - At.back() > 8 + 3)
                At.push_back(At.back() + RoomWidth(Rng));
            At.push_back(BW);
            for (std::size_t k = 1; k < At.size(); ++k) {
                if (k + 1 < At.size())
                    Wall(At[k], Outer, At[k], Inner);
                Wall(At[k - 1], Outer, At[k], Outer);
                const double Mid = (At[k - 1] + At[k]) / 2;
                Wall(At[k - 1], Inner, Mid - Door / 2, Inner);
                Wall(Mid + Door / 2, Inner, At[k], Inner);
            }
        };
        Side(0, Low);
        Side(BH, High);
        // The end walls, split where the corridor walls meet them.
        for (const double x : {0.0, BW}) {
            Wall(x, 0, x, Low);
            Wall(x, Low, x, High);
            Wall(x, High, x, BH);
        }
        for (int k = 0; k < 3; ++k) {
            const bool bLow = k % 2 == 0;
            const double y = bLow ? 1 + (Low - 2) * U(Rng) : High + 1 + (BH - High - 2) * U(Rng);
            S->AddSource(x0 + 1 + (BW - 2) * U(Rng), y0 + y, std::round(Lw(Rng)), 1 << (k % 4));
        }
    }
    S->SetClasses(15, 60, 3);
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

// The steps of the contour calculation: counter and column names, and the
// stopwatch of each.
inline const std::pair<const char*, const char*> ContourSteps[] = {
    {"outlines", "TContourGenerator.CreateAreaUnifiers"},
    {"mesh", "TContourGenerator.CreateAreaMesh"},
    {"mesh_levels", "TSourceCalculator.CalcLevels"},
    {"mesh_lines", "TAreaMesh.InsertBorderLines"},
    {"contours", "MakeClassAreas"},
    {"smooth", "TContourGenerator.SmoothContours"},
    {"clip", "ClipClassAreas"},
    {"islands", "CutIslands"},
    {"lines", "MakeClassBorderLines"},
    {"lines_pieces", "MakeClassBorderLines.CollectPieces"},
    {"lines_doubles", "MakeClassBorderLines.RemoveDoubles"},
    {"lines_join", "MakeClassBorderLines.Join"},
    {"total", "TContourGenerator.Execute"}};

} // namespace benchhall
