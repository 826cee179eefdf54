// The contour result of a generated project (10 work areas at map
// coordinates, 50 sources, 20 barriers across walls, 10 classes, smoothing
// on) against figures taken from the calculation before its outlines and
// source levels found their neighbours through spatial indexes (with the
// class areas already cut free of every class above them), taken again
// once the iso-areas visited the triangles in an order of their own (the
// smoothing starts rings and passes hole bridges where the joined pieces
// put them, so their areas moved by up to 1e-5 of the class area, between
// neighbouring classes), and again once the value meshes' boundary points
// lay on the outline's sides (the levels in the triangles along walls and
// slits moved, by up to 0.6 % of a class's area, and lines that ran just
// inside a wall went), and again once the smoothed class areas kept every
// vertex they have on a wall (their areas moved by up to 2e-4 of a class's
// area, and a 2 cm line beside a wall, where a smoothed area had left the
// wall, went): per class the number of areas and their summed area, the
// number of lines and their summed length.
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
        {3, 2, 533.73481541168917}, {4, 11, 862.35747143057483}, {5, 19, 2692.0236065320005},
        {6, 16, 1619.6787775175865}, {7, 14, 223.47757148208544}, {8, 8, 39.794998071815073},
        {9, 3, 0.82483676758149571},
    };
    ASSERT_EQ(Classes.size(), std::size(Expected));
    for (const TClass& C : Expected) {
        EXPECT_EQ(Classes[C.ID].first, C.Count) << C.ID;
        EXPECT_NEAR(Classes[C.ID].second, C.Area, 1e-9 * C.Area) << C.ID;
    }
    EXPECT_EQ(G.ContourLines().Count(), 61);
    EXPECT_NEAR(Length, 567.65511110006742, 1e-9 * 567.65511110006742);
}

} // namespace
