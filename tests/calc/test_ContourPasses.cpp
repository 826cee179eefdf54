// The passes of the contour calculation on their own, each on a small case
// whose answer is worked out by hand from rectangles: the clipping to a work
// area's outline, the island cut that makes the classes disjoint and the
// class border lines; at the origin and at map coordinates, and stopped by
// their cancel flag.
#include "calc/ContourDataLists.h"
#include "calc/ClassBorderLines.h"
#include "calc/ContourClipping.h"
#include "calc/ContourIslands.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_MultiPartMerger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Small coordinates, and map coordinates of a national grid.
const TRPoint MapOrigin{5e5, 6.5e6};

TRPoint At(const TRPoint& O, double x, double y) { return {O.x + x, O.y + y}; }

TGeometry Poly(const TRPoint& O, const std::vector<TRPoint>& Points)
{
    TGeometry G(gsPolygon, hdRelative);
    for (const TRPoint& P : Points)
        G.Add(O.x + P.x, O.y + P.y, 0, 0);
    return G;
}

TGeometry Rect(const TRPoint& O, double x1, double y1, double x2, double y2)
{
    return Poly(O, {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}

// A pass's control: its plain way (Fast off) or its fast paths.
TWorkControl Way(bool bFast)
{
    TWorkControl C;
    C.Fast = bFast;
    return C;
}

// Class areas by class, then size: two results compared by region.
struct TRegion {
    int ID;
    double From, Size;
};

std::vector<TRegion> Regions(const TContourAreaList& AList)
{
    std::vector<TRegion> R;
    for (int i = 0; i < AList.Count(); ++i)
        R.push_back({AList.Areas(i)->ID(), AList.Areas(i)->FromVal(), AList.Areas(i)->Contour().Area()});
    std::sort(R.begin(), R.end(), [](const TRegion& A, const TRegion& B) {
        return A.ID < B.ID || (A.ID == B.ID && A.Size < B.Size);
    });
    return R;
}

void ExpectSameRegions(const TContourAreaList& APlain, const TContourAreaList& AFast)
{
    const std::vector<TRegion> A = Regions(APlain), B = Regions(AFast);
    ASSERT_EQ(A.size(), B.size());
    for (std::size_t i = 0; i < A.size(); ++i) {
        EXPECT_EQ(A[i].ID, B[i].ID) << i;
        EXPECT_EQ(A[i].From, B[i].From) << i;
        EXPECT_NEAR(A[i].Size, B[i].Size, 1e-6) << i;
    }
}

// The clipping both ways, compared; the fast way's result.
std::unique_ptr<TContourAreaList> ClipBothWays(const TContourAreaList& AAreas, const TGeometryList& ABorder,
                                               const TGeometryList& AHoles)
{
    TContourAreaList Plain;
    auto Fast = std::make_unique<TContourAreaList>();
    EXPECT_TRUE(ClipClassAreas(AAreas, ABorder, AHoles, Way(false), Plain));
    EXPECT_TRUE(ClipClassAreas(AAreas, ABorder, AHoles, Way(true), *Fast));
    ExpectSameRegions(Plain, *Fast);
    return Fast;
}

// The island cut both ways, compared; the fast way's result.
std::unique_ptr<TContourAreaList> CutBothWays(const std::vector<const TContourArea*>& AAreas, double AMean)
{
    TContourAreaList Plain;
    auto Fast = std::make_unique<TContourAreaList>();
    EXPECT_TRUE(CutIslands(AAreas, AMean, Way(false), Plain));
    EXPECT_TRUE(CutIslands(AAreas, AMean, Way(true), *Fast));
    ExpectSameRegions(Plain, *Fast);
    return Fast;
}

std::vector<const TContourArea*> AreasOf(const TContourAreaList& AList)
{
    std::vector<const TContourArea*> In;
    for (int i = 0; i < AList.Count(); ++i)
        In.push_back(AList.Areas(i));
    return In;
}

class ContourPasses : public ::testing::TestWithParam<TRPoint> {};

// Border polygons [0,10]x[0,10] and [12,20]x[0,10], holes [2,4]x[2,4] and
// [6,8]x[6,8]. Class area 1 [-1,15]x[-1,5]: [0,10]x[0,5] less the first hole
// (46) and [12,15]x[0,5] (15); class area 2 lies in the second hole and
// class area 3 outside every border polygon: neither gives a piece.
TEST_P(ContourPasses, ClippingKeepsWhatLiesInTheBorderAndInNoHole)
{
    const TRPoint O = GetParam();
    TGeometryList Border(true), Holes(true);
    Border.Add(new TGeometry(Rect(O, 0, 0, 10, 10)));
    Border.Add(new TGeometry(Rect(O, 12, 0, 20, 10)));
    Holes.Add(new TGeometry(Rect(O, 2, 2, 4, 4)));
    Holes.Add(new TGeometry(Rect(O, 6, 6, 8, 8)));
    TContourAreaList Areas;
    Areas.AddContour(1, 60, 70)->Contour().Assign(Rect(O, -1, -1, 15, 5));
    Areas.AddContour(2, 70, 80)->Contour().Assign(Rect(O, 6.5, 6.5, 7.5, 7.5));
    Areas.AddContour(3, 80, 90)->Contour().Assign(Rect(O, 30, 30, 31, 31));

    const std::unique_ptr<TContourAreaList> Result = ClipBothWays(Areas, Border, Holes);
    const TContourAreaList& Clipped = *Result;
    ASSERT_EQ(Clipped.Count(), 2);
    std::vector<double> Sizes;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Clipped.Areas(i)->ID(), 1);
        EXPECT_EQ(Clipped.Areas(i)->FromVal(), 60);
        EXPECT_EQ(Clipped.Areas(i)->ToVal(), 70);
        Sizes.push_back(Clipped.Areas(i)->Contour().Area());
        EXPECT_FALSE(Clipped.Areas(i)->Contour().IsPointInside(At(O, 3, 3)));
    }
    std::sort(Sizes.begin(), Sizes.end());
    EXPECT_NEAR(Sizes[0], 15, 1e-6);
    EXPECT_NEAR(Sizes[1], 46, 1e-6);
    EXPECT_TRUE(Clipped.Areas(0)->Contour().IsPointInside(At(O, 5, 3)) ||
                Clipped.Areas(1)->Contour().IsPointInside(At(O, 5, 3)));

    const std::atomic<bool> Cancel{true};
    TContourAreaList None;
    EXPECT_FALSE(ClipClassAreas(Areas, Border, Holes, {.Cancel = &Cancel}, None));
    EXPECT_EQ(None.Count(), 0);
}

// The same areas with the same vertices, in the same order.
void ExpectSameVertices(const TContourAreaList& AHere, const TContourAreaList& AApart)
{
    ASSERT_EQ(AApart.Count(), AHere.Count());
    for (int a = 0; a < AHere.Count(); ++a) {
        const TGeometry &A = AHere.Areas(a)->Contour(), &B = AApart.Areas(a)->Contour();
        ASSERT_EQ(A.Count(), B.Count()) << a;
        for (int i = 0; i < A.Count(); ++i) {
            EXPECT_EQ(A.GetPoint(i).Pos().x, B.GetPoint(i).Pos().x) << a << " " << i;
            EXPECT_EQ(A.GetPoint(i).Pos().y, B.GetPoint(i).Pos().y) << a << " " << i;
        }
    }
}

// A clip with thousands of vertices near the class area runs on a thread of
// its own when the pass has a TAbandonedWork: the same pieces as on the
// caller's thread. The border [0,10]^2 has 9,000 more vertices along its
// bottom, a hair up and down; the class area [-1,15]x[2,5] keeps
// [0,10]x[2,5] (30), less the hole [6,8]x[3,4] (2). The same for a long
// union of the island cut.
TEST_P(ContourPasses, LongClipsGiveTheSamePiecesOnAThreadOfTheirOwn)
{
    const TRPoint O = GetParam();
    std::vector<TRPoint> Points{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (int i = 1; i <= 9000; ++i)
        Points.push_back({10 - i * 10.0 / 9001, i % 2 == 0 ? 0.0 : 1e-4});
    TGeometryList Border(true), Holes(true);
    Border.Add(new TGeometry(Poly(O, Points)));
    Holes.Add(new TGeometry(Rect(O, 6, 3, 8, 4)));
    TContourAreaList Areas;
    Areas.AddContour(1, 60, 70)->Contour().Assign(Rect(O, -1, 2, 15, 5));

    TContourAreaList Here, Apart;
    ASSERT_TRUE(ClipClassAreas(Areas, Border, Holes, Way(true), Here));
    std::atomic<bool> Cancel{false};
    TAbandonedWork Abandoned;
    TWorkControl C = Way(true);
    C.Cancel = &Cancel;
    ASSERT_TRUE(ClipClassAreas(Areas, Border, Holes, C, Apart, &Abandoned));
    ASSERT_EQ(Here.Count(), 1);
    EXPECT_NEAR(Here.Areas(0)->Contour().Area(), 28, 1e-6);
    ExpectSameVertices(Here, Apart);

    // The island cut unites a class of many pieces that meet in one clip:
    // nine overlapping strips [i, i + 1.5] x [0, 1], the first with the
    // 9,000 vertices along its bottom, make [0, 9.5] x [0, 1] (9.5).
    TContourAreaList Strips;
    std::vector<TRPoint> First{{0, 1}, {1.5, 1}, {1.5, 0}};
    for (int i = 1; i <= 9000; ++i)
        First.push_back({1.5 - i * 1.5 / 9001, i % 2 == 0 ? 0.0 : 1e-4});
    Strips.AddContour(1, 60, 70)->Contour().Assign(Poly(O, First));
    for (int i = 1; i < 9; ++i)
        Strips.AddContour(1, 60, 70)->Contour().Assign(Rect(O, i, 0, i + 1.5, 1));
    const std::vector<const TContourArea*> In = AreasOf(Strips);
    TContourAreaList CutHere, CutApart;
    ASSERT_TRUE(CutIslands(In, 9.5, Way(true), CutHere));
    ASSERT_TRUE(CutIslands(In, 9.5, C, CutApart, &Abandoned));
    ASSERT_EQ(CutHere.Count(), 1);
    EXPECT_NEAR(CutHere.Areas(0)->Contour().Area(), 9.5, 1e-3);
    ExpectSameVertices(CutHere, CutApart);
}

// Class 0 [0,10]^2, class 1 in two overlapping pieces [2,8]^2 and
// [7,9]x[4,6] (together 36 + 4 - 2 = 38), class 2 [4,6]^2 (4) and a sliver
// of 1e-7 m^2: class 2 keeps 4, class 1 38 - 4 = 34, class 0 100 - 38 = 62,
// highest first; the sliver (below 1e-5 of the mean area) goes.
TEST_P(ContourPasses, IslandsKeepOfEachClassWhatNoHigherClassCovers)
{
    const TRPoint O = GetParam();
    TContourAreaList Areas;
    Areas.AddContour(0, 60, 70)->Contour().Assign(Rect(O, 0, 0, 10, 10));
    Areas.AddContour(1, 70, 80)->Contour().Assign(Rect(O, 2, 2, 8, 8));
    Areas.AddContour(1, 70, 80)->Contour().Assign(Rect(O, 7, 4, 9, 6));
    Areas.AddContour(2, 80, 90)->Contour().Assign(Rect(O, 4, 4, 6, 6));
    Areas.AddContour(2, 80, 90)->Contour().Assign(Rect(O, 1, 1, 1.001, 1.0001));
    std::vector<const TContourArea*> In;
    for (int i = 0; i < Areas.Count(); ++i)
        In.push_back(Areas.Areas(i));
    const double Mean = 36;

    const std::unique_ptr<TContourAreaList> Out = CutBothWays(In, Mean);
    std::map<int, double> ByClass;
    std::vector<int> Order;
    for (int i = 0; i < Out->Count(); ++i) {
        ByClass[Out->Areas(i)->ID()] += Out->Areas(i)->Contour().Area();
        if (Order.empty() || Order.back() != Out->Areas(i)->ID())
            Order.push_back(Out->Areas(i)->ID());
    }
    EXPECT_EQ(Out->Count(), 3);
    EXPECT_EQ(Order, (std::vector<int>{2, 1, 0}));
    EXPECT_NEAR(ByClass[2], 4, 1e-6);
    EXPECT_NEAR(ByClass[1], 34, 1e-6);
    EXPECT_NEAR(ByClass[0], 62, 1e-6);

    const std::atomic<bool> Cancel{true};
    TContourAreaList Stopped;
    EXPECT_FALSE(CutIslands(In, Mean, {.Cancel = &Cancel}, Stopped));
}

// A class in 14 pieces, more than are united one by one: six unit squares
// apart; [0,3]x[3,5] and [2,5]x[3,5] overlapping (10 together); [6,7]x[3,4]
// and [7,8]x[3,4] side by side (2); [10,16]x[3,9] holding [12,13]x[5,6]
// (36); an L of 11 m^2 round [3,4]x[13,14] without holding it. Those that
// overlap, touch or hold one another become one class area each: 11 class
// areas of 66 m^2 in all, none overlapping another.
TEST_P(ContourPasses, IslandsUniteThePiecesOfAClassThatMeet)
{
    const TRPoint O = GetParam();
    TContourAreaList Areas;
    const auto Add = [&](const TGeometry& G) { Areas.AddContour(0, 60, 70)->Contour().Assign(G); };
    for (int i = 0; i < 6; ++i)
        Add(Rect(O, 2 * i, 0, 2 * i + 1, 1));
    Add(Rect(O, 0, 3, 3, 5));
    Add(Rect(O, 2, 3, 5, 5));
    Add(Rect(O, 6, 3, 7, 4));
    Add(Rect(O, 7, 3, 8, 4));
    Add(Rect(O, 10, 3, 16, 9));
    Add(Rect(O, 12, 5, 13, 6));
    TGeometry L(gsPolygon, hdRelative);
    for (const TRPoint& P : {TRPoint{0, 10}, TRPoint{6, 10}, TRPoint{6, 11}, TRPoint{1, 11}, TRPoint{1, 16},
                             TRPoint{0, 16}})
        L.Add(At(O, P.x, P.y), 0, 0);
    Add(L);
    Add(Rect(O, 3, 13, 4, 14));
    std::vector<const TContourArea*> In;
    for (int i = 0; i < Areas.Count(); ++i)
        In.push_back(Areas.Areas(i));

    const std::unique_ptr<TContourAreaList> Out = CutBothWays(In, 10);
    std::vector<double> Sizes;
    double Sum = 0;
    for (int i = 0; i < Out->Count(); ++i) {
        Sizes.push_back(Out->Areas(i)->Contour().Area());
        Sum += Sizes.back();
    }
    std::sort(Sizes.begin(), Sizes.end());
    const std::vector<double> Expected{1, 1, 1, 1, 1, 1, 1, 2, 10, 11, 36};
    ASSERT_EQ(Sizes.size(), Expected.size());
    for (std::size_t i = 0; i < Sizes.size(); ++i)
        EXPECT_NEAR(Sizes[i], Expected[i], 1e-6) << i;
    EXPECT_NEAR(Sum, 66, 1e-6);
    // Where two pieces met, one class area covers the point.
    for (const TRPoint& P : {TRPoint{2.5, 4}, TRPoint{7, 3.5}, TRPoint{12.5, 5.5}}) {
        int Covering = 0;
        for (int i = 0; i < Out->Count(); ++i)
            Covering += Out->Areas(i)->Contour().IsPointInside(At(O, P.x, P.y));
        EXPECT_EQ(Covering, 1) << P.x << " " << P.y;
    }
}

// Class 2: [0,2]x[0,2] and [20,22]x[0,2]. Class 1 in 10 pieces:
// [1,3]x[0,2] (2 left of it beside class 2), [21,23]x[1,3] (3 left) and
// eight unit squares along y in [0,1] from x = 4 to 19, between the two
// class areas above, reaching neither: 13 in all. Class 0: [-1,24]x[-1,4]
// (125) less all above it (6 + 7 + 8): 104.
TEST_P(ContourPasses, IslandsCutAClassOfManyPiecesByTheClassesAbove)
{
    const TRPoint O = GetParam();
    TContourAreaList Areas;
    Areas.AddContour(0, 60, 70)->Contour().Assign(Rect(O, -1, -1, 24, 4));
    Areas.AddContour(1, 70, 80)->Contour().Assign(Rect(O, 1, 0, 3, 2));
    Areas.AddContour(1, 70, 80)->Contour().Assign(Rect(O, 21, 1, 23, 3));
    for (int k = 0; k < 8; ++k)
        Areas.AddContour(1, 70, 80)->Contour().Assign(Rect(O, 4 + 2 * k, 0, 5 + 2 * k, 1));
    Areas.AddContour(2, 80, 90)->Contour().Assign(Rect(O, 0, 0, 2, 2));
    Areas.AddContour(2, 80, 90)->Contour().Assign(Rect(O, 20, 0, 22, 2));
    std::vector<const TContourArea*> In;
    for (int i = 0; i < Areas.Count(); ++i)
        In.push_back(Areas.Areas(i));

    const std::unique_ptr<TContourAreaList> Out = CutBothWays(In, 10);
    std::map<int, double> ByClass;
    std::map<int, int> Count;
    for (int i = 0; i < Out->Count(); ++i) {
        ByClass[Out->Areas(i)->ID()] += Out->Areas(i)->Contour().Area();
        ++Count[Out->Areas(i)->ID()];
    }
    EXPECT_NEAR(ByClass[2], 8, 1e-6);
    EXPECT_NEAR(ByClass[1], 13, 1e-6);
    EXPECT_NEAR(ByClass[0], 104, 1e-6);
    EXPECT_EQ(Count[2], 2);
    EXPECT_EQ(Count[1], 10);
    EXPECT_EQ(Count[0], 1);
}

// A class area whose ring touches itself, two unit squares meeting at
// (1, 1) and both turned the same way, is two outlines side by side: two
// class areas of 1 m^2 each. So also where the ring comes back to the
// meeting vertex a hair (0.5 um, below the cleaning's micrometre) off it,
// and not where it comes back 0.1 m along a side off it (one outline,
// there: the ring's shoelace sum, 2 less the triangle of 0.05 m^2 the
// moved vertex cuts off).
TEST_P(ContourPasses, IslandsSplitARingThatTouchesItselfIntoItsOutlines)
{
    const TRPoint O = GetParam();
    const struct {
        double dx, dy;
        std::vector<double> Areas;
    } Cases[] = {{0, 0, {1, 1}}, {4e-7, 3e-7, {1, 1}}, {0.1, 0, {1.95}}};
    for (const auto& C : Cases) {
        TContourAreaList Areas;
        TGeometry& G = Areas.AddContour(0, 60, 70)->Contour();
        for (const TRPoint& P : {TRPoint{0, 0}, TRPoint{1, 0}, TRPoint{1, 1}, TRPoint{2, 1}, TRPoint{2, 2},
                                 TRPoint{1, 2}, TRPoint{1 + C.dx, 1 + C.dy}, TRPoint{0, 1}})
            G.Add(At(O, P.x, P.y), 0, 0);
        const std::unique_ptr<TContourAreaList> Out = CutBothWays({Areas.Areas(0)}, 2);
        std::vector<double> Sizes;
        for (int i = 0; i < Out->Count(); ++i)
            Sizes.push_back(Out->Areas(i)->Contour().Area());
        std::sort(Sizes.begin(), Sizes.end());
        ASSERT_EQ(Sizes.size(), C.Areas.size()) << C.dx;
        for (std::size_t i = 0; i < Sizes.size(); ++i)
            EXPECT_NEAR(Sizes[i], C.Areas[i], 1e-6) << C.dx;
    }
}

// A work area [0,10]^2 split between class 0 (to 70 dB) on the left and
// class 1 (to 80 dB) on the right along x = 5, with a vertex at (5,5): the
// common border is one line of 70 dB from (5,0) to (5,10), the lower
// class's, joined from its two pieces (the meeting vertex kept from both: 4
// vertices); the sides on the work area's border give none. The same on one
// thread and on three, and the plain way.
TEST_P(ContourPasses, BorderLinesLieBetweenClassesOnceWithTheLowerValue)
{
    const TRPoint O = GetParam();
    TContourAreaList Areas;
    Areas.AddContour(0, 60, 70)->Contour().Assign(Poly(O, {{0, 0}, {0, 10}, {5, 10}, {5, 5}, {5, 0}}));
    Areas.AddContour(1, 70, 80)->Contour().Assign(Poly(O, {{5, 0}, {5, 5}, {5, 10}, {10, 10}, {10, 0}}));
    const TGeometry Wall = Rect(O, 0, 0, 10, 10);
    for (const auto& [bFast, Threads] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{true, 3}}) {
        SCOPED_TRACE(Threads);
        SCOPED_TRACE(bFast);
        TWorkControl Control = Way(bFast);
        Control.Threads = Threads;
        double Progress = 0;
        Control.Progress = [&Progress](double AShare, const QString&) { Progress += AShare; };
        TIsoLineList Lines;
        EXPECT_TRUE(MakeClassBorderLines(Areas, {&Wall}, Control, Lines));
        ASSERT_EQ(Lines.Count(), 1);
        const TIsoLine& L = *Lines.Lines(0);
        EXPECT_EQ(L.ID(), 0);
        EXPECT_EQ(L.Value(), 70);
        ASSERT_EQ(L.Line().Count(), 4);
        const TRPoint A = L.Line().First().Pos(), B = L.Line().Last().Pos();
        EXPECT_NEAR(std::min(A.y, B.y), O.y, 1e-9);
        EXPECT_NEAR(std::max(A.y, B.y), O.y + 10, 1e-9);
        EXPECT_NEAR(A.x, O.x + 5, 1e-9);
        EXPECT_NEAR(L.Line().Length(), 10, 1e-9);
        // 2 for the pieces, 15 over the doubles, 3 at the end, and the join.
        EXPECT_GT(Progress, 20);
    }
    const std::atomic<bool> Cancel{true};
    TIsoLineList None;
    EXPECT_FALSE(MakeClassBorderLines(Areas, {&Wall}, {.Cancel = &Cancel}, None));
    EXPECT_EQ(None.Count(), 0);
}

// A class area of 40 holes joined into its ring (80 positions passed
// twice: more than the fast way splits in one walk), each hole filled by a
// class area of the class above: [0,50]x[0,10] with unit squares at
// x = 1 + 1.2k, y = 2 (k < 20) and y = 6. Every hole gives one closed line
// of 70 dB and length 4, whichever way the ring is split.
TEST_P(ContourPasses, BorderLinesOfAClassAreaOfManyHolesAreTheSameBothWays)
{
    const TRPoint O = GetParam();
    TContourAreaList Areas;
    TMultiPartMerger Merger;
    Merger.Add(Rect(O, 0, 0, 50, 10));
    for (int k = 0; k < 20; ++k)
        for (const double y : {2.0, 6.0}) {
            const TGeometry Hole = Rect(O, 1 + 1.2 * k, y, 2 + 1.2 * k, y + 1);
            Merger.Add(Hole);
            Areas.AddContour(1, 70, 80)->Contour().Assign(Hole);
        }
    Merger.MergeParts();
    ASSERT_EQ(Merger.Count(), 1);
    Areas.AddContour(0, 60, 70)->Contour().Assign(Merger.Polygon(0));
    const TGeometry Wall = Rect(O, 0, 0, 50, 10);
    std::vector<std::vector<double>> Ways;
    for (const bool bFast : {false, true}) {
        SCOPED_TRACE(bFast);
        TIsoLineList Lines;
        EXPECT_TRUE(MakeClassBorderLines(Areas, {&Wall}, Way(bFast), Lines));
        std::vector<double> Lengths;
        for (int i = 0; i < Lines.Count(); ++i) {
            EXPECT_EQ(Lines.Lines(i)->ID(), 0);
            EXPECT_EQ(Lines.Lines(i)->Value(), 70);
            Lengths.push_back(Lines.Lines(i)->Line().Length());
        }
        std::sort(Lengths.begin(), Lengths.end());
        ASSERT_EQ(Lengths.size(), 40u);
        EXPECT_NEAR(Lengths.front(), 4, 1e-6);
        EXPECT_NEAR(Lengths.back(), 4, 1e-6);
        Ways.push_back(Lengths);
    }
    EXPECT_EQ(Ways[0], Ways[1]);
}

// The repair of overlaps left by the cleaning: the higher class [0,1]x[0,1]
// with its right side bent out to (1.5, 1) from P (1, 0.5), and a vertex L
// 0.5 um below P, which the cleaning takes P to; the lower class area, the
// trapezoid right of P's side above y = 0.5 (0.875 m^2, small beside the
// mean of 1e4), only touches the higher one before. The higher one's side
// from L now runs through the lower one, which is cut by it once more:
// it loses the triangle between the two sides above y = 0.5, 0.125 d /
// (0.5 + d) for d = L's distance below P. So also where the higher one has
// 300 vertices along its left side, so many that only its sides in the
// lower one's rows are asked whether the two only touch.
TEST_P(ContourPasses, IslandsCutASmallClassAreaOnceMoreWhereTheCleanedOneAboveOverlapsIt)
{
    const TRPoint O = GetParam();
    const double d = 5e-7;
    for (const int LeftVertices : {0, 300}) {
        SCOPED_TRACE(LeftVertices);
        std::vector<TRPoint> Higher{{0, 0}};
        for (int j = 1; j < LeftVertices; ++j)
            Higher.push_back({0, double(j) / LeftVertices});
        for (const TRPoint& P : {TRPoint{0, 1}, TRPoint{1.5, 1}, TRPoint{1, 0.5}, TRPoint{1, 0.5 - d}, TRPoint{1, 0}})
            Higher.push_back(P);
        TContourAreaList Areas;
        Areas.AddContour(1, 70, 80)->Contour().Assign(Poly(O, Higher));
        Areas.AddContour(0, 60, 70)->Contour().Assign(Poly(O, {{1, 0.5}, {1.5, 1}, {3, 1}, {3, 0.5}}));
        const std::unique_ptr<TContourAreaList> Out = CutBothWays(AreasOf(Areas), 1e4);
        ASSERT_EQ(Out->Count(), 2);
        const TContourArea& Lower = *Out->Areas(1);
        EXPECT_EQ(Lower.ID(), 0);
        EXPECT_NEAR(Lower.Contour().Area(), 0.875 - 0.125 * d / (0.5 + d), 2e-8);
    }
}

// The repair of a hair between neighbours: the lower class area [1+e,2] x
// [0,1] beside the higher [0,1]^2, both with a vertex at mid-height, e = 4
// nm (below the 10 nm of one shared position): the lower one's vertices
// near x = 1 take the higher one's positions exactly, the others stay.
TEST_P(ContourPasses, IslandsGiveVerticesOfNeighboursOneHairApartTheHigherOnesPosition)
{
    const TRPoint O = GetParam();
    const double e = 4e-9;
    TContourAreaList Areas;
    Areas.AddContour(1, 70, 80)->Contour().Assign(Poly(O, {{0, 0}, {0, 1}, {1, 1}, {1, 0.5}, {1, 0}}));
    Areas.AddContour(0, 60, 70)->Contour().Assign(
        Poly(O, {{1 + e, 0}, {1 + e, 0.5}, {1 + e, 1}, {2, 1}, {2, 0}}));
    const std::unique_ptr<TContourAreaList> Out = CutBothWays(AreasOf(Areas), 1);
    ASSERT_EQ(Out->Count(), 2);
    const TGeometry& Lower = Out->Areas(1)->Contour();
    ASSERT_EQ(Lower.Count(), 5);
    int Shared = 0;
    for (const TGeoPoint& P : Lower) {
        if (P.x > O.x + 1.5) {
            EXPECT_EQ(P.x, At(O, 2, 0).x);
            continue;
        }
        ++Shared;
        EXPECT_EQ(P.x, At(O, 1, 0).x);
        EXPECT_TRUE(P.y == At(O, 0, 0).y || P.y == At(O, 0, 0.5).y || P.y == At(O, 0, 1).y) << P.y - O.y;
    }
    EXPECT_EQ(Shared, 3);
}

// A machine so busy that the system gives no more threads after the first:
// the pass's work is still done, by the threads that could be made, and the
// program goes on. Run in a child process whose address space is limited to
// what it uses and one thread's stack, so that a second thread's stack
// cannot be mapped.
TEST(ContourPassThreads, WhenNoMoreThreadsCanBeMadeEveryIndexIsStillDone)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps memory of its own for every thread";
#else
    const std::string Style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto Road = [] {
        std::vector<int> Done(1000, 0);
        std::atomic<int> Slots{0};
        size_t Stack = 0;
        pthread_attr_t Attr;
        if (pthread_getattr_default_np(&Attr) != 0)
            _exit(2);
        const bool bStack = pthread_attr_getstacksize(&Attr, &Stack) == 0;
        pthread_attr_destroy(&Attr);
        if (!bStack)
            _exit(2);
        long Pages = 0;
        if (FILE* F = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(F, "%ld", &Pages) != 1)
                Pages = 0;
            std::fclose(F);
        }
        const rlim_t Limit = rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(Stack) + rlim_t(Stack) / 2;
        const rlimit L{Limit, Limit};
        if (Pages <= 0 || setrlimit(RLIMIT_AS, &L) != 0)
            _exit(2);
        ForEachIndex(int(Done.size()), 4, [&](int i, int ASlot) {
            ++Done[size_t(i)];
            Slots.fetch_or(1 << ASlot);
        });
        if (Slots.load() == 0xF)
            _exit(3); // every thread could be made: the case was not reached
        _exit(std::all_of(Done.begin(), Done.end(), [](int d) { return d == 1; }) ? 0 : 1);
    };
    EXPECT_EXIT(Road(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, Style);
#endif
}

INSTANTIATE_TEST_SUITE_P(Origins, ContourPasses, ::testing::Values(TRPoint{0, 0}, MapOrigin),
                         [](const ::testing::TestParamInfo<TRPoint>& I) {
                             return I.param.x == 0 ? std::string("AtTheOrigin") : std::string("AtMapCoordinates");
                         });

} // namespace
