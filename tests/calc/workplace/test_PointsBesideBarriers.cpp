// Sources and measurement points standing in a barrier's slit (closer to
// its line than the 5 cm the outline leaves out): in the inside corners of
// barriers that meet, on a barrier's line, beyond its end and outside the
// hall.
#include "calc/workplace/ContourGenerator.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ResultInterpolator.h"
#include "calc/workplace/SourceCalculator.h"
#include "model/L_ElementDataList.h"
#include "contour_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace wptest;

namespace {

class PointsBesideBarriers : public ::testing::TestWithParam<TRPoint> {
protected:
    TRPoint O = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Origins, PointsBesideBarriers, ::testing::Values(TRPoint{0, 0}, MapOrigin));

// Barriers 2.5 m high meeting at (10, 5) in a hall 20 x 10 x 5 m (A = 200,
// P = 60), a = 0.25: an L (as one line and as two), a T and a cross. A
// source 1.5 m high stands 2 or 3 cm from both legs in each inside corner
// (the quadrant given by its signs). Its level 1 m away on its side, and
// behind a leg, is the acoustics worked from its real position (direct
// sound screened by the most effective leg, and the room term), receivers
// at 1 m.
TEST_P(PointsBesideBarriers, SourceInAnInsideCornerCountsOnItsSide)
{
    const double H = 2.5;
    const struct {
        const char* Name;
        std::vector<std::vector<XY>> Lines;
        std::vector<XY> Corners; // the signs of the inside corners' quadrants
    } Shapes[] = {
        {"L", {{{13, 5}, {10, 5}, {10, 8}}}, {{1, 1}}},
        {"LOfTwo", {{{10, 5}, {13, 5}}, {{10, 5}, {10, 8}}}, {{1, 1}}},
        {"T", {{{7, 5}, {13, 5}}, {{10, 5}, {10, 2}}}, {{1, -1}, {-1, -1}}},
        {"Cross", {{{7, 5}, {13, 5}}, {{10, 2}, {10, 8}}}, {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}},
    };
    const XY Offsets[] = {{0.02, 0.02}, {0.02, 0.03}, {0.03, 0.02}, {0.03, 0.03}};
    for (const auto& Shape : Shapes) {
        std::vector<TWorkedBarrier> Legs;
        for (const std::vector<XY>& L : Shape.Lines)
            for (std::size_t i = 0; i + 1 < L.size(); ++i)
                Legs.push_back({L[i], L[i + 1], H});
        for (const XY& Sign : Shape.Corners) {
            for (const XY& d : Offsets) {
                SCOPED_TRACE(std::string(Shape.Name) + " corner " + std::to_string(Sign.x) + "," +
                             std::to_string(Sign.y) + " at " + std::to_string(d.x) + "," + std::to_string(d.y));
                auto Hall = Area(Rect(O, 0, 0, 20, 10));
                Hall->SetAttrRec({false, 0.25, 5});
                TAreaUnifier U(*Hall);
                for (const std::vector<XY>& L : Shape.Lines) {
                    TGeometry G(gsLine, hdRelative);
                    for (const XY& P : L)
                        G.Add(O.x + P.x, O.y + P.y, H, 0);
                    U.AddBarrier(G);
                }
                const TWorkedSource S{{10 + Sign.x * d.x, 5 + Sign.y * d.y}, 1.5, 95, 2};
                auto Src = std::make_unique<TSourceED>(0);
                Src->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
                Src->Geometry()->Add(O.x + S.P.x, O.y + S.P.y, S.z, 0);
                TSourceAttr E{};
                E.Spectrum.fill(-200);
                E.Total = S.Lw;
                E.Q = S.Q;
                Src->SetEmission(E);
                TElementDataList Sources(false);
                Sources.Add(Src.get());
                ASSERT_FALSE(U.PointInside(At(O, S.P.x, S.P.y)));

                TSourceCalculator C(Sources, 1.0, QStringLiteral("LW"));
                // 1 m away into its corner, and 1 m away behind the leg
                // along y = 5 (every shape has one on the corner's x side).
                const XY Own{S.P.x + 0.6 * Sign.x, S.P.y + 0.8 * Sign.y};
                const XY Behind{S.P.x + 0.6 * Sign.x, S.P.y - 0.8 * Sign.y};
                for (const XY& R : {Own, Behind}) {
                    const double Expected = WorkedLevel({S}, Legs, R, 1.0, 200, 60, 5, 0.25);
                    EXPECT_NEAR(C.LevelAt(U, At(O, R.x, R.y)), Expected, 1e-6) << R.x << ", " << R.y;
                }
                EXPECT_EQ(C.InArea().size(), 1u);
                EXPECT_TRUE(C.NoPlace().empty());
            }
        }
    }
}

// Measurement points among 60 dB points in a hall 20 x 10 with a barrier
// from (10, 2) to (10, 8): 95 dB 2 cm from the barrier, in its slit, and
// 85 dB 2 cm beyond its end count on their side (the map is loud beside
// them there, the first not across the barrier); one on the barrier's line and
// one outside the hall are named with the reason, the others not.
TEST_P(PointsBesideBarriers, MeasurementPointsBesideABarrierCountOrAreNamed)
{
    int Index = -1;
    const QString Field = MeasurementField(Index);
    ASSERT_FALSE(Field.isEmpty()) << "no active indicator";
    TestModel M;
    M.AddArea(Rect(O, 0, 0, 20, 10));
    M.AddBarrier(At(O, 10, 2), At(O, 10, 8), 2.5);
    for (const double x : {2.0, 6.0, 14.0, 18.0})
        for (const double y : {1.0, 5.0, 9.0})
            AddMeasurement(M, At(O, x, y), Index, 60);
    const struct {
        const char* Name;
        XY P;
        double Value;
    } Points[] = {{"Springa", {10.02, 5}, 95}, {"Ände", {10, 8.02}, 85}, {"Linje", {10, 4}, 90}, {"Ute", {25, 5}, 90}};
    std::vector<TMeasurementED*> Named;
    for (const auto& P : Points) {
        TMeasurementED& E = AddMeasurement(M, At(O, P.P.x, P.P.y), Index, P.Value);
        E.SetShortName(QString::fromUtf8(P.Name));
        Named.push_back(&E);
    }
    TContourSettings S;
    SourceSettings(S, {50, 60, 70, 80, 90, 100});
    S.SetContourType(ctMeasurments);
    S.SetMeasurementField(Field);
    TContourGenerator G(M.Model);
    G.Initialize(1.2, S);
    G.Execute();

    auto I = G.GetResultInterpolator();
    // Just beside the slit on the point's side; across the barrier only
    // what comes round its ends (the 85 dB point beyond one).
    EXPECT_GT(I->GetPointValue(At(O, 10.06, 5)), 90);
    EXPECT_LT(I->GetPointValue(At(O, 9.94, 5)), 75);
    // Just beyond the slit's end.
    EXPECT_GT(I->GetPointValue(At(O, 10, 8.07)), 80);
    bool bLoud = false;
    auto Areas = G.GetContourAreas();
    for (int i = 0; i < Areas->Count(); ++i)
        bLoud = bLoud || Areas->Areas(i)->FromVal() == 90;
    EXPECT_TRUE(bLoud) << "no class area of the 95 dB point";

    const auto Name = [&](int k) { return QStringLiteral("nr %1 \"%2\"").arg(Named[k]->Number()).arg(QString::fromUtf8(Points[k].Name)); };
    const QStringList& Messages = G.Messages();
    const QStringList Outside = Messages.filter(QString::fromUtf8("Mätningar utanför alla arbetsområden"));
    const QStringList OnBarrier = Messages.filter(QString::fromUtf8("Mätningar tätt intill en barriär"));
    ASSERT_EQ(Outside.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(OnBarrier.size(), 1) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Outside[0].contains(Name(3))) << Outside[0].toStdString();
    EXPECT_TRUE(OnBarrier[0].contains(Name(2))) << OnBarrier[0].toStdString();
    for (int k : {0, 1})
        EXPECT_FALSE(Messages.join(QLatin1Char('\n')).contains(Name(k))) << Points[k].Name;
    EXPECT_EQ(Messages.size(), 2) << Messages.join(QLatin1Char('\n')).toStdString();
}

// Where a point in a slit stands in: inside the outline, within 15 cm, and
// on the point's own side of every barrier (the way there crosses none);
// the stand-in of a point in the corner lies in the corner. Barriers 2 m
// long in a hall 20 x 10: an L with its corner at (10, 5), a barrier 3 cm
// from the wall x = 0, two barriers 12 cm apart (a strip of floor 2 cm wide
// between their slits).
TEST_P(PointsBesideBarriers, StandInIsTheNearestFloorOnTheOwnSide)
{
    using TStand = TAreaUnifier::TSlitStand;
    const double Nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<XY>> Lines = {
        {{12, 5}, {10, 5}, {10, 7}}, {{0.03, 2}, {0.03, 4}}, {{15, 2}, {15, 4}}, {{15.12, 2}, {15.12, 4}}};
    auto Hall = Area(Rect(O, 0, 0, 20, 10));
    TAreaUnifier U(*Hall);
    std::vector<TRLine> Barriers;
    for (const std::vector<XY>& L : Lines) {
        U.AddBarrier(Line(O, L));
        for (std::size_t i = 0; i + 1 < L.size(); ++i)
            Barriers.push_back({At(O, L[i].x, L[i].y), At(O, L[i + 1].x, L[i + 1].y)});
    }
    const struct {
        const char* Name;
        XY P;
        TStand Stand;
        double Within; // the stand-in's greatest distance from the point
    } Cases[] = {
        {"InTheCorner", {10.02, 5.03}, TStand::OnItsSide, 0.04},
        {"OnTheSlitsEdge", {10.05, 6}, TStand::OnItsSide, 0.002},
        {"BeyondTheEnd", {10, 7.02}, TStand::OnItsSide, 0.03},
        {"OutsideTheCorner", {9.98, 4.97}, TStand::OnItsSide, 0.05},
        {"BetweenTwoBarriers", {15.03, 3}, TStand::OnItsSide, 0.03},
        {"OnTheLine", {11, 5}, TStand::NoPlace, 0},
        {"AtTheCorner", {10, 5}, TStand::NoPlace, 0},
        {"BetweenWallAndBarrier", {0.01, 3}, TStand::NoPlace, 0},
        {"OnTheWall", {0, 3}, TStand::NoPlace, 0},
        {"OnTheFloor", {11, 6}, TStand::Apart, 0},
        {"OutsideTheHall", {-0.02, 3}, TStand::Apart, 0},
        {"NotANumber", {Nan, 5}, TStand::Apart, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRPoint P = At(O, C.P.x, C.P.y);
        TRPoint In{Nan, Nan};
        ASSERT_EQ(U.StandInSlit(P, &In), C.Stand);
        if (C.Stand != TStand::OnItsSide)
            continue;
        EXPECT_TRUE(U.PointInside(In)) << In.x - O.x << ", " << In.y - O.y;
        EXPECT_LE(std::hypot(In.x - P.x, In.y - P.y), C.Within);
        // The way from the point crosses no barrier: its ends lie on one
        // side of each barrier's line, or the barrier's ends on one side of
        // the way.
        const auto Side = [](const TRPoint& A, const TRPoint& B, const TRPoint& Q) {
            return (B.x - A.x) * (Q.y - A.y) - (B.y - A.y) * (Q.x - A.x);
        };
        for (const TRLine& B : Barriers)
            EXPECT_FALSE(Side(B.P1, B.P2, P) * Side(B.P1, B.P2, In) < 0 && Side(P, In, B.P1) * Side(P, In, B.P2) < 0)
                << "across the barrier from " << B.P1.x - O.x << ", " << B.P1.y - O.y;
    }
    // In the corner the stand-in lies in the corner: past both slits.
    TRPoint In{};
    ASSERT_EQ(U.StandInSlit(At(O, 10.02, 5.03), &In), TStand::OnItsSide);
    EXPECT_GT(In.x - O.x, 10.05);
    EXPECT_GT(In.y - O.y, 5.05);
}

} // namespace
