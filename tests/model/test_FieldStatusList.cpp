/*
 * Checks TFieldStatusList, which keeps a name, header, width and visibility for each field of a
 * record, sub-item fields included. SetFieldsFromGDI rebuilds the list in the record's order and
 * carries width and visibility over by field name. SaveToStream and LoadFromStream write and read
 * a FLDSTATUS block through TBinaryStreamer. The tests cover default widths, reordered records,
 * and damaged, foreign and 8-bit-string blocks.
 */
#include "model/FieldStatusList.h"
#include "model/QIRGlobalVar.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_GDIFieldKinds.h"
#include "foundation/L_GDIRecord.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// The field names of all statuses, in list order.
QStringList Names(const TFieldStatusList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.GetStatus(I)->FieldName();
    return N;
}

// An item with the given own fields (text of length 40 for "IDENT", floats
// otherwise) and optionally a sub-item with one more field.
std::unique_ptr<TGDIItem> Record(const QStringList& AFields, const QString& ASubField = QString())
{
    auto R = std::make_unique<TGDIItem>("rec");
    for (const QString& Name : AFields) {
        if (Name == "IDENT") {
            auto* F = new TGDIStringField(Name, "Namn", "Namn");
            // A text length of 40 gives the width of 320 checked below, at 8 pixels per character.
            F->SetConstraints(40);
            R->AddField(F);
        } else {
            auto* F = new TGDIFloatField(Name, Name + " hdr", Name);
            // With this range the text -9999999.00 has 11 characters, which is 88 pixels, so the
            // width is capped at 85.
            F->SetConstraints(-9999999, 9999999);
            F->SetPrecision(2);
            R->AddField(F);
        }
    }
    if (!ASubField.isEmpty()) {
        auto* Sub = new TGDIItem("sub");
        Sub->AddField(new TGDIFloatField(ASubField, "sub hdr", ASubField));
        R->AddItem(Sub);
    }
    return R;
}

} // namespace

TEST(FieldStatusList, FollowsTheRecordsFields)
{
    TFieldStatusList L;
    // The sub-item's field follows the record's own fields.
    L.SetFieldsFromGDI(*Record({"IDENT", "X", "Y"}, "DB_31HZ"));
    EXPECT_EQ(Names(L), QStringList({"IDENT", "X", "Y", "DB_31HZ"}));
    EXPECT_EQ(L.GetStatus(0)->Width(), 320); // text of length 40
    EXPECT_EQ(L.GetStatus(1)->Width(), 85);  // a number, at most 85
    EXPECT_EQ(L.GetStatus(1)->FieldHeader(), "X hdr");
    EXPECT_EQ(L.NrFieldsVisible(), 4);

    L.GetStatus(2)->SetVisible(false); // Y
    L.GetStatus(2)->SetWidth(33);
    // A field between two others, a lost field, a moved one.
    auto R = Record({"Y", "IDENT", "NEW"}, "DB_31HZ");
    R->GetField(0)->SetShortDesc("Y now");
    // The rebuild follows the new order. Y, now first, keeps its hidden state and width 33 but
    // takes the new header; X is dropped, and NEW starts visible.
    L.SetFieldsFromGDI(*R);
    EXPECT_EQ(Names(L), QStringList({"Y", "IDENT", "NEW", "DB_31HZ"}));
    EXPECT_FALSE(L.GetStatus(0)->Visible());
    EXPECT_EQ(L.GetStatus(0)->Width(), 33);
    EXPECT_EQ(L.GetStatus(0)->FieldHeader(), "Y now");
    EXPECT_TRUE(L.GetStatus(2)->Visible());
    // Lookup by name ignores case, and a dropped field is not found.
    EXPECT_EQ(L.GetByName("db_31hz"), L.GetStatus(3));
    EXPECT_EQ(L.GetByName("X"), nullptr);
}

// A narrow number (a level of -200 .. 200 dB, 1 decimal: "-200.0") gets the
// width of its header when that is longer: 8 pixels per character, at most
// 85 for a number.
TEST(FieldStatusList, NarrowNumbersKeepTheirHeaderReadable)
{
    TGDIItem R("rec");
    const struct {
        const char* Name;
        const char* Header;
        int Width;
    } Cases[] = {{"LEVEL", "Lw1 [dB]", 64}, {"SPL", "SPL [dB(A)]", 85}, {"ABS", "a", 48}};
    for (const auto& C : Cases) {
        auto* F = new TGDIFloatField(C.Name, C.Header, C.Name);
        F->SetConstraints(-200, 200);
        F->SetPrecision(1);
        R.AddField(F);
    }
    TFieldStatusList L;
    L.SetFieldsFromGDI(R);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(L.GetStatus(i)->Width(), Cases[i].Width) << Cases[i].Name;
}

TEST(FieldStatusList, Block)
{
    TFieldStatusList L;
    L.SetFieldsFromGDI(*Record({"IDENT", "X"}));
    L.GetStatus(1)->SetVisible(false);
    L.GetStatus(1)->SetWidth(12);
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    L.SaveToStream(&B);
    const QByteArray Bytes = B.data();

    TFieldStatusList R;
    B.seek(0);
    ASSERT_TRUE(R.LoadFromStream(&B));
    ASSERT_EQ(R.Count(), 2);
    EXPECT_FALSE(R.GetStatus(1)->Visible());
    EXPECT_EQ(R.GetStatus(1)->Width(), 12);
    EXPECT_EQ(R.GetStatus(0)->FieldHeader(), "Namn");

    // Builds a block that holds only a tag, a version, a count and the end marker.
    auto Header = [](const char* Tag, qint32 Version, qint32 Count) {
        QBuffer H;
        H.open(QIODevice::ReadWrite);
        TBinaryStreamer BS(&H);
        BS.WriteHeader(Tag, Version);
        BS.SetStreamInteger(Count);
        BS.WriteEndMarker();
        return H.data();
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool result;
    };
    // Version 2 with no entries is accepted, while a foreign tag, a count the bytes cannot hold
    // and a negative count are refused. Except when the block is cut short, the list ends empty
    // although it held X, so a load clears the existing statuses whether it succeeds or not.
    const Case Cases[] = {
        {"version 2", Header("FLDSTATUS", 2, 0), true},
        {"another tag", Header("OTHER", 1, 0), false},
        {"count beyond the bytes left", Header("FLDSTATUS", 1, 100000000), false},
        {"negative count", Header("FLDSTATUS", 1, -1), false},
        {"cut short", Bytes.left(Bytes.size() - 5), false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.name);
        TFieldStatusList T;
        T.SetFieldsFromGDI(*Record({"X"}));
        QByteArray Copy = C.bytes;
        QBuffer In(&Copy);
        In.open(QIODevice::ReadOnly);
        EXPECT_EQ(T.LoadFromStream(&In), C.result);
        if (std::string(C.name) != "cut short") {
            EXPECT_EQ(T.Count(), 0);
        }
    }

    // Cut inside the second status (before the 12-byte end marker): the
    // first is kept whole, the second not at all.
    for (const qsizetype Cut : {Bytes.size() - 13, Bytes.size() - 17, Bytes.size() - 24}) {
        SCOPED_TRACE(Cut);
        // Each cut removes the end marker and 1, 5 or 12 bytes of the second status.
        QByteArray Copy = Bytes.left(Cut);
        QBuffer In(&Copy);
        In.open(QIODevice::ReadOnly);
        TFieldStatusList T;
        EXPECT_FALSE(T.LoadFromStream(&In));
        // The partly read second status is dropped, and IDENT alone stays.
        EXPECT_EQ(Names(T), QStringList({"IDENT"}));
    }

    // An old project file stores 8-bit strings.
    QBuffer A;
    A.open(QIODevice::ReadWrite);
    TBinaryStreamer BS(&A);
    // SetANSI writes the strings as 8-bit text, which is read back correctly only while
    // ReadAnsiStrings is set.
    BS.SetANSI(true);
    BS.WriteHeader("FLDSTATUS", 1);
    BS.SetStreamInteger(1);
    BS.SetStreamString("IDENT");
    BS.SetStreamString(QString::fromUtf8("Nämn"));
    BS.SetStreamBoolean(true);
    BS.SetStreamInteger(90);
    BS.WriteEndMarker();
    A.seek(0);
    ReadAnsiStrings = true;
    const bool Ok = R.LoadFromStream(&A);
    // Cleared again at once, so later reads in the process expect the normal string form.
    ReadAnsiStrings = false;
    EXPECT_TRUE(Ok);
    ASSERT_EQ(R.Count(), 1);
    EXPECT_EQ(R.GetStatus(0)->FieldHeader(), QString::fromUtf8("Nämn"));
}
