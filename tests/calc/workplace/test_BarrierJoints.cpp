// Barriers drawn in pieces: a wall with a vertex in it, walls meeting end to
// end, an L as one line. A sight line through the point where two pieces
// meet, with the wall going on to both sides of it, is screened as by the
// wall there; drawing a wall whole or in pieces changes no level shown.
#include "calc/workplace/ContourGenerator.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/BarrierJoints.h"
#include "calc/workplace/ResultInterpolator.h"
#include "calc/workplace/SourceCalculator.h"
#include "geometry/L_TriangleMesh.h"
#include "model/L_ElementDataList.h"
#include "contour_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace wptest;

namespace {

constexpr double ReceiverHeight = 1.2;

// A barrier line of the same top at every vertex.
struct TWall {
    std::vector<XY> Points;
    double Top = 2.5;
};

struct TPlant {
    double W = 20, H = 10;
    double Absorption = 0.9;
    std::vector<TWall> Walls;
    std::vector<XY> Machines;
    double Lw = 95;
};

void AddWall(TestModel& M, const TRPoint& O, const TWall& AWall)
{
    auto E = std::make_unique<TElementData>(etBarrier, 0);
    E->Geometry()->Assign(TGeometry(gsLine, hdRelative));
    for (const XY& P : AWall.Points)
        E->Geometry()->Add(O.x + P.x, O.y + P.y, AWall.Top, 0);
    M.Model.Add(E.release());
}

// The plant as a model at the origin O: the hall a work area 5 m high, each
// wall a barrier, each machine a source 1.5 m high of directivity 2.
void BuildModel(TestModel& M, const TPlant& APlant, const TRPoint& O)
{
    M.AddArea(Rect(O, 0, 0, APlant.W, APlant.H), APlant.Absorption, 5);
    for (const TWall& W : APlant.Walls)
        AddWall(M, O, W);
    for (const XY& P : APlant.Machines)
        M.AddSource(At(O, P.x, P.y), APlant.Lw);
}

// The levels the program shows (the contour result's interpolator) at
// APoints; NoValue where a point lies in no work area.
std::vector<double> ShownLevels(const TPlant& APlant, const TRPoint& O, const std::vector<XY>& APoints)
{
    TestModel M;
    BuildModel(M, APlant, O);
    TContourSettings S;
    SourceSettings(S, {40, 50, 60, 70, 80, 90, 100});
    TContourGenerator G(M.Model);
    G.Initialize(ReceiverHeight, S);
    G.Execute();
    std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
    std::vector<double> Levels;
    for (const XY& P : APoints)
        Levels.push_back(I->GetPointValue(At(O, P.x, P.y)));
    return Levels;
}

class BarrierJoints : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Origins, BarrierJoints, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// Plants drawn twice, with a wall whole and in pieces: as one line with a
// vertex and as walls meeting end to end, the machine level with the joint;
// a wall of four pieces (door jambs), the machine level with the second
// joint; a wall along x split where a stem meets it, the machine straight
// below the joint; an L as one line and with legs that cross by 2 cm, the
// machine on the diagonal of its inside corner. Walls 2.5 m high in a hall
// 20 x 10 x 5 m of absorption 0.9 and 0.3, a machine of 95 dB: the levels
// shown at 1,600 random points of the hall agree within 0.5 dB.
TEST_P(BarrierJoints, AWallDrawnInPiecesShowsTheLevelsOfTheWholeWall)
{
    const struct {
        const char* Name;
        std::vector<TWall> Whole, Pieces;
        XY Machine;
    } Cases[] = {
        {"AVertexLevelWithTheMachine", {{{{10, 1}, {10, 9}}}}, {{{{10, 1}, {10, 5}, {10, 9}}}}, {5, 5}},
        {"TwoWallsMeetingLevelWithTheMachine",
         {{{{10, 1}, {10, 9}}}},
         {{{{10, 1}, {10, 5}}}, {{{10, 9}, {10, 5}}}},
         {5, 5}},
        {"DoorJambsTheMachineLevelWithTheSecond",
         {{{{10, 1}, {10, 9}}}},
         {{{{10, 1}, {10, 2.5}}}, {{{10, 2.5}, {10, 4.5}}}, {{{10, 7}, {10, 4.5}}}, {{{10, 7}, {10, 9}}}},
         {5, 4.5}},
        {"AStemMeetsTheWallAboveTheMachine",
         {{{{2, 5}, {18, 5}}}, {{{10, 5}, {10, 8}}}},
         {{{{2, 5}, {10, 5}}}, {{{10, 5}, {18, 5}}}, {{{10, 5}, {10, 8}}}},
         {10, 2}},
        {"AnLOnItsInsideCornersDiagonal",
         {{{{13, 5}, {9.98, 5}}}, {{{10, 4.98}, {10, 8}}}},
         {{{{13, 5}, {10, 5}, {10, 8}}}},
         {12, 7}},
    };
    std::mt19937 Rng(17);
    std::uniform_real_distribution<double> X(0.01, 19.99), Y(0.01, 9.99);
    std::vector<XY> Points;
    for (int i = 0; i < 1600; ++i)
        Points.push_back({X(Rng), Y(Rng)});
    for (const auto& C : Cases)
        for (const double a : {0.9, 0.3}) {
            SCOPED_TRACE(std::string(C.Name) + " absorption " + std::to_string(a));
            const std::vector<double> A = ShownLevels({20, 10, a, C.Whole, {C.Machine}}, O, Points);
            const std::vector<double> B = ShownLevels({20, 10, a, C.Pieces, {C.Machine}}, O, Points);
            int Compared = 0, Apart = 0;
            std::size_t Worst = 0;
            for (std::size_t i = 0; i < Points.size(); ++i) {
                if (A[i] <= TResultInterpolator::NoLevel || B[i] <= TResultInterpolator::NoLevel)
                    continue;
                ++Compared;
                Apart += std::fabs(A[i] - B[i]) > 0.5;
                if (std::fabs(A[i] - B[i]) > std::fabs(A[Worst] - B[Worst]))
                    Worst = i;
            }
            EXPECT_GT(Compared, 1500);
            EXPECT_NEAR(A[Worst], B[Worst], 0.5) << "at " << Points[Worst].x << ", " << Points[Worst].y << "; " << Apart
                                                 << " of " << Compared << " points differ by more than 0.5 dB";
        }
}

// A machine in a corner of barriers 2.5 m high meeting at (10, 5), 3 cm from
// both legs (in their slits, so it counts with its own position), 1.5 m
// high, Lw 95 dB, Q 2, in a hall 20 x 10 x 5 m (A = 200, P = 60) of
// absorption 0.25; receivers 1.2 m high on the corner's diagonal, 0.5 to 4 m
// from the corner. Worked from the formulas (WorkedLevel):
//  - from the inside corner of an L (as one line, as two barriers, and with
//    legs of 2.5 and 3.5 m: sound passes over the lower), the receivers
//    behind the corner are screened as by a wall across the diagonal at the
//    corner, 2.5 m high: h the top above the sight line there, ds and dr the
//    3-D distances of the corner's top from machine and receiver;
//  - from outside the corner the sight line touches the corner with both
//    legs on one side of it: not screened.
TEST_P(BarrierJoints, LevelFromAnLsInsideCornerIsScreenedAtTheCorner)
{
    const double s = std::sqrt(0.5);
    const TWorkedBarrier AcrossTheCorner{{9.9, 5.1}, {10.1, 4.9}, 2.5};
    const struct {
        const char* Name;
        std::vector<TWall> Walls;
        XY Machine;
        XY Away; // the direction from the corner to the receivers
        std::vector<TWorkedBarrier> Screen;
    } Cases[] = {
        {"LAsOneLine", {{{{13, 5}, {10, 5}, {10, 8}}}}, {10.03, 5.03}, {-s, -s}, {AcrossTheCorner}},
        {"LOfTwoBarriers", {{{{13, 5}, {10, 5}}}, {{{10, 8}, {10, 5}}}}, {10.03, 5.03}, {-s, -s}, {AcrossTheCorner}},
        {"LOfTwoHeights", {{{{13, 5}, {10, 5}}, 3.5}, {{{10, 5}, {10, 8}}}}, {10.03, 5.03}, {-s, -s}, {AcrossTheCorner}},
        {"OutsideTheCorner", {{{{13, 5}, {10, 5}, {10, 8}}}}, {9.97, 5.03}, {s, -s}, {}},
    };
    for (const auto& C : Cases)
        for (const bool bFast : {true, false}) {
            SCOPED_TRACE(std::string(C.Name) + (bFast ? " fast" : " every segment tried"));
            auto Hall = Area(Rect(O, 0, 0, 20, 10));
            Hall->SetAttrRec({false, 0.25, 5});
            TAreaUnifier U(*Hall);
            for (const TWall& W : C.Walls) {
                TGeometry G(gsLine, hdRelative);
                for (const XY& P : W.Points)
                    G.Add(O.x + P.x, O.y + P.y, W.Top, 0);
                U.AddBarrier(G);
            }
            const TWorkedSource S{C.Machine, 1.5, 95, 2};
            TestModel M;
            M.AddSource(At(O, S.P.x, S.P.y), S.Lw, S.z, S.Q);
            const std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
            TSourceCalculator Calc(*Sources, ReceiverHeight, QStringLiteral("LW"));
            Calc.SetControl({.Fast = bFast});
            for (const double t : {0.5, 1.0, 2.0, 4.0}) {
                const XY R{10 + t * C.Away.x, 5 + t * C.Away.y};
                const double Expected = WorkedLevel({S}, C.Screen, R, ReceiverHeight, 200, 60, 5, 0.25);
                EXPECT_NEAR(Calc.LevelAt(U, At(O, R.x, R.y)), Expected, 1e-6) << t << " m from the corner";
            }
            EXPECT_EQ(Calc.InArea().size(), 1u);
        }
}

// A point in the slit of a wall along x = 10, 4 cm right of the point (10, 5)
// where the wall's pieces meet (a vertex, or walls meeting end to end), with
// a barrier 10 cm right of the wall that keeps the floor on the right
// farther than the floor on the left: the nearest floor (9 cm away) lies
// across the wall, through the joint, and is not the point's. With the
// barrier 20 cm long its stand-in is the floor on its own side past the
// barrier's slit (10.05 cm away); with the barrier 60 cm long no floor on its
// side lies within 15 cm: it has no place.
TEST_P(BarrierJoints, AWayOutOfASlitThroughAJointCrossesTheWall)
{
    using TStand = TAreaUnifier::TSlitStand;
    const std::vector<std::vector<XY>> Walls[] = {{{{10, 1}, {10, 5}, {10, 9}}},
                                                  {{{10, 1}, {10, 5}}, {{10, 9}, {10, 5}}}};
    const struct {
        double HalfLength; // of the barrier beside the wall
        TStand Stand;
    } Cases[] = {{0.1, TStand::OnItsSide}, {0.3, TStand::NoPlace}};
    for (const std::vector<std::vector<XY>>& Lines : Walls)
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::to_string(Lines.size()) + " walls, barrier " + std::to_string(2 * C.HalfLength) + " m");
            auto Hall = Area(Rect(O, 0, 0, 20, 10));
            TAreaUnifier U(*Hall);
            for (const std::vector<XY>& L : Lines)
                U.AddBarrier(Line(O, L));
            U.AddBarrier(Line(O, {{10.1, 5 - C.HalfLength}, {10.1, 5 + C.HalfLength}}));
            const TRPoint P = At(O, 10.04, 5);
            TRPoint In{};
            ASSERT_EQ(U.StandInSlit(P, &In), C.Stand) << "stand-in at " << In.x - O.x << ", " << In.y - O.y;
            if (C.Stand != TStand::OnItsSide)
                continue;
            EXPECT_TRUE(U.PointInside(In));
            EXPECT_GT(In.x - O.x, 10.05) << "across the wall";
            EXPECT_LT(std::hypot(In.x - P.x, In.y - P.y), 0.11);
        }
}

// Random plants (seeded): walls of one to three straight pieces, each of one
// top, drawn whole and with every wall split at a random point of itself (a
// vertex added, or the wall cut into lines that meet end to end); half the
// machines level with a joint of the split plant (the same x or y, as on a
// plan drawn to a grid, so that the rings of points round a machine line up
// with it). The levels the program shows at the corners of one plant's
// value mesh (the levels worked out there) are the other plant's levels at
// those points, worked out one way and the other.
TEST(BarrierJointsProperty, SplittingWallsAtTheirOwnPointsChangesNoLevel)
{
    std::mt19937 Rng(2024);
    std::uniform_real_distribution<double> U(0, 1);
    int Compared = 0;
    for (int Plant = 0; Plant < 12; ++Plant) {
        SCOPED_TRACE("plant " + std::to_string(Plant));
        const TRPoint O = Plant % 2 == 0 ? TRPoint{0, 0} : MapOrigin;
        const double W = 30, H = 20;
        std::vector<TWall> Whole, Split;
        std::vector<XY> Joints;
        for (int b = 0; b < 4; ++b) {
            // Axis-parallel or in any direction, 4 to 12 m a piece, turning
            // at right angles.
            TWall Wall{{{2 + (W - 4) * U(Rng), 2 + (H - 4) * U(Rng)}}, 2 + 2 * U(Rng)};
            double a = b % 2 == 0 ? std::floor(4 * U(Rng)) * M_PI / 2 : 2 * M_PI * U(Rng);
            for (int k = 0; k < 1 + b % 3; ++k) {
                const double l = 4 + 8 * U(Rng);
                const XY& P = Wall.Points.back();
                Wall.Points.push_back(
                    {std::clamp(P.x + l * std::cos(a), 1.0, W - 1), std::clamp(P.y + l * std::sin(a), 1.0, H - 1)});
                a += (U(Rng) < 0.5 ? 1 : -1) * M_PI / 2;
            }
            Whole.push_back(Wall);
            const std::size_t k = std::size_t(U(Rng) * double(Wall.Points.size() - 1));
            const double t = 0.2 + 0.6 * U(Rng);
            const XY A = Wall.Points[k], B = Wall.Points[k + 1];
            const XY J{A.x + t * (B.x - A.x), A.y + t * (B.y - A.y)};
            Joints.push_back(J);
            TWall First{{Wall.Points.begin(), Wall.Points.begin() + std::ptrdiff_t(k) + 1}, Wall.Top};
            TWall Second{{Wall.Points.begin() + std::ptrdiff_t(k) + 1, Wall.Points.end()}, Wall.Top};
            First.Points.push_back(J);
            Second.Points.insert(Second.Points.begin(), J);
            if (U(Rng) < 0.5) {
                First.Points.insert(First.Points.end(), Second.Points.begin() + 1, Second.Points.end());
                Split.push_back(First);
            } else {
                Split.push_back(First);
                Split.push_back(Second);
            }
        }
        // Machines 0.3 m or more from every wall and the hall's walls, every
        // other one level with a joint, 2 to 8 m from it.
        const auto Clear = [&](const XY& P) {
            if (P.x < 0.3 || P.x > W - 0.3 || P.y < 0.3 || P.y > H - 0.3)
                return false;
            for (const TWall& Wall : Whole)
                for (std::size_t i = 0; i + 1 < Wall.Points.size(); ++i) {
                    const TRLine L{{Wall.Points[i].x, Wall.Points[i].y}, {Wall.Points[i + 1].x, Wall.Points[i + 1].y}};
                    if (L.DistanceTo({P.x, P.y}) < 0.3)
                        return false;
                }
            return true;
        };
        std::vector<XY> Machines;
        while (Machines.size() < 4) {
            XY P{W * U(Rng), H * U(Rng)};
            if (Machines.size() % 2 == 0) {
                const XY& J = Joints[std::size_t(4 * U(Rng))];
                // Drawn one after the other (compilers order a call's
                // operands differently).
                const double Way = U(Rng) < 0.5 ? -1 : 1;
                const double r = Way * (2 + 6 * U(Rng));
                P = U(Rng) < 0.5 ? XY{J.x + r, J.y} : XY{J.x, J.y + r};
            }
            if (Clear(P))
                Machines.push_back(P);
        }
        const TPlant Plants[] = {{W, H, Plant % 4 < 2 ? 0.9 : 0.3, Whole, Machines},
                                 {W, H, Plant % 4 < 2 ? 0.9 : 0.3, Split, Machines}};
        for (int Shown = 0; Shown < 2; ++Shown) {
            const TPlant &Mine = Plants[Shown], &Other = Plants[1 - Shown];
            std::vector<std::pair<TRPoint, double>> Corners;
            {
                TestModel M;
                BuildModel(M, Mine, O);
                TContourGenerator G(M.Model);
                TContourSettings S;
                SourceSettings(S, {40, 50, 60, 70, 80, 90, 100});
                G.Initialize(ReceiverHeight, S);
                G.Execute();
                const std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
                ASSERT_EQ(I->Count(), 1);
                std::set<const TPointValue*> Seen;
                for (const TTriangleMesh::TTriangle* T : I->Mesh(0))
                    for (const TPointValue* P : T->Points())
                        if (Seen.insert(P).second)
                            Corners.push_back({P->Pos(), P->Value()});
            }
            ASSERT_GT(Corners.size(), 100u);
            TestModel M;
            BuildModel(M, Other, O);
            const std::unique_ptr<TAreaUnifierList> Outlines = TAreaUnifierList::CreateFromModelData(M.Model);
            const std::unique_ptr<TSourceList> Sources = M.Model.GetSources(false);
            for (const bool bFast : {true, false}) {
                SCOPED_TRACE(std::string(Shown == 0 ? "whole" : "split") + (bFast ? ", fast" : ", every segment tried"));
                TPointValueList Points;
                for (const auto& [P, Level] : Corners)
                    Points.AddPoint(P.x, P.y, std::nan(""), 0, 0);
                TSourceCalculator C(*Sources, ReceiverHeight, QStringLiteral("LW"));
                C.SetControl({.Fast = bFast});
                C.CalcLevels(*Outlines->Items(0), Points);
                int n = 0;
                for (std::size_t i = 0; i < Corners.size(); ++i) {
                    const double Level = Points.Items(int(i))->Value();
                    if (std::isnan(Level))
                        continue; // in the other plant's slit
                    ++n;
                    EXPECT_NEAR(Corners[i].second, Level, 0.5)
                        << Corners[i].first.x - O.x << ", " << Corners[i].first.y - O.y;
                }
                // The corners on the outline's sides (hole edges are not
                // inside) may lie outside the other plant's outline.
                EXPECT_GT(n, int(Corners.size()) / 2);
                Compared += n;
            }
        }
    }
    EXPECT_GT(Compared, 5000);
}

// The rule itself, on segments of barrier lines and ways across them (at the
// origin and at map coordinates): a way through the point where pieces meet
// crosses when pieces run off to both sides of it, else not; ends within
// 1 mm meet, 2 mm apart they leave a gap; a way that ends within 1 mm of a
// joint only touches it. Ends that are not numbers or lie beyond any plant
// make no joint and no harm.
TEST_P(BarrierJoints, AWayCrossesAJointWithPiecesOnBothSides)
{
    const double Nan = std::nan(""), Huge = 1e300;
    const struct {
        const char* Name;
        std::vector<std::pair<XY, XY>> Segments;
        XY From, To;
        bool bCrossed;
    } Cases[] = {
        {"AVertex", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 9}}}, {5, 5}, {15, 5}, true},
        {"EndsMeetingEndToEnd", {{{10, 1}, {10, 5}}, {{10, 9}, {10, 5}}}, {5, 5}, {15, 5}, true},
        {"EndsHalfAMillimetreApart", {{{10, 1}, {10, 5}}, {{10, 9}, {10, 5.0005}}}, {5, 5}, {15, 5}, true},
        {"EndsTwoMillimetresApart", {{{10, 1}, {10, 4.999}}, {{10, 9}, {10, 5.001}}}, {5, 5}, {15, 5}, false},
        {"PassingHalfAMillimetreBeside", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 9}}}, {5, 5.0005}, {15, 5.0005}, true},
        {"ADiagonalWayThroughAVertex", {{{13, 2}, {10, 5}}, {{10, 5}, {6, 9}}}, {5, 3}, {15, 7}, true},
        {"AT", {{{2, 5}, {10, 5}}, {{10, 5}, {18, 5}}, {{10, 5}, {10, 8}}}, {10, 2}, {10, 9}, true},
        {"ADuplicateVertex", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 5}}, {{10, 5}, {10, 9}}}, {5, 5}, {15, 5}, true},
        {"AFreeEnd", {{{10, 5}, {10, 9}}}, {5, 5}, {15, 5}, false},
        {"ACornerFromOutside", {{{13, 5}, {10, 5}}, {{10, 5}, {10, 8}}}, {8, 7}, {12, 3}, false},
        {"AlongAPiece", {{{7, 5}, {10, 5}}, {{10, 5}, {10, 9}}}, {5, 5}, {15, 5}, false},
        {"EndingAtTheJoint", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 9}}}, {5, 5}, {10.0009, 5}, false},
        {"StartingAtTheJoint", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 9}}}, {9.9995, 5}, {15, 5}, false},
        {"APieceShorterThanAMillimetre", {{{10, 1}, {10, 5}}, {{10, 5}, {10.0005, 5.0005}}}, {5, 5}, {15, 5}, false},
        {"NoSegments", {}, {5, 5}, {15, 5}, false},
        {"EndsNotANumber", {{{Nan, 1}, {10, 5}}, {{10, 5}, {Nan, 9}}}, {5, 5}, {15, 5}, false},
        {"EndsFarBeyond", {{{10, 1}, {Huge, 5}}, {{Huge, 5}, {10, 9}}}, {5, 5}, {15, 5}, false},
        {"AWayOfNoLength", {{{10, 1}, {10, 5}}, {{10, 5}, {10, 9}}}, {10, 5}, {10, 5}, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<TRLine> Segments;
        for (const auto& [A, B] : C.Segments)
            Segments.push_back({At(O, A.x, A.y), At(O, B.x, B.y)});
        const TBarrierJoints Joints(Segments);
        EXPECT_EQ(Joints.Crossed({At(O, C.From.x, C.From.y), At(O, C.To.x, C.To.y)}), C.bCrossed);
        EXPECT_EQ(Joints.Crossed({At(O, C.To.x, C.To.y), At(O, C.From.x, C.From.y)}), C.bCrossed) << "reversed";
    }

    // Many walls of a plan on one line x = 10, split every metre: one joint
    // at each split, each of its two pieces.
    std::vector<TRLine> Plan;
    for (int k = 0; k < 2000; ++k)
        Plan.push_back({At(O, 10, k), At(O, 10, k + 1)});
    const TBarrierJoints Joints(Plan);
    ASSERT_EQ(Joints.Joints().size(), 1999u);
    for (const TBarrierJoints::TJoint& J : Joints.Joints())
        ASSERT_EQ(J.Count, 2u);
    EXPECT_TRUE(Joints.Crossed({At(O, 5, 1234), At(O, 15, 1234)}));
    EXPECT_FALSE(Joints.Crossed({At(O, 5, 1234.5), At(O, 9.9, 1234.5)}));
}

} // namespace
