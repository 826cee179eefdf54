/*
 * Checks how fields write their settings as INI text under a [GDIDEF] section and read them back,
 * and how the factory functions build fields. Each settings test writes a field's settings with
 * SettingsAsString, then rebuilds a field with CreateField or reconfigures one with
 * SetSettingsAsString, and compares the results. Errors go to a TErrorLog handler set on OnError;
 * without a handler they raise, and ExceptionText captures the message.
 */
#include "foundation/L_GDIFactory.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

TEST(GDISettings, IntegerFieldWritesWidenedBoundsAndReadsBackEqual)
{
    auto F = CreateIntegerField("N", "N", "Number", 0, gftNormal);
    F->SetConstraints(0, 100);
    // The special value -200 lies below the bounds, so the written IMIN and RMIN widen to -200
    // while the special value itself is not written; MAXLENGTH=4 is the width of "-200".
    F->AddSpecialValue(-200, "--");
    const QString Text = F->SettingsAsString();
    EXPECT_EQ(Text, "[GDIDEF]\r\nDEFVAL=0\r\nIMIN=-200\r\nIMAX=100\r\nRMIN=-200\r\nRMAX=100\r\nMAXLENGTH=4\r\n\r\n");

    // A field built by CreateField is protected and read-only, and has no special values because
    // the text holds none, yet it writes the same text again.
    std::unique_ptr<TGDIField> Made = CreateField(gdtInteger, "N", Text);
    auto* Back = dynamic_cast<TGDIIntegerField*>(Made.get());
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->DataType(), gdtInteger);
    EXPECT_TRUE(Back->Constrained());
    EXPECT_EQ(Back->MinValue(), -200);
    EXPECT_EQ(Back->MaxValue(), 100);
    EXPECT_EQ(Back->DefaultVal(), 0);
    EXPECT_EQ(Back->AsInteger(), 0);
    EXPECT_TRUE(Back->SpecialValues().empty());
    EXPECT_EQ(Back->FieldType(), gftProtected);
    EXPECT_TRUE(Back->ReadOnly());
    EXPECT_EQ(Back->SettingsAsString(), Text);
}

TEST(GDISettings, TextPerKind)
{
    struct TCase {
        std::function<std::unique_ptr<TGDIField>()> Make;
        const char* Expected;
    };
    // Each case pairs a field set-up with the exact text it must write. MAXLENGTH follows the
    // widest bound at the field's precision, e.g. "-2000000000.0000" has 16 characters and
    // "-2147483648.00" has 14. Floats with bounds inside the Integer range also write IMIN and
    // IMAX, but a bound at the Integer minimum leaves them out.
    const TCase Cases[] = {
        {[] { return std::make_unique<TGDIFloatField>("F"); },
         "[GDIDEF]\r\nDEFVAL=0\r\nMAXLENGTH=16\r\nPRECISION=-1\r\n\r\n"},
        {[] {
             // Bounds of ±1e50 are written in exponent form, and MAXLENGTH=5 is the width of
             // "-1E50".
             auto F = std::make_unique<TGDIFloatField>("F");
             F->SetConstraints(-1e50, 1e50);
             return F;
         },
         "[GDIDEF]\r\nDEFVAL=0\r\nRMIN=-1E50\r\nRMAX=1E50\r\nMAXLENGTH=5\r\nPRECISION=-1\r\n\r\n"},
        {[] {
             // The comma decimal char does not change the text, and the special value -2e9 pulls
             // both RMIN and IMIN down to -2000000000.
             auto F = CreateBoundedFloatField("F", "F", "F", -1e9, 1e9, 0.5, 4, gftNormal);
             F->SetDecimalChar(u',');
             F->AddSpecialValue(-2e9, "none");
             return F;
         },
         "[GDIDEF]\r\nDEFVAL=0.5\r\nRMIN=-2000000000\r\nRMAX=1000000000\r\nIMIN=-2000000000\r\n"
         "IMAX=1000000000\r\nMAXLENGTH=16\r\nPRECISION=4\r\n\r\n"},
        {[] { return CreateBoundedFloatField("F", "F", "F", -2147483648.0, 10, 0, 2, gftNormal); },
         "[GDIDEF]\r\nDEFVAL=0\r\nRMIN=-2147483648\r\nRMAX=10\r\nMAXLENGTH=14\r\nPRECISION=2\r\n\r\n"},
        {[] { return CreateStringField("S", "S", "S", 20, "abc", gftNormal); },
         "[GDIDEF]\r\nDEFVAL=abc\r\nMAXLENGTH=20\r\n\r\n"},
        {[] { return std::make_unique<TGDIStringField>("S"); }, "[GDIDEF]\r\nDEFVAL=\r\n\r\n"},
        {[] {
             // A true boolean default is written as 1, with MAXLENGTH=1.
             auto B = std::make_unique<TGDIBooleanField>("B");
             B->SetDefaultVal(true);
             return B;
         },
         "[GDIDEF]\r\nDEFVAL=1\r\nMAXLENGTH=1\r\n\r\n"},
        {[] { return std::make_unique<TGDIIntegerField>("I"); }, "[GDIDEF]\r\nDEFVAL=0\r\nMAXLENGTH=11\r\n\r\n"},
    };
    for (const TCase& C : Cases) {
        auto F = C.Make();
        EXPECT_EQ(F->SettingsAsString(), QString(C.Expected));
        // A field set up from the text writes the same text again.
        auto Back = CreateField(F->DataType(), "X", F->SettingsAsString());
        EXPECT_EQ(Back->SettingsAsString(), QString(C.Expected));
    }
}

TEST(GDISettings, ReaderTakesAnyIniTextAndFallsBack)
{
    TGDIFloatField F("F");
    // Comment lines and other sections are skipped, and section and key names match regardless of
    // case, with spaces around them trimmed. Only the [gdidef] keys apply, so the bounds become -3
    // and 7 rather than the 5 and 6 from [Other].
    F.SetSettingsAsString("; comment\n[Other]\nRMIN=5\nRMAX=6\n[gdidef]\n  imin = -3 \nIMAX=7\nprecision=1\n");
    EXPECT_TRUE(F.Constrained());
    EXPECT_EQ(F.MinValue(), -3);
    EXPECT_EQ(F.MaxValue(), 7);
    EXPECT_EQ(F.Precision(), 1);

    // Without bound keys the field is no longer constrained; unreadable
    // numbers keep the current setting.
    F.SetSettingsAsString("[GDIDEF]\r\nDEFVAL=abc\r\nPRECISION=x\r\n");
    EXPECT_FALSE(F.Constrained());
    EXPECT_EQ(F.DefaultVal(), 0);
    EXPECT_EQ(F.Precision(), 1);

    // RMAX=oops cannot be read, so MaxValue keeps the earlier 7 while RMIN sets MinValue to 2.5.
    F.SetSettingsAsString("[GDIDEF]\r\nRMIN=2.5\r\nRMAX=oops\r\nDEFVAL=3.25\r\n");
    EXPECT_EQ(F.MinValue(), 2.5);
    EXPECT_EQ(F.MaxValue(), 7);
    EXPECT_EQ(F.DefaultVal(), 3.25);
    EXPECT_DOUBLE_EQ(F.AsFloat(), 3.2); // set with the precision the field has at that moment

    F.SetSettingsAsString("not ini at all");
    EXPECT_FALSE(F.Constrained());

    TGDIBooleanField B("B");
    // Any non-zero DEFVAL reads as true. Reading settings changes only the default, not the
    // current value, and the string field below shows the same.
    B.SetSettingsAsString("[GDIDEF]\nDEFVAL=7\n");
    EXPECT_TRUE(B.DefaultVal());
    EXPECT_FALSE(B.AsBoolean());

    TGDIStringField S("S");
    S.SetAsText("current");
    S.SetSettingsAsString("[GDIDEF]\r\nDEFVAL=new default\r\n");
    EXPECT_EQ(S.DefaultVal(), "new default");
    EXPECT_EQ(S.AsString(), "current");
    EXPECT_FALSE(S.Constrained());
}

// Bounds out of order are an error; bounds beyond the Integer range, in
// either position, are written without Integer bounds (and converted to no
// Integer).
TEST(GDISettings, FloatBoundsOutOfOrderOrBeyondTheIntegerRange)
{
    // Both texts put the lower bound above the upper one, once with float keys and once with
    // integer keys.
    const char* Inverted[] = {"[GDIDEF]\r\nRMIN=3000000000\r\nRMAX=14\r\n\r\n",
                              "[GDIDEF]\r\nIMIN=20\r\nIMAX=-5\r\n\r\n"};
    for (const char* Text : Inverted) {
        TGDIFloatField F("F", "F", "Level");
        TErrorLog Log;
        F.OnError = Log.Handler();
        F.SetSettingsAsString(Text);
        // Exactly one geFieldSettingsNotValid error is reported, with the long description as its
        // prefix, and the field is left unconstrained like a fresh float field.
        ASSERT_EQ(Log.Kinds, QList<TGDIError>{geFieldSettingsNotValid}) << Text;
        EXPECT_TRUE(Log.Messages[0].startsWith("Level - ")) << Log.Messages[0].toStdString();
        EXPECT_TRUE(Log.Messages[0].contains(" is above ")) << Log.Messages[0].toStdString();
        EXPECT_FALSE(F.Constrained()) << Text;
        EXPECT_EQ(F.SettingsAsString(), "[GDIDEF]\r\nDEFVAL=0\r\nMAXLENGTH=16\r\nPRECISION=-1\r\n\r\n");
        // Without a handler the error is raised.
        TGDIFloatField G("G", "G", "Level");
        EXPECT_TRUE(ExceptionText([&] { G.SetSettingsAsString(Text); }).startsWith("Level - ")) << Text;
    }

    const struct {
        double Lo, Hi;
        const char* Bounds;
    } Wide[] = {
        {3e9, 14, "RMIN=3000000000\r\nRMAX=14\r\n"},
        {-5, -3e9, "RMIN=-5\r\nRMAX=-3000000000\r\n"},
        {-3e9, 3e9, "RMIN=-3000000000\r\nRMAX=3000000000\r\n"},
        {2147483647.0, 2147483647.0, "RMIN=2147483647\r\nRMAX=2147483647\r\n"},
    };
    // SetConstraints accepts these pairs, even with the lower bound above the upper one, and
    // writes only RMIN and RMAX. The first pair writes the same bounds that Inverted[0] rejects
    // when read.
    for (const auto& C : Wide) {
        TGDIFloatField F("F");
        F.SetConstraints(C.Lo, C.Hi);
        const QString Text = F.SettingsAsString();
        EXPECT_TRUE(Text.contains(C.Bounds)) << Text.toStdString();
        EXPECT_FALSE(Text.contains("IMIN")) << Text.toStdString();
    }
}

TEST(GDISettings, FloatsAlwaysUseThePoint)
{
    // The settings text uses the point whatever the decimal char. Reading it back into a field
    // with a comma decimal char restores every value exactly.
    auto F = CreateBoundedFloatField("F", "F", "F", -0.5, 1.25, 0.75, 3, gftNormal);
    F->SetDecimalChar(u',');
    const QString Text = F->SettingsAsString();
    EXPECT_TRUE(Text.contains("DEFVAL=0.75\r\n")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("RMIN=-0.5\r\nRMAX=1.25\r\nIMIN=0\r\nIMAX=1\r\n")) << Text.toStdString();
    TGDIFloatField Back("B");
    Back.SetDecimalChar(u',');
    Back.SetSettingsAsString(Text);
    EXPECT_EQ(Back.MinValue(), -0.5);
    EXPECT_EQ(Back.MaxValue(), 1.25);
    EXPECT_EQ(Back.DefaultVal(), 0.75);
    EXPECT_EQ(Back.Precision(), 3);
}

TEST(GDIFactory, FactoriesSetUpTheirFields)
{
    // The third factory argument is the long description, and it prefixes the error messages
    // below.
    auto S = CreateStringField("NAME", "Name", "Element name", 10, "unnamed", gftNormal);
    EXPECT_EQ(S->AsString(), "unnamed");
    EXPECT_EQ(S->MaxLength(), 10);
    EXPECT_FALSE(S->ReadOnly());
    EXPECT_EQ(S->ShortDesc(), "Name");
    EXPECT_EQ(S->LongDesc(), "Element name");
    // A maximum length of 0, or a default longer than the maximum length, raises at once because
    // no handler is set.
    EXPECT_EQ(ExceptionText([] { CreateStringField("S", "S", "Short", 0, "", gftNormal); }),
              "Short - TGDIStringField.SetConstraints - Text must have length of at least 1.");
    EXPECT_EQ(ExceptionText([] { CreateStringField("S", "S", "Short", 2, "abc", gftNormal); }),
              "Short - Text (abc) is to long. Maximum length is 2");

    auto I = CreateIntegerField("I", "I", "I", -5, gftCalculated);
    EXPECT_EQ(I->AsInteger(), -5);
    EXPECT_FALSE(I->Constrained());
    EXPECT_TRUE(I->ReadOnly());

    auto F = CreateFloatField("F", "F", "F", 1.23456, 2, gftNormal);
    EXPECT_EQ(F->AsFloat(), 1.23456); // set before the precision
    EXPECT_EQ(F->Precision(), 2);
    EXPECT_FALSE(F->Constrained());

    auto BF = CreateBoundedFloatField("B", "B", "B", 0, 10, 50, 1, gftNormal);
    EXPECT_EQ(BF->AsFloat(), 50); // the default is not tested against the bounds
    EXPECT_EQ(BF->MaxValue(), 10);
    EXPECT_TRUE(BF->Constrained());

    // With empty settings text, the field name also becomes the long description, and the value is
    // 0.
    auto G = CreateField(gdtInteger, "COUNT", "");
    EXPECT_EQ(G->FieldName(), "COUNT");
    EXPECT_EQ(G->LongDesc(), "COUNT");
    EXPECT_EQ(G->AsInteger(), 0);
    EXPECT_FALSE(G->Constrained());
    EXPECT_EQ(G->FieldType(), gftProtected);
    EXPECT_TRUE(G->ReadOnly());
    // A data type outside the known kinds, such as 9, gives a string field.
    EXPECT_EQ(CreateField(TGDIDataType(9), "X", "")->DataType(), gdtString);
    EXPECT_EQ(CreateField(gdtBoolean, "X", "")->DataType(), gdtBoolean);
    EXPECT_EQ(CreateField(gdtFloat, "X", "")->DataType(), gdtFloat);
}
