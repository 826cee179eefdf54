/*
 * Tests records and items as holders of fields. A record keeps its fields in order, frees them
 * only when it was built as their owner, treats names without regard to case, and replaces a field
 * whose name it already holds. It pushes its OnChanged and OnError handlers, its decimal character
 * and its IgnoreErrors switch into every field it holds or later receives. An item also holds
 * child items; its field counts, lookups and deletion by index run over a flat order of its own
 * fields first, then its children's. The value stream tests write a record's non-empty values
 * under a "GDI_VALS" header and check that reading either applies a whole valid stream or changes
 * nothing.
 */
#include "foundation/L_BinStreamer.h"
#include "foundation/L_GDIFactory.h"
#include "foundation/L_GDIRecord.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QStringList>

namespace {

// A text field that tells when it is freed.
class TTracedField : public TGDIStringField {
public:
    // The counter is held by reference, so it must outlive every traced field; each destructor run
    // adds one.
    TTracedField(const QString& Name, int& Freed) : TGDIStringField(Name), FFreed(Freed) {}
    ~TTracedField() override { ++FFreed; }

private:
    int& FFreed;
};

// A range-for over a record walks its fields in flat order, which for an item includes the
// children's fields.
QStringList Names(const TGDIRecord& R)
{
    QStringList L;
    for (TGDIField* F : R)
        L << F->FieldName();
    return L;
}

// ItemCount(true) together with GetItem reaches every item in flat item order.
QStringList ItemNames(const TGDIItem& I)
{
    QStringList L;
    for (int K = 0; K < I.ItemCount(true); ++K)
        L << I.GetItem(K)->Name();
    return L;
}

// Item X, Y with a child holding P, Q.
std::unique_ptr<TGDIItem> TwoLevelItem()
{
    // X and Y are the item's own fields and P and Q belong to the child, giving flat indexes 0 to
    // 3.
    auto Item = std::make_unique<TGDIItem>("Source");
    Item->AddField("X", gdtFloat, gftNormal);
    Item->AddField("Y", gdtInteger, gftNormal);
    auto* Child = new TGDIItem("Spectrum");
    Child->AddField("P", gdtString, gftNormal);
    Child->AddField("Q", gdtBoolean, gftNormal);
    Item->AddItem(Child);
    return Item;
}

} // namespace

TEST(GDIRecord, DuplicateNameReplacesTheOldFieldWithoutRaising)
{
    int Freed = 0;
    // Passing true makes the record own its fields and free them when they are replaced or
    // cleared.
    TGDIRecord R(true);
    R.AddField(new TTracedField("A", Freed));
    R.AddField(new TTracedField("B", Freed));
    R.AddField(new TTracedField("C", Freed));
    // "b" matches "B" regardless of case, so "B" is freed and removed, and the new field goes to
    // the end at index 2.
    EXPECT_EQ(R.AddField(new TTracedField("b", Freed)), 2);
    EXPECT_EQ(Names(R), QStringList({"A", "C", "b"}));
    EXPECT_EQ(Freed, 1);

    TErrorLog Log;
    R.SetOnError(Log.Handler());
    // With a handler set, the replacement is reported as geDuplicateFieldNames but still takes
    // place, and "A" is freed.
    R.AddField(std::make_unique<TTracedField>("a", Freed));
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geDuplicateFieldNames}));
    EXPECT_EQ(Log.Messages, QStringList({"duplicate field a added, original field will be replaced"}));
    EXPECT_EQ(Names(R), QStringList({"C", "b", "a"}));
    EXPECT_EQ(Freed, 2);

    // The same object added again is moved, not freed.
    TGDIField* C = R.Fields(0);
    // Adding a field the record already holds moves it to the end without freeing it, since the
    // old and new fields are the same object.
    EXPECT_EQ(R.AddField(C), 2);
    EXPECT_EQ(Names(R), QStringList({"b", "a", "C"}));
    EXPECT_EQ(Freed, 2);

    // Clear frees the three remaining fields, bringing the count to 5.
    R.Clear();
    EXPECT_EQ(Freed, 5);
    EXPECT_EQ(R.FieldCount(true), 0);
}

TEST(GDIRecord, RecordThatDoesNotOwnItsFieldsNeverFreesThem)
{
    int Freed = 0;
    // These are stack objects, so the record must not free them.
    TTracedField A("A", Freed), B("B", Freed), A2("a", Freed);
    {
        TGDIRecord R(false);
        R.AddField(&A);
        R.AddField(&B);
        R.AddField(&A2);
        // Adding "a" replaced "A" without freeing it, and Delete(0) then removed "B", leaving only
        // "a".
        R.Delete(0);
        EXPECT_EQ(Names(R), QStringList({"a"}));
    }
    // This is counted after the record is gone but before the stack fields are destroyed.
    EXPECT_EQ(Freed, 0);
}

TEST(GDIRecord, PushesEventsDecimalCharAndIgnoreErrorsIntoFields)
{
    TGDIRecord R(true);
    int Changes = 0;
    TErrorLog Log;
    R.SetOnChanged([&] { ++Changes; });
    R.SetOnError(Log.Handler());
    // Settings made before any field exists are applied to a field when it is added.
    R.SetDecimalChar(u',');
    auto* F = static_cast<TGDIFloatField*>(R.AddField("F", gdtFloat, gftNormal));
    EXPECT_EQ(F->DecimalChar(), u',');
    F->SetAsText("1,5");
    EXPECT_EQ(F->AsFloat(), 1.5);
    EXPECT_EQ(Changes, 1);
    F->SetAsText("x");
    // The field's conversion error reaches the record's handler.
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertIncompatible}));

    // A field given its own event keeps it until the record's next push.
    int Own = 0;
    // A handler set directly on the field replaces the record's handler for that field, until the
    // record pushes a new one.
    F->OnChanged = [&] { ++Own; };
    F->SetAsFloat(2);
    EXPECT_EQ(Own, 1);
    // SetOnChanged pushes the new handler into every field, overwriting the field's own handler:
    // the next change calls only the new one, which adds 10.
    R.SetOnChanged([&] { Changes += 10; });
    F->SetAsFloat(3);
    EXPECT_EQ(Own, 1);
    EXPECT_EQ(Changes, 11);

    // IgnoreErrors reaches existing fields and fields added later, so the junk text is not
    // reported and the log keeps one entry.
    R.SetIgnoreErrors(true);
    EXPECT_TRUE(F->IgnoreErrors());
    F->SetAsText("junk");
    EXPECT_EQ(Log.Kinds.size(), 1);
    auto* G = R.AddField("G", gdtInteger, gftNormal);
    EXPECT_TRUE(G->IgnoreErrors());
    // A changed decimal character reaches every field the record holds.
    R.SetDecimalChar(u'.');
    EXPECT_EQ(F->DecimalChar(), u'.');
    EXPECT_EQ(G->DecimalChar(), u'.');
}

TEST(GDIRecord, AddFieldByNameMakesTheKindWithItsRole)
{
    TGDIRecord R(true);
    struct {
        TGDIDataType Type;
        TGDIFieldType Role;
        bool ReadOnly;
    } const Cases[] = {{gdtString, gftNormal, false},
                       {gdtFloat, gftCalculated, true},
                       {gdtInteger, gftProtected, true},
                       {gdtBoolean, gftNormal, false},
                       {TGDIDataType(7), gftNormal, false}};
    // Calculated and protected fields come out read-only, and the unknown data type value 7 yields
    // a string field.
    int N = 0;
    for (const auto& C : Cases) {
        TGDIField* F = R.AddField(QString("F%1").arg(N++), C.Type, C.Role);
        EXPECT_EQ(F->DataType(), C.Type == TGDIDataType(7) ? gdtString : C.Type);
        EXPECT_EQ(F->FieldType(), C.Role);
        EXPECT_EQ(F->ReadOnly(), C.ReadOnly);
    }
    // This form of AddField sets both the short and the long description to the same text.
    TGDIField* D = R.AddField("H", "Height", gdtFloat, gftNormal);
    EXPECT_EQ(D->FieldName(), "H");
    EXPECT_EQ(D->ShortDesc(), "Height");
    EXPECT_EQ(D->LongDesc(), "Height");
    EXPECT_EQ(R.DataType(5), gdtFloat);
    EXPECT_EQ(R.FieldCount(false), 6);
    // A record's index errors throw EListError, for negative indexes as well as indexes past the
    // end.
    EXPECT_THROW(R.Fields(6), EListError);
    EXPECT_THROW(R.Fields(-1), EListError);
    EXPECT_THROW(R.Delete(6), EListError);
}

TEST(GDIRecord, LookupByNameFoldsCaseBeyondAscii)
{
    auto Item = TwoLevelItem();
    Item->AddField(QString::fromUtf8("H\u00d6JD"), gdtFloat, gftNormal);
    Item->AddField(QString::fromUtf8("\u00c5R"), gdtInteger, gftNormal);
    // The own fields X, Y, HÖJD and ÅR come first, then the child's P and Q at 4 and 5; lookup by
    // name matches "höjd" to "HÖJD".
    EXPECT_EQ(Item->GetFieldByName(QString::fromUtf8("h\u00f6jd")), Item->Fields(2));
    // FieldIndex does not match "höjd" to "HÖJD", although below it matches "q" to "Q".
    EXPECT_EQ(Item->FieldIndex(QString::fromUtf8("h\u00f6jd")), -1);
    EXPECT_EQ(Item->FieldIndex(QString::fromUtf8("H\u00d6JD")), 2);
    EXPECT_NE(Item->FieldByName(QString::fromUtf8("\u00e5r")), nullptr);
    EXPECT_EQ(Item->FieldByName("q"), Item->Fields(5));
    EXPECT_EQ(Item->FieldIndex("q"), 5);
    EXPECT_EQ(Item->FieldByName("nothing"), nullptr);
    // F is seeded with a non-null value that is never dereferenced, to show that FindField writes
    // nullptr on failure.
    TGDIField* F = reinterpret_cast<TGDIField*>(1);
    EXPECT_FALSE(Item->FindField("nothing", F));
    EXPECT_EQ(F, nullptr);
}

TEST(GDIRecord, ParentLookupNeverReturnsAFieldItsChildRemoved)
{
    auto Item = TwoLevelItem();
    TGDIItem* Child = Item->GetItem(0);
    ASSERT_NE(Item->FieldByName("P"), nullptr);
    // Once P is removed from the child, the parent cannot find it by name either.
    Child->Delete(0);
    EXPECT_EQ(Item->FieldByName("P"), nullptr);
    Child->AddField("R", gdtString, gftNormal);
    // A field added to the child later is found through the parent; it sits at index 1 in the
    // child because P was removed.
    EXPECT_EQ(Item->FieldByName("r"), Child->Fields(1));
}

TEST(GDIItem, FlatFieldOrderAcrossChildren)
{
    auto Item = TwoLevelItem();
    // true counts the children's fields, false only the item's own.
    EXPECT_EQ(Item->FieldCount(true), 4);
    EXPECT_EQ(Item->FieldCount(false), 2);
    EXPECT_EQ(Names(*Item), QStringList({"X", "Y", "P", "Q"}));
    EXPECT_EQ(Item->Fields(2)->FieldName(), "P");
    EXPECT_EQ(Item->DataType(3), gdtBoolean);

    QStringList Walk;
    // The enumerator walks the same flat order as the range-for.
    auto E = Item->GetEnumerator();
    while (E.MoveNext())
        Walk << E.GetCurrent()->FieldName();
    EXPECT_EQ(Walk, QStringList({"X", "Y", "P", "Q"}));

    // Flat indexes 4 and -1 are out of range and raise with the item's own message.
    EXPECT_EQ(ExceptionText([&] { Item->Fields(4); }), "TGDIItem.GetField - Index out of bounds !");
    EXPECT_EQ(ExceptionText([&] { Item->Fields(-1); }), "TGDIItem.GetField - Index out of bounds !");
    TErrorLog Log;
    Item->SetOnError(Log.Handler());
    // With a handler set, the out-of-range read returns nullptr and the delete does nothing, and
    // each is reported.
    EXPECT_EQ(Item->Fields(4), nullptr);
    Item->Delete(4);
    EXPECT_EQ(Log.Messages, QStringList({"TGDIItem.GetField - Index out of bounds !",
                                         "TGDIItem.Delete - Index out of bounds !"}));

    // Flat index 3 is Q, so deleting it removes Q from the child.
    Item->Delete(3);
    EXPECT_EQ(Names(*Item), QStringList({"X", "Y", "P"}));
    EXPECT_EQ(Item->GetItem(0)->FieldCount(true), 1);
    // Clear removes only the item's own X and Y, and the child keeps P.
    Item->Clear();
    EXPECT_EQ(Names(*Item), QStringList({"P"}));

    // A name that exists in a child is replaced there.
    Item->AddField("p", gdtInteger, gftNormal);
    // The new p goes into the item's own list, and the child's P is removed.
    EXPECT_EQ(Names(*Item), QStringList({"p"}));
    EXPECT_EQ(Item->GetItem(0)->FieldCount(true), 0);
}

TEST(GDIItem, FlatItemOrderAndDuplicateNames)
{
    TGDIItem Root("Root");
    auto* C1 = new TGDIItem("C1");
    auto* C11 = new TGDIItem("C11");
    auto* C2 = new TGDIItem("C2");
    auto* C21 = new TGDIItem("C21");
    // AddItem returns the index among the direct children of the item it is called on.
    EXPECT_EQ(C1->AddItem(C11), 0);
    EXPECT_EQ(C2->AddItem(C21), 0);
    EXPECT_EQ(Root.AddItem(C1), 0);
    EXPECT_EQ(Root.AddItem(C2), 1);
    // The flat item order lists the root's children before their own children, and the root itself
    // is not included.
    EXPECT_EQ(ItemNames(Root), QStringList({"C1", "C2", "C11", "C21"}));
    EXPECT_EQ(Root.ItemCount(true), 4);
    EXPECT_EQ(Root.ItemCount(false), 2);
    // ItemIndex uses flat indexes and matches names in any case, and the root's own name is not
    // among them.
    EXPECT_EQ(Root.ItemIndex("c21"), 3);
    EXPECT_EQ(Root.ItemIndex("Root"), -1);
    EXPECT_EQ(Root.ItemByName("C11"), C11);
    TGDIItem* Found = nullptr;
    EXPECT_FALSE(Root.FindItem("none", Found));
    EXPECT_EQ(Found, nullptr);
    EXPECT_THROW(Root.GetItem(4), EListError);
    EXPECT_THROW(Root.GetItem(-1), EListError);

    auto Dup = std::make_unique<TGDIItem>("c11");
    // "c11" matches "C11" deep in the tree, so it is refused, with a throw because no handler is
    // set.
    EXPECT_EQ(ExceptionText([&] { Root.AddItem(Dup.get()); }), "Duplicate items (c11) not allowed");
    TErrorLog Log;
    Root.SetOnError(Log.Handler());
    // With a handler set, the refusal returns -1, is reported as geDuplicateItemNames and adds
    // nothing.
    EXPECT_EQ(Root.AddItem(Dup.get()), -1);
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geDuplicateItemNames}));
    EXPECT_EQ(Root.ItemCount(true), 4);
    // The item's own name is not compared.
    auto* Same = new TGDIItem("Root");
    // The new item lands at index 2 among the root's direct children.
    EXPECT_EQ(Root.AddItem(Same), 2);
    // The description starts out as the item's name.
    EXPECT_EQ(Root.Description(), "Root");
    Root.SetDescription("The root");
    EXPECT_EQ(Root.Description(), "The root");
}

TEST(GDIItem, ChildTakesEventsAndDecimalCharDownToItsFields)
{
    TGDIItem Root("Root");
    int Changes = 0;
    Root.SetOnChanged([&] { ++Changes; });
    // Settings made before the child arrives are pushed down to its fields when it is added.
    Root.SetDecimalChar(u',');
    auto Child = TwoLevelItem();
    TGDIField* P = Child->FieldByName("P");
    // After release, the unique_ptr no longer deletes the child, and P still points at one of its
    // fields.
    Root.AddItem(Child.release());
    EXPECT_EQ(P->DecimalChar(), u',');
    P->SetAsText("changed");
    EXPECT_EQ(Changes, 1);

    TErrorLog Log;
    Root.SetOnError(Log.Handler());
    Root.Fields(1)->SetAsText("not a number"); // Y of the child
    // The child's field reports to the root's handler.
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertIncompatible}));

    // IgnoreErrors reaches the fields but not the child items' own switch.
    Root.SetIgnoreErrors(true);
    EXPECT_TRUE(Root.Fields(1)->IgnoreErrors());
    EXPECT_FALSE(Root.GetItem(0)->IgnoreErrors());
}

TEST(GDIRecord, WholeRecordOperations)
{
    auto Item = TwoLevelItem();
    Item->SetModified(false);
    EXPECT_FALSE(Item->Modified());
    Item->Fields(3)->SetAsBoolean(true);
    // An item counts as modified when any of its fields is, the child's included.
    EXPECT_TRUE(Item->Modified());
    Item->SetModified(false);
    // SetModified(false) clears the flag on each field.
    EXPECT_FALSE(Item->Fields(3)->Modified());

    Item->Fields(0)->SetAsFloat(5);
    // SetToDefaults puts every field, the child's included, back to its default of 0 or false.
    Item->SetToDefaults();
    EXPECT_EQ(Item->Fields(0)->AsFloat(), 0);
    EXPECT_FALSE(Item->Fields(3)->AsBoolean());

    // SetEmpty marks every field in flat order as empty.
    Item->SetEmpty();
    for (TGDIField* F : *Item)
        EXPECT_TRUE(F->Empty());

    QList<std::pair<QString, TGDIField*>> Long;
    Item->AddField("LONGNAME", gdtString, gftNormal);
    // Names longer than the limit are collected with their fields. LONGNAME has 8 characters, so
    // it fails a limit of 2 and passes a limit of 8, and as an own field it sits at flat index 2,
    // ahead of the child's fields.
    EXPECT_FALSE(Item->CheckFieldnameLength(2, Long));
    ASSERT_EQ(Long.size(), 1);
    EXPECT_EQ(Long[0].first, "LONGNAME");
    EXPECT_EQ(Long[0].second, Item->Fields(2));
    // The list is emptied on each call before names are collected.
    EXPECT_TRUE(Item->CheckFieldnameLength(8, Long));
    EXPECT_TRUE(Long.isEmpty());

    // SetReadOnly with no argument makes every field read-only, the child's included.
    Item->SetReadOnly();
    for (TGDIField* F : *Item)
        EXPECT_TRUE(F->ReadOnly());
    // gftNormal fields accept the flag being cleared again.
    Item->Fields(0)->SetReadOnly(false);
    EXPECT_FALSE(Item->Fields(0)->ReadOnly());
}

TEST(GDIRecord, TypedAccessByName)
{
    TGDIRecord R(true);
    R.AddField("I", gdtInteger, gftNormal);
    R.AddField("F", gdtFloat, gftNormal);
    R.AddField("S", gdtString, gftNormal);
    R.AddField("B", gdtBoolean, gftNormal);
    // Names match in any case, and a name that is missing is ignored.
    R.SetValue("i", 7);
    R.SetValue("f", 2.5);
    R.SetValue("s", "text");
    R.SetValue("b", true);
    R.SetValue("missing", 1);
    // Each getter returns the given default when no field has the name.
    EXPECT_EQ(R.GetInteger("I", -1), 7);
    EXPECT_EQ(R.GetFloat("F", -1), 2.5);
    EXPECT_EQ(R.GetString("S", "d"), "text");
    EXPECT_EQ(R.GetText("S", "d"), "text");
    EXPECT_TRUE(R.GetBoolean("B", false));
    EXPECT_EQ(R.GetInteger("missing", -1), -1);
    EXPECT_EQ(R.GetFloat("missing", -1.5), -1.5);
    EXPECT_EQ(R.GetString("missing", "d"), "d");
    EXPECT_EQ(R.GetText("missing", "t"), "t");
    EXPECT_TRUE(R.GetBoolean("missing", true));
    // The setter follows the value's type and the field converts.
    R.SetValue("S", 12);
    EXPECT_EQ(R.GetString("S", ""), "12");
    R.SetValue("I", QString("$10"));
    EXPECT_EQ(R.GetInteger("I", 0), 16);
    // 2.5 loses data in an integer field, and with no handler set that throws.
    EXPECT_THROW(R.SetValue("I", 2.5), Exception);
}

TEST(GDIRecord, CopyingValuesAndFields)
{
    auto Src = TwoLevelItem();
    Src->Fields(0)->SetAsFloat(1.5);
    Src->Fields(1)->SetAsInteger(9);
    Src->Fields(2)->SetAsText("12.5");
    Src->Fields(2)->SetDecimalChar(u'.');
    Src->Fields(3)->SetAsBoolean(true);
    // Y becomes calculated, so the copy below by role leaves it out.
    Src->Fields(1)->SetFieldType(gftCalculated);

    TGDIRecord Copy(true);
    // AddFields copies the fields whose role is in the set, values included, and marks the copies
    // gftProtected.
    Copy.AddFields(*Src, {gftNormal});
    EXPECT_EQ(Names(Copy), QStringList({"X", "P", "Q"}));
    EXPECT_EQ(Copy.Fields(0)->FieldType(), gftProtected);
    EXPECT_EQ(Copy.Fields(0)->AsFloat(), 1.5);
    // Y is calculated, so it comes in with this second call, at the end.
    Copy.AddFields(*Src, {gftCalculated, gftProtected});
    EXPECT_EQ(Names(Copy), QStringList({"X", "P", "Q", "Y"}));

    TGDIRecord Target(true);
    Target.AddField("Y", gdtString, gftNormal);
    Target.AddField("q", gdtString, gftNormal);
    // Values are copied by name, matched regardless of case, and converted to the target's type: 9
    // becomes "9" and true becomes "T".
    Target.CopyValuesFromRecord(*Src);
    EXPECT_EQ(Target.GetString("Y", ""), "9");
    EXPECT_EQ(Target.GetString("Q", ""), "T");

    // CopyFrom skips protected and calculated fields and converts by the
    // target's data type: the text 12.5 reaches an integer through AsInteger.
    auto Dest = std::make_unique<TGDIItem>("Dest");
    Dest->AddField("P", gdtInteger, gftNormal);
    Dest->AddField("X", gdtFloat, gftCalculated);
    Dest->AddField("Q", gdtString, gftNormal);
    TErrorLog Log;
    // The data loss is reported to the source's handler.
    Src->SetOnError(Log.Handler());
    Dest->CopyFrom(*Src);
    // P's text 12.5 becomes 12 in the integer field.
    EXPECT_EQ(Dest->GetInteger("P", -1), 12);
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertDataLoss}));
    // X is calculated in Dest, so it is not copied and stays 0.
    EXPECT_EQ(Dest->GetFloat("X", -1), 0);
    EXPECT_EQ(Dest->GetString("Q", ""), "T");
    // A plain item's CopyFromSpecial returns false.
    EXPECT_FALSE(Dest->CopyFromSpecial(*Src));
}

TEST(GDIItem, ToggleShowFormWithoutAFormIsAProgrammingError)
{
    TGDIItem Item("I");
    EXPECT_FALSE(Item.HasOwnForm());
    // Without its own form, ToggleShowForm raises; with IgnoreErrors on, the same call is silent.
    EXPECT_EQ(ExceptionText([&] { Item.ToggleShowForm(true); }),
              "TGDIItem.ToggleShowForm - item does not have its own form");
    Item.SetIgnoreErrors(true);
    Item.ToggleShowForm(true);

    // The subclass sets the protected flag so that it has a form, and overrides CopyFromSpecial to
    // report success.
    struct TFormItem : TGDIItem {
        TFormItem() : TGDIItem("F") { FHasOwnForm = true; }
        bool CopyFromSpecial(const TGDIItem&) override { return true; }
    };
    TGDIItem Parent("P");
    Parent.AddItem(new TFormItem);
    EXPECT_NO_THROW(Parent.GetItem(0)->ToggleShowForm(false));
    // Parent's CopyFromSpecial returns true here, matching its child's override.
    EXPECT_TRUE(Parent.CopyFromSpecial(Parent));
}

// ------------------------------------------------------------ value stream

namespace {

// Name, text field "abc" (maximum length 10), empty float, integer 42.
std::unique_ptr<TGDIRecord> ThreeFields()
{
    auto R = std::make_unique<TGDIRecord>(true);
    R->AddField(CreateStringField("NAME", "Name", "Name", 10, "abc", gftNormal));
    R->AddField(CreateFloatField("LEVEL", "Level", "Level", 1.5, 2, gftNormal));
    R->AddField(CreateIntegerField("COUNT", "Count", "Count", 42, gftNormal));
    // LEVEL is marked empty, so saving leaves it out.
    R->Fields(1)->SetEmpty(true);
    return R;
}

QByteArray Save(const TGDIRecord& R)
{
    // The buffer writes into Bytes, which is returned once SaveValuesToStream has written.
    QByteArray Bytes;
    QBuffer B(&Bytes);
    B.open(QIODevice::WriteOnly);
    R.SaveValuesToStream(&B);
    return Bytes;
}

bool Read(TGDIRecord& R, const QByteArray& Bytes, bool bCreate, qint64* PosAfter = nullptr)
{
    // A copy is read so that the caller's bytes stay as they are, and PosAfter receives the buffer
    // position when the read returns.
    QByteArray Copy = Bytes;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    const bool Ok = R.ReadValuesFromStream(&B, bCreate);
    if (PosAfter)
        *PosAfter = B.pos();
    return Ok;
}

// Every field as name=value/empty, in flat order.
QStringList State(const TGDIRecord& R)
{
    QStringList L;
    for (TGDIField* F : R)
        L << QString("%1=%2%3").arg(F->FieldName(), F->AsString(), F->Empty() ? "/empty" : "");
    return L;
}

// A stream written entry by entry, to build damaged ones.
struct TStreamWriter {
    QByteArray Bytes;
    QBuffer Buffer{&Bytes};
    TBinaryStreamer S;
    TStreamWriter()
    {
        Buffer.open(QIODevice::WriteOnly);
        S.StartStreaming(&Buffer);
    }
    // Writes one raw byte, the entry's type tag, without any of the streamer's framing.
    void Type(std::uint8_t T) { S.WriteBytes(&T, 1); }
};

} // namespace

TEST(GDIValueStream, SkipsEmptyFieldsAndCreatesMissingOnes)
{
    auto R = ThreeFields();
    const QByteArray Bytes = Save(*R);

    // The layout: header, two entries, end marker.
    {
        QByteArray Copy = Bytes;
        QBuffer B(&Copy);
        B.open(QIODevice::ReadOnly);
        TBinaryStreamer S(&B);
        qint32 Version = 0;
        // The stream is laid out as header "GDI_VALS" version 2, a count of 2 non-empty fields,
        // each entry as name, type byte and value, then an end marker with nothing after it. A
        // text entry (type 0) carries its maximum length after the text, and an integer entry
        // (type 2) carries only the integer.
        ASSERT_TRUE(S.ReadHeader("GDI_VALS", Version));
        EXPECT_EQ(Version, 2);
        EXPECT_EQ(S.GetStreamInteger(), 2);
        EXPECT_EQ(S.GetStreamString(), "NAME");
        EXPECT_EQ(S.ReadRaw<std::uint8_t>(), 0);
        EXPECT_EQ(S.GetStreamString(), "abc");
        EXPECT_EQ(S.GetStreamInteger(), 10);
        EXPECT_EQ(S.GetStreamString(), "COUNT");
        EXPECT_EQ(S.ReadRaw<std::uint8_t>(), 2);
        EXPECT_EQ(S.GetStreamInteger(), 42);
        EXPECT_TRUE(S.ReadEndMarker());
        EXPECT_TRUE(B.atEnd());
    }

    TGDIRecord Empty(true);
    // With bCreate true, missing fields are created with the stream's type, its maximum length and
    // the gftProtected role.
    ASSERT_TRUE(Read(Empty, Bytes, true));
    EXPECT_EQ(State(Empty), QStringList({"NAME=abc", "COUNT=42"}));
    auto* Name = dynamic_cast<TGDIStringField*>(Empty.Fields(0));
    ASSERT_NE(Name, nullptr);
    EXPECT_EQ(Name->MaxLength(), 10);
    EXPECT_EQ(Name->FieldType(), gftProtected);
    EXPECT_EQ(Empty.Fields(1)->DataType(), gdtInteger);

    TGDIRecord Skipping(true);
    // With bCreate false, names the target lacks are skipped and the read still succeeds.
    EXPECT_TRUE(Read(Skipping, Bytes, false));
    EXPECT_EQ(Skipping.FieldCount(true), 0);

    // Fields the stream does not name keep their values and Empty flags.
    auto Target = ThreeFields();
    Target->SetValue("NAME", "xyz");
    Target->SetValue("COUNT", 7);
    Target->Fields(0)->SetEmpty(true);
    // Reading NAME clears its empty flag, while LEVEL, which is not in the stream, keeps 1.50 and
    // its flag.
    ASSERT_TRUE(Read(*Target, Bytes, false));
    EXPECT_EQ(State(*Target), QStringList({"NAME=abc", "LEVEL=1.50/empty", "COUNT=42"}));
}

TEST(GDIValueStream, EveryTruncationFailsAndChangesNothing)
{
    auto R = ThreeFields();
    const QByteArray Bytes = Save(*R);
    auto Target = ThreeFields();
    Target->SetValue("NAME", "old");
    Target->SetValue("COUNT", 5);
    Target->SetEmpty();
    const QStringList Before = State(*Target);
    // Every cut before the last byte must fail and leave both the filled record and an empty one
    // as they were, so no field is changed or created from a partial stream.
    for (qsizetype Len = 0; Len < Bytes.size(); ++Len) {
        EXPECT_FALSE(Read(*Target, Bytes.left(Len), true)) << Len;
        EXPECT_EQ(State(*Target), Before) << Len;
        TGDIRecord Fresh(true);
        EXPECT_FALSE(Read(Fresh, Bytes.left(Len), true)) << Len;
        EXPECT_EQ(Fresh.FieldCount(true), 0) << Len;
    }
    EXPECT_TRUE(Read(*Target, Bytes, true));
}

TEST(GDIValueStream, ValuesConvertThroughTheStreamsType)
{
    TGDIRecord Src(true);
    Src.AddField("A", gdtInteger, gftNormal)->SetAsInteger(12);
    Src.AddField("B", gdtString, gftNormal)->SetAsText("34");
    Src.AddField("C", gdtBoolean, gftNormal)->SetAsBoolean(true);
    Src.AddField("D", gdtFloat, gftNormal)->SetAsFloat(2.25);

    TGDIRecord Dst(true);
    Dst.AddField("a", gdtString, gftNormal);
    Dst.AddField("b", gdtInteger, gftNormal);
    Dst.AddField("c", gdtString, gftNormal);
    Dst.AddField("d", gdtString, gftNormal);
    Dst.SetDecimalChar(u',');
    // The stream's type drives conversion into each target field: the integer 12 and the boolean
    // true become the texts "12" and "T", the text "34" becomes an integer, and the float 2.25 is
    // written with Dst's ','.
    ASSERT_TRUE(Read(Dst, Save(Src), false));
    EXPECT_EQ(State(Dst), QStringList({"a=12", "b=34", "c=T", "d=2,25"}));
}

TEST(GDIValueStream, ItemStreamsItsFlatOrder)
{
    auto Item = TwoLevelItem();
    Item->Fields(0)->SetAsFloat(0.5);
    Item->Fields(2)->SetAsText("p");
    Item->Fields(3)->SetAsBoolean(true);
    TGDIRecord Flat(true);
    // The item's values arrive in flat order, the child's included; Y is not empty, so it is
    // written as 0.
    ASSERT_TRUE(Read(Flat, Save(*Item), true));
    EXPECT_EQ(State(Flat), QStringList({"X=0.5", "Y=0", "P=p", "Q=T"}));

    auto Back = TwoLevelItem();
    // Reading back into the same structure restores every flat value.
    ASSERT_TRUE(Read(*Back, Save(*Item), false));
    EXPECT_EQ(State(*Back), State(*Item));
}

TEST(GDIValueStream, ForeignOrDamagedStreamsAreRefused)
{
    auto Target = ThreeFields();
    const QStringList Before = State(*Target);
    auto Check = [&](const QByteArray& Bytes, const char* What) {
        EXPECT_FALSE(Read(*Target, Bytes, true)) << What;
        EXPECT_EQ(State(*Target), Before) << What;
    };

    {
        TStreamWriter W;
        W.S.WriteHeader("OTHER", 2);
        W.S.SetStreamInteger(0);
        W.S.WriteEndMarker();
        qint64 Pos = -1;
        // A foreign header leaves the buffer position at 0, where the read started.
        EXPECT_FALSE(Read(*Target, W.Bytes, true, &Pos));
        EXPECT_EQ(Pos, 0);
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 3);
        W.S.SetStreamInteger(0);
        W.S.WriteEndMarker();
        // Only version 2 is accepted.
        Check(W.Bytes, "version 3");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(-1);
        W.S.WriteEndMarker();
        Check(W.Bytes, "negative count");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(2000000000);
        W.S.WriteEndMarker();
        Check(W.Bytes, "huge count");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(2);
        W.S.SetStreamString("COUNT");
        W.Type(2);
        W.S.SetStreamInteger(9);
        W.S.SetStreamString("NAME");
        W.Type(7);
        W.S.SetStreamInteger(0);
        W.S.WriteEndMarker();
        // A bad type byte in the second entry fails the read even though the first entry was
        // valid, and COUNT keeps its value.
        Check(W.Bytes, "unknown type");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(1);
        W.S.SetStreamString("NEW");
        W.Type(0);
        W.S.SetStreamString("x");
        W.S.SetStreamInteger(0);
        W.S.WriteEndMarker();
        // A text entry with a maximum length of 0 is refused.
        Check(W.Bytes, "text length 0");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(1);
        W.S.SetStreamString("COUNT");
        W.Type(2);
        W.S.SetStreamInteger(9);
        W.S.SetStreamString("junk instead of the end marker");
        // A string where the end marker belongs fails the read.
        Check(W.Bytes, "no end marker");
    }
    {
        TStreamWriter W;
        W.S.WriteHeader("GDI_VALS", 2);
        W.S.SetStreamInteger(0);
        W.S.WriteEndMarker();
        // An empty but well-formed stream succeeds and changes nothing.
        EXPECT_TRUE(Read(*Target, W.Bytes, true));
        EXPECT_EQ(State(*Target), Before);
    }
}
