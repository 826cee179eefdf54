// The contour generator and its passes in a program that links no widgets
// and no printer (see CMakeLists.txt): a small room with one source.

#include "calc/workplace/ContourGenerator.h"
#include "calc/workplace/ResultInterpolator.h"
#include "tests/calc/workplace/contour_test_support.h"

#include <gtest/gtest.h>

using namespace wptest;

// One 20 x 10 m room and one source: the two classes, below and above 80 dB,
// cover the room (smoothing off) and the source stands in the upper one.
TEST(ContourWithoutWidgets, ClassAreasCoverTheRoom)
{
    EnsureCoreApp();
    const TRPoint O{0, 0};
    TestModel M;
    M.AddArea(Rect(O, 0, 0, 20, 10));
    M.AddSource(At(O, 10, 5), 95);
    TContourSettings S;
    SourceSettings(S, {0, 80, 200});
    S.SetSmoothingOn(false);
    TContourGenerator G(M.Model);
    G.Initialize(1.2, S);
    G.Execute();
    ASSERT_FALSE(G.Terminated());

    std::unique_ptr<TResultInterpolator> I = G.GetResultInterpolator();
    EXPECT_GT(I->GetPointValue(At(O, 10, 5)), 80);
    EXPECT_EQ(I->GetPointValue(At(O, 30, 5)), TResultInterpolator::NoValue);

    std::unique_ptr<TContourAreaList> Areas = G.GetContourAreas();
    double PerClass[2] = {0, 0};
    for (int i = 0; i < Areas->Count(); ++i) {
        const TContourArea* A = Areas->Areas(i);
        ASSERT_GE(A->ID(), 0);
        ASSERT_LT(A->ID(), 2);
        PerClass[A->ID()] += A->Contour().Area();
    }
    EXPECT_GT(PerClass[0], 0);
    EXPECT_GT(PerClass[1], 0);
    // The room's area, 20 x 10.
    EXPECT_NEAR(PerClass[0] + PerClass[1], 200.0, 0.005 * 200.0);
}
