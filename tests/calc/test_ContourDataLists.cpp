/*
 * Checks the two result lists of the contour calculation. TContourAreaList holds class areas with
 * an ID, a value band and an empty polygon contour; TIsoLineList holds iso lines with an ID, a
 * value and an empty polyline. The tests cover adding, removing empty areas, deleting, clearing
 * and index checks. A bad index raises EArgumentOutOfRangeException from the area list but
 * EListError, with its own message, from the line list.
 */
#include "calc/ContourDataLists.h"

#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Three vertices are enough to give a contour points, so RemoveEmptyAreas keeps an area that has
// been through this.
void AddSquare(TGeometry& G)
{
    G.Add(0, 0, 0, 0);
    G.Add(0, 1, 0, 0);
    G.Add(1, 1, 0, 0);
}

TEST(ContourDataLists, AreasKeepTheirBandAndAnEmptyPolygon)
{
    TContourAreaList L;
    TContourArea* A = L.AddContour(3, 55.5, 60);
    EXPECT_EQ(A->ID(), 3);
    EXPECT_EQ(A->FromVal(), 55.5);
    EXPECT_EQ(A->ToVal(), 60);
    EXPECT_EQ(A->Contour().Shape(), gsPolygon);
    EXPECT_EQ(A->Contour().HeightDef(), hdRelative);
    EXPECT_EQ(A->Contour().Count(), 0);
    EXPECT_EQ(L.Areas(0), A);
}

TEST(ContourDataLists, RemoveEmptyAreasKeepsTheOrderOfTheOthers)
{
    TContourAreaList L;
    for (int i = 0; i < 6; ++i) {
        TContourArea* A = L.AddContour(i, i, i + 1);
        // Only the areas with IDs 1 and 4 get vertices, so the removal must leave exactly these
        // two, still in the order they were added.
        if (i == 1 || i == 4)
            AddSquare(A->Contour());
    }
    L.RemoveEmptyAreas();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Areas(0)->ID(), 1);
    EXPECT_EQ(L.Areas(1)->ID(), 4);

    TContourAreaList Empty;
    Empty.AddContour(0, 0, 1);
    Empty.AddContour(1, 1, 2);
    Empty.RemoveEmptyAreas();
    EXPECT_EQ(Empty.Count(), 0);
    // A second removal on a list that is already empty must do nothing and raise nothing.
    Empty.RemoveEmptyAreas();
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
}

TEST(ContourDataLists, IndexOutsideAListRaises)
{
    TContourAreaList Areas;
    Areas.AddContour(0, 0, 1);
    EXPECT_THROW(Areas.Areas(1), EArgumentOutOfRangeException);
    EXPECT_THROW(Areas.Areas(-1), EArgumentOutOfRangeException);

    TIsoLineList Lines;
    Lines.AddLine(0, 50);
    try {
        Lines.Lines(1);
        FAIL() << "no error";
    } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("List index out of bounds (1)"));
    }
    EXPECT_THROW(Lines.Delete(1), EListError);
    EXPECT_THROW(Lines.Lines(-1), EListError);
}

TEST(ContourDataLists, IsoLinesAddDeleteClear)
{
    TIsoLineList L;
    for (int i = 0; i < 4; ++i)
        AddSquare(L.AddLine(i, 40 + i)->Line());
    EXPECT_EQ(L.Lines(0)->Line().Shape(), gsPolyline);
    EXPECT_EQ(L.Lines(0)->Line().HeightDef(), hdRelative);
    // Deleting index 1 moves the later lines down one place, so index 1 now holds the line added
    // with ID 2 and value 42.
    L.Delete(1);
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L.Lines(1)->ID(), 2);
    EXPECT_EQ(L.Lines(1)->Value(), 42);
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    // Filled lists are freed whole on destruction (checked under ASan).
    L.AddLine(7, 1);
}

} // namespace
