#include "view/forms/ViewClicker.h"

#include "model/L_ElementDataList.h"
#include "model/Observer.h"
#include "tests/view/forms/viewforms_test_support.h"
#include "view/ViewScaler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One world unit per pixel: pixel (x, y) shows world (x, 1000 - y).
struct ClickerFixture : ::testing::Test {
    // The pixel square 0..1000 shows the world square 0..1000, and SetUp asserts the scale is 1,
    // so every distance in the table comments is both pixels and world units.
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(1000, 1000)), TRRect{0, 0, 1000, 1000}};
    TViewClicker Clicker{&Scaler};
    // While the fixture lives, this answers the observer's can-select request; putting an ID into
    // Hidden makes the clicker treat that element as unselectable.
    TCanSelectStandIn CanSelect;
    // The clicker is given raw pointers, so an element here must stay alive while the clicker
    // knows it; the deletion test notifies the observer before it frees one.
    std::vector<std::unique_ptr<TElementData>> Elements;

    void SetUp() override { ASSERT_DOUBLE_EQ(Scaler.Scale(), 1.0); }

    int Add(TGeoShape Shape, std::initializer_list<WorldXY> Vertices)
    {
        Elements.push_back(MakeElement(Shape, Vertices));
        Clicker.Add(Elements.back().get());
        return Elements.back()->ElementId();
    }
    // Converts a world point to a pixel, flipping y and truncating: world (20, 100) becomes pixel
    // (20, 900).
    static QPoint Pixel(double x, double y) { return QPoint(int(x), int(1000 - y)); }

    // IDs of the candidates, best first.
    std::vector<int> Candidates() const
    {
        std::vector<int> ids;
        // Reads the clicker's candidate list through Count and Get, in the clicker's own order,
        // best first.
        for (int i = 0; i < Clicker.Candidates().Count(); ++i)
            ids.push_back(Clicker.Candidates().Get(i)->ElementId());
        return ids;
    }
    static std::vector<int> IDs(const TIDObjectList& l)
    {
        std::vector<int> ids;
        for (int i = 0; i < l.Count(); ++i)
            ids.push_back(l.Items(i));
        return ids;
    }
};

// A click at a world point among elements; the candidates expected, best
// first, as indexes into the elements.
struct HitCase {
    const char* Name;
    std::vector<std::pair<TGeoShape, std::vector<WorldXY>>> Shapes;
    WorldXY Click;
    std::vector<int> Expected;
};

struct HitCases : ClickerFixture, ::testing::WithParamInterface<HitCase> {};

TEST_P(HitCases, ClickRanksTheCandidates)
{
    const HitCase& c = GetParam();
    std::vector<int> ids;
    // Builds each element as MakeElement would, with type etWorkArea, height 0 and ground level 0,
    // and keeps its ID so that table indexes can be mapped to IDs.
    for (const auto& [Shape, Vertices] : c.Shapes) {
        Elements.push_back(std::make_unique<TElementData>(etWorkArea, 0));
        Elements.back()->Geometry()->SetShape(Shape);
        for (const WorldXY& v : Vertices)
            Elements.back()->Geometry()->Add(v.x, v.y, 0, 0);
        Clicker.Add(Elements.back().get());
        ids.push_back(Elements.back()->ElementId());
    }
    std::vector<int> Want;
    // Maps the table's indexes to real IDs: Expected {1, 0} means the second element's ID ranks
    // before the first's.
    for (int i : c.Expected)
        Want.push_back(ids[size_t(i)]);
    Clicker.Click(Pixel(c.Click.x, c.Click.y));
    EXPECT_EQ(Candidates(), Want);
    // With no candidate, the clicker must report nothing clicked and 0 for both the current and
    // the nearest element.
    EXPECT_EQ(Clicker.ElementClicked(), !Want.empty());
    EXPECT_EQ(Clicker.CurrentElement(), Want.empty() ? 0 : Want[0]);
    EXPECT_EQ(Clicker.NearestElement(), Want.empty() ? 0 : Want[0]);
    // A fresh query at the same pixel must give the same IDs, in the same order, as the click did.
    const auto Clicked = Clicker.GetElementsClicked(Pixel(c.Click.x, c.Click.y));
    EXPECT_EQ(IDs(*Clicked), Want);
}

// A 200 by 200 square whose left border is x = 0, so a click at (20, 100) lies 20 inside the
// border and one at (-8, 100) lies 8 outside it.
const std::vector<WorldXY> Square{{0, 0}, {0, 200}, {200, 200}, {200, 0}};

const HitCase HitTable[] = {
    // Point at 3 pixels (w = 3) against a polyline at 2 (w = 10 + 4).
    {"PointBeatsNearerPolyline", {{gsPoint, {{503, 500}}}, {gsPolyline, {{490, 502}, {520, 502}}}}, {500, 500}, {0, 1}},
    {"InsidePolygon20FromBorderIsCandidate", {{gsPolygon, Square}}, {20, 100}, {0}},
    {"InsidePolygon40FromBorderIsCandidate", {{gsPolygon, Square}}, {40, 100}, {0}},
    {"InsidePolygon45FromBorderIsNone", {{gsPolygon, Square}}, {45, 100}, {}},
    {"OutsidePolygonBy8IsCandidate", {{gsPolygon, Square}}, {-8, 100}, {0}},
    {"OutsidePolygonBy12IsNone", {{gsPolygon, Square}}, {-12, 100}, {}},
    // Inside near the border: w = 10 + 4 x 5 = 30; a line at 9: 10 + 18 = 28.
    {"LineBeatsAreaItLiesIn", {{gsPolygon, Square}, {gsLine, {{14, 0}, {14, 200}}}}, {5, 100}, {1, 0}},
    // Outside by 3: w = 10 + 24 = 34; a line at 9: 28.
    {"LineBeatsAreaOutside", {{gsRectangle, Square}, {gsLine, {{-12, 0}, {-12, 200}}}}, {-3, 100}, {1, 0}},
    {"PointFartherThanRadiusIsNone", {{gsPoint, {{511, 500}}}}, {500, 500}, {}},
    {"EmptyGeometryIsNone", {{gsPolygon, {}}}, {0, 0}, {}},
};

// Names each instance after its case so that a failure shows which click failed.
INSTANTIATE_TEST_SUITE_P(TViewClicker, HitCases, ::testing::ValuesIn(HitTable),
                         [](const ::testing::TestParamInfo<HitCase>& i) { return std::string(i.param.Name); });

using TViewClickerTest = ClickerFixture;

// Points a and b lie 5 pixels either side of the click. A click at 501 puts a nearer, yet the
// first current must stay current.
TEST_F(TViewClickerTest, SecondClickKeepsTheCurrentElementAndAMissResetsIt)
{
    // Two points at the same distance: the first current stays current.
    const int a = Add(gsPoint, {{505, 500}});
    const int b = Add(gsPoint, {{495, 500}});
    Clicker.Click(Pixel(500, 500));
    const int First = Clicker.CurrentElement();
    ASSERT_TRUE(First == a || First == b);
    Clicker.Click(Pixel(501, 500));
    EXPECT_EQ(Clicker.CurrentElement(), First);
    // Where the current element is no candidate, the best-ranked one is.
    Clicker.Click(Pixel(515, 500));
    EXPECT_EQ(Clicker.CurrentElement(), a);
    Clicker.Click(Pixel(700, 700));
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    EXPECT_FALSE(Clicker.ElementClicked());
}

// The first click ranks b at distance 0 ahead of a. After the current index has moved past the
// first candidate, a miss replaces the list with an empty one. The clicker must then report no
// current element, no element clicked and no resize point.
TEST_F(TViewClickerTest, IndexBeyondAReplacedCandidateListCountsAsNone)
{
    Add(gsPoint, {{500, 500}});
    const int b = Add(gsPoint, {{501, 500}});
    Clicker.Click(Pixel(501, 500));
    ASSERT_EQ(Clicker.CurrentElement(), b);
    Clicker.NearestElement();
    // Make the second candidate current, then shrink the list to one.
    Clicker.Click(Pixel(501, 500));
    const auto Found = Clicker.GetElementsClicked(Pixel(900, 900));
    EXPECT_EQ(Found->Count(), 0);
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    EXPECT_FALSE(Clicker.ElementClicked());
    EXPECT_FALSE(Clicker.ResizePointClicked());
}

// The click at (100, 100) opens a square from 90 to 110 on each axis; a move of 10 stays inside
// it, while a move of 11 right or 11 up leaves it.
TEST_F(TViewClickerTest, DragStartsOutsideTheTwentyOnePixelSquare)
{
    Clicker.Click(QPoint(100, 100));
    const struct {
        int dx, dy;
    } Moves[] = {{10, 10}, {-10, -10}, {10, -10}, {0, 0}};
    for (const auto& m : Moves)
        EXPECT_FALSE(Clicker.ValidMove(100 + m.dx, 100 + m.dy)) << m.dx << "," << m.dy;
    EXPECT_TRUE(Clicker.ValidMove(111, 100));
    EXPECT_TRUE(Clicker.ValidMove(100, 89));
    EXPECT_TRUE(Clicker.ValidMove(-50, 100));
}

// Left (490) and above (world 510, pixel 490) lie on the square's near edges and count. Right and
// below (pixel 510) lie on its far edges and do not, so ResizePointNumber then gives the vertex
// count, 2.
TEST_F(TViewClickerTest, ResizePointSquareHasExclusiveRightAndBottomEdges)
{
    // A line from a vertex 10 pixels left, right, above or below the click
    // straight away from it, so that the line is current and only that vertex
    // is near.
    const struct {
        const char* Name;
        WorldXY Vertex;
        bool Found;
    } Cases[] = {
        {"left", {490, 500}, true},  {"right", {510, 500}, false}, {"above", {500, 510}, true},
        {"below", {500, 490}, false}, {"inside", {503, 497}, true},
    };
    for (const auto& c : Cases) {
        // Clears the clicker before freeing the elements, so it never holds a pointer to a freed
        // element.
        Clicker.Clear();
        Elements.clear();
        // The far vertex is 40 times as far out: for "left", (490, 500) leads to (100, 500), so
        // only the first vertex is near the click.
        const int id = Add(gsLine, {{c.Vertex.x, c.Vertex.y},
                                    {500 + 40 * (c.Vertex.x - 500), 500 + 40 * (c.Vertex.y - 500)}});
        Clicker.Click(Pixel(500, 500));
        ASSERT_EQ(Clicker.CurrentElement(), id) << c.Name;
        EXPECT_EQ(Clicker.ResizePointClicked(), c.Found) << c.Name;
        EXPECT_EQ(Clicker.ResizePointNumber(), c.Found ? 0 : 2) << c.Name;  // the count when none
    }
}

// The polyline has only (10, 10) in the window and the hidden point lies inside it. A polygon
// needs one vertex inside, a window needs all vertices inside, and GetItemsInWindow goes by bounds
// and ignores selectability.
TEST_F(TViewClickerTest, PolygonSelectionNeedsOneVertexWindowSelectionAll)
{
    const int line = Add(gsPolyline, {{10, 10}, {300, 10}, {300, 300}});
    const int point = Add(gsPoint, {{20, 20}});
    const int far = Add(gsPoint, {{600, 600}});
    const int hidden = Add(gsPoint, {{30, 30}});
    CanSelect.Hidden.insert(hidden);
    // The window from world (0,0) to (50,50) covers one vertex of the line.
    TGeometry Window(gsRectangle, hdRelative);
    for (const WorldXY& v : {WorldXY{0, 0}, WorldXY{0, 50}, WorldXY{50, 50}, WorldXY{50, 0}})
        Window.Add(v.x, v.y, 0, 0);
    const auto ByPolygon = Clicker.GetPolygonSelection(Window);
    EXPECT_EQ(IDs(*ByPolygon), (std::vector<int>{line, point}));
    EXPECT_EQ(ByPolygon->GetData(0), Elements[0].get());
    // Pixel(0, 50) is (0, 950) and Pixel(50, 0) is (50, 1000), the window's top-left and
    // bottom-right corners.
    const auto ByWindow = Clicker.GetWindowSelection(QRect(Pixel(0, 50), Pixel(50, 0)));
    EXPECT_EQ(IDs(*ByWindow), (std::vector<int>{point}));
    const auto ByWindowAll = Clicker.GetWindowSelection(QRect(Pixel(0, 400), Pixel(400, 0)));
    EXPECT_EQ(IDs(*ByWindowAll), (std::vector<int>{line, point}));
    // Bounds only, selectable or not.
    const auto Items = Clicker.GetItemsInWindow(QRect(Pixel(0, 50), Pixel(50, 0)));
    EXPECT_EQ(IDs(*Items).size(), 3u);
    EXPECT_FALSE(Clicker.Busy());
    (void)far;
}

// Hiding filters the click's candidates and FindNearestElement alike; once both points are hidden,
// a click leaves current 0 and the search finds nothing.
TEST_F(TViewClickerTest, HiddenElementsAreNeverCurrentNorNearest)
{
    const int hidden = Add(gsPoint, {{500, 500}});
    const int shown = Add(gsPoint, {{506, 500}});
    CanSelect.Hidden.insert(hidden);
    Clicker.Click(Pixel(500, 500));
    EXPECT_EQ(Candidates(), std::vector<int>{shown});
    EXPECT_EQ(Clicker.CurrentElement(), shown);
    ASSERT_NE(Clicker.FindNearestElement(Pixel(500, 500)), nullptr);
    EXPECT_EQ(Clicker.FindNearestElement(Pixel(500, 500))->ElementId(), shown);
    CanSelect.Hidden.insert(shown);
    Clicker.Click(Pixel(500, 500));
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    EXPECT_EQ(Clicker.FindNearestElement(Pixel(500, 500)), nullptr);
}

// 1000 / 30 gives a radius of about 33. From 500 the points lie at 30, 20 and 34, so 480 wins.
// From 568 the nearest is 534 at 34, beyond the radius. The search adds no candidates.
TEST_F(TViewClickerTest, FindNearestTakesTheClosestWithinAThirtiethOfTheView)
{
    // The view is 1000 pixels: the radius is 33 world units.
    Add(gsPoint, {{530, 500}});
    const int nearer = Add(gsPoint, {{480, 500}});
    Add(gsPoint, {{534, 500}});
    EXPECT_EQ(Clicker.FindNearestElement(Pixel(500, 500))->ElementId(), nearer);
    EXPECT_EQ(Clicker.FindNearestElement(Pixel(568, 500)), nullptr);
    EXPECT_EQ(Clicker.Candidates().Count(), 0);
}

// The notification must drop a from the index, the candidates and the current element before its
// memory is freed. After that, clicks and whole-world selection find only b.
TEST_F(TViewClickerTest, DeletedElementListLeavesIndexAndCandidates)
{
    const int a = Add(gsPoint, {{500, 500}});
    const int b = Add(gsPoint, {{503, 500}});
    Clicker.Click(Pixel(500, 500));
    ASSERT_EQ(Clicker.CurrentElement(), a);
    TElementDataList Deleted(false);
    Deleted.Add(Elements[0].get());
    GetObserver().NotifyElementListDeleted(&Deleted);
    Elements[0].reset();  // freed as the model frees it
    EXPECT_EQ(Clicker.GetElement(a), nullptr);
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    EXPECT_EQ(Candidates(), std::vector<int>{b});
    Clicker.Click(Pixel(500, 500));
    EXPECT_EQ(Candidates(), std::vector<int>{b});
    TGeometry All(gsPolygon, hdRelative);
    for (const WorldXY& v : {WorldXY{0, 0}, WorldXY{0, 1000}, WorldXY{1000, 1000}, WorldXY{1000, 0}})
        All.Add(v.x, v.y, 0, 0);
    EXPECT_EQ(IDs(*Clicker.GetPolygonSelection(All)), std::vector<int>{b});
    EXPECT_EQ(Clicker.Count(), 1);
}

// Adding an element again takes its new bounds, so a click at the old place finds nothing. A
// second Delete of the same ID leaves the clicker unchanged.
TEST_F(TViewClickerTest, AddingAgainFollowsTheChangedGeometry)
{
    const int a = Add(gsPoint, {{100, 100}});
    Elements[0]->Geometry()->SetX(0, 800);
    Clicker.Add(Elements[0].get());  // re-entered with its new bounds
    Clicker.Click(Pixel(100, 100));
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    Clicker.Click(Pixel(800, 100));
    EXPECT_EQ(Clicker.CurrentElement(), a);
    Clicker.Delete(a);
    Clicker.Delete(a);  // unknown now: nothing happens
    EXPECT_EQ(Clicker.CurrentElement(), 0);
    EXPECT_EQ(Clicker.Count(), 0);
}

}  // namespace
