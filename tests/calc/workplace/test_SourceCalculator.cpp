#include "calc/workplace/SourceCalculator.h"

#include "calc/workplace/AreaUnifier.h"
#include "foundation/L_Decibel.h"
#include "model/L_ElementDataList.h"
#include "workplace_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <random>

using namespace wptest;

namespace {

struct TSourceSpec {
    double x, y, z; // position relative to the origin, height above ground
    double Lw;      // total level
    int Q;
    double Band125 = -200; // the 125 Hz band
    double g = 0;          // ground level
};

struct TBarrierSpec {
    std::vector<XY> Points;
    std::vector<double> z; // height per vertex
    THeightDefinition Def = hdRelative;
    std::vector<double> g = {}; // ground level per vertex (none: 0)
};

// A work area with its outline, sources and barriers, built relative to an
// origin.
class Workplace {
public:
    explicit Workplace(const TRPoint& AOrigin) : O(AOrigin) {}

    void SetArea(double w, double h, double Absorption, double RoomHeight)
    {
        FArea = Area(Rect(O, 0, 0, w, h));
        FArea->SetAttrRec({false, Absorption, RoomHeight});
    }
    void AddSource(const TSourceSpec& S)
    {
        auto Src = std::make_unique<TSourceED>(0);
        Src->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        Src->Geometry()->Add(O.x + S.x, O.y + S.y, S.z, S.g);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Spectrum[2] = S.Band125;
        E.Total = S.Lw;
        E.Q = S.Q;
        Src->SetEmission(E);
        FList.Add(Src.get());
        FSources.push_back(std::move(Src));
    }
    void AddBarrier(const TBarrierSpec& B) { FBarriers.push_back(B); }
    void AddSubArea(const TGeometry& G) { FSubAreas.push_back(G); }

    TAreaUnifier& Outline()
    {
        if (!U) {
            U = std::make_unique<TAreaUnifier>(*FArea);
            for (const TGeometry& G : FSubAreas)
                U->AddSubArea(G);
            for (const TBarrierSpec& B : FBarriers) {
                TGeometry L(gsLine, B.Def);
                for (std::size_t i = 0; i < B.Points.size(); ++i)
                    L.Add(O.x + B.Points[i].x, O.y + B.Points[i].y, B.z[i], B.g.empty() ? 0.0 : B.g[i]);
                U->AddBarrier(L);
            }
        }
        return *U;
    }
    double LevelAt(double x, double y, const QString& Field = QStringLiteral("LW"), double CalcHeight = 1.0)
    {
        TSourceCalculator C(FList, CalcHeight, Field);
        return C.LevelAt(Outline(), At(O, x, y));
    }

    TRPoint O;
    std::unique_ptr<TWorkAreaED> FArea;
    std::vector<std::unique_ptr<TSourceED>> FSources;
    TElementDataList FList{false};
    std::vector<TBarrierSpec> FBarriers;
    std::vector<TGeometry> FSubAreas;
    std::unique_ptr<TAreaUnifier> U;
};

class SourceCalculator : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Origins, SourceCalculator, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// Levels worked out by hand from the formulas:
//   direct  L = Lw - 20 lg r - 11 + 10 lg Q - Dbar,  r at least 1 m
//   screen  D = 10 lg(1 + 10 h^2 (1/ds + 1/dr) / lambda), at most 15 dB
//   room    Lr = LwSum + 6 - 10 lg R,  R = S a / (1 - a),  S = 2 A + P H
//   total   10 lg(10^(L1/10) + 10^(L2/10) + ...)
struct TLevelCase {
    const char* Name;
    double Absorption;
    std::vector<TSourceSpec> Sources;
    std::vector<TBarrierSpec> Barriers;
    double Rx, Ry; // receiver, at the calculation height 1 m
    const char* Field;
    double Expected;
};

const TLevelCase LevelCases[] = {
    // 10 x 10 room, height 5, a = 0.25: A = 100, P = 40, S = 2*100 + 40*5 = 400,
    // R = 400*0.25/0.75 = 133.333, 10 lg R = 21.2494.
    // Source Lw 100, Q 2 at (2, 1), receiver (8, 9): r = sqrt(6^2 + 8^2) = 10,
    // direct = 100 - 20 - 11 + 3.0103 = 72.0103; Lr = 100 + 6 - 21.2494 = 84.7506;
    // total = 10 lg(10^7.20103 + 10^8.47506) = 84.9757.
    {"RoomTerm", 0.25, {{2, 1, 1, 100, 2}}, {}, 8, 9, "LW", 84.9757},
    // r below 1 m: source at (5, 5) 1.5 m high, receiver (5.3, 5.4) 1 m high:
    // r = sqrt(0.3^2 + 0.4^2 + 0.5^2) = 0.707 -> 1; a = 1 drops the room term;
    // L = 100 - 0 - 11 + 10 lg 4 = 95.0206.
    {"CloserThanOneMetre", 1.0, {{5, 5, 1.5, 100, 4}}, {}, 5.3, 5.4, "LW", 95.0206},
    // Barrier from (10, 1) to (10, 9), 3 m high, between a source at (4, 5) and the
    // receiver at (16, 5), both 1 m high (20 x 10 area, a = 1): the sight line
    // crosses at (10, 5) at height 1, h = 2; ds = dr = sqrt(6^2 + 2^2) = 6.3246,
    // 1/ds + 1/dr = 0.316228; r = 12, 20 lg 12 = 21.5836; Q 1.
    // Total level, lambda = 340/1000 = 0.34: D = 10 lg(1 + 10*4*0.316228/0.34)
    //   = 15.82 -> capped to 15; L = 100 - 21.5836 - 11 - 15 = 52.4164.
    {"ScreenedCapped", 1.0, {{4, 5, 1, 100, 1, 90}}, {{{{10, 1}, {10, 9}}, {3, 3}}}, 16, 5, "LW", 52.4164},
    // The 125 Hz band (90 dB), lambda = 340/125 = 2.72:
    //   D = 10 lg(1 + 12.6491/2.72) = 7.5208; L = 90 - 21.5836 - 11 - 7.5208 = 49.8956.
    {"ScreenedBand", 1.0, {{4, 5, 1, 100, 1, 90}}, {{{{10, 1}, {10, 9}}, {3, 3}}}, 16, 5, "db_125hz", 49.8956},
    // Two sources, receiver (2, 9), a = 1: Lw 90, Q 2 at (5, 5), r = 5: 90 - 13.9794 - 11 + 3.0103 = 68.0309;
    // Lw 95, Q 1 at (8, 1), r = 10: 95 - 20 - 11 = 64;
    // total = 10 lg(10^6.80309 + 10^6.4) = 69.4775.
    {"TwoSources", 1.0, {{5, 5, 1, 90, 2}, {8, 1, 1, 95, 1}}, {}, 2, 9, "LW", 69.4775},
    // Absorption at and outside the open interval 0.0001 < a < 1: no room term,
    // the direct level of the first case alone, 72.0103.
    {"AbsorptionAtLowerBound", 0.0001, {{2, 1, 1, 100, 2}}, {}, 8, 9, "LW", 72.0103},
    {"AbsorptionOne", 1.0, {{2, 1, 1, 100, 2}}, {}, 8, 9, "LW", 72.0103},
    {"AbsorptionZero", 0.0, {{2, 1, 1, 100, 2}}, {}, 8, 9, "LW", 72.0103},
    // A stored absorption above 1 reads as 0.25: the room term of the first case.
    {"AbsorptionAboveOneReadsAsDefault", 1.5, {{2, 1, 1, 100, 2}}, {}, 8, 9, "LW", 84.9757},
    // A directivity the source form does not offer (3, only from a file) is used
    // as it is: 100 - 20 - 11 + 10 lg 3 = 73.7712.
    {"QNotOffered", 1.0, {{2, 1, 1, 100, 3}}, {}, 8, 9, "LW", 73.7712},
};

TEST_P(SourceCalculator, LevelsWorkedOutByHand)
{
    for (const TLevelCase& C : LevelCases) {
        SCOPED_TRACE(C.Name);
        Workplace W(O);
        W.SetArea(C.Barriers.empty() ? 10 : 20, 10, C.Absorption, 5);
        for (const TSourceSpec& S : C.Sources)
            W.AddSource(S);
        for (const TBarrierSpec& B : C.Barriers)
            W.AddBarrier(B);
        EXPECT_NEAR(W.LevelAt(C.Rx, C.Ry, QString::fromLatin1(C.Field)), C.Expected, 0.01);
    }
}

TEST_P(SourceCalculator, WavelengthFollowsTheBandOfTheValueField)
{
    TElementDataList None(false);
    const struct {
        const char* Field;
        double Lambda;
    } Cases[] = {{"LW", 0.34}, {"DB_31HZ", 340.0 / 31}, {"DB_125HZ", 2.72}, {"DB_8KHZ", 0.0425}, {"NoSuch", 0.34}};
    for (const auto& C : Cases)
        EXPECT_DOUBLE_EQ(TSourceCalculator(None, 1, QString::fromLatin1(C.Field)).Wavelength(), C.Lambda) << C.Field;
}

// Only the single most effective barrier edge counts, never a sum; a barrier
// touched at a free end or at a corner from outside, or whose first vertex is
// not above the sight line, does not screen; one crossed where two of its
// pieces meet, to either side of the sight line, screens as there, under
// the lower of their tops. Asked alone (the fast way) and with every segment
// tried.
TEST_P(SourceCalculator, ScreeningRules)
{
    // Unscreened: r = 12, L = 100 - 21.5836 - 11 = 67.4164 (Q 1, a = 1).
    const double Free = 100 - 20 * std::log10(12.0) - 11;
    // h = 1 at the crossing 6 m from both ends at 1 m: ds = dr = sqrt(37),
    // D = 10 lg(1 + 10*1*2/sqrt(37)/0.34).
    const double D1 = 10 * std::log10(1 + 10 * 1 * (2 / std::sqrt(37.0)) / 0.34);
    struct TCase {
        const char* Name;
        std::vector<TBarrierSpec> Barriers;
        double Expected;
    } Cases[] = {
        {"Unscreened", {}, Free},
        {"OneMetreAbove", {{{{10, 1}, {10, 9}}, {2, 2}}}, Free - D1},
        // A lower barrier nearer the source adds nothing to the higher one.
        {"TwoBarriersTheLargerCounts", {{{{10, 1}, {10, 9}}, {2, 2}}, {{{7, 1}, {7, 9}}, {1.5, 1.5}}}, Free - D1},
        // The sight line (y = 5) passes exactly through the point (10, 5)
        // where two barriers meet, one running off to either side of it:
        // screened there as by the lower one (2 m, h = 1).
        {"ThroughWhereTwoBarriersMeet", {{{{10, 5}, {12, 9}}, {2, 2}}, {{{10, 5}, {8, 1}}, {2, 2}}}, Free - D1},
        {"ThroughWhereTwoBarriersMeetUnderTheLowerTop",
         {{{{10, 5}, {12, 9}}, {3, 3}}, {{{10, 5}, {8, 1}}, {2, 2}}},
         Free - D1},
        // Ends shared within 1 mm meet.
        {"ThroughEndsAHalfMillimetreApart",
         {{{{10, 5.0005}, {12, 9}}, {2, 2}}, {{{10, 5}, {8, 1}}, {2, 2}}},
         Free - D1},
        // A barrier of three vertices whose middle vertex lies on the sight
        // line, its legs to either side of it: crossed there.
        {"ThroughAMiddleVertex", {{{{8, 1}, {10, 5}, {12, 9}}, {2, 2, 2}}}, Free - D1},
        // Both barriers on one side: a corner touched from outside.
        {"CornerTouchedFromOutside", {{{{10, 5}, {12, 9}}, {2, 2}}, {{{10, 5}, {8, 9}}, {2, 2}}}, Free},
        {"MiddleVertexTouchedFromOutside", {{{{8, 9}, {10, 5}, {12, 9}}, {2, 2, 2}}}, Free},
        // The sight line runs along one leg; the other runs off to one side.
        {"AlongALeg", {{{{7, 5}, {10, 5}, {10, 9}}, {2, 2, 2}}}, Free},
        // The barrier ends on the sight line: a free end.
        {"EndsOnTheSightLine", {{{{10, 5}, {10, 9}}, {2, 2}}}, Free},
        // Two barriers whose ends lie 2 mm apart on either side of the sight
        // line: a gap, not a joint.
        {"ThroughAGapOfTwoMillimetres", {{{{10, 5.001}, {12, 9}}, {2, 2}}, {{{10, 4.999}, {8, 1}}, {2, 2}}}, Free},
        // First vertex at the sight line's height (h = 0), later vertices far
        // higher: no screening.
        {"FirstVertexNotAbove", {{{{10, 1}, {10, 9}}, {1, 30}}}, Free},
        {"FirstVertexBelow", {{{{10, 1}, {10, 9}}, {0.5, 30}}}, Free},
    };
    for (const TCase& C : Cases)
        for (const bool bFast : {true, false}) {
            SCOPED_TRACE(std::string(C.Name) + (bFast ? " fast" : " every segment tried"));
            Workplace W(O);
            W.SetArea(20, 10, 1.0, 5);
            W.AddSource({4, 5, 1, 100, 1});
            for (const TBarrierSpec& B : C.Barriers)
                W.AddBarrier(B);
            TSourceCalculator Calc(W.FList, 1.0, QStringLiteral("LW"));
            Calc.SetControl({.Fast = bFast});
            EXPECT_NEAR(Calc.LevelAt(W.Outline(), At(O, 16, 5)), C.Expected, 1e-9);
        }
}

// Sources in a hole (a smaller work area) do not count for the surrounding
// area, also beside a barrier.
TEST_P(SourceCalculator, SourcesInHolesDoNotCount)
{
    Workplace W(O);
    W.SetArea(20, 10, 1.0, 5);
    W.AddSubArea(Rect(O, 12, 2, 16, 6));
    W.AddBarrier({{{5, 1}, {5, 9}}, {2, 2}});
    W.AddBarrier({{{12.1, 2.5}, {12.1, 5.5}}, {2, 2}});
    W.AddSource({14, 4, 1, 100, 1});    // in the hole
    W.AddSource({12.13, 4, 1, 100, 1}); // in the hole, in the slit of a barrier beside it
    ASSERT_FALSE(W.Outline().PointInside(At(O, 14, 4)));
    ASSERT_FALSE(W.Outline().PointInside(At(O, 12.13, 4)));
    TSourceCalculator C(W.FList, 1, QStringLiteral("LW"));
    std::unique_ptr<TAreaMesh> Mesh;
    EXPECT_FALSE(C.Execute(W.Outline(), -1, Mesh));
    EXPECT_EQ(Mesh, nullptr);
    EXPECT_EQ(C.LevelAt(W.Outline(), At(O, 2, 2)), -200);
    EXPECT_TRUE(C.InArea().empty());

    // A third source in the open part is the only one that counts: 10 m away
    // (a = 1) it gives 100 - 20 - 11 = 69.
    W.AddSource({8, 1, 1, 100, 1});
    EXPECT_NEAR(W.LevelAt(14, 9, QStringLiteral("LW")), 69.0, 1e-9);
}

// A source standing against a barrier, in the strip the outline leaves out
// on either side of it (5 cm), counts on the side it stands on: 2 m from the
// barrier it is heard in full on its own side and screened on the other, as
// the formulas give it, for a barrier standing free in the room, one from
// wall to wall and one through a wall, and a source 2, 3 and 4 cm from it on
// either side. Room 20 x 10 x 5 m (A = 200, P = 60), a = 0.25, barrier 2.5 m
// high at x = 10; source 1.5 m high, receivers at 1 m.
TEST_P(SourceCalculator, SourceAgainstABarrierCountsOnItsSide)
{
    const struct {
        const char* Name;
        XY A, B;
    } Barriers[] = {{"Free", {10, 2}, {10, 8}}, {"WallToWall", {10, -1}, {10, 11}}, {"ThroughAWall", {10, -1}, {10, 7}}};
    for (const auto& B : Barriers) {
        for (const double Side : {-1.0, 1.0}) {
            for (const double d : {0.02, 0.03, 0.04}) {
                SCOPED_TRACE(std::string(B.Name) + " " + std::to_string(Side * d));
                Workplace W(O);
                W.SetArea(20, 10, 0.25, 5);
                W.AddBarrier({{B.A, B.B}, {2.5, 2.5}});
                const TWorkedSource S{{10 + Side * d, 5}, 1.5, 95, 2};
                W.AddSource({S.P.x, S.P.y, S.z, S.Lw, S.Q});
                ASSERT_FALSE(W.Outline().PointInside(At(O, S.P.x, S.P.y)));
                TSourceCalculator C(W.FList, 1.0, QStringLiteral("LW"));
                for (const XY R : {XY{8, 4.5}, XY{12, 5.5}}) {
                    const double Expected = WorkedLevel({S}, {{B.A, B.B, 2.5}}, R, 1.0, 200, 60, 5, 0.25);
                    EXPECT_NEAR(C.LevelAt(W.Outline(), At(O, R.x, R.y)), Expected, 1e-6) << R.x;
                }
                EXPECT_EQ(C.InArea().size(), 1u);
                EXPECT_TRUE(C.NoPlace().empty());
                std::unique_ptr<TAreaMesh> Mesh;
                EXPECT_TRUE(C.Execute(W.Outline(), -1, Mesh));
            }
        }
    }
}

// A source in a barrier's strip with no room on its side: on the barrier's
// line, between a wall and a barrier 3 cm from it, between two barriers 8 cm
// apart. It counts on neither side and is named; one 3 cm from a barrier on
// the room's side, or beyond its end, counts.
TEST_P(SourceCalculator, SourceWithNoPlaceBesideABarrierIsNamed)
{
    const struct {
        const char* Name;
        std::vector<std::vector<XY>> Barriers;
        XY Source;
        bool bCounts;
    } Cases[] = {{"OnTheLine", {{{10, 2}, {10, 8}}}, {10, 5}, false},
                 {"OnTheLineThroughAWall", {{{10, -1}, {10, 7}}}, {10, 0.5}, false},
                 {"AtAVertex", {{{10, 2}, {12, 5}, {10, 8}}}, {12, 5}, false},
                 {"BetweenWallAndBarrier", {{{0.03, 2}, {0.03, 8}}}, {0.01, 5}, false},
                 {"BetweenTwoBarriers", {{{10, 2}, {10, 8}}, {{10.08, 2}, {10.08, 8}}}, {10.03, 5}, false},
                 {"RoomSideOfABarrierAlongAWall", {{{0.03, 2}, {0.03, 8}}}, {0.06, 5}, true},
                 {"BeyondABarriersEnd", {{{10, 2}, {10, 8}}}, {10, 8.03}, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Workplace W(O);
        W.SetArea(20, 10, 0.25, 5);
        for (const std::vector<XY>& B : C.Barriers)
            W.AddBarrier({B, std::vector<double>(B.size(), 2.5)});
        W.AddSource({C.Source.x, C.Source.y, 1.5, 95, 2});
        ASSERT_FALSE(W.Outline().PointInside(At(O, C.Source.x, C.Source.y)));
        TSourceCalculator Calc(W.FList, 1.0, QStringLiteral("LW"));
        std::unique_ptr<TAreaMesh> Mesh;
        EXPECT_EQ(Calc.Execute(W.Outline(), -1, Mesh), C.bCounts);
        EXPECT_EQ(Calc.InArea().size(), C.bCounts ? 1u : 0u);
        ASSERT_EQ(Calc.NoPlace().size(), C.bCounts ? 0u : 1u);
        if (!C.bCounts) {
            EXPECT_EQ(Calc.NoPlace()[0], W.FSources[0].get());
        }
    }
}

// A directivity that is not positive (only possible from a file) makes every
// level of its area -250; no NaN reaches a level.
TEST_P(SourceCalculator, InvalidSourcesGiveTheInvalidLevel)
{
    const struct {
        const char* Name;
        int Q;
    } Cases[] = {{"QZero", 0}, {"QNegative", -4}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        for (double a : {0.25, 1.0}) {
            Workplace W(O);
            W.SetArea(10, 10, a, 5);
            W.AddSource({5, 5, 1, 90, 2});
            W.AddSource({2, 2, 1, 100, C.Q});
            EXPECT_EQ(W.LevelAt(8, 8), -250);

            TSourceCalculator Calc(W.FList, 1, QStringLiteral("LW"));
            std::unique_ptr<TAreaMesh> Mesh;
            ASSERT_TRUE(Calc.Execute(W.Outline(), -1, Mesh));
            ASSERT_GT(Mesh->PointValues().Count(), 0);
            for (TPointValue* P : Mesh->PointValues())
                EXPECT_EQ(P->Value(), -250);
            for (int i = 0; i < Mesh->BoundaryPointCount(); ++i)
                EXPECT_EQ(Mesh->BoundaryPoint(i)->Value(), -250);
        }
    }
}

// A source whose field holds no value (-200: "--", e.g. an empty band), or
// one the field refuses (not a number, infinite, beyond -200 .. 200 dB, as a
// file may hold it), is left out of the direct sum and of the room term and
// named; the level is that of the other sources alone, worked from the
// formulas: at (8, 8) the 90 dB source at (5, 5) (Q 2) gives
// 90 - 20 lg sqrt(18) - 11 + 10 lg 2, and the room (10 x 10 x 5 m, a = 0.25:
// S = 400, R = 133.33) 90 + 6 - 10 lg R. With no other source the area has
// no source mesh and its level is -200. The good source comes first, so
// that a refused value cannot pass for the one read before it.
TEST_P(SourceCalculator, SourcesWithoutAValueAreLeftOut)
{
    const double Direct = 90 - 20 * std::log10(std::sqrt(18.0)) - 11 + 10 * std::log10(2.0);
    const double Room = 90 + 6 - 10 * std::log10(400 * 0.25 / 0.75);
    const double Expected = 10 * std::log10(std::pow(10.0, Direct / 10) + std::pow(10.0, Room / 10));
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* Field;
        double Lw, Band125; // of the source without a value
    } Cases[] = {{"LW", -200, 80},       {"DB_125HZ", 100, -200}, {"LW", NaN, 80},     {"LW", Inf, 80},
                 {"LW", -Inf, 80},       {"LW", 1e300, 80},       {"LW", -1e300, 80},  {"LW", 250, 80},
                 {"DB_125HZ", 100, NaN}, {"DB_125HZ", 100, 1e300}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Field) + " " + std::to_string(C.Lw) + " " + std::to_string(C.Band125));
        Workplace W(O);
        W.SetArea(10, 10, 0.25, 5);
        TSourceSpec Good{5, 5, 1, 90, 2};
        Good.Band125 = 90;
        W.AddSource(Good);
        TSourceSpec Empty{2, 2, 1, C.Lw, 2};
        Empty.Band125 = C.Band125;
        W.AddSource(Empty);
        TSourceCalculator Calc(W.FList, 1, QString::fromUtf8(C.Field));
        EXPECT_NEAR(Calc.LevelAt(W.Outline(), At(O, 8, 8)), Expected, 1e-9);
        ASSERT_EQ(Calc.LeftOut().size(), 1u);
        EXPECT_EQ(Calc.LeftOut()[0], W.FSources[1].get());

        std::unique_ptr<TAreaMesh> Mesh;
        ASSERT_TRUE(Calc.Execute(W.Outline(), -1, Mesh));
        EXPECT_EQ(Calc.LeftOut().size(), 1u);
        for (TPointValue* P : Mesh->PointValues())
            EXPECT_GT(P->Value(), 0);

        // The source without a value alone.
        Workplace Alone(O);
        Alone.SetArea(10, 10, 0.25, 5);
        Alone.AddSource(Empty);
        TSourceCalculator AloneCalc(Alone.FList, 1, QString::fromUtf8(C.Field));
        EXPECT_FALSE(AloneCalc.Execute(Alone.Outline(), -1, Mesh));
        EXPECT_EQ(Mesh, nullptr);
        EXPECT_EQ(AloneCalc.LeftOut().size(), 1u);
        EXPECT_EQ(AloneCalc.LevelAt(Alone.Outline(), At(O, 8, 8)), -200);
    }

    // Coordinates beyond what the record's X and Y fields take (7 digits) do
    // not stop the calculation.
    Workplace Far({O.x + 2e7, O.y - 3e7});
    Far.SetArea(10, 10, 0.25, 5);
    Far.AddSource({5, 5, 1, 90, 2});
    TSourceCalculator FarCalc(Far.FList, 1, QStringLiteral("LW"));
    EXPECT_NEAR(FarCalc.LevelAt(Far.Outline(), At(Far.O, 8, 8)), Expected, 1e-6);
    EXPECT_TRUE(FarCalc.LeftOut().empty());
}

// A room height that is no height (not a number, infinite, not above 0, or
// beyond the 100 m the work-area form takes, as a file may hold it) is taken
// as 2 m, the height of a work area whose room record cannot be read, as an
// absorption outside 0 .. 1 is taken as 0.25. Worked from the formulas:
// 10 x 10 room (A = 100, P = 40), a = 0.25, source Lw 100 Q 2 at (2, 1),
// receiver (8, 9): r = 10, direct 100 - 20 - 11 + 10 lg 2; room term
// 100 + 6 - 10 lg R with R = (2 A + P H) a / (1 - a).
TEST_P(SourceCalculator, RoomHeightThatIsNoHeightCountsAsTwoMetres)
{
    const auto Expected = [](double H) {
        const double Direct = 100 - 20 - 11 + 10 * std::log10(2.0);
        const double Room = 100 + 6 - 10 * std::log10((200 + 40 * H) * 0.25 / 0.75);
        return 10 * std::log10(std::pow(10.0, Direct / 10) + std::pow(10.0, Room / 10));
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    const struct {
        double Stored, Used;
    } Cases[] = {{NaN, 2},   {Inf, 2},  {-Inf, 2}, {1e300, 2},  {-1e300, 2},
                 {0, 2},     {-5, 2},   {101, 2},  {5, 5},      {100, 100}, {0.5, 0.5}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored);
        Workplace W(O);
        W.SetArea(10, 10, 0.25, C.Stored);
        W.AddSource({2, 1, 1, 100, 2});
        EXPECT_NEAR(W.LevelAt(8, 9), Expected(C.Used), 1e-9);
        EXPECT_EQ(W.FArea->GetAttrRec().FHeight, C.Used);
    }
}

// The unknown ground level -20000 is taken as a height: a source that carries
// it lies 20 km below the receiver, and a barrier that carries it screens as
// if its crossing were 20 km below (its height above the sight line is taken
// from its z alone).
TEST_P(SourceCalculator, UnknownGroundLevelCountsAsAHeight)
{
    Workplace W(O);
    W.SetArea(10, 10, 1.0, 5);
    W.AddSource({2, 1, 1, 100, 1, -200, -20000});
    // r = sqrt(10^2 + 20001^2) (receiver at 1 m, source at -20000).
    const double r = std::sqrt(100.0 + 20001.0 * 20001.0);
    EXPECT_NEAR(W.LevelAt(8, 9), 100 - 20 * std::log10(r) - 11, 1e-9);

    Workplace B(O);
    B.SetArea(20, 10, 1.0, 5);
    B.AddSource({4, 5, 1, 100, 1});
    B.AddBarrier({{{10, 1}, {10, 9}}, {3, 3}});
    B.Outline().Barriers().Get(0)->SetG(0, -20000);
    B.Outline().Barriers().Get(0)->SetG(1, -20000);
    const double d = std::sqrt(36.0 + 20001.0 * 20001.0);
    const double D = 10 * std::log10(1 + 10 * 4 * (2 / d) / 0.34);
    EXPECT_NEAR(B.LevelAt(16, 5), 100 - 20 * std::log10(12.0) - 11 - D, 1e-9);
}

// The sum over many sources equals the step-by-step energetic sum of the
// single levels.
TEST_P(SourceCalculator, ManySourcesSumEnergetically)
{
    Workplace W(O);
    W.SetArea(40, 40, 1.0, 5);
    std::mt19937 Rng(5);
    std::uniform_real_distribution<double> Pos(1, 39), Lw(40, 110);
    std::vector<TSourceSpec> Specs;
    for (int i = 0; i < 40; ++i) {
        Specs.push_back({Pos(Rng), Pos(Rng), 1.5, std::round(Lw(Rng)), 1 << (i % 4)});
        W.AddSource(Specs.back());
    }
    for (int k = 0; k < 20; ++k) {
        const double x = Pos(Rng), y = Pos(Rng);
        double Expected = -200;
        for (const TSourceSpec& S : Specs) {
            const double r = std::max(1.0, std::sqrt((S.x - x) * (S.x - x) + (S.y - y) * (S.y - y) + 0.25));
            Expected = TDecibel::AddPair(S.Lw - 20 * std::log10(r) - 11 + 10 * std::log10(double(S.Q)), Expected);
        }
        EXPECT_NEAR(W.LevelAt(x, y), Expected, 1e-9);
    }
}

// Among many sources of a large floor, an area finds by their positions just
// the ones inside it, also in the cells of the look-up that it only partly
// covers, and neither a source close outside nor one without a position.
TEST_P(SourceCalculator, SourcesOfAnAreaAreFoundAmongManyByTheirPositions)
{
    Workplace W(O);
    W.FArea = Area(Rect(O, 440, 440, 460, 460));
    W.FArea->SetAttrRec({false, 1.0, 5});
    const std::vector<TSourceSpec> Inside = {
        {441, 441, 1.5, 90, 1}, {459, 459, 1.5, 85, 2}, {445, 458, 1.5, 95, 4}, {458, 442, 1.5, 80, 1}};
    std::mt19937 Rng(9);
    std::uniform_real_distribution<double> Pos(0, 1000);
    for (int i = 0; i < 2000; ++i) {
        const double x = Pos(Rng), y = Pos(Rng);
        if (x > 435 && x < 465 && y > 435 && y < 465)
            continue;
        W.AddSource({x, y, 1.5, 100, 1});
        if (i % 500 == 0)
            W.AddSource(Inside[std::size_t(i / 500)]);
    }
    W.AddSource({439.9, 450, 1.5, 100, 1});
    W.AddSource({450, 460.1, 1.5, 100, 1});
    W.AddSource({std::nan(""), 450, 1.5, 100, 1});

    const TSourcePositions Positions(W.FList);
    TSourceCalculator C(W.FList, 1.0, QStringLiteral("LW"));
    C.SetSourcePositions(&Positions);
    for (const XY R : {XY{450, 450}, XY{441, 459}, XY{459.5, 440.5}}) {
        double Expected = -200;
        for (const TSourceSpec& S : Inside) {
            const double r = std::sqrt((S.x - R.x) * (S.x - R.x) + (S.y - R.y) * (S.y - R.y) + 0.25);
            Expected = TDecibel::AddPair(S.Lw - 20 * std::log10(r) - 11 + 10 * std::log10(double(S.Q)), Expected);
        }
        EXPECT_NEAR(C.LevelAt(W.Outline(), At(O, R.x, R.y)), Expected, 1e-9) << R.x << " " << R.y;
    }
}

TEST_P(SourceCalculator, MeshHoldsTheLevelsOfItsPointsAndBoundary)
{
    Workplace W(O);
    W.SetArea(20, 20, 0.25, 4);
    W.AddSource({2, 10, 1.2, 95, 2});
    W.AddBarrier({{{10, 4}, {10, 16}}, {2.5, 2.5}});
    TSourceCalculator C(W.FList, 1.2, QStringLiteral("LW"));
    std::unique_ptr<TAreaMesh> Mesh;
    ASSERT_TRUE(C.Execute(W.Outline(), -1, Mesh));
    ASSERT_NE(Mesh, nullptr);

    // Rings at 1.5, 3, 6 and 12 m (0.075, 0.15, 0.3, 0.6 times sqrt(400))
    // around a source 2 m from the west wall x = 0 of the 20 x 20 area. A ring
    // point (2 + r cos e, 10 + r sin e) is inside when x >= 0 and 0 <= y <= 20:
    //   r = 1.5: all 12;
    //   r = 3:   cos e >= -2/3, so not 150, 180, 210 degrees: 9;
    //   r = 6:   cos e >= -1/3, so not 120 .. 240: 7;
    //   r = 12:  cos e >= -1/6 leaves 0, 30, 60, 90, 270, 300, 330, of which
    //            60 and 90 (y > 20) and 270 and 300 (y < 0) are outside: 3.
    // None lies in the barrier's slit (x = 9.95 .. 10.05): 31 ring points, and
    // the source position twice: 33.
    EXPECT_EQ(Mesh->PointValues().Count(), 33);
    for (TPointValue* P : Mesh->PointValues()) {
        EXPECT_TRUE(W.Outline().PointInside(P->Pos()));
        EXPECT_DOUBLE_EQ(P->Value(), C.LevelAt(W.Outline(), P->Pos()));
    }
    ASSERT_GT(Mesh->BoundaryPointCount(), 0);
    for (int i = 0; i < Mesh->BoundaryPointCount(); ++i) {
        TPointValue* B = Mesh->BoundaryPoint(i);
        EXPECT_DOUBLE_EQ(B->Value(), C.LevelAt(W.Outline(), B->Pos()));
        EXPECT_GT(B->Value(), 0);
    }
    // The boundary spacing: sqrt(net area / 33) when no minimum is asked.
    EXPECT_NEAR(Mesh->GetBoundaryPointInterval(), std::sqrt(W.Outline().Area() / 33), 1e-9);
    EXPECT_GT(Mesh->Mesh().Count(), 0);
}

} // namespace

namespace {

// The screening of one edge against the formula on the exact crossing test
// alone, for random edges that often cross, touch or end near the sight
// line, at small and at map coordinates.
TEST_P(SourceCalculator, EdgeScreeningMatchesTheCrossingTest)
{
    const TRPoint O = GetParam();
    std::mt19937 Rng(17);
    std::uniform_real_distribution<double> U(-20, 20), Z(0, 4), Tiny(-2e-3, 2e-3);
    int Screened = 0;
    for (int k = 0; k < 20000; ++k) {
        const TGeoPoint Rc = GeoPoint(O.x + U(Rng), O.y + U(Rng), 1.2, 0);
        const TGeoPoint Src = GeoPointXYZ(O.x + U(Rng), O.y + U(Rng), Z(Rng));
        const TGeoLine Sight{Rc, Src};
        TGeoPoint E1 = GeoPointXYZ(O.x + U(Rng), O.y + U(Rng), Z(Rng));
        TGeoPoint E2 = GeoPointXYZ(O.x + U(Rng), O.y + U(Rng), Z(Rng));
        if (k % 3 == 1) {
            // An end of the edge on or within 2 mm of the sight line.
            const double t = (U(Rng) + 20) / 40;
            E1.x = Rc.x + t * (Src.x - Rc.x) + Tiny(Rng);
            E1.y = Rc.y + t * (Src.y - Rc.y) + (k % 2 == 0 ? 0.0 : Tiny(Rng));
        }
        const TGeoLine Edge{E1, E2};
        const double Top = E1.z;
        double Expected = 0;
        const TLineIntersectionInfo X = Sight.Intersect(Edge);
        const double h = Top - X.Z1;
        if (X.DoCross && h > 0) {
            const double ds = Src.Distance3D(X.Point2()), dr = Rc.Distance3D(X.Point2());
            if (ds > 0.001 && dr > 0.001)
                Expected = 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / 0.34);
        }
        Screened += Expected > 0;
        ASSERT_EQ(TSourceCalculator::EdgeScreening(Sight, Edge, Top, 0.34), Expected) << k;
    }
    EXPECT_GT(Screened, 1000);
}

} // namespace

namespace {

// The screening of a sight line from the receiver (P1) to the source (P2)
// through the inner vertex v of barrier line B, worked from the formula: a
// crossing at the vertex (at its foot on the sight line) where the sight
// line passes within 1 mm of it, more than 1 mm from its ends, and the
// line's legs there run off to either side of it.
double VertexScreening(const TGeoLine& ASight, const TGeometry& B, int v)
{
    const TRPoint R = ASight.P1.Pos(), S = ASight.P2.Pos(), V = B.GetPoint(v).Pos();
    const double dx = S.x - R.x, dy = S.y - R.y, D = std::hypot(dx, dy);
    const double Across = (dx * (V.y - R.y) - dy * (V.x - R.x)) / D;
    const double Along = (dx * (V.x - R.x) + dy * (V.y - R.y)) / D;
    if (!(std::fabs(Across) <= 1e-3 && Along > 1e-3 && Along < D - 1e-3))
        return 0;
    const auto Side = [&](const TRPoint& F) { return dx * (F.y - V.y) - dy * (F.x - V.x); };
    if (!(Side(B.GetPoint(v - 1).Pos()) * Side(B.GetPoint(v + 1).Pos()) < 0))
        return 0;
    const double h = B.GetPoint(0).z - (ASight.P1.z + (ASight.P2.z - ASight.P1.z) * Along / D);
    const double Top = B.GetPoint(v).GetHeightAbsolute();
    const double ds = std::hypot(D - Along, ASight.P2.GetHeightAbsolute() - Top);
    const double dr = std::hypot(Along, ASight.P1.GetHeightAbsolute() - Top);
    if (!(h > 0 && ds > 0.001 && dr > 0.001))
        return 0;
    return 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / 0.34);
}

// The screening of the most effective barrier segment or inner vertex of an
// area, every one tried.
double WorstScreening(const TGeoLine& ASight, TAreaUnifier& AArea)
{
    double Dbar = 0;
    for (const TGeometry* B : AArea.Barriers().ItemValues()) {
        for (int s = 0; s < B->LineCount(); ++s)
            Dbar = std::max(Dbar, TSourceCalculator::EdgeScreening(ASight, B->GetLine(s), B->GetPoint(0).z, 0.34));
        for (int v = 1; v + 1 < B->Count(); ++v)
            Dbar = std::max(Dbar, VertexScreening(ASight, *B, v));
    }
    return Dbar;
}

// The level of one source with the screening of the most effective of all
// barrier segments, every segment tried: whatever the calculator's look-up
// leaves out, it must not leave out a segment that screens. Barriers of every
// length and direction, polylines, segments just beside the source, and
// receivers all round, far off and right next to the source.
TEST_P(SourceCalculator, ScreeningLooksAtEverySegmentThatCanScreen)
{
    std::mt19937 Rng(23);
    std::uniform_real_distribution<double> X(1, 199), Y(1, 149), Len(0.5, 40), Ang(0, 6.2832), Top(2, 4);
    std::vector<TBarrierSpec> Barriers;
    for (int i = 0; i < 60; ++i) {
        std::vector<XY> P{{X(Rng), Y(Rng)}};
        const int n = 2 + i % 3;
        for (int v = 1; v < n; ++v) {
            const double a = Ang(Rng), l = i % 10 == 0 ? 150 : Len(Rng);
            P.push_back({std::clamp(P.back().x + l * std::cos(a), 0.5, 199.5),
                         std::clamp(P.back().y + l * std::sin(a), 0.5, 149.5)});
        }
        const double h = Top(Rng);
        Barriers.push_back({P, std::vector<double>(P.size(), h)});
    }
    // Segments passing the source at (100, 75) at 0.06 .. 0.5 m, on both
    // sides of the distance below which a segment counts in every direction.
    for (const double d : {0.06, 0.09, 0.1, 0.11, 0.5})
        Barriers.push_back({{{100 - 3, 75 + d}, {100 + 4, 75 + d + 0.01}}, {3, 3}});
    Barriers.push_back({{{100 + 0.3, 70}, {100 + 0.3, 80}}, {3.5, 3.5}});

    const std::vector<TSourceSpec> Sources = {{100, 75, 1.5, 100, 1}, {30, 40, 1.0, 95, 2}, {170, 120, 2.0, 90, 4}};
    int Screened = 0;
    for (const TSourceSpec& S : Sources) {
        Workplace W(O);
        W.SetArea(200, 150, 1.0, 5);
        W.AddSource(S);
        for (const TBarrierSpec& B : Barriers)
            W.AddBarrier(B);
        TAreaUnifier& U = W.Outline();
        if (!U.PointInside(At(O, S.x, S.y)))
            continue;
        const TGeoPoint Src = W.FSources[0]->Geometry()->GetPoint(0);
        std::vector<XY> Receivers;
        for (int k = 0; k < 400; ++k)
            Receivers.push_back({X(Rng), Y(Rng)});
        for (const double r : {0.02, 0.05, 0.099, 0.101, 0.2, 1.0})
            for (int k = 0; k < 16; ++k)
                Receivers.push_back({S.x + r * std::cos(k * 0.3927), S.y + r * std::sin(k * 0.3927)});
        for (const XY& R : Receivers) {
            const TGeoLine Sight{GeoPoint(O.x + R.x, O.y + R.y, 1.2, 0), Src};
            const double Dbar = WorstScreening(Sight, U);
            Screened += Dbar > 0;
            const double r = std::max(1.0, Sight.Length3D());
            const double Expected = S.Lw - 20 * std::log10(r) - 11 + 10 * std::log10(double(S.Q)) - std::min(Dbar, 15.0);
            ASSERT_NEAR(W.LevelAt(R.x, R.y, QStringLiteral("LW"), 1.2), Expected, 1e-9) << R.x << " " << R.y;
        }
    }
    EXPECT_GT(Screened, 300);
}

} // namespace

namespace {

// The heights of a screening barrier under every height definition, worked
// from the formulas: a source at (4, 5) and a receiver at (16, 5) (both 1 m
// high unless the case says otherwise, calculation height 1 m) and a
// barrier from (10, 1) to (10, 9), crossed at (10, 5), 6 m from both:
//   h  = the barrier's first z - the sight line's z at the crossing,
//   ds = sqrt(6^2 + (source's absolute height - crossing's)^2),
//   dr = sqrt(6^2 + (1 - crossing's absolute height)^2),
// the crossing's absolute height being z + g along the barrier (z alone for
// absolute heights, 0 without heights). Each level is asked alone and among
// a few hundred points at once.
TEST_P(SourceCalculator, ScreeningHeightsUnderEveryHeightDefinition)
{
    struct TCase {
        const char* Name;
        TBarrierSpec Barrier;
        double SourceZ, SourceG;
        double CrossingAbs; // the crossing's absolute height
    } Cases[] = {
        {"Relative", {{{10, 1}, {10, 9}}, {2, 2}}, 1, 0, 2},
        {"GroundLevelRaisesTheCrossing", {{{10, 1}, {10, 9}}, {2, 2}, hdUserDefined, {1, 1}}, 1, 0, 3},
        {"GroundLevelAlongTheBarrier", {{{10, 1}, {10, 9}}, {2, 2}, hdUserDefined, {0, 2}}, 1, 0, 3},
        {"Absolute", {{{10, 1}, {10, 9}}, {2, 2}, hdAbsolute, {5, 5}}, 1, 0, 2},
        {"NoHeight", {{{10, 1}, {10, 9}}, {2.5, 2.5}, hdNoHeight}, 1, 0, 0},
        // The top is the first vertex's height; the crossing lies halfway up.
        {"SlopedTop", {{{10, 1}, {10, 9}}, {1.5, 3.5}}, 1, 0, 2.5},
        {"TopBelowTheSightLine", {{{10, 1}, {10, 9}}, {0.9, 0.9}}, 1, 0, 0.9},
        // A source 3 m high: the sight line is 2 m high at the crossing.
        {"HighSource", {{{10, 1}, {10, 9}}, {2.5, 2.5}}, 3, 0, 2.5},
        // A source on raised ground: its absolute height is 3, its z 1.
        {"SourceOnRaisedGround", {{{10, 1}, {10, 9}}, {2.5, 2.5}}, 1, 2, 2.5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const double SourceAbs = C.SourceZ + C.SourceG;
        const double Top = C.Barrier.z[0];
        const double h = Top - (1 + (C.SourceZ - 1) * 0.5);
        const double ds = std::sqrt(36 + (SourceAbs - C.CrossingAbs) * (SourceAbs - C.CrossingAbs));
        const double dr = std::sqrt(36 + (1 - C.CrossingAbs) * (1 - C.CrossingAbs));
        const double D = h > 0 ? std::min(15.0, 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / 0.34)) : 0.0;
        const double r = std::sqrt(144 + (SourceAbs - 1) * (SourceAbs - 1));
        const double Expected = 100 - 20 * std::log10(r) - 11 - D;

        Workplace W(O);
        W.SetArea(20, 10, 1.0, 5);
        W.AddSource({4, 5, C.SourceZ, 100, 1, -200, C.SourceG});
        W.AddBarrier(C.Barrier);
        EXPECT_NEAR(W.LevelAt(16, 5), Expected, 1e-9);

        TPointValueList Points;
        std::mt19937 Rng(3);
        std::uniform_real_distribution<double> X(11, 19), Y(1, 9);
        for (int i = 0; i < 300; ++i) {
            const TRPoint P = i % 3 == 0 ? At(O, 16, 5) : At(O, X(Rng), Y(Rng));
            Points.AddPoint(P.x, P.y, 0, 0, 0);
        }
        TSourceCalculator Calc(W.FList, 1, QStringLiteral("LW"));
        ASSERT_EQ(Calc.CalcLevels(W.Outline(), Points), 300);
        for (int i = 0; i < 300; i += 3)
            EXPECT_NEAR(Points.Items(i)->Value(), Expected, 1e-9) << i;
    }
}

// Many points at once (in blocks) against the formulas with every barrier
// segment tried: barriers under every height definition, sloped, on ground
// that rises along them, below the sight lines; sources at several heights,
// one on raised ground; receivers anywhere, right beside a source, and on
// the lines from a source through the ends of barriers (where only a touch
// may be found), with the room term.
TEST_P(SourceCalculator, LevelsOfManyPointsFollowTheFormulas)
{
    std::mt19937 Rng(31);
    std::uniform_real_distribution<double> X(1, 119), Y(1, 79), Len(2, 40), Ang(0, 6.2832), Top(0.5, 4);
    Workplace W(O);
    W.SetArea(120, 80, 0.3, 6);
    const THeightDefinition Defs[] = {hdRelative, hdUserDefined, hdAbsolute, hdNoHeight};
    for (int i = 0; i < 40; ++i) {
        std::vector<XY> P{{X(Rng), Y(Rng)}};
        for (int v = 1; v < 2 + i % 3; ++v) {
            const double a = Ang(Rng), l = Len(Rng);
            P.push_back({std::clamp(P.back().x + l * std::cos(a), 0.5, 119.5),
                         std::clamp(P.back().y + l * std::sin(a), 0.5, 79.5)});
        }
        TBarrierSpec B{P, {}, Defs[i % 4]};
        for (std::size_t v = 0; v < P.size(); ++v) {
            B.z.push_back(i % 5 == 0 ? Top(Rng) : Top(Rng) + double(v));
            B.g.push_back(i % 7 == 0 ? double(v) : 0.5);
        }
        W.AddBarrier(B);
    }
    const std::vector<TSourceSpec> Sources = {{30, 40, 1.5, 100, 1},      {90, 20, 0.5, 95, 2},
                                              {60, 60, 3.0, 90, 4},      {100, 70, 1.0, 85, 8, -200, 2},
                                              {10, 10, 1.2, 105, 2, -200}, {70, 35, 2.0, 92, 1}};
    for (const TSourceSpec& S : Sources)
        W.AddSource(S);
    TAreaUnifier& U = W.Outline();

    std::vector<TRPoint> Receivers;
    for (int k = 0; k < 600; ++k)
        Receivers.push_back(At(O, X(Rng), Y(Rng)));
    for (const TSourceSpec& S : Sources)
        for (const double r : {0.03, 0.0999, 0.1001, 0.5})
            for (int k = 0; k < 8; ++k)
                Receivers.push_back(At(O, S.x + r * std::cos(k * 0.785), S.y + r * std::sin(k * 0.785)));
    for (const TGeometry* B : U.Barriers().ItemValues())
        for (int v = 0; v < B->Count(); ++v)
            for (const TSourceSpec& S : Sources) {
                const double ex = B->X(v) - (O.x + S.x), ey = B->Y(v) - (O.y + S.y);
                for (const double f : {1.5, 2.5})
                    Receivers.push_back({O.x + S.x + f * ex, O.y + S.y + f * ey});
            }
    TPointValueList Points;
    std::vector<TRPoint> Inside;
    for (const TRPoint& P : Receivers)
        if (U.PointInside(P)) {
            Points.AddPoint(P.x, P.y, 0, 0, 0);
            Inside.push_back(P);
        }
    ASSERT_GT(Inside.size(), 1000u);
    TSourceCalculator Calc(W.FList, 1.2, QStringLiteral("LW"));
    ASSERT_EQ(Calc.CalcLevels(U, Points), int(Inside.size()));

    // The room term: S = 2 A + P H with A = 9600, P = 400, H = 6.
    double LwSum = -200;
    for (const TSourceSpec& S : Sources)
        LwSum = TDecibel::AddPair(S.Lw, LwSum);
    const double R = (2 * 9600.0 + 400 * 6) * 0.3 / 0.7;
    const double Room = LwSum + 6 - 10 * std::log10(R);
    int Screened = 0;
    for (std::size_t i = 0; i < Inside.size(); ++i) {
        const TGeoPoint Rc = GeoPoint(Inside[i].x, Inside[i].y, 1.2, 0);
        double Direct = -200;
        for (const auto& Src : W.FSources) {
            const TGeoPoint Sp = Src->Geometry()->GetPoint(0);
            const TGeoLine Sight{Rc, Sp};
            const double Dbar = WorstScreening(Sight, U);
            Screened += Dbar > 0;
            const double r = std::max(1.0, Sight.Length3D());
            const TSourceAttr E = Src->GetEmission();
            Direct = TDecibel::AddPair(E.Total - 20 * std::log10(r) - 11 + 10 * std::log10(double(E.Q)) -
                                           std::min(Dbar, 15.0),
                                       Direct);
        }
        ASSERT_NEAR(Points.Items(int(i))->Value(), TDecibel::AddPair(Direct, Room), 1e-9)
            << Inside[i].x - O.x << " " << Inside[i].y - O.y;
    }
    EXPECT_GT(Screened, 1000);

    // Shared out among threads (runs of a few thousand points), every level
    // is the very number one thread gives.
    TPointValueList Many;
    for (int k = 0; k < 5; ++k)
        for (const TRPoint& P : Inside)
            Many.AddPoint(P.x, P.y, 0, 0, 0);
    TSourceCalculator Shared(W.FList, 1.2, QStringLiteral("LW"));
    Shared.SetControl({.Threads = 3});
    ASSERT_EQ(Shared.CalcLevels(U, Many), Many.Count());
    for (int i = 0; i < Many.Count(); ++i)
        ASSERT_EQ(Many.Items(i)->Value(), Points.Items(i % int(Inside.size()))->Value()) << i;
}

// The levels with the calculator's speed-ups (sector index, flat-number
// crossing tests, bounds and the early stop at the screening's limit) are
// the very numbers it gives with every barrier segment tried by the exact
// crossing test: scenes of barriers under every height definition, tall
// rows of them that take a sight line past the limit, long ones and ones
// right beside a source, walls in pieces that meet; receivers anywhere, next
// to a source, and on the lines from a source through the barriers' vertices.
TEST_P(SourceCalculator, FastAndPlainLevelsAreTheSame)
{
    const THeightDefinition Defs[] = {hdRelative, hdUserDefined, hdAbsolute, hdNoHeight};
    struct TCase {
        const char* Name;
        std::function<void(Workplace&, std::mt19937&)> Barriers;
    } Cases[] = {
        {"EveryHeightDefinitionSlopedOnRisingGround",
         [&Defs](Workplace& W, std::mt19937& Rng) {
             // Polylines of 1 to 3 segments of 2 to 40 m in any direction.
             std::uniform_real_distribution<double> U(0, 1);
             for (int i = 0; i < 40; ++i) {
                 TBarrierSpec B{{}, {}, Defs[i % 4]};
                 XY P{1 + 118 * U(Rng), 1 + 78 * U(Rng)};
                 for (int v = 0; v < 2 + i % 3; ++v) {
                     B.Points.push_back(P);
                     B.z.push_back(0.5 + 3.5 * U(Rng) + (i % 5 == 0 ? 0.0 : double(v)));
                     B.g.push_back(i % 7 == 0 ? double(v) : 0.5);
                     const double a = 6.2832 * U(Rng), l = 2 + 38 * U(Rng);
                     P = {std::clamp(P.x + l * std::cos(a), 0.5, 119.5), std::clamp(P.y + l * std::sin(a), 0.5, 79.5)};
                 }
                 W.AddBarrier(B);
             }
         }},
        {"RowsOfTallBarriersPastTheLimit",
         [](Workplace& W, std::mt19937& Rng) {
             std::uniform_real_distribution<double> Gap(5, 15), Top(4, 9);
             for (int i = 0; i < 12; ++i) {
                 const double x = 5 + 10 * i, y = Gap(Rng);
                 W.AddBarrier({{{x, 0.5}, {x + 0.5, y}}, {Top(Rng), Top(Rng)}});
                 W.AddBarrier({{{x, y + 4}, {x - 0.5, 79.5}}, {Top(Rng), 1}});
             }
         }},
        {"LongPolylinesAndSegmentsBesideTheSources",
         [](Workplace& W, std::mt19937& Rng) {
             std::uniform_real_distribution<double> X(1, 119), Y(1, 79), Top(1, 4);
             for (int i = 0; i < 10; ++i)
                 W.AddBarrier({{{0.5, Y(Rng)}, {119.5, Y(Rng)}, {X(Rng), 79.5}}, {Top(Rng), 2, 2}});
             for (const double d : {0.06, 0.09, 0.11, 0.5})
                 W.AddBarrier({{{28, 40 + d}, {33, 40.01 + d}}, {3, 3}});
         }},
        {"WallsInPiecesMeetingEndToEnd",
         [](Workplace& W, std::mt19937& Rng) {
             // Walls of a plan in pieces of random tops: a grid split at its
             // crossings, a wall level with the first source split at
             // jambs, one straight above the second source split there
             // (ends 0.5 mm apart), a T and an L near the third.
             std::uniform_real_distribution<double> Top(1, 4);
             for (const double x : {15.0, 45.0, 105.0})
                 for (const double y : {10.0, 50.0})
                     W.AddBarrier({{{x, y}, {x, y + 25}}, {Top(Rng), Top(Rng)}});
             for (const double y : {10.0, 75.0})
                 for (const double x : {15.0, 45.0})
                     W.AddBarrier({{{x + 30, y}, {x, y}}, {Top(Rng), Top(Rng)}});
             W.AddBarrier({{{60, 40}, {75, 40}, {90, 40}}, {Top(Rng), 2, 2}});
             W.AddBarrier({{{90, 40}, {110, 40}}, {Top(Rng), 2}});
             W.AddBarrier({{{90, 25}, {90, 32.5}}, {Top(Rng), 2}});
             W.AddBarrier({{{90, 32.5005}, {90, 38}}, {Top(Rng), 2}});
             W.AddBarrier({{{55, 65}, {65, 65}}, {Top(Rng), 2}});
             W.AddBarrier({{{60, 65}, {60, 70}}, {Top(Rng), 2}});
             W.AddBarrier({{{62, 72}, {62, 62}, {72, 62}}, {Top(Rng), 2, 2}});
         }},
    };
    const std::vector<TSourceSpec> Sources = {{30, 40, 1.5, 100, 1}, {90, 20, 0.5, 95, 2},
                                              {60, 60, 3.0, 90, 4},  {100, 70, 1.0, 85, 8, -200, 2}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::mt19937 Rng(41);
        Workplace W(O);
        W.SetArea(120, 80, 0.3, 6);
        C.Barriers(W, Rng);
        for (const TSourceSpec& S : Sources)
            W.AddSource(S);
        TAreaUnifier& U = W.Outline();
        std::uniform_real_distribution<double> Unit(0, 1);
        std::vector<TRPoint> Receivers;
        for (int k = 0; k < 500; ++k)
            Receivers.push_back(At(O, 1 + 118 * Unit(Rng), 1 + 78 * Unit(Rng)));
        // Round each source, on and next to it and on either side of the
        // distance within which its sight lines are tried with every segment,
        // and on the lines from it through every barrier vertex: short of
        // the vertex, on it and beyond it.
        const double Radii[] = {0.0, 0.03, 0.0999, 0.1001, 0.5};
        for (const TSourceSpec& S : Sources) {
            const TRPoint Src = At(O, S.x, S.y);
            for (int k = 0; k < 40; ++k)
                Receivers.push_back({Src.x + Radii[k % 5] * std::cos(k * 0.4), Src.y + Radii[k % 5] * std::sin(k * 0.4)});
            for (const TGeometry* B : U.Barriers().ItemValues())
                for (int v = 0; v < B->Count(); ++v)
                    for (const double f : {0.5, 1.0, 2.5})
                        Receivers.push_back({Src.x + f * (B->X(v) - Src.x), Src.y + f * (B->Y(v) - Src.y)});
        }
        TPointValueList Fast, Plain;
        for (const TRPoint& P : Receivers) {
            Fast.AddPoint(P.x, P.y, 0, 0, 0);
            Plain.AddPoint(P.x, P.y, 0, 0, 0);
        }
        TSourceCalculator FastCalc(W.FList, 1.2, QStringLiteral("LW"));
        TSourceCalculator PlainCalc(W.FList, 1.2, QStringLiteral("LW"));
        PlainCalc.SetControl({.Fast = false});
        const int Evaluated = FastCalc.CalcLevels(U, Fast);
        ASSERT_GT(Evaluated, 500);
        ASSERT_EQ(PlainCalc.CalcLevels(U, Plain), Evaluated);
        for (int i = 0; i < Fast.Count(); ++i)
            ASSERT_EQ(Fast.Items(i)->Value(), Plain.Items(i)->Value())
                << Receivers[std::size_t(i)].x - O.x << " " << Receivers[std::size_t(i)].y - O.y;
    }
}

// Sources enough for the threads to take them in several blocks, behind
// barriers, at map coordinates: shared out among threads, every level is the
// very number one thread gives.
TEST(SourceCalculatorThreads, LevelsOfManySourcesAreTheSameOnAnyNumberOfThreads)
{
    const TRPoint O = MapOrigin;
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> X(1, 99), Y(1, 59);
    Workplace W(O);
    W.SetArea(100, 60, 0.3, 6);
    for (int i = 0; i < 12; ++i) {
        const double x = X(Rng), y = Y(Rng);
        W.AddBarrier({{{x, y}, {std::min(99.5, x + 8), std::min(59.5, y + 3)}}, {3, 3}});
    }
    for (int i = 0; i < 35; ++i)
        W.AddSource({X(Rng), Y(Rng), 1 + 0.05 * i, 80.0 + i % 7, 1 + i % 3});
    TAreaUnifier& U = W.Outline();
    const auto Levels = [&](int AThreads) {
        TPointValueList Points;
        for (int i = 0; i < 70; ++i)
            for (int j = 0; j < 62; ++j)
                Points.AddPoint(O.x + 0.5 + i * 1.41, O.y + 0.5 + j * 0.95, 0, 0, 0);
        TSourceCalculator C(W.FList, 1.2, QStringLiteral("LW"));
        C.SetControl({.Threads = AThreads});
        EXPECT_GT(C.CalcLevels(U, Points), 4096);
        std::vector<double> L;
        for (const TPointValue* P : Points)
            L.push_back(P->Value());
        return L;
    };
    const std::vector<double> One = Levels(1), Two = Levels(2);
    ASSERT_EQ(One.size(), Two.size());
    for (std::size_t i = 0; i < One.size(); ++i)
        ASSERT_EQ(Two[i], One[i]) << i;
}

} // namespace
