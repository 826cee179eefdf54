// The geometry list: its spatial index kept in step, copies and ownership,
// the stream with every truncation, and comparison.

#include "geometry/L_GeoInfoList.h"

#include "foundation/L_Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// Builds a four-vertex polygon ring (x,y), (x,y+Size), (x+Size,y+Size), (x+Size,y) with every
// height z and ground 0. For example, Square(0, 0, 10) spans 0..10 on both axes.
std::unique_ptr<TGeometry> Square(double x, double y, double Size, double z = 0)
{
    auto G = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    G->Add(x, y, z, 0);
    G->Add(x, y + Size, z, 0);
    G->Add(x + Size, y + Size, z, 0);
    G->Add(x + Size, y, z, 0);
    return G;
}

// Passes the raw pointer to AddData and releases the unique_ptr only after AddData has returned,
// so a throw inside AddData still frees the geometry. The returned pointer lets tests compare
// identities and move the geometry in place.
TGeometry* Take(TGeometryList& L, std::unique_ptr<TGeometry> G, std::intptr_t Data = 0)
{
    TGeometry* Raw = G.get();
    L.AddData(Raw, Data);
    (void)G.release();
    return Raw;
}

// Calling Quad() builds the index when it is not built yet. The first test relies on this.
int FoundAt(TGeometryList& L, double x, double y) { return L.Quad()->ItemsAtPoint(x, y)->Count(); }

QByteArray Saved(const TGeometryList& L)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    L.SaveToStream(&B);
    return B.data();
}

// Loads from a copy of the bytes because QBuffer needs a non-const array. The result is whatever
// LoadFromStream reports.
bool Load(TGeometryList& L, const QByteArray& Bytes)
{
    QByteArray Copy = Bytes;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    return L.LoadFromStream(&B);
}

}  // namespace

TEST(GeometryList, IndexIsBuiltOnFirstUseAndFollowsTheList)
{
    TGeometryList L(true);
    TGeometry* A = Take(L, Square(0, 0, 10));
    // Adding an item does not build the index; QuadIfBuilt stays null until the first Quad() call.
    EXPECT_EQ(L.QuadIfBuilt(), nullptr);
    EXPECT_EQ(FoundAt(L, 5, 5), 1);
    ASSERT_NE(L.QuadIfBuilt(), nullptr);

    // B is added after the index exists, and the count of 2 shows it went straight into the index.
    TGeometry* B = Take(L, Square(100, 100, 10));
    EXPECT_EQ(FoundAt(L, 105, 105), 1);
    EXPECT_EQ(L.Quad()->Count(), 2);
    L.Remove(A);
    EXPECT_EQ(FoundAt(L, 5, 5), 0);
    EXPECT_EQ(L.Quad()->Count(), 1);

    // Moving a geometry itself leaves its old bounds in the index; moving the
    // list drops the index and the next read sees the new places.
    B->Move(1000, 0, 0, 0);
    EXPECT_EQ(FoundAt(L, 105, 105), 1);
    EXPECT_EQ(FoundAt(L, 1105, 105), 0);
    L.Move(1, 0);
    EXPECT_EQ(L.QuadIfBuilt(), nullptr);
    EXPECT_EQ(FoundAt(L, 105, 105), 0);
    // B now spans 1100..1110 after its own move and 1101..1111 after the list's Move(1, 0), so
    // (1106, 105) hits and the old (105, 105) misses.
    EXPECT_EQ(FoundAt(L, 1106, 105), 1);

    // Clearing an owning list takes everything out of the index before the
    // geometries are freed.
    Take(L, Square(0, 0, 1));
    L.Clear();
    EXPECT_EQ(L.Quad()->Count(), 0);
    EXPECT_EQ(FoundAt(L, 0.5, 0.5), 0);
}

TEST(GeometryList, ClonesCopiesAndOwnership)
{
    TGeometryList L(true);
    TGeometry* A = Take(L, Square(0, 0, 10), 7);
    Take(L, Square(20, 0, 5), 8);
    {
        std::unique_ptr<TGeometryList> Shared = L.Clone(false);
        ASSERT_EQ(Shared->Count(), 2);
        EXPECT_EQ(Shared->Items(0), A);
        EXPECT_EQ(Shared->Data(1), 8);
    }
    EXPECT_EQ(A->Count(), 4);   // still alive after the sharing clone is gone

    // An owning clone gets new geometries that compare equal to L's, with the data values carried
    // over.
    std::unique_ptr<TGeometryList> Copy = L.Clone(true);
    EXPECT_NE(Copy->Items(0), A);
    EXPECT_TRUE(Copy->SameAs(L));
    EXPECT_EQ(Copy->Data(0), 7);

    TGeometryList Refs(false);
    // A list that does not own its items refuses AddList with this exact message and adds nothing.
    try {
        Refs.AddList(L);
        FAIL() << "AddList on a list that does not own its items";
    } catch (const EInvalidArgument& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("TGeometryList.AddList - requires that OwnsItems = True"));
    }
    EXPECT_EQ(Refs.Count(), 0);
    TGeometryList Owner(true);
    // An owning target copies each geometry, so its pointers differ from L's, while the data
    // values are kept and L is unchanged.
    Owner.AddList(L);
    ASSERT_EQ(Owner.Count(), 2);
    EXPECT_NE(Owner.Items(1), L.Items(1));
    EXPECT_EQ(Owner.Data(1), 8);
    EXPECT_EQ(L.Count(), 2);

    // The squares span x 0..10 and 20..25 and y 0..10 and 0..5, so the union is (0, 0, 25, 10). An
    // empty list gives all zeros.
    const TRRect R = L.GetBounds();
    EXPECT_EQ((std::array<double, 4>{R.x1, R.y1, R.x2, R.y2}), (std::array<double, 4>{0, 0, 25, 10}));
    const TRRect E = TGeometryList(false).GetBounds();
    EXPECT_EQ((std::array<double, 4>{E.x1, E.y1, E.x2, E.y2}), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(GeometryList, StreamRoundTripAndEveryTruncation)
{
    TGeometryList Empty(false);
    const QByteArray EmptyBytes = Saved(Empty);
    // An empty list still writes a 16-byte header. Loading it turns Back, built as non-owning,
    // into an owning list.
    EXPECT_EQ(EmptyBytes.size(), 16);
    TGeometryList Back(false);
    EXPECT_TRUE(Load(Back, EmptyBytes));
    EXPECT_EQ(Back.Count(), 0);
    EXPECT_TRUE(Back.OwnsItems());

    TGeometryList L(true);
    Take(L, Square(0, 0, 10, 1.5), 3);
    auto Line = std::make_unique<TGeometry>(gsPolyline, hdAbsolute);
    Line->Add(1, 2, 3, 4);
    Line->Add(5, 6, 7, 8);
    Take(L, std::move(Line));
    Take(L, std::make_unique<TGeometry>(gsPoint, hdNoHeight));
    const QByteArray Bytes = Saved(L);
    // Each geometry takes 40 bytes plus 33 per vertex. That gives 16 + 172 (square) + 106 (line) +
    // 40 (point) = 334.
    EXPECT_EQ(Bytes.size(), 16 + (40 + 4 * 33) + (40 + 2 * 33) + 40);
    TGeometryList R(false);
    ASSERT_TRUE(Load(R, Bytes));
    ASSERT_EQ(R.Count(), 3);
    EXPECT_TRUE(R.SameAs(L));
    EXPECT_EQ(R.Items(1)->HeightDef(), hdAbsolute);
    EXPECT_EQ(R.Data(0), 0);   // data values are not stored

    // Every strict prefix must fail, and a partial load must not end up with more than the three
    // stored items.
    for (int n = 0; n < Bytes.size(); ++n) {
        TGeometryList T(false);
        EXPECT_FALSE(Load(T, Bytes.left(n))) << "truncated to " << n << " bytes";
        EXPECT_LE(T.Count(), 3);
    }
    // A count that the bytes cannot hold, and a negative one.
    for (const qint32 Count : {qint32(1000000000), qint32(-1), qint32(4)}) {
        QByteArray Bad = Bytes;
        std::memcpy(Bad.data(), &Count, 4);
        TGeometryList T(false);
        EXPECT_FALSE(Load(T, Bad)) << Count;
    }
}

TEST(GeometryList, SameAsFindsEachGeometryOfTheArgument)
{
    // SameAs asks only whether each geometry of the argument is found in this list. AB covers AA's
    // two identical squares, but AA lacks the square at (5, 5), and AB lacks ABC's third square.
    TGeometryList AB(true), BA(true), AA(true), ABC(true);
    Take(AB, Square(0, 0, 1));
    Take(AB, Square(5, 5, 2));
    Take(BA, Square(5, 5, 2));
    Take(BA, Square(0, 0, 1));
    Take(AA, Square(0, 0, 1));
    Take(AA, Square(0, 0, 1));
    Take(ABC, Square(0, 0, 1));
    Take(ABC, Square(5, 5, 2));
    Take(ABC, Square(9, 9, 1));
    EXPECT_TRUE(AB.SameAs(BA));
    EXPECT_TRUE(AB.SameAs(AA));
    EXPECT_FALSE(AA.SameAs(AB));
    EXPECT_FALSE(AB.SameAs(ABC));
    EXPECT_TRUE(TGeometryList(false).SameAs(TGeometryList(true)));
    // Heights count.
    TGeometryList High(true);
    Take(High, Square(0, 0, 1, 2));
    Take(High, Square(5, 5, 2));
    EXPECT_FALSE(AB.SameAs(High));
}

TEST(GeometryList, ExtractAndMergeHoles)
{
    TGeometryList L(true);
    TGeometry* Outline = Take(L, Square(0, 0, 10), 5);
    std::unique_ptr<TGeometry> Hole = Square(3, 3, 4);
    // The 4×4 hole cut from the 10×10 outline leaves an area of 100 − 16 = 84.
    ASSERT_TRUE(Outline->InsertHole(*Hole));
    ASSERT_NEAR(Outline->Area(), 84, 1e-9);
    auto Line = std::make_unique<TGeometry>(gsPolyline, hdRelative);
    Line->Add(20, 0, 0, 0);
    Line->Add(30, 0, 0, 0);
    Take(L, std::move(Line), 6);

    TGeometryList Holes(true);
    // The outline gets back its full area and keeps its data value 5, while the hole moves into
    // Holes.
    L.ExtractHoles(Holes);
    ASSERT_EQ(L.Count(), 2);
    EXPECT_NEAR(L.Items(0)->Area(), 100, 1e-9);
    EXPECT_TRUE(Square(0, 0, 10)->IsInside(*L.Items(0)));
    EXPECT_EQ(L.Data(0), 5);
    ASSERT_EQ(Holes.Count(), 1);
    EXPECT_TRUE(Holes.Items(0)->SameAs(*Square(3, 3, 4), false));

    // Nothing to merge: the list stays as it is.
    L.MergeHoles();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Data(0), 5);

    L.AddList(Holes);
    // After merging, the polyline (data 6) comes first and the outline with its hole comes second.
    // One item is still found at (5, 5), a point within the hole's square.
    L.MergeHoles();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.Items(0)->Shape(), gsPolyline);
    EXPECT_EQ(L.Data(0), 6);
    EXPECT_NEAR(L.Items(1)->Area(), 100 - 16, 1e-9);
    EXPECT_EQ(L.Quad()->ItemsAtPoint(5, 5)->Count(), 1);

    TGeometryList Shared(false);
    // Merging needs an owning list, and extracting needs an owning target.
    EXPECT_THROW(Shared.MergeHoles(), EInvalidOp);
    EXPECT_THROW(L.ExtractHoles(Shared), EInvalidArgument);
}
