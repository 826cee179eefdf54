/*
 * Tests TElementDataList: index order under lookups, additions and deletes, owning versus
 * referring lists and their clones, and bounds. It also covers type filters, the quad tree, holes
 * inside a work area, and the streamed form. TCountedElement counts live instances, so the tests
 * can see which list frees what. Point and Shape build elements through CreateElementOfType and
 * release them, leaving an owning list to free them. Damaged streams are cut or altered copies of
 * a good save, and the list must keep what it read before the damage.
 */
#include "model/L_ElementDataList.h"

#include "foundation/L_BinStreamer.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// An element that counts how many of its kind are alive.
class TCountedElement : public TElementData {
public:
    // Shared by all tests, so each test compares against a count taken at its start.
    static inline int Alive = 0;
    explicit TCountedElement(int AID) : TElementData(etBarrier, AID) { ++Alive; }
    ~TCountedElement() override { --Alive; }
};

std::vector<int> IDsInOrder(const TElementDataList& AList)
{
    std::vector<int> ids;
    for (int i = 0; i < AList.Count(); ++i)
        ids.push_back(AList.ElementData(i)->ElementId());
    return ids;
}

TElementData* Point(int AID, int AType, double X, double Y)
{
    // release() hands the raw pointer to the caller; an owning list it is added to becomes
    // responsible for freeing it.
    TElementData* element = CreateElementOfType(AType, AID).release();
    element->Geometry()->SetShape(gsPoint);
    element->Geometry()->Add(X, Y, 0, 0);
    return element;
}

TEST(TElementDataList, IndexOrderFollowsLookupsAndAdditions)
{
    TElementDataList list(true);
    EXPECT_TRUE(list.Add(new TCountedElement(9)));
    EXPECT_TRUE(list.Add(new TCountedElement(3)));
    EXPECT_EQ(IDsInOrder(list), (std::vector<int>{9, 3}));
    EXPECT_EQ(list.GetElementByID(3)->ElementId(), 3);
    // After a lookup by ID the list is expected sorted by ID, 9, 3 becoming 3, 9.
    EXPECT_EQ(IDsInOrder(list), (std::vector<int>{3, 9}));

    TElementDataList second(true);
    for (int id : {5, 3, 9})
        second.Add(new TCountedElement(id));
    EXPECT_EQ(IDsInOrder(second), (std::vector<int>{3, 5, 9}));
    second.Add(new TCountedElement(1));
    // ID 1 goes to the end rather than to its sorted place.
    EXPECT_EQ(IDsInOrder(second), (std::vector<int>{3, 5, 9, 1}));
    second.Delete(5); // keeps the order of the rest, sorts nothing
    EXPECT_EQ(IDsInOrder(second), (std::vector<int>{3, 9, 1}));
    second.Delete(1);
    // Deleting an absent ID changes nothing.
    second.Delete(42);
    EXPECT_EQ(IDsInOrder(second), (std::vector<int>{3, 9}));

    TCountedElement duplicate(9);
    // A second element with ID 9 is refused, and duplicate remains a stack object of the test.
    EXPECT_FALSE(second.Add(&duplicate));
    EXPECT_EQ(second.Count(), 2);
    EXPECT_EQ(second.GetElementByID(9)->ElementId(), 9);
    EXPECT_NE(second.GetElementByID(9), &duplicate);
    TElementData* found = nullptr;
    EXPECT_FALSE(second.Find(42, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_THROW(second.ElementData(2), EArgumentOutOfRangeException);
}

TEST(TElementDataList, OwningAndReferringListsAndTheirClones)
{
    const int before = TCountedElement::Alive;
    {
        TElementDataList owner(true);
        for (int id : {1, 2, 3})
            owner.Add(new TCountedElement(id));
        {
            TElementDataList referring(false);
            // A list built with false only refers to its elements: Delete and Clear here free
            // nothing, so all 3 stay alive.
            referring.AddList(owner);
            referring.Delete(2);
            referring.Clear();
        }
        EXPECT_EQ(TCountedElement::Alive, before + 3);

        // Clone(true) gives a referring list over the same element pointers; Clone(false) further
        // down gives an owning list of copies in the same order.
        std::unique_ptr<TElementDataList> refs = owner.Clone(true);
        EXPECT_FALSE(refs->OwnsContents());
        EXPECT_EQ(refs->ElementData(1), owner.ElementData(1));
        refs.reset();
        EXPECT_EQ(TCountedElement::Alive, before + 3);

        std::unique_ptr<TElementDataList> copies = owner.Clone(false);
        EXPECT_TRUE(copies->OwnsContents());
        EXPECT_EQ(IDsInOrder(*copies), IDsInOrder(owner));
        EXPECT_NE(copies->ElementData(0), owner.ElementData(0));
        copies.reset();

        TWorkAreaList typed(true);
        typed.Add(new TWorkAreaED(0));
        // The clone of a typed list is a plain TElementDataList, though each copied element keeps
        // its own class.
        std::unique_ptr<TElementDataList> plain = typed.Clone(false);
        const TElementDataList& plainList = *plain;
        EXPECT_EQ(typeid(plainList), typeid(TElementDataList));
        EXPECT_NE(dynamic_cast<TWorkAreaED*>(plain->ElementData(0)), nullptr);
        EXPECT_EQ(double(typed.GetWorkArea(0)->GetAttrRec().FHeight), 5.0);

        owner.Delete(2); // an owning list frees what it deletes
        EXPECT_EQ(TCountedElement::Alive, before + 2);
        owner.Clear();
        EXPECT_EQ(TCountedElement::Alive, before);
    }
    EXPECT_EQ(TCountedElement::Alive, before);
}

TEST(TElementDataList, FiltersBoundsAndQuadTree)
{
    TElementDataList list(true);
    EXPECT_TRUE(list.GetBounds().SameAs(TRRect{0, 0, 0, 0}));
    list.Add(Point(4, etSource, 5, 7));
    TRRect bounds = list.GetBounds();
    EXPECT_EQ(bounds.x1, 5);
    EXPECT_EQ(bounds.y1, 7);
    EXPECT_EQ(bounds.x2, 5);
    EXPECT_EQ(bounds.y2, 7);
    list.Add(Point(2, etMeasurement, -1, 20));
    list.Add(Point(8, etSource, 3, 3));
    // The bounds now span x from -1 to 5 and y from 0 to 20.
    list.Add(CreateElementOfType(etBarrier, 6).release()); // no vertices: (0, 0) joins the bounds
    bounds = list.GetBounds();
    EXPECT_EQ(bounds.MinX(), -1);
    EXPECT_EQ(bounds.MinY(), 0);
    EXPECT_EQ(bounds.MaxX(), 5);
    EXPECT_EQ(bounds.MaxY(), 20);

    std::unique_ptr<TElementDataList> sources = list.GetElementsByType(etSource);
    EXPECT_FALSE(sources->OwnsContents());
    EXPECT_EQ(IDsInOrder(*sources), (std::vector<int>{4, 8}));
    // The IDs are expected in list order rather than sorted, with 6, added last, at the end, so
    // the first is 2 and the last is 6.
    std::unique_ptr<TIDObjectList> ids = list.GetElementIDs();
    ASSERT_EQ(ids->Count(), 4);
    EXPECT_EQ(ids->Items(0), 2);
    EXPECT_EQ(ids->Items(3), 6);
    EXPECT_EQ(list.GetElementIDsByType(etMeasurement)->Count(), 1);
    EXPECT_TRUE(list.ContainsType(etBarrier));
    EXPECT_FALSE(list.ContainsType(etEmployee));

    auto quad = list.GetElementQuad();
    // Only element 8 lies at (3, 3); the quad tree returns it with its ID as the item's data.
    auto atPoint = quad->ItemsAtPoint(TRPoint{3, 3});
    ASSERT_EQ(atPoint->Count(), 1);
    EXPECT_EQ(atPoint->Items(0)->ElementId(), 8);
    EXPECT_EQ(atPoint->Data(0), 8);
}

TElementData* Shape(int AID, int AType, TGeoShape AShape, std::initializer_list<TRPoint> APoints)
{
    TElementData* element = CreateElementOfType(AType, AID).release();
    element->Geometry()->SetShape(AShape);
    for (const TRPoint& p : APoints)
        element->Geometry()->Add(p, 0, 0);
    return element;
}

TEST(TElementDataList, HolesAreCopiesOfTheElementsInsideAnArea)
{
    TElementDataList list(true);
    list.Add(Shape(1, etWorkArea, gsPolygon, {{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
    list.Add(Shape(2, etBarrier, gsPolyline, {{1, 1}, {2, 2}}));
    list.Add(Shape(3, etBarrier, gsPolyline, {{3, 3}, {3, 9}}));
    list.Add(Shape(4, etWorkArea, gsPolygon, {{4, 4}, {4, 6}, {6, 6}, {6, 4}}));
    list.Add(Shape(5, etBarrier, gsPolyline, {{9, 9}, {12, 12}})); // reaches outside
    // Index 0 is work area 1, the square 0..10. Barriers 2 and 3 and area 4 lie inside it, while
    // barrier 5 reaches outside, so there are 3 holes.
    std::unique_ptr<TGeometryList> holes = list.GetHoles(0);
    ASSERT_EQ(holes->Count(), 3);
    EXPECT_TRUE(holes->OwnsContents());
    EXPECT_NE(holes->Items(0), list.ElementData(1)->Geometry());
    // The holes are owned copies of the geometries; the third is area 4 with its 4 vertices, which
    // is list index 3 asked about next.
    EXPECT_EQ(holes->Items(2)->Count(), 4);
    EXPECT_EQ(list.GetHoles(3)->Count(), 0); // the small area holds nothing, never itself
}

QByteArray Saved(const TElementDataList& AList)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    AList.SaveToStream(&out);
    return bytes;
}

TEST(TElementDataList, StreamRoundTripAndDuplicateIDs)
{
    TElementDataList empty(true);
    QByteArray bytes = Saved(empty);
    // An empty list saves a 4-byte zero count and the 12-byte end marker.
    EXPECT_EQ(bytes, QByteArray("\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x0d\x00\x0a\x00", 16));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(empty.ReadFromStream(&in));
    EXPECT_EQ(empty.Count(), 0);

    TElementDataList list(true);
    list.Add(Point(7, etMeasurement, 1, 1));
    list.Add(Point(3, etSource, 2, 2));
    list.Add(Point(12, etWorkArea, 3, 3));
    bytes = Saved(list);

    TElementDataList back(true);
    QBuffer in2(&bytes);
    in2.open(QIODevice::ReadOnly);
    EXPECT_TRUE(back.ReadFromStream(&in2));
    // Elements read back come sorted by ID and with their kind's class.
    EXPECT_EQ(IDsInOrder(back), (std::vector<int>{3, 7, 12}));
    EXPECT_NE(dynamic_cast<TSourceED*>(back.GetElementByID(3)), nullptr);
    EXPECT_EQ(back.DroppedOnRead(), 0);

    TElementDataList holding(true);
    holding.Add(Point(7, etBarrier, 9, 9));
    in2.seek(0);
    // The held element keeps ID 7; the read record with ID 7 is dropped and counted, leaving 1
    // held + 2 new = 3.
    EXPECT_TRUE(holding.AddFromStream(&in2));
    EXPECT_EQ(holding.Count(), 3);
    EXPECT_EQ(holding.DroppedOnRead(), 1);
    EXPECT_EQ(holding.GetElementByID(7)->ElementType(), etBarrier); // the one held stays

    // A referring list owns nothing: it reads the records and frees what it
    // read, so that nothing is left that no list would free.
    TElementDataList referring(false);
    in2.seek(0);
    EXPECT_TRUE(referring.ReadFromStream(&in2));
    EXPECT_EQ(referring.Count(), 0);
    EXPECT_TRUE(in2.atEnd());
}

TEST(TElementDataList, DamagedStreamsStopAtTheDamage)
{
    // A count no stream of 20 bytes can hold: false at once.
    QByteArray huge("\xff\xff\xff\x7f", 4);
    huge.append(QByteArray(20, 'x'));
    QBuffer in(&huge);
    in.open(QIODevice::ReadOnly);
    TElementDataList list(true);
    EXPECT_FALSE(list.ReadFromStream(&in));
    // Reading stops right after the count, at position 4, and leaves an error text.
    EXPECT_EQ(in.pos(), 4);
    EXPECT_FALSE(list.ReadError().isEmpty());

    TElementDataList source(true);
    source.Add(Point(1, etMeasurement, 1, 1));
    source.Add(Point(2, etEmployee, 2, 2));
    source.Add(Point(3, etSource, 3, 3));
    const QByteArray good = Saved(source);

    // Every prefix fails cleanly, keeping the elements read before the cut.
    int lastCount = 0;
    for (int n = 0; n < good.size(); ++n) {
        QByteArray prefix = good.left(n);
        QBuffer part(&prefix);
        part.open(QIODevice::ReadOnly);
        TElementDataList target(true);
        try {
            // A cut may end reading with false or raise EReadError; either way the number of kept
            // elements never falls as the prefix grows.
            EXPECT_FALSE(target.ReadFromStream(&part)) << n;
        } catch (const EReadError&) {
            // a cut inside an attribute block raises
        }
        EXPECT_GE(target.Count(), lastCount);
        EXPECT_LE(target.Count(), 3);
        lastCount = target.Count();
    }
    // The longest prefix lacks only part of the end marker, so all 3 records are already read.
    EXPECT_EQ(lastCount, 3);

    // A damaged second record: the first stays, reading stops there.
    QByteArray damaged = good;
    // The search starts at offset 20 to pass the first record's tag, so the second record's tag is
    // the one altered.
    const qsizetype second = damaged.indexOf(QByteArray("E\0L\0M\0D\0A\0T\0A\0", 14), 20);
    ASSERT_GT(second, 0);
    damaged[second] = 'X';
    QBuffer part(&damaged);
    part.open(QIODevice::ReadOnly);
    TElementDataList target(true);
    EXPECT_FALSE(target.ReadFromStream(&part));
    EXPECT_EQ(IDsInOrder(target), (std::vector<int>{1}));
}

} // namespace
