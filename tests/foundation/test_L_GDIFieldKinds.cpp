/*
 * Tests the text and number helpers and the four typed field kinds. The helper tests cover parsing
 * of integer, float and boolean texts, number formatting, and rounding to a precision. The field
 * tests set values through SetAsFloat, SetAsInteger, SetAsBoolean and SetAsText, then check what
 * is stored and what AsText and AsString show. A refusal throws Exception when no OnError handler
 * is set, goes to the handler as one report when one is set, and is silent under SetIgnoreErrors;
 * in the cases checked, the stored value stays as it was. Messages format their numbers with the
 * process's decimal separator, so the tests that check messages run under the GDIKinds fixture,
 * which pins the C locale.
 */
#include "foundation/L_GDIFactory.h"
#include "foundation/L_GDIFieldKinds.h"

#include "gdi_test_support.h"
#include "locale_test_support.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <cmath>
#include <limits>

namespace {

// Messages show their numbers with the process's separator: pin it.
class GDIKinds : public ::testing::Test {
protected:
    // The current default is saved before the C locale replaces it, so TearDown can put back
    // whatever locale the process had; swapping the two lines would save the C locale instead.
    void SetUp() override
    {
        FSaved = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    // Restoring matters because QLocale::setDefault is process-wide, and later tests in the same
    // run would otherwise inherit the C locale.
    void TearDown() override { QLocale::setDefault(FSaved); }
    QLocale FSaved;
};

// The level field of the examples: 2 decimals, 0..100, -200 shown as "--".
std::unique_ptr<TGDIFloatField> LevelField()
{
    // Messages for this field start with "Level", the bounds are 0 and 100, empty text sets 0, and
    // values keep two decimals, as the tests below check.
    auto F = CreateBoundedFloatField("L", "L", "Level", 0, 100, 0, 2, gftNormal);
    // -200 lies outside the bounds yet is accepted as a special value, and AsText shows it as
    // "--".
    F->AddSpecialValue(-200, "--");
    return F;
}

} // namespace

TEST(GDIHelpers, TryParseInteger)
{
    // On failure the parser still leaves in the out value the digits it took before stopping:
    // "2147483648" fails with 214748364 because the last digit would overflow, "12abc" leaves 12
    // and "" leaves 0. Leading blanks and a sign are taken but trailing blanks are not, and
    // hexadecimal needs one of the prefixes "$", "x", "X" or "0x", so "1F" stops after the 1.
    struct {
        const char* Text;
        bool Ok;
        std::int32_t Value;
    } const Cases[] = {
        {"12", true, 12},         {"  -7", true, -7},        {"+5", true, 5},
        {"$1F", true, 31},        {"x1f", true, 31},         {"X10", true, 16},
        {"0x10", true, 16},       {"0XfF", true, 255},       {"-$10", true, -16},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 214748364}, {"$80000000", false, 0x8000000},
        {"12abc", false, 12},     {"12 ", false, 12},        {"1.5", false, 1},
        {"", false, 0},           {"-", false, 0},           {"$", false, 0},
        {"0x", false, 0},         {"abc", false, 0},         {"1F", false, 1},
    };
    for (const auto& C : Cases) {
        // Seeding with -99 shows that the parser writes V even when it fails, since no case
        // expects -99 back.
        std::int32_t V = -99;
        EXPECT_EQ(TryParseInteger(C.Text, V), C.Ok) << C.Text;
        EXPECT_EQ(V, C.Value) << C.Text;
    }
}

TEST(GDIHelpers, TryParseFloat)
{
    // Only the separator passed in counts as a decimal point, so "1,5" parses with ',' and fails
    // with '.'. Grouping, a second point, a bare sign or exponent, "nan", "inf" and an overflowing
    // "1e400" all fail, while blanks around the number are allowed.
    struct {
        const char* Text;
        char Sep;
        bool Ok;
        double Value;
    } const Cases[] = {
        {"1.5", '.', true, 1.5},   {" -1.5 ", '.', true, -1.5}, {"1,5", ',', true, 1.5},
        {"1e3", '.', true, 1000},  {"2.5E-2", '.', true, 0.025}, {".5", '.', true, 0.5},
        {"5.", '.', true, 5},      {"+7", '.', true, 7},         {"1,5", '.', false, 0},
        {"1.5", ',', false, 0},    {"1,000.5", '.', false, 0},   {"", '.', false, 0},
        {"-", '.', false, 0},      {"1e", '.', false, 0},        {"1.5.2", '.', false, 0},
        {"1e400", '.', false, 0},  {"nan", '.', false, 0},       {"inf", '.', false, 0},
        {"1 2", '.', false, 0},
    };
    for (const auto& C : Cases) {
        double V = -99;
        EXPECT_EQ(TryParseFloat(C.Text, QChar(C.Sep), V), C.Ok) << C.Text;
        // Unlike the integer parser, a failed float parse leaves V untouched at -99.
        EXPECT_DOUBLE_EQ(V, C.Ok ? C.Value : -99) << C.Text;
    }
}

TEST(GDIHelpers, TryParseBooleanFoldsAsciiOnly)
{
    // Words match in any letter case, but a leading blank makes " yes" fail, and only "1" and "0"
    // are accepted as digits.
    struct {
        const char* Text;
        bool Ok;
        bool Value;
    } const Cases[] = {{"T", true, true},   {"true", true, true},    {"YES", true, true},  {"y", true, true},
                       {"1", true, true},   {"f", true, false},      {"False", true, false}, {"NO", true, false},
                       {"n", true, false},  {"0", true, false},      {" yes", false, false}, {"maybe", false, false},
                       {"", false, false},  {"2", false, false}};
    for (const auto& C : Cases) {
        bool V = false;
        EXPECT_EQ(TryParseBoolean(C.Text, V), C.Ok) << C.Text;
        // On failure V is expected to read false.
        EXPECT_EQ(V, C.Ok && C.Value) << C.Text;
    }
}

TEST(GDIHelpers, FormatFieldFloat)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    // Digits -1 gives the shortest text of up to 15 significant digits, as 1/3 shows. Magnitudes
    // from 1E15 up, or below 0.0001, switch to exponent form with "E", no plus sign and no leading
    // zeros, and that form ignores Digits. Fixed digits round the halves 0.125 and 2.5 up to
    // "0.13" and "3", a rounded -0.004 loses its minus sign, and Digits 16 falls back to the
    // shortest form while 15 is kept. NaN and the infinities print as "NAN", "INF" and "-INF".
    struct {
        double Value;
        char Sep;
        int Digits;
        const char* Expected;
    } const Cases[] = {
        {1e50, '.', -1, "1E50"},
        {-1e20, '.', 2, "-1E20"},
        {1.5e-7, '.', -1, "1.5E-7"},
        {0.00005, '.', -1, "5E-5"},
        {0.0001, '.', -1, "0.0001"},
        {123456789012345.0, '.', -1, "123456789012345"},
        {1e15, '.', -1, "1E15"},
        {1e15, '.', 2, "1E15"},
        {123456789012345678.0, '.', -1, "1.23456789012346E17"},
        {0.1, '.', -1, "0.1"},
        {1.0 / 3, '.', -1, "0.333333333333333"},
        {1234.5, ',', -1, "1234,5"},
        {-200, '.', 2, "-200.00"},
        {123.456, '.', 2, "123.46"},
        {0.125, '.', 2, "0.13"},
        {2.5, '.', 0, "3"},
        {0.004, '.', 2, "0.00"},
        {-0.004, '.', 2, "0.00"},
        {0.006, '.', 2, "0.01"},
        {99.999, '.', 2, "100.00"},
        {0.1, '.', 15, "0.100000000000000"},
        {5, '.', 16, "5"},
        {0, '.', 3, "0.000"},
        {0, '.', -1, "0"},
        {NaN, '.', 2, "NAN"},
        {Inf, '.', -1, "INF"},
        {-Inf, '.', 2, "-INF"},
    };
    // The value and digit count are streamed so that a failing case shows which row it was.
    for (const auto& C : Cases)
        EXPECT_EQ(FormatFieldFloat(C.Value, QChar(C.Sep), C.Digits), QString(C.Expected))
            << C.Value << " " << C.Digits;
}

// The typed fields' number texts under each desktop language, with the C
// library's locale and Qt's default locale both set to it: the digits and
// signs of C with the field's or the process's separator in place of ".",
// whatever bytes the C library's own separator takes (two under Pashto).
TEST(GDIHelpers, NumberTextsAreTheSameUnderEveryLocale)
{
    REQUIRE_TEST_LOCALES();
    struct {
        double Value;
        int Digits;
        const char* CText;
    } const Cases[] = {
        {85.25, -1, "85.25"},
        {85.25, 2, "85.25"},
        {-0.0625, -1, "-0.0625"},
        {1e20, -1, "1E20"},
        {-1e20, 2, "-1E20"},
        {1.5e-7, -1, "1.5E-7"},
        {13.5, 2, "13.50"},
        {101.02, 2, "101.02"},
        {86, -1, "86"},
        {88.4, 1, "88.4"},
        {99.999, 2, "100.00"},
        {0.1, 15, "0.100000000000000"},
        {123456789012345678.0, 2, "1.23456789012346E17"},
    };
    // Each pass sets one locale for both the C library and Qt through TScopedLocale, then checks
    // the formatter, a field's text and the messages under it.
    for (const TTestLocale& L : TestLocales()) {
        SCOPED_TRACE(L.Name);
        const TScopedLocale Scope(L);
        ASSERT_TRUE(Scope.Ok()) << "the C library does not take " << L.Name;
        // The field's decimal character is one UTF-16 unit, as "٫" is.
        ASSERT_EQ(L.Separator.size(), 1);
        const QChar Sep = L.Separator.at(0);
        // The process's decimal character must follow the locale just set; it is what a field
        // given no separator of its own uses, as the field checks below show.
        ASSERT_EQ(GDIProcessDecimalChar(), Sep);
        // A text of C as this language writes it.
        const auto Localised = [Sep](const char* ACText) {
            return QString::fromLatin1(ACText).replace(QLatin1Char('.'), Sep).toStdString();
        };
        for (const auto& C : Cases) {
            const std::string Expected = Localised(C.CText);
            EXPECT_EQ(FormatFieldFloat(C.Value, Sep, C.Digits).toStdString(), Expected) << C.Value << " " << C.Digits;
            // With "." asked for, as the settings texts are written.
            EXPECT_EQ(FormatFieldFloat(C.Value, u'.', C.Digits).toStdString(), C.CText) << C.Value << " " << C.Digits;
            TGDIFloatField F(QStringLiteral("V"));
            F.SetPrecision(C.Digits);
            F.SetAsFloat(C.Value);
            // The field was given no separator, so its text uses the process's separator and must
            // match the formatter called with Sep.
            EXPECT_EQ(F.GetAsString().toStdString(), Expected) << C.Value << " " << C.Digits;
        }
        // A typed text in the user's format gives the value back.
        TGDIFloatField Typed(QStringLiteral("V"));
        // The text is built as "85", separator, "25", so it is parsed with the process's
        // separator, whatever character that is.
        Typed.SetAsText(QStringLiteral("85") + Sep + QStringLiteral("25"));
        EXPECT_EQ(Typed.AsFloat(), 85.25);
        // The numbers of messages, two decimals with the process's separator.
        auto Level = LevelField();
        // Refused returns the text of the exception SetAsFloat throws; the field has no OnError
        // handler, so refusals throw.
        const auto Refused = [&](double AValue) {
            return ExceptionText([&] { Level->SetAsFloat(AValue); }).toStdString();
        };
        EXPECT_EQ(Refused(101.02), Localised("Level - Value (101.02) not within bounds (0.00, 100.00)"));
        // -0.0625 shows as "-0.06" because the message formats with the field's two decimals and
        // the process's separator.
        EXPECT_EQ(Refused(-0.0625), Localised("Level - Value (-0.06) not within bounds (0.00, 100.00)"));
    }
}

TEST(GDIHelpers, RoundingTiesToEvenAndLimits)
{
    // RoundToPrecision breaks exact ties to the even digit. 0.125 and 2.5 are exact in binary and
    // go down to 0.12 and 2, while 0.375 and 3.5 go up to 0.38 and 4. Precision -1 returns the
    // value unchanged, and 1e15 + 0.3 at six decimals stays as it is.
    struct {
        double Value;
        int Precision;
        double Expected;
    } const Cases[] = {
        {0.125, 2, 0.12}, {0.375, 2, 0.38}, {2.5, 0, 2},       {3.5, 0, 4},          {-2.5, 0, -2},
        {1.23456, -1, 1.23456},            {1234.5678, 1, 1234.6}, {1e15 + 0.3, 6, 1e15 + 0.3},
        {1234.56789, 3, 1234.568},
    };
    for (const auto& C : Cases)
        EXPECT_DOUBLE_EQ(RoundToPrecision(C.Value, C.Precision), C.Expected) << C.Value << " " << C.Precision;
    // DecimalsForValue lowers the decimals asked for on a large value, from 12 to 10 for
    // 123456789.0, and keeps 30 for 0.5.
    EXPECT_EQ(DecimalsForValue(123456789.0, 12), 10);
    EXPECT_EQ(DecimalsForValue(0.5, 30), 30);
    // NaN, a huge value and a precision of 30 all pass through without change.
    EXPECT_TRUE(std::isnan(RoundToPrecision(std::nan(""), 2)));
    EXPECT_EQ(RoundToPrecision(1e300, 2), 1e300);
    EXPECT_DOUBLE_EQ(RoundToPrecision(0.123456789, 30), 0.123456789);
}

TEST_F(GDIKinds, LevelFieldWithSpecialValueAndBounds)
{
    // -200 is taken even though it is below the lower bound of 0, because it is a special value.
    // AsText gives its text "--", while AsString still formats the number with two decimals.
    auto F = LevelField();
    F->SetAsFloat(-200);
    EXPECT_EQ(F->AsText(), "--");
    EXPECT_EQ(F->AsString(), "-200.00");

    F->SetAsFloat(50);
    // Typing the special text maps back to its value, so this sets -200 again.
    F->SetAsText("--");
    EXPECT_EQ(F->AsFloat(), -200);
    EXPECT_THROW(F->SetAsText("  "), Exception); // blanks are neither a number nor empty
    EXPECT_EQ(F->AsFloat(), -200);
    F->SetAsText("");
    EXPECT_EQ(F->AsFloat(), 0); // the default

    // -150 is outside the bounds and is not a special value, so it throws; the message shows its
    // numbers with the field's two decimals.
    EXPECT_EQ(ExceptionText([&] { F->SetAsFloat(-150); }),
              "Level - Value (-150.00) not within bounds (0.00, 100.00)");
    // The refused value leaves in place the 0 set by the empty text.
    EXPECT_EQ(F->AsFloat(), 0);

    // Bounds are checked on the rounded value: 100.004 rounds to 100.00 and is stored as 100,
    // while 100.006 rounds to 100.01 and is refused just below.
    F->SetAsFloat(100.004);
    EXPECT_EQ(F->AsFloat(), 100);
    F->SetAsFloat(50);
    EXPECT_THROW(F->SetAsFloat(100.006), Exception);
    EXPECT_EQ(F->AsFloat(), 50);
    // NaN is refused too, and 50 stays.
    EXPECT_THROW(F->SetAsFloat(std::nan("")), Exception);
    EXPECT_EQ(F->AsFloat(), 50);

    // Stored values are rounded half to even at two decimals, so 0.125 becomes 0.12 and 0.375
    // becomes 0.38, whereas FormatFieldFloat alone gives "0.13" for 0.125.
    F->SetAsFloat(0.125);
    EXPECT_EQ(F->AsString(), "0.12");
    F->SetAsFloat(0.375);
    EXPECT_EQ(F->AsString(), "0.38");

    // Both lengths are 7, the width of "-200.00", which is wider than "100.00" and "--".
    EXPECT_EQ(F->GetFieldLength(), 7);  // "-200.00"
    EXPECT_EQ(F->GetTextLength(), 7);
    EXPECT_TRUE(F->Constrained());
}

TEST_F(GDIKinds, FloatTextParsingReportsOnceThroughTheBounds)
{
    auto F = LevelField();
    // The field's own separator ',' is used for typed text, while messages keep the process's '.'.
    F->SetDecimalChar(u',');
    TErrorLog Log;
    // With a handler set, errors are handed to it and not thrown.
    F->OnError = Log.Handler();
    F->SetAsText("12,5");
    EXPECT_EQ(F->AsFloat(), 12.5);
    EXPECT_TRUE(Log.Kinds.isEmpty());
    // 150 is out of bounds: exactly one report reaches the handler, the bounds message, and no
    // second one comes for the text.
    F->SetAsText("150");
    EXPECT_EQ(Log.Messages, QStringList({"Level - Value (150.00) not within bounds (0.00, 100.00)"}));
    // With ',' as the separator, "12.5" is not a number. It is reported as geConvertIncompatible,
    // and the 12.5 set before stays.
    F->SetAsText("12.5");
    EXPECT_EQ(Log.Messages.last(), "Level - Text (12.5) is not a valid number");
    EXPECT_EQ(Log.Kinds.last(), geConvertIncompatible);
    EXPECT_EQ(F->AsFloat(), 12.5);
    // The trial handler is gone again and the caller's is back.
    ASSERT_TRUE(F->OnError);
    // Without a handler the same kind of error throws, and OnError is still empty afterwards, so
    // the call leaves no handler of its own behind.
    F->OnError = nullptr;
    EXPECT_THROW(F->SetAsText("abc"), Exception);
    EXPECT_FALSE(F->OnError);
}

TEST_F(GDIKinds, FloatPrecisionAndNotification)
{
    TGDIFloatField Wide("W");
    Wide.SetConstraints(0, 10);
    // 14.9 is stored unchanged even though it is above 10, while 15.1 is refused.
    Wide.SetAsFloat(14.9); // precision -1: tolerance 5
    EXPECT_EQ(Wide.AsFloat(), 14.9);
    EXPECT_THROW(Wide.SetAsFloat(15.1), Exception);

    TGDIFloatField Big("B");
    // Six decimals keep 1e15 + 0.25 exact, since that double needs only two.
    Big.SetPrecision(6);
    Big.SetAsFloat(1e15 + 0.25);
    EXPECT_EQ(Big.AsFloat(), 1e15 + 0.25);

    TGDIFloatField F("F");
    F.SetPrecision(2);
    F.SetAsFloat(3);
    // Modified is cleared so that the next set shows whether a change was recorded.
    F.SetModified(false);
    int Calls = 0;
    F.OnChanged = [&] { ++Calls; };
    // 3.0000001 rounds to 3.00 at two decimals, which equals the stored 3, so OnChanged is not
    // called and Modified stays false.
    F.SetAsFloat(3.0000001);
    EXPECT_EQ(Calls, 0);
    EXPECT_FALSE(F.Modified());
    F.SetAsFloat(3.01);
    EXPECT_EQ(Calls, 1);

    // Precisions of 38 and -38 raise ERangeError and leave the precision at 2.
    EXPECT_THROW(F.SetPrecision(38), ERangeError);
    EXPECT_THROW(F.SetPrecision(-38), ERangeError);
    EXPECT_EQ(F.Precision(), 2);
    F.SetIgnoreErrors(true);
    EXPECT_THROW(F.SetPrecision(38), ERangeError); // not through the error path
    // -5 is within the accepted range, and changing the precision does not round the stored 3.01
    // again.
    F.SetPrecision(-5);
    EXPECT_EQ(F.Precision(), -5);
    EXPECT_DOUBLE_EQ(F.AsFloat(), 3.01); // not rounded again
}

TEST_F(GDIKinds, FloatConversionsToIntegerAndBoolean)
{
    // The long description "Flow" starts each message.
    TGDIFloatField F("F", "F", "Flow");
    TErrorLog Log;
    F.OnError = Log.Handler();
    F.SetAsFloat(2.5);
    // Converting 2.5 returns 2 and reports data loss, with the number shown to two decimals.
    EXPECT_EQ(F.AsInteger(), 2);
    EXPECT_EQ(Log.Messages.last(), "Flow - Converting 2.50 to an integer results in data loss");
    // A value other than 0 or 1 reads as true, but the conversion is reported as losing data.
    EXPECT_TRUE(F.AsBoolean());
    EXPECT_EQ(Log.Messages.last(), "Flow - Converting 2.50 to a boolean results in data loss");
    F.SetAsFloat(1e20);
    // 1e20 does not fit a 32-bit integer, so AsInteger returns 0 and reports geConvertOutOfBounds.
    EXPECT_EQ(F.AsInteger(), 0);
    EXPECT_EQ(Log.Kinds.last(), geConvertOutOfBounds);
    F.SetAsFloat(-7);
    // Clearing the log here shows that the conversions after it report nothing: -7, 1 and true all
    // convert exactly.
    Log.Kinds.clear();
    EXPECT_EQ(F.AsInteger(), -7);
    F.SetAsBoolean(true);
    EXPECT_EQ(F.AsFloat(), 1);
    EXPECT_TRUE(F.AsBoolean());
    EXPECT_TRUE(Log.Kinds.isEmpty());
}

TEST_F(GDIKinds, IntegerBoundsSpecialValuesAndMessages)
{
    TGDIIntegerField F("I", "I", "Count");
    // Bounds of 1 to 1 leave 1 plus the special values as the only allowed set.
    F.SetConstraints(1, 1);
    F.AddSpecialValue(2, "two");
    F.AddSpecialValue(4, "four");
    F.AddSpecialValue(9, ""); // an empty text admits nothing
    // The refusal lists the special values in the order they were added, each as 'text' = value,
    // the empty one included.
    EXPECT_EQ(ExceptionText([&] { F.SetAsInteger(3); }),
              "Count - (3) not in allowed values ('two' = 2; 'four' = 4; '' = 9)");
    // Although 9 appears in the list, it is refused because its text is empty.
    EXPECT_THROW(F.SetAsInteger(9), Exception);
    F.SetAsInteger(4);
    EXPECT_EQ(F.AsText(), "four");
    EXPECT_EQ(F.AsString(), "4");
    // Special texts match in any letter case.
    F.SetAsText("TWO");
    EXPECT_EQ(F.AsInteger(), 2);

    TGDIIntegerField B("B", "B", "Height");
    B.SetConstraints(2, 100);
    EXPECT_EQ(ExceptionText([&] { B.SetAsInteger(120); }), "Height - Value (120) not within bounds (2, 100)");
    TErrorLog Log;
    B.OnError = Log.Handler();
    // With the handler set, the out-of-bounds text gives exactly one report instead of a throw.
    B.SetAsText("120");
    EXPECT_EQ(Log.Messages, QStringList({"Height - Value (120) not within bounds (2, 100)"}));
    // "$40" is hexadecimal 64, inside 2..100.
    B.SetAsText("$40");
    EXPECT_EQ(B.AsInteger(), 64);
    // The field reports "0x200" as not a number and keeps 64.
    B.SetAsText("0x200");
    EXPECT_EQ(Log.Messages.last(), "Height - Text (0x200) is not a valid number");
    EXPECT_EQ(B.AsInteger(), 64);
}

TEST_F(GDIKinds, IntegerFromFractionalText)
{
    TGDIIntegerField F("I", "I", "Count");
    // The ',' separator applies only to typed text: the message below shows 12.50 with the
    // process's '.'.
    F.SetDecimalChar(u',');
    F.SetAsInteger(7);
    EXPECT_EQ(ExceptionText([&] { F.SetAsText("12,5"); }),
              "Count - Converting 12.50 to an integer results in data loss");
    // With no handler the data loss throws, and 7 stays.
    EXPECT_EQ(F.AsInteger(), 7);

    TErrorLog Log;
    F.OnError = Log.Handler();
    // With a handler, the rounded value is stored after the report: "12,5" gives 12 and "13,5"
    // gives 14, so ties go to the even number.
    F.SetAsText("12,5");
    EXPECT_EQ(F.AsInteger(), 12);
    EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertDataLoss}));
    F.SetAsText("13,5");
    EXPECT_EQ(F.AsInteger(), 14);

    F.OnError = nullptr;
    // With IgnoreErrors on and no handler, "2,5" is stored as 2 without a throw.
    F.SetIgnoreErrors(true);
    F.SetAsText("2,5");
    EXPECT_EQ(F.AsInteger(), 2);
}

TEST_F(GDIKinds, IntegerRefusesValuesNoIntegerHolds)
{
    // Each of these values is outside the 32-bit range or not a number at all.
    const double Cases[] = {3e9, -2147483649.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double X : Cases) {
        TGDIIntegerField F("I", "I", "Count");
        F.SetAsInteger(5);
        TErrorLog Log;
        F.OnError = Log.Handler();
        F.SetAsFloat(X);
        // The earlier 5 stays, and exactly one geConvertOutOfBounds report is made.
        EXPECT_EQ(F.AsInteger(), 5) << X;
        EXPECT_EQ(Log.Kinds, QList<TGDIError>({geConvertOutOfBounds})) << X;
    }
    TGDIIntegerField F("I", "I", "Count");
    TErrorLog Log;
    F.OnError = Log.Handler();
    // Text too large for a 32-bit integer is checked against the 32-bit bounds and reported with
    // two decimals, and the field keeps its starting 0.
    F.SetAsText("99999999999");
    EXPECT_EQ(F.AsInteger(), 0);
    EXPECT_EQ(Log.Messages, QStringList({"Count - Value (99999999999.00) not within bounds "
                                         "(-2147483648, 2147483647)"}));
    // A fraction just above INT32_MAX still rounds down to it and is stored.
    F.SetAsFloat(2147483647.4);
    EXPECT_EQ(F.AsInteger(), INT32_MAX);
}

TEST_F(GDIKinds, IntegerBooleanAndLengths)
{
    TGDIIntegerField F("I", "I", "Count");
    TErrorLog Log;
    F.OnError = Log.Handler();
    F.SetAsInteger(5);
    // An integer other than 0 or 1 reads as true and gets a data-loss report.
    EXPECT_TRUE(F.AsBoolean());
    EXPECT_EQ(Log.Messages, QStringList({"Count - Converting 5 to a boolean value results in data loss"}));
    F.SetModified(false);
    // This changes the value from 5 to 0, yet Modified stays false.
    F.SetAsBoolean(false);
    EXPECT_EQ(F.AsInteger(), 0);
    EXPECT_FALSE(F.Modified()); // stored directly

    // An unbounded integer field is 11 wide, the length of "-2147483648".
    EXPECT_EQ(F.GetFieldLength(), 11);
    F.AddSpecialValue(-1, "not measured");
    // The text length counts the special value's text, the 12 characters of "not measured".
    EXPECT_EQ(F.GetTextLength(), 12);
    F.SetConstraints(-200, 5000);
    // With bounds of -200 and 5000, the width drops to 4, the longer of "-200" and "5000".
    EXPECT_EQ(F.GetFieldLength(), 4);
    EXPECT_EQ(TGDIFloatField("F").GetFieldLength(), 16);
}

TEST_F(GDIKinds, EmptyTextSetsTheDefaultExceptOnTextFields)
{
    TGDIIntegerField I("I");
    // For integer and float fields, empty text sets the default value.
    I.SetDefaultVal(17);
    I.SetAsInteger(3);
    I.SetAsText("");
    EXPECT_EQ(I.AsInteger(), 17);

    TGDIFloatField F("F");
    F.SetDefaultVal(1.5);
    F.SetAsFloat(3);
    F.SetAsText("");
    EXPECT_EQ(F.AsFloat(), 1.5);

    TGDIBooleanField B("B");
    B.SetDefaultVal(true);
    EXPECT_FALSE(B.AsBoolean()); // the default alone does not set the value
    // Empty text puts the boolean default true in place.
    B.SetAsText("");
    EXPECT_TRUE(B.AsBoolean());

    TGDIStringField S("S");
    S.SetDefaultVal("x");
    // On a text field, empty text is stored as it is, and the default "x" is not used.
    S.SetAsText("");
    EXPECT_EQ(S.AsString(), "");
}

TEST_F(GDIKinds, TextFieldLengthAndConversions)
{
    TGDIStringField S("S", "S", "Name");
    S.SetConstraints(3);
    TErrorLog Log;
    S.OnError = Log.Handler();
    // The over-long text is cut to 3 characters and reported, and Modified is still false
    // afterwards.
    S.SetAsText("abcd");
    EXPECT_EQ(S.AsString(), "abc");
    EXPECT_FALSE(S.Modified());
    EXPECT_EQ(Log.Messages, QStringList({"Name - Text (abcd) is to long. Maximum length is 3"}));
    // The field length of a text field equals its maximum length.
    EXPECT_EQ(S.GetFieldLength(), 3);

    // A text field stores booleans as "T" and "F".
    S.SetAsBoolean(true);
    EXPECT_EQ(S.AsString(), "T");
    S.SetAsBoolean(false);
    EXPECT_EQ(S.AsString(), "F");

    // Reading text as a boolean matches in any letter case.
    for (const char* T : {"yes", "Yes", "YES", "t"}) {
        S.SetAsText(T);
        EXPECT_TRUE(S.AsBoolean()) << T;
    }
    Log.Messages.clear();
    // An unrecognised word reads as false and is reported.
    S.SetAsText("may");
    EXPECT_FALSE(S.AsBoolean());
    EXPECT_EQ(Log.Messages, QStringList({"Name - Text (may) is not a valid boolean value"}));

    // A maximum length below 1 is refused with this message, and the old limit of 3 stays.
    EXPECT_EQ(ExceptionText([&] { S.SetConstraints(0); }),
              "Name - TGDIStringField.SetConstraints - Text must have length of at least 1.");
    EXPECT_EQ(S.MaxLength(), 3);

    TGDIStringField N("N", "N", "Num");
    N.SetDecimalChar(u',');
    N.OnError = Log.Handler();
    struct {
        const char* Text;
        std::int32_t Int;
        double Float;
        TGDIError Kind; // geFieldSettingsNotValid: nothing reported
    } const Cases[] = {
        {"12", 12, 12, geFieldSettingsNotValid},
        {"$10", 16, 0, geFieldSettingsNotValid},
        {"12,5", 12, 12.5, geConvertDataLoss},
        {"13,5", 14, 13.5, geConvertDataLoss},
        {"12abc", 12, 0, geConvertIncompatible},
        {"1e20", 0, 1e20, geConvertOutOfBounds},
    };
    // Each row sets the text, clears the log and converts. "$10" reads as integer 16 but as float
    // 0, "13,5" rounds to 14, "12abc" gives its leading 12 with an incompatible report, and "1e20"
    // gives 0 as out of bounds.
    for (const auto& C : Cases) {
        N.SetAsText(C.Text);
        Log.Kinds.clear();
        EXPECT_EQ(N.AsInteger(), C.Int) << C.Text;
        // value(0, ...) reads the first report, or the sentinel when nothing was reported.
        EXPECT_EQ(Log.Kinds.value(0, geFieldSettingsNotValid), C.Kind) << C.Text;
        EXPECT_EQ(N.AsFloat(), C.Float) << C.Text;
    }
    // The float is written with the field's ',' separator, and an integer without decimals.
    N.SetAsFloat(1234.5);
    EXPECT_EQ(N.AsString(), "1234,5");
    N.SetAsInteger(-3);
    EXPECT_EQ(N.AsString(), "-3");
    // Without SetConstraints, the field length is 255.
    EXPECT_EQ(N.GetFieldLength(), 255);
}

TEST_F(GDIKinds, BooleanField)
{
    TGDIBooleanField B("B", "B", "Flag");
    TErrorLog Log;
    B.OnError = Log.Handler();
    // 2 is neither 0 nor 1, so it is stored as true with a data-loss report.
    B.SetAsInteger(2);
    EXPECT_TRUE(B.AsBoolean());
    B.SetAsFloat(0.5);
    // 0.5 is reported, while 0 stores false without a report, as the three logged messages
    // confirm.
    B.SetAsFloat(0);
    EXPECT_FALSE(B.AsBoolean());
    B.SetAsText("maybe");
    EXPECT_EQ(Log.Messages, QStringList({"Flag - Converting 2 to a boolean value results in data loss",
                                         "Flag - Converting 0.50 to a boolean results in data loss",
                                         "Flag - Text (maybe) is not a valid boolean value"}));
    B.SetAsText("yes");
    // A boolean field's text is "T" or "F", and its integer is 1 or 0.
    EXPECT_EQ(B.AsText(), "T");
    EXPECT_EQ(B.AsInteger(), 1);
    B.SetDefaultVal(false);
    B.SetModified(false);
    // SetToDefault changes true to false yet leaves Modified false, and IsDefault then holds.
    B.SetToDefault();
    EXPECT_FALSE(B.AsBoolean());
    EXPECT_FALSE(B.Modified());
    EXPECT_TRUE(B.IsDefault());
    EXPECT_EQ(B.GetTextLength(), 1);
}

TEST_F(GDIKinds, IgnoredErrorsLeaveTheSpecifiedValue)
{
    auto F = LevelField();
    // Under IgnoreErrors, an out-of-bounds value and junk text both keep 50, with neither a throw
    // nor a report.
    F->SetIgnoreErrors(true);
    F->SetAsFloat(50);
    F->SetAsText("500");
    EXPECT_EQ(F->AsFloat(), 50);
    F->SetAsText("junk");
    EXPECT_EQ(F->AsFloat(), 50);

    TGDIStringField S("S");
    S.SetConstraints(2);
    S.SetIgnoreErrors(true);
    // An over-long text is still cut to the maximum length and stored rather than refused.
    S.SetAsText("xyz");
    EXPECT_EQ(S.AsString(), "xy");
}
