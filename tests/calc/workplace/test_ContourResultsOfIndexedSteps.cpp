// The contour result of a generated project (10 work areas at map
// coordinates, 50 sources, 20 barriers across walls, 10 classes, smoothing
// on) against figures taken from the calculation before its outlines and
// source levels found their neighbours through spatial indexes: per class
// the number of areas and their summed area, the number of lines and their
// summed length.
#include "calc/workplace/ContourGenerator.h"

#include "bench/bench_hall.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace {

TEST(ContourResultsOfIndexedSteps, EqualThoseBeforeTheIndexes)
{
    benchhall::TScene& S = benchhall::Typical();
    TContourGenerator G(S.Model);
    G.Initialize(1.2, S.Settings);
    G.Execute();

    std::map<int, std::pair<int, double>> Classes;
    for (int i = 0; i < G.ContourAreas().Count(); ++i) {
        const TContourArea& A = *G.ContourAreas().Areas(i);
        auto& [n, Area] = Classes[A.ID()];
        ++n;
        Area += A.Contour().Area();
    }
    double Length = 0;
    for (int i = 0; i < G.ContourLines().Count(); ++i)
        Length += G.ContourLines().Lines(i)->Line().Length();

    struct TClass {
        int ID, Count;
        double Area;
    };
    const TClass Expected[] = {
        {3, 18, 533.36698816374326}, {4, 24, 869.3503304530019},  {5, 33, 2682.5270480073928},
        {6, 17, 1617.2647991427857}, {7, 15, 222.93729922208425}, {8, 8, 39.759826577830665},
        {9, 3, 0.82027228941969388},
    };
    ASSERT_EQ(Classes.size(), std::size(Expected));
    for (const TClass& C : Expected) {
        EXPECT_EQ(Classes[C.ID].first, C.Count) << C.ID;
        EXPECT_NEAR(Classes[C.ID].second, C.Area, 1e-9 * C.Area) << C.ID;
    }
    EXPECT_EQ(G.ContourLines().Count(), 278);
    EXPECT_NEAR(Length, 1188.3272671429443, 1e-9 * 1188.3272671429443);
}

} // namespace
