/*
 * Tests the behaviour shared by every field kind: construction defaults, how the field type
 * decides read-only, the error path through Error, OnError and IgnoreErrors, and change tracking.
 * It also covers Ansi conversion, comparison, copying values across kinds, cloning, and listing a
 * field's definition. Tests build fields directly or through the factories, attach a TErrorLog
 * handler where errors are expected, and check the resulting values and messages.
 */
#include "foundation/L_GDIFactory.h"
#include "foundation/L_GDIField.h"
#include "foundation/L_GDIFieldKinds.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(GDIField, ConstructorsSetNamesAndProtectedDefaults)
{
    // With a single name, that name fills both descriptions, and the field starts protected and
    // read-only. Numbers align right while strings align left.
    TGDIIntegerField One("HEIGHT");
    EXPECT_EQ(One.FieldName(), "HEIGHT");
    EXPECT_EQ(One.ShortDesc(), "HEIGHT");
    EXPECT_EQ(One.LongDesc(), "HEIGHT");
    EXPECT_EQ(One.FieldType(), gftProtected);
    EXPECT_TRUE(One.ReadOnly());
    EXPECT_EQ(One.TextAlignment(), gtaRight);
    EXPECT_FALSE(One.Modified());
    EXPECT_FALSE(One.Empty());
    EXPECT_FALSE(One.Constrained());
    EXPECT_FALSE(One.IgnoreErrors());
    EXPECT_FALSE(One.OnError);

    TGDIStringField Three("N", "Short", "Long");
    EXPECT_EQ(Three.ShortDesc(), "Short");
    EXPECT_EQ(Three.LongDesc(), "Long");
    EXPECT_EQ(Three.TextAlignment(), gtaLeft);
    EXPECT_EQ(Three.DataType(), gdtString);
    EXPECT_EQ(TGDIFloatField("F").DataType(), gdtFloat);
    EXPECT_EQ(TGDIBooleanField("B").DataType(), gdtBoolean);
}

TEST(GDIField, FieldTypeDecidesReadOnly)
{
    TGDIBooleanField F("B");
    struct {
        TGDIFieldType Type;
        bool ReadOnly;
    } const Cases[] = {{gftNormal, false}, {gftCalculated, true}, {gftProtected, true}, {gftNormal, false}};
    for (const auto& C : Cases) {
        F.SetFieldType(C.Type);
        EXPECT_EQ(F.ReadOnly(), C.ReadOnly) << int(C.Type);
    }
    // The last type set is gftNormal, so SetReadOnly can switch read-only both ways here.
    F.SetReadOnly(true);
    EXPECT_TRUE(F.ReadOnly());
    F.SetReadOnly(false);
    EXPECT_FALSE(F.ReadOnly());
}

TEST(GDIField, MakingAProtectedFieldEditableIsAProgrammingError)
{
    TGDIStringField F("H", "H", "Height");
    TErrorLog Log;
    F.OnError = Log.Handler();
    // Unlocking a protected field raises at once and never asks OnError. With IgnoreErrors the
    // call is silent but has no effect, and only switching the field type to gftNormal makes the
    // field editable.
    EXPECT_EQ(ExceptionText([&] { F.SetReadOnly(false); }),
              "Height - TGDIField.SetReadOnly - protected or calculated fields may not be editable");
    EXPECT_TRUE(Log.Kinds.isEmpty()); // the handler is never asked
    EXPECT_TRUE(F.ReadOnly());

    F.SetIgnoreErrors(true);
    F.SetReadOnly(false);
    EXPECT_TRUE(F.ReadOnly()); // the role still makes it read-only
    F.SetFieldType(gftCalculated);
    F.SetFieldType(gftNormal);
    EXPECT_FALSE(F.ReadOnly());
}

TEST(GDIField, ErrorPathByKindHandlerAndIgnore)
{
    struct TCase {
        TGDIError Kind;
        bool Handler;
        bool Answer;
        bool Ignore;
        bool Raises;
        bool HandlerCalled;
    };
    // Each row gives the kind, whether a handler is set, its answer, IgnoreErrors, and the
    // expected outcome. IgnoreErrors suppresses an error before any handler is asked, and a
    // handler answering true stops the raise. A duplicate name does not raise without a handler;
    // with one, it arrives already marked handled and may still be refused. geProgramming bypasses
    // the handler and raises unless IgnoreErrors is set.
    const TCase Cases[] = {
        {geConvertOutOfBounds, false, false, false, true, false},
        {geConvertOutOfBounds, true, true, false, false, true},
        {geConvertOutOfBounds, true, false, false, true, true},
        {geConvertOutOfBounds, true, false, true, false, false},
        {geDuplicateFieldNames, false, false, false, false, false},
        {geDuplicateFieldNames, true, false, false, true, true}, // the handler may refuse it
        {geProgramming, true, true, false, true, false},
        {geProgramming, false, false, true, false, false},
    };
    for (const TCase& C : Cases) {
        TGDIStringField F("F", "F", "Long text");
        TErrorLog Log;
        Log.Answer = C.Answer;
        if (C.Handler)
            F.OnError = Log.Handler();
        F.SetIgnoreErrors(C.Ignore);
        const QString Text = ExceptionText([&] { F.Error(C.Kind, "went wrong"); });
        // Both the raised message and the handler's message are the long description, " - ", then
        // the text.
        EXPECT_EQ(Text, C.Raises ? "Long text - went wrong" : "<no exception>") << int(C.Kind);
        EXPECT_EQ(!Log.Kinds.isEmpty(), C.HandlerCalled) << int(C.Kind);
        if (C.HandlerCalled) {
            EXPECT_EQ(Log.Messages[0], "Long text - went wrong");
            EXPECT_EQ(Log.HandledOnEntry[0], C.Kind == geDuplicateFieldNames);
        }
    }
}

TEST(GDIField, ChangedMarksModifiedAndFiresEvent)
{
    TGDIIntegerField F("I");
    int Calls = 0;
    F.SetAsInteger(5);
    EXPECT_TRUE(F.Modified());
    F.SetModified(false);
    F.OnChanged = [&] { ++Calls; };
    // Setting the value the field already holds is not a change, so neither OnChanged nor Modified
    // is touched.
    F.SetAsInteger(5);
    EXPECT_EQ(Calls, 0);
    EXPECT_FALSE(F.Modified());
    F.SetAsInteger(6);
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(F.Modified());
}

TEST(GDIField, AnsiTextReportsDataLossAndWidensAsWindows1252)
{
    TGDIStringField F("T", "T", "Name");
    F.SetAsText(QString::fromUtf8("caf\u00e9 \u20ac"));
    TErrorLog Log;
    F.OnError = Log.Handler();
    // The euro sign comes out as ? while é survives, and each of the two calls reports its own
    // data-loss error.
    EXPECT_EQ(F.AsAnsiText(), QByteArray("caf\xe9 ?"));
    EXPECT_EQ(F.AsAnsiString(), QByteArray("caf\xe9 ?"));
    ASSERT_EQ(Log.Kinds.size(), 2);
    EXPECT_EQ(Log.Kinds[0], geConvertDataLoss);
    EXPECT_EQ(Log.Messages[0], QString::fromUtf8("Name - TGDIField - converting Unicode (caf\u00e9 \u20ac) to "
                                                 "Ansi text (caf\u00e9 ?) resulted in data loss"));

    F.OnError = nullptr;
    // Without a handler the same loss raises, while text with no loss converts silently.
    EXPECT_THROW(F.AsAnsiText(), Exception);
    F.SetAsText("plain");
    EXPECT_EQ(F.AsAnsiText(), QByteArray("plain"));

    // Bytes are read as Windows-1252: 0xE5 gives å and 0x80 gives the euro sign.
    F.SetAsAnsiText(QByteArray("\xe5\x80"));
    EXPECT_EQ(F.AsText(), QString::fromUtf8("\u00e5\u20ac"));
}

TEST(GDIField, CompareFollowsTheFirstFieldsType)
{
    TGDIStringField SA("A"), SB("B");
    SA.SetAsText("apple");
    SB.SetAsText("BANANA");
    TGDIFloatField FA("FA"), FB("FB");
    TGDIIntegerField IA("IA"), IB("IB");
    TGDIBooleanField BA("BA"), BB("BB");
    BB.SetAsBoolean(true);
    IA.SetAsInteger(3);
    IB.SetAsInteger(-4);

    // A null field sorts before any field, and two nulls are equal.
    EXPECT_EQ(TGDIField::Compare(nullptr, nullptr), 0);
    EXPECT_EQ(TGDIField::Compare(nullptr, &SA), -1);
    EXPECT_EQ(TGDIField::Compare(&SA, nullptr), 1);

    // Strings compare by their upper-case form, so case alone makes no difference.
    EXPECT_LT(TGDIField::Compare(&SA, &SB), 0);
    EXPECT_GT(TGDIField::Compare(&SB, &SA), 0);
    SB.SetAsText("APPLE");
    EXPECT_EQ(TGDIField::Compare(&SA, &SB), 0);
    // Case folding to upper case puts "_" after the letters.
    SA.SetAsText("a_");
    SB.SetAsText("AB");
    EXPECT_GT(TGDIField::Compare(&SA, &SB), 0);

    struct {
        double A, B;
        int Expected;
    } const Floats[] = {{1.0, 1.0 + 1e-13, 0}, {1.0, 1.0 + 1e-11, -1}, {1e6, 1e6 + 1e-7, 0},
                        {1e6, 1e6 + 1e-5, -1}, {2.0, 1.0, 1},         {-1e-13, 1e-13, 0}};
    for (const auto& C : Floats) {
        FA.SetAsFloat(C.A);
        FB.SetAsFloat(C.B);
        EXPECT_EQ(TGDIField::Compare(&FA, &FB), C.Expected) << C.A << " " << C.B;
    }
    // Integers compare by value, and booleans put false before true.
    EXPECT_EQ(TGDIField::Compare(&IA, &IB), 1);
    EXPECT_EQ(TGDIField::Compare(&IB, &IA), -1);
    EXPECT_EQ(TGDIField::Compare(&BA, &BB), -1);
    EXPECT_EQ(TGDIField::Compare(&BB, &BB), 0);
    // A text field compared with an integer field reads both as text.
    SA.SetAsText("3");
    EXPECT_EQ(TGDIField::Compare(&SA, &IA), 0);
}

TEST(GDIField, ValueFromFieldConvertsThroughTheSourceType)
{
    TGDIIntegerField I("I");
    I.SetAsInteger(42);
    TGDIStringField S("S");
    // ValueFromField reads the source in its own kind. 42 becomes the text "42", and 2.5 goes into
    // an integer as 2 with a data-loss error on the target's handler. true becomes 1.0.
    S.ValueFromField(I);
    EXPECT_EQ(S.AsString(), "42");

    TGDIFloatField F("F");
    F.SetAsFloat(2.5);
    TErrorLog Log;
    I.OnError = Log.Handler();
    I.ValueFromField(F);
    EXPECT_EQ(I.AsInteger(), 2);
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertDataLoss}));

    TGDIBooleanField B("B");
    B.SetAsBoolean(true);
    F.ValueFromField(B);
    EXPECT_EQ(F.AsFloat(), 1.0);
}

TEST(GDIField, CloneCopiesSetUpAndValueButNotRoleEventsOrFlags)
{
    auto Src = CreateBoundedFloatField("LEVEL", "Lvl", "Sound level", 0, 100, 20, 1, gftNormal);
    Src->AddSpecialValue(-200, "--");
    Src->SetAsText("--");
    Src->SetDecimalChar(u',');
    Src->SetEmpty(true);
    Src->SetIgnoreErrors(true);
    Src->SetTextAlignment(gtaLeft);
    Src->OnChanged = [] {};

    // The clone keeps the names, descriptions, precision, default and current value, but it is
    // protected and read-only. It drops the special values after widening the bounds to -200, and
    // its value -200 comes from the text "--". The decimal char returns to the process default,
    // and Empty, IgnoreErrors, alignment and OnChanged are reset.
    std::unique_ptr<TGDIField> C = Src->Clone();
    auto* Copy = dynamic_cast<TGDIFloatField*>(C.get());
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->FieldName(), "LEVEL");
    EXPECT_EQ(Copy->ShortDesc(), "Lvl");
    EXPECT_EQ(Copy->LongDesc(), "Sound level");
    EXPECT_EQ(Copy->FieldType(), gftProtected);
    EXPECT_TRUE(Copy->ReadOnly());
    EXPECT_EQ(Copy->Precision(), 1);
    EXPECT_EQ(Copy->DefaultVal(), 20);
    EXPECT_EQ(Copy->AsFloat(), -200);
    // The special value is gone, the bounds widened to include it.
    EXPECT_EQ(Copy->MinValue(), -200);
    EXPECT_EQ(Copy->MaxValue(), 100);
    EXPECT_TRUE(Copy->SpecialValues().empty());
    EXPECT_EQ(Copy->DecimalChar(), GDIProcessDecimalChar());
    EXPECT_FALSE(Copy->Empty());
    EXPECT_FALSE(Copy->IgnoreErrors());
    EXPECT_EQ(Copy->TextAlignment(), gtaRight);
    EXPECT_FALSE(Copy->OnChanged);

    auto Text = CreateStringField("T", "T", "T", 5, "abc", gftNormal);
    Text->SetAsText("xy");
    // A string clone keeps its current value, its maximum length of 5 and its default.
    auto TC = Text->Clone();
    EXPECT_EQ(TC->AsString(), "xy");
    EXPECT_EQ(TC->FieldLength(), 5);
    EXPECT_EQ(dynamic_cast<TGDIStringField&>(*TC).DefaultVal(), "abc");
}

namespace {

// Records each display callback as one line of text, so a test can compare the whole listing at
// once.
struct TLines : TDispFieldDefProcs {
    QStringList Lines;
    void Clear() override { Lines.clear(); }
    void ShowConstraint(const QString& Ident, const QString& Desc) override { Lines << Ident + ": " + Desc; }
    void ShowDecimalSeparator(QChar Sep) override { Lines << QStringLiteral("sep ") + Sep; }
    void ShowSpecialValues(const QString& Ident, const QString& Val) override { Lines << Ident + " = " + Val; }
};

} // namespace

TEST(GDIField, DefinitionDisplayPerKind)
{
    TLines L;
    auto F = CreateBoundedFloatField("F", "F", "F", 0, 100, 5, 2, gftNormal);
    F->SetDecimalChar(u',');
    F->AddSpecialValue(-200, "--");
    F->DisplayFieldDefinition(L);
    // A bounded float lists the separator, default, bounds and precision using the field's comma
    // and two decimals, then each special value as text = value.
    EXPECT_EQ(L.Lines, QStringList({"sep ,", "Default value: 5,00", "Minimum value: 0,00", "Maximum value: 100,00",
                                    "Precision: 2 decimals", "-- = -200,00"}));

    L.Clear();
    TGDIIntegerField I("I");
    I.SetDecimalChar(u'.');
    // Equal bounds of 3 and 3 produce no bound lines, only the default and the special value.
    I.SetConstraints(3, 3);
    I.AddSpecialValue(7, "seven");
    I.DisplayFieldDefinition(L);
    EXPECT_EQ(L.Lines, QStringList({"sep .", "Default value: 0", "seven = 7"}));

    L.Clear();
    TGDIStringField S("S");
    S.SetDecimalChar(u'.');
    S.DisplayFieldDefinition(L);
    // Unconstrained string and boolean fields start with "Constraints: None", and a true boolean
    // default shows as T.
    EXPECT_EQ(L.Lines, QStringList({"Constraints: None", "sep .", "Default value: "}));

    L.Clear();
    TGDIBooleanField B("B");
    B.SetDecimalChar(u'.');
    B.SetDefaultVal(true);
    B.DisplayFieldDefinition(L);
    EXPECT_EQ(L.Lines, QStringList({"Constraints: None", "sep .", "Default value: T"}));
}
