/*
 * Checks the number texts of the strings unit, using tables of value, Digits and expected text.
 * FloatToStrSep and FloatToStrDigits format a double, where negative Digits selects general
 * notation with 15 significant digits and other Digits select fixed notation. StrToFloatSep reads
 * a whole text back and returns its default on anything else. The decimal separator is either
 * passed per call or taken from the default QLocale, never from the C library locale. The last
 * tests cover PadLeft and the 8-bit text conversions, where a character with no 8-bit form becomes
 * '?'.
 */
#include "foundation/L_Strings.h"
#include "foundation/L_GDIFieldKinds.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Puts a comma-separator locale in place for the test and restores it.
class CommaLocale {
public:
    // The old default is saved before the switch so that the destructor can restore it, also when
    // a failed ASSERT ends the test early.
    CommaLocale() : FOld(QLocale()) { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~CommaLocale() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

// One row of the format table: a Digits below 0 selects general notation.
struct FormatCase {
    double Value;
    int Digits;
    const char* Text;
};

TEST(StringsFormat, TableWithPointSeparator)
{
    // Digits 0 ties to even while positive Digits round an exact half away from zero, so 2.5 gives
    // "2" but 0.125 with 2 gives "0.13". A negative value that rounds to zero prints without a
    // sign: -0.004 gives "0.00" but -0.005 gives "-0.01". Digits 0 stays plain even for 1e20,
    // while 1e20 with 2 decimals falls back to "1E20".
    const FormatCase Cases[] = {
        // Digits 0: ties to even, plain integer, no negative zero.
        {2.5, 0, "2"}, {3.5, 0, "4"}, {-2.5, 0, "-2"}, {-0.4, 0, "0"}, {2.6, 0, "3"},
        {1e20, 0, "100000000000000000000"},
        // Fixed notation with exactly Digits decimals.
        {1.5, 3, "1.500"}, {0.1, 17, "0.10000000000000001"},
        {-0.0001, 2, "0.00"}, {1234567.891, 2, "1234567.89"},
        // An exact half rounds away from zero; a value just below a half
        // (2.675 is 2.67499999...) rounds down; carries reach the front.
        {0.125, 2, "0.13"}, {85.25, 1, "85.3"}, {-1.25, 1, "-1.3"}, {0.5, 1, "0.5"},
        {2.675, 2, "2.67"}, {9.96, 1, "10.0"}, {-99.95, 1, "-100.0"}, {0.0005, 3, "0.001"},
        {0.0, 3, "0.000"}, {-0.004, 2, "0.00"}, {-0.005, 2, "-0.01"}, {5e-5, 17, "0.00005000000000000"},
        {123456789012345.125, 2, "123456789012345.13"}, {999999999999999999.0, 1, "1E18"},
        // Fixed notation too wide for 18 digits falls back to general.
        {1e20, 2, "1E20"},
        // General notation: 15 significant digits, trailing zeros dropped.
        {0.0, -1, "0"}, {1.5, -1, "1.5"}, {-2.0, -1, "-2"}, {100.0, -1, "100"},
        {0.1, -1, "0.1"}, {1.0 / 3.0, -1, "0.333333333333333"},
        {0.0001, -1, "0.0001"}, {0.00012345, 18, "0.00012345"}, {1e-5, -1, "1E-5"},
        {1.5e-7, -1, "1.5E-7"}, {-1.5e-7, -1, "-1.5E-7"},
        {999999999999999.0, -1, "999999999999999"}, {1e15, -1, "1E15"},
        {1e20, -1, "1E20"}, {123456789012345678.0, -1, "1.23456789012346E17"},
        {9999999999999999.0, -1, "1E16"},   // rounding to 15 digits moves the exponent
        {1.7976931348623157e308, -1, "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), -1, "4.94065645841247E-324"},
    };
    // The streamed value and Digits identify the failing row.
    for (const auto& C : Cases)
        EXPECT_EQ(FloatToStrSep(C.Value, u'.', C.Digits), QString::fromLatin1(C.Text))
            << C.Value << " digits " << C.Digits;
}

// NaN and both infinities give the same upper-case text for general, integer and fixed Digits.
TEST(StringsFormat, NonFiniteValues)
{
    for (int Digits : {-1, 0, 3}) {
        EXPECT_EQ(FloatToStrSep(std::numeric_limits<double>::quiet_NaN(), u'.', Digits), "NAN");
        EXPECT_EQ(FloatToStrSep(std::numeric_limits<double>::infinity(), u'.', Digits), "INF");
        EXPECT_EQ(FloatToStrSep(-std::numeric_limits<double>::infinity(), u'.', Digits), "-INF");
    }
}

// FloatToStrDigits takes its separator from the default QLocale, here the German comma, while
// FloatToStrSep uses only the character it is given.
TEST(StringsFormat, SeparatorIsPerCallAndDefaultFollowsLocale)
{
    CommaLocale Comma;
    EXPECT_EQ(FloatToStrDigits(1.5, 3), "1,500");
    EXPECT_EQ(FloatToStrDigits(2.5, 0), "2");
    EXPECT_EQ(FloatToStrDigits(3.5, 0), "4");
    EXPECT_EQ(FloatToStrDigits(1.5e-7, -1), "1,5E-7");
    EXPECT_EQ(FloatToStrSep(1.5, u'.', 3), "1.500");
    // A semicolon shows that the separator can be any character, not only a point or a comma.
    EXPECT_EQ(FloatToStrSep(1.5, u';', -1), "1;5");
    // A separator call leaves the process default alone.
    EXPECT_EQ(FloatToStrDigits(0.25, -1), "0,25");
    // Parsing with an explicit separator works against the German default either way.
    EXPECT_EQ(StrToFloatSep("1.5", u'.', 0), 1.5);
    EXPECT_EQ(StrToFloatSep("1,5", u',', 0), 1.5);
}

TEST(StringsFormat, IgnoresTheCLocale)
{
    // Qt applications set LC_NUMERIC from the environment; the conversions
    // must not pick up its separator. scripts/install-deps generates the
    // program's users' own locale.
    struct TRestore {
        // The name is copied because the text that setlocale returns may be overwritten by the
        // next call to setlocale.
        std::string Old = std::setlocale(LC_NUMERIC, nullptr);
        ~TRestore() { std::setlocale(LC_NUMERIC, Old.c_str()); }
    } Restore;
    // An ASSERT, so that a machine without the locale fails here instead of passing the checks
    // below without testing anything.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "sv_SE.UTF-8"), nullptr)
        << "the sv_SE.UTF-8 locale is missing: run scripts/install-deps";
    // With the C library's separator now a comma, a conversion that used it would fail the
    // point-separator checks below.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    EXPECT_EQ(FloatToStrSep(1.5, u'.', 3), "1.500");
    EXPECT_EQ(FloatToStrSep(0.125, u'.', 2), "0.13");
    EXPECT_EQ(FloatToStrSep(1.5e-7, u'.', -1), "1.5E-7");
    EXPECT_EQ(StrToFloatSep("2.25", u'.', 0), 2.25);
    // The typed fields' texts as well.
    EXPECT_EQ(FormatFieldFloat(85.25, u'.', 1), "85.3");
    EXPECT_EQ(FormatFieldFloat(1.5e-7, u'.', -1), "1.5E-7");
}

// StrToFloatSep accepts only a whole decimal number with the given separator. Surrounding blanks,
// a sign, an exponent and a missing integer or fraction part are allowed; hex, inf, nan, stray
// characters and a second separator give the default.
TEST(StringsParse, TableOfTexts)
{
    struct Case {
        const char* Text;
        char16_t Sep;
        double Default;
        double Expected;
    };
    // Overflow gives the default, but underflow and a zero mantissa with a huge exponent read as
    // 0.
    const Case Cases[] = {
        {"1.5", u'.', 0, 1.5},
        {"1,5", u'.', 0, 0},
        {"1,5", u',', 0, 1.5},
        {"1.5", u',', 9, 9},
        {"", u'.', 7, 7},
        {"   ", u'.', 7, 7},
        {" -2.5 ", u'.', 0, -2.5},
        {"+3", u'.', 0, 3},
        {"1E20", u'.', 0, 1e20},
        {"1.5e-7", u'.', 0, 1.5e-7},
        {"-1.5E+3", u'.', 0, -1500},
        {".5", u'.', 0, 0.5},
        {"5.", u'.', 0, 5},
        {"abc", u'.', 4, 4},
        {"1.5x", u'.', 4, 4},
        {"1.2.3", u'.', 4, 4},
        {"1 000", u'.', 4, 4},
        {"1e", u'.', 4, 4},
        {"-", u'.', 4, 4},
        {".", u'.', 4, 4},
        {"0x10", u'.', 4, 4},
        {"inf", u'.', 4, 4},
        {"nan", u'.', 4, 4},
        {"1e400", u'.', 4, 4},          // overflow
        {"-1e400", u'.', 4, 4},
        {"1e-400", u'.', 4, 0},         // underflow reads as zero
        {"0.000e999999", u'.', 4, 0},
    };
    // The text is quoted in the message, so that a failing empty or blank text can still be told
    // apart.
    for (const auto& C : Cases)
        EXPECT_EQ(StrToFloatSep(QString::fromLatin1(C.Text), QChar(C.Sep), C.Default), C.Expected)
            << '"' << C.Text << '"';
}

// A value written in general notation has 15 significant digits, so reading it back may be off by
// a relative 1e-14. Fixed text with 17 decimals comes back closer.
TEST(StringsParse, RoundTripsGeneralAndFixedText)
{
    for (double V : {0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 1e-5, 6.02214076e23, -1.5e300,
                     123456.789012345}) {
        // The default -99 is far from every test value, so a text that fails to parse shows as a
        // mismatch.
        const double Back = StrToFloatSep(FloatToStrSep(V, u'.', -1), u'.', -99);
        EXPECT_NEAR(Back, V, std::fabs(V) * 1e-14) << V;
        // For V = 0 the relative term is 0, so only the absolute 1e-17 remains as tolerance.
        EXPECT_NEAR(StrToFloatSep(FloatToStrSep(V, u'.', 17), u'.', -99), V, std::fabs(V) * 1e-15 + 1e-17)
            << V;
    }
}

// PadLeft fills on the left up to the width; a longer text or a negative width leaves the text as
// it is.
TEST(StringsText, PadLeft)
{
    EXPECT_EQ(PadLeft("7", 3, u'0'), "007");
    EXPECT_EQ(PadLeft("1234", 3, u'0'), "1234");
    EXPECT_EQ(PadLeft("", 2, u' '), "  ");
    EXPECT_EQ(PadLeft("ab", -1, u' '), "ab");
}

// CharToAnsi writes '?' and returns false for a character with no 8-bit form; UnicodeToAnsi does
// the same per code unit, so its output has as many bytes as the input has code units.
TEST(StringsText, AnsiConversions)
{
    char B = 0;
    EXPECT_TRUE(CharToAnsi(QChar(0xE9), B));
    EXPECT_EQ(static_cast<unsigned char>(B), 0xE9);
    EXPECT_FALSE(CharToAnsi(QChar(0x20AC), B));
    EXPECT_EQ(B, '?');

    QByteArray A;
    EXPECT_TRUE(UnicodeToAnsi(QString(QChar(0xE9)), A));
    EXPECT_EQ(A, QByteArray("\xE9"));
    EXPECT_FALSE(UnicodeToAnsi(QString(QChar(0x20AC)), A));
    EXPECT_EQ(A, QByteArray("?"));
    // A surrogate pair is two code units: two question marks, same length.
    const QString Mixed = QStringLiteral("a\u00C5") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
    EXPECT_FALSE(UnicodeToAnsi(Mixed, A));
    EXPECT_EQ(A, QByteArray("a\xC5??z"));
    // An empty input converts with success to an empty array.
    EXPECT_TRUE(UnicodeToAnsi(QString(), A));
    EXPECT_TRUE(A.isEmpty());
    // Embedded NUL passes through.
    EXPECT_TRUE(UnicodeToAnsi(QString(QChar(0)), A));
    // One byte of output shows the NUL is kept as a character and not taken as an end.
    EXPECT_EQ(A.size(), 1);
}

TEST(StringsText, AnsiToUnicodeIsWindows1252)
{
    const QByteArray In("A\x80\x81\x8A\x8D\x8F\x90\x99\x9D\x9F\xA0\xE5\xFF", 13);
    const QString Out = AnsiToUnicode(In);
    const char16_t Expected[] = {u'A', 0x20AC, 0x0081, 0x0160, 0x008D, 0x008F, 0x0090,
                                 0x2122, 0x009D, 0x0178, 0x00A0, 0x00E5, 0x00FF};
    // The output must have one code unit per input byte, so the loop can compare position by
    // position.
    ASSERT_EQ(Out.size(), 13);
    for (int I = 0; I < 13; ++I)
        EXPECT_EQ(Out[I].unicode(), Expected[I]) << I;
    // Swedish letters survive a round trip through the 8-bit writer.
    QByteArray A;
    // These letters all have an 8-bit form, so writing succeeds and reading back gives the same
    // text.
    const QString Swedish = QStringLiteral("Mätt åäö ÅÄÖ");
    ASSERT_TRUE(UnicodeToAnsi(Swedish, A));
    EXPECT_EQ(AnsiToUnicode(A), Swedish);
}

} // namespace
