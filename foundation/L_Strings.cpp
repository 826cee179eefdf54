/*
 * Turns doubles into text and back without the C library locale. ToChars gives a correctly rounded
 * scientific form, and GeneralText and FixedText rework its digits into general or fixed notation
 * with '.' as separator. FormatDot picks one of them by Digits and magnitude, and the public
 * functions add the texts for infinities and NaN and put in the separator. StrToFloatSep checks a
 * number's form itself and hands a copy with '.' to from_chars. The 8-bit helpers map UTF-16 units
 * to Latin-1 bytes, and bytes back through Windows-1252, which DecodeText falls back on when the
 * bytes are not valid UTF-8.
 */
#include "foundation/L_Strings.h"

#include <QLocale>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// The first character of the user's locale's decimal point, or '.' when the locale gives an empty
// text.
QChar DefaultDecimalSeparator()
{
    const QString Sep = QLocale().decimalPoint();
    return Sep.isEmpty() ? QChar(u'.') : Sep.at(0);
}

QString NonFiniteText(double Value)
{
    // The callers pass only non-finite values, so anything that is not NaN is an infinity, signed
    // by Value < 0.
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Locale-independent formatting (printf would follow LC_NUMERIC, which a Qt
// application sets from the environment).
std::string ToChars(double Value, std::chars_format Format, int Precision)
{
    char Buf[400];   // the widest: 309 integer digits of the largest double
    const auto Res = std::to_chars(Buf, Buf + sizeof Buf, Value, Format, Precision);
    return std::string(Buf, Res.ptr);
}

// Drops a leading minus when no digit other than 0 follows (no "-0.00").
void DropNegativeZero(std::string& S)
{
    // The whole text is searched, so "-0.00" becomes "0.00" while "-0.01" keeps its sign.
    if (!S.empty() && S[0] == '-' && S.find_first_of("123456789") == std::string::npos)
        S.erase(0, 1);
}

// General notation with at most 15 significant digits, '.' as separator.
std::string GeneralText(double Value)
{
    // Negative zero compares equal too, so both zeros give "0" with no sign.
    if (Value == 0.0)
        return "0";
    // d.dddddddddddddde[+-]xx: 15 significant digits, correctly rounded.
    const std::string Sci = ToChars(std::fabs(Value), std::chars_format::scientific, 14);
    // Mantissa collects the 15 digits with the point left out.
    std::string Mantissa;
    size_t P = 0;
    for (; P < Sci.size() && Sci[P] != 'e'; ++P)
        if (Sci[P] != '.')
            Mantissa += Sci[P];
    int Exp = 0;
    // P is at 'e'. A '+' is stepped over because from_chars for int takes a leading '-' but not
    // '+'.
    std::from_chars(Sci.data() + P + (Sci[P + 1] == '+' ? 2 : 1), Sci.data() + Sci.size(), Exp);
    // Trailing zeros go, keeping at least one digit: 1.50000000000000e+00 leaves "15".
    while (Mantissa.size() > 1 && Mantissa.back() == '0')
        Mantissa.pop_back();

    std::string Out = Value < 0 ? "-" : "";
    // Exponents -4..14 are written fixed. For 0.000123 (Exp -4, Mantissa "123") the result is "0."
    // + "000" + "123" = "0.000123".
    if (Exp >= -4 && Exp < 15) {
        if (Exp < 0) {
            Out += "0.";
            Out.append(static_cast<size_t>(-Exp - 1), '0');
            Out += Mantissa;
        } else {
            // For 1234.5 (Mantissa "12345", Exp 3) there are 4 integer digits, giving "1234.5".
            // For 1200 (Mantissa "12") zeros fill up to "1200".
            const size_t IntDigits = static_cast<size_t>(Exp) + 1;
            if (Mantissa.size() <= IntDigits) {
                Out += Mantissa;
                Out.append(IntDigits - Mantissa.size(), '0');
            } else {
                Out += Mantissa.substr(0, IntDigits);
                Out += '.';
                Out += Mantissa.substr(IntDigits);
            }
        }
    } else {
        // Scientific form: 1.5e20 gives "1.5E20" and 1.5e-5 gives "1.5E-5". std::to_string writes
        // no '+' and no leading zeros.
        Out += Mantissa[0];
        if (Mantissa.size() > 1) {
            Out += '.';
            Out += Mantissa.substr(1);
        }
        Out += 'E';
        Out += std::to_string(Exp);
    }
    return Out;
}

// Fixed notation as the platform's fixed format writes it: the value's 18
// leading digits (correctly rounded), then rounded to Digits decimals with an
// exact half away from zero (0.125 -> 0.13, -1.25 -> -1.3).
std::string FixedText(double Value, int Digits)
{
    // d.ddddddddddddddddde[+-]xx
    const std::string Sci = ToChars(std::fabs(Value), std::chars_format::scientific, 17);
    const size_t EPos = Sci.find('e');
    // D holds the 18 significant digits with the point removed.
    std::string D = Sci.substr(0, 1) + Sci.substr(2, EPos - 2);
    int Exp = 0;
    std::from_chars(Sci.data() + EPos + (Sci[EPos + 1] == '+' ? 2 : 1), Sci.data() + Sci.size(), Exp);
    // Digits of the value from its integer part on; Point integer digits.
    int Point = Exp + 1;
    // For values below 1, zeros are put in front so that D starts with a single integer digit 0.
    // For 0.00125 (Exp -3) three zeros go in and D reads "000125…" with Point 1.
    if (Point <= 0) {
        D.insert(0, static_cast<size_t>(1 - Point), '0');
        Point = 1;
    }
    // Keep counts the digits up to the last kept decimal. For 0.125 with Digits 2, D is "0125…"
    // and Keep is 3.
    const size_t Keep = static_cast<size_t>(Point + Digits);
    if (D.size() > Keep) {
        // Only the first dropped digit decides, and the sign is added later, so an exact half
        // rounds away from zero: 0.125 becomes "013", that is 0.13.
        const bool Up = D[Keep] >= '5';
        D.resize(Keep);
        size_t I = Keep;
        // The carry runs through nines. For 9.96 with 1 decimal, "99" becomes "00", a '1' is put
        // in front and Point grows to 2, giving "10.0".
        while (Up && I > 0 && D[I - 1] == '9')
            D[--I] = '0';
        if (Up) {
            if (I == 0) {
                D.insert(D.begin(), '1');
                ++Point;
            } else {
                ++D[I - 1];
            }
        }
    } else {
        // When the 18 digits do not reach the last decimal, zeros pad D.
        D.append(Keep - D.size(), '0');
    }
    size_t Lead = 0;
    while (Lead + 1 < static_cast<size_t>(Point) && D[Lead] == '0')
        ++Lead;
    // The sign goes in front of the magnitude's digits. A result made only of zeros loses it again
    // in DropNegativeZero (-0.001 with 2 decimals gives "0.00").
    std::string Out = Value < 0 ? "-" : "";
    Out.append(D, Lead, static_cast<size_t>(Point) - Lead);
    Out += '.';
    // Digits decimals follow the '.'. With Digits 0 the text ends in '.', which FloatToStrFixed
    // removes.
    Out.append(D, static_cast<size_t>(Point), std::string::npos);
    DropNegativeZero(Out);
    return Out;
}

std::string FormatDot(double Value, int Digits)
{
    // The text of the rounded value with no decimals: 2.5 gives "2" and -0.4 gives "0".
    if (Digits == 0) {
        // nearbyint rounds ties to even in the default rounding mode; + 0.0
        // turns a negative zero into a plain zero.
        return ToChars(std::nearbyint(Value) + 0.0, std::chars_format::fixed, 0);
    }
    // Below 1e18 the integer part fits in the 18 digits FixedText keeps. Digits outside 1..17,
    // negative Digits included, fall to general notation.
    if (Digits >= 1 && Digits <= 17 && std::fabs(Value) < 1e18)
        return FixedText(Value, Digits);
    // Fixed notation does not fit 18 digits before the separator: general.
    return GeneralText(Value);
}

} // namespace

QString PadLeft(const QString& S, int Len, QChar Ch)
{
    // A Len at or below the size, negative Len included, returns S unchanged.
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), Ch) + S;
}

QString FloatToStrSep(double Value, QChar Separator, int Digits)
{
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    // FormatDot writes only ASCII, so reading it as Latin-1 is exact, and its only '.' is the
    // separator (general notation uses 'E').
    QString Out = QString::fromLatin1(FormatDot(Value, Digits));
    if (Separator != u'.')
        Out.replace(u'.', Separator);
    return Out;
}

QString FloatToStrFixed(double Value, int Digits)
{
    if (!std::isfinite(Value))
        return NonFiniteText(Value);
    // Unlike FormatDot, Digits 0 goes through FixedText here, so 2.5 gives "3" and not "2".
    if (Digits < 0 || Digits > 17 || std::fabs(Value) >= 1e18)
        return QString::fromLatin1(GeneralText(Value));
    std::string S = FixedText(Value, Digits);
    if (Digits == 0 && !S.empty() && S.back() == '.')
        S.pop_back();
    return QString::fromLatin1(S);
}

QString FloatToStrDigits(double Value, int Digits)
{
    return FloatToStrSep(Value, DefaultDecimalSeparator(), Digits);
}

double StrToFloatSep(const QString& S, QChar Separator, double Default)
{
    const QString T = S.trimmed();
    // Blank text, and text longer than 1000 characters after trimming, give Default.
    if (T.isEmpty() || T.size() > 1000)
        return Default;

    // Check the form and copy it with '.' as separator for from_chars.
    std::string Ascii;
    Ascii.reserve(static_cast<size_t>(T.size()));
    qsizetype I = 0;
    const qsizetype N = T.size();
    bool Negative = false;
    // The sign is kept aside and applied at the end, so Ascii holds no sign; "-0" gives negative
    // zero.
    if (T[I] == u'+' || T[I] == u'-') {
        Negative = T[I] == u'-';
        ++I;
    }
    int MantissaDigits = 0;
    int FirstNonZero = -1;   // index among mantissa digits
    int IntDigits = 0;       // digits before the separator
    bool SeenSeparator = false;
    for (; I < N; ++I) {
        const QChar C = T[I];
        if (C >= u'0' && C <= u'9') {
            if (FirstNonZero < 0 && C != u'0')
                FirstNonZero = MantissaDigits;
            ++MantissaDigits;
            if (!SeenSeparator)
                ++IntDigits;
            Ascii += static_cast<char>(C.unicode());
        } else if (C == Separator && !SeenSeparator) {
            SeenSeparator = true;
            Ascii += '.';
        } else {
            break;
        }
    }
    // At least one mantissa digit is needed: "." or "-e5" give Default.
    if (MantissaDigits == 0)
        return Default;
    long long ExpValue = 0;
    if (I < N && (T[I] == u'e' || T[I] == u'E')) {
        Ascii += 'e';
        ++I;
        bool ExpNegative = false;
        if (I < N && (T[I] == u'+' || T[I] == u'-')) {
            ExpNegative = T[I] == u'-';
            Ascii += static_cast<char>(T[I].unicode());
            ++I;
        }
        int ExpDigits = 0;
        for (; I < N && T[I] >= u'0' && T[I] <= u'9'; ++I, ++ExpDigits) {
            Ascii += static_cast<char>(T[I].unicode());
            // The value stops growing once it reaches 100000, well beyond any double's exponent,
            // so a long run of exponent digits cannot overflow it while Ascii still gets all the
            // digits.
            if (ExpValue < 100000)
                ExpValue = ExpValue * 10 + (T[I].unicode() - u'0');
        }
        if (ExpDigits == 0)
            return Default;
        if (ExpNegative)
            ExpValue = -ExpValue;
    }
    // Anything left over, such as "1.5x" or a thousands separator, gives Default.
    if (I != N)
        return Default;

    double Value = 0.0;
    const char* Begin = Ascii.data();
    const char* End = Begin + Ascii.size();
    const auto [Ptr, Ec] = std::from_chars(Begin, End, Value, std::chars_format::general);
    if (Ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit tells an underflow
        // (read as zero) from an overflow (not a number we can hold).
        if (FirstNonZero < 0)
            return Negative ? -0.0 : 0.0;
        // Decimal exponent of the number's size: "0.0001e-400" gives -400 + (1 - 4) = -403, read
        // as zero; "12e400" gives 400 + 2 = 402, an overflow, so Default.
        const long long Magnitude = ExpValue + (IntDigits - FirstNonZero);
        if (Magnitude < 0)
            return Negative ? -0.0 : 0.0;
        return Default;
    }
    // Any other error, or input that from_chars does not read to the end, gives Default.
    if (Ec != std::errc() || Ptr != End)
        return Default;
    return Negative ? -Value : Value;
}

bool CharToAnsi(QChar C, char& B)
{
    if (C.unicode() < 256) {
        B = static_cast<char>(C.unicode());
        return true;
    }
    B = '?';
    return false;
}

bool UnicodeToAnsi(const QString& S, QByteArray& A)
{
    // One byte per UTF-16 unit, so a surrogate pair becomes two '?'.
    A.resize(S.size());
    bool AllKept = true;
    char* Out = A.data();
    for (qsizetype I = 0; I < S.size(); ++I)
        AllKept = CharToAnsi(S[I], Out[I]) && AllKept;
    return AllKept;
}

QString AnsiToUnicode(const QByteArray& A)
{
    // Windows-1252 for 0x80..0x9F; undefined bytes keep their own value.
    static const char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One character per byte; bytes outside 0x80..0x9F keep their value as a Latin-1 code point.
    QString Out(A.size(), Qt::Uninitialized);
    QChar* D = Out.data();
    for (qsizetype I = 0; I < A.size(); ++I) {
        const unsigned char B = static_cast<unsigned char>(A[I]);
        D[I] = (B >= 0x80 && B < 0xA0) ? QChar(High[B - 0x80]) : QChar(B);
    }
    return Out;
}

QString DecodeText(QByteArrayView ABytes)
{
    QStringDecoder Decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString Text = Decoder(ABytes);
    // The error is checked after the whole piece, so one invalid byte makes the whole piece
    // Windows-1252, not only the bad bytes.
    return Decoder.hasError() ? AnsiToUnicode(ABytes.toByteArray()) : Text;
}
