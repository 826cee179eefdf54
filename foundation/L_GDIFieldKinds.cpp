/*
 * Implements the text, integer, floating-point and Boolean field kinds and the parsing and
 * formatting they share, none of which depends on the C library's locale. Setters lead into the
 * kind's own setter (SetAsText, SetAsInteger, SetAsFloat or SetAsBoolean), which checks length,
 * bounds or special values, stores the value and calls Changed when it differs. Each problem goes
 * through TGDIField::Error, so OnError and IgnoreErrors decide whether a bad value stops the
 * caller. The text setters of the numeric kinds try the value quietly first with TryQuietly, then
 * fall back in a fixed order to special-value texts, to the default for empty text and to float
 * parsing. Settings texts are written by TGDISettingsWriter and read by TGDISettingsReader after
 * the base reset, and the numeric kinds apply bounds before DEFVAL so that the default is checked
 * against them.
 */
#include "foundation/L_GDIFieldKinds.h"

#include "foundation/L_GDIFactory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

// Order matters: the text field's SetAsBoolean stores the first entry that fits its maximum
// length, and the Boolean field shows entry 0 as its default; matching ignores ASCII case, so
// "YES" and "Yes" both parse as true.
const std::array<QString, 5> TrueTexts = {QStringLiteral("T"), QStringLiteral("true"), QStringLiteral("yes"),
                                          QStringLiteral("Y"), QStringLiteral("1")};
// Same order rules as TrueTexts, for false.
const std::array<QString, 5> FalseTexts = {QStringLiteral("F"), QStringLiteral("false"), QStringLiteral("no"),
                                           QStringLiteral("N"), QStringLiteral("0")};

namespace {

// The 32-bit integer limits as doubles, so that rounded floats and float bounds can be compared
// with them without overflow.
constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;

// Nearest integer, ties to even, whatever the floating-point rounding mode.
double RoundTiesToEven(double X)
{
    // std::round sends halves away from zero, so an exact half is redone on X/2: 2.5 gives
    // 2*round(1.25) = 2, 3.5 gives 2*round(1.75) = 4 and -2.5 gives -2.
    const double R = std::round(X);
    if (std::fabs(X - std::trunc(X)) == 0.5)
        return 2.0 * std::round(X / 2.0);
    return R;
}

// True when R (already rounded) is a number that a 32-bit integer holds.
bool FitsInteger(double R) { return R >= kIntMin && R <= kIntMax; }

// Decimal digits of a double. Value = 0.D1D2... is not used: the value is
// D[0].D[1]D[2]... x 10^Exp; no digits means zero.
struct TDecimal {
    bool Neg = false;
    // No trailing zeros once ToDecimal returns; empty when the value is zero or rounds to zero.
    std::string Digits;
    // Power of ten of Digits[0], for example 2 for 123.456.
    int Exp = 0;
};

// Marks "no limit on decimals": ToDecimal then keeps MaxSig digits only.
constexpr int kNoDecimals = 1 << 20;

// The value's 18 leading digits (correctly rounded), then rounded half up to
// MaxSig significant digits or to Decimals decimals, whichever keeps fewer.
// The digits come from to_chars, which writes "d.ddddddddddddddddde[+-]xx"
// whatever the C library's locale: printf would put the locale's separator,
// perhaps of several bytes, after the first digit.
TDecimal ToDecimal(double V, int MaxSig, int Decimals)
{
    TDecimal R;
    // Zero, and negative zero too, comes back with no digits and Neg false, so it prints as "0".
    if (V == 0)
        return R;
    char Buf[64];
    // Seventeen digits after the point give 18 significant digits, for example
    // "1.23456000000000003e+02" for 123.456.
    const char* const End = std::to_chars(Buf, Buf + sizeof Buf, std::fabs(V), std::chars_format::scientific, 17).ptr;
    const char* const Mark = std::find(static_cast<const char*>(Buf), End, 'e');
    // Buf[1] is the point, so the digits are Buf[0] followed by everything up to the 'e'.
    std::string D(1, Buf[0]);
    D.append(Buf + 2, size_t(Mark - (Buf + 2)));
    const char* ExpStart = Mark + 1;
    if (ExpStart < End && *ExpStart == '+')
        ++ExpStart;
    int E = 0;
    std::from_chars(ExpStart, End, E);
    // N is the number of leading digits to keep; with a decimals limit it is the E+1 digits before
    // the point plus Decimals.
    long N = MaxSig;
    if (Decimals != kNoDecimals)
        N = std::min<long>(N, long(E) + 1 + Decimals);
    // A negative count means the value is below the last kept decimal place: 0.0004 with 2
    // decimals has E = -4 and N = -1, so it becomes zero.
    if (N < 0)
        return R;
    if (N < long(D.size())) {
        // Rounds half up on the first dropped digit and carries through nines: 0.006 with 2
        // decimals has N = 0 and digit '6', so D becomes "1" with E = -2, which is 0.01.
        const bool Up = D[size_t(N)] >= '5';
        D.resize(size_t(N));
        if (Up) {
            long I = N - 1;
            while (I >= 0 && D[size_t(I)] == '9') {
                D[size_t(I)] = '0';
                --I;
            }
            // Every kept digit was a nine, as in 9.996 to 2 decimals: "999" becomes "1000" and E
            // goes from 0 to 1, giving 10.00.
            if (I < 0) {
                D.insert(D.begin(), '1');
                ++E;
            } else {
                ++D[size_t(I)];
            }
        }
    }
    // For 123.456 with MaxSig 15, the cut leaves "123456000000000", which is stripped to "123456".
    while (!D.empty() && D.back() == '0')
        D.pop_back();
    if (D.empty())
        return R;
    // The sign is kept only when some digit is left, so -0.004 at 2 decimals prints without a
    // minus.
    R.Neg = std::signbit(V);
    R.Digits = std::move(D);
    R.Exp = E;
    return R;
}

// Fixed texts for NaN and the two infinities, used by both formatters.
QString NonFinite(double V)
{
    if (std::isnan(V))
        return QStringLiteral("NAN");
    return V < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Up to 15 significant digits with the given separator, scientific when the exponent is 15 or more
// or below -4: 1.5e20 gives "1.5E20" and 0.00001 gives "1E-5".
QString FormatGeneral(double V, QChar Sep)
{
    if (!std::isfinite(V))
        return NonFinite(V);
    const TDecimal R = ToDecimal(V, 15, kNoDecimals);
    if (R.Digits.empty())
        return QStringLiteral("0");
    const std::string& D = R.Digits;
    const int E = R.Exp;
    QString Out;
    if (R.Neg)
        Out += u'-';
    if (E >= 15 || E < -4) {
        Out += QLatin1Char(D[0]);
        if (D.size() > 1) {
            Out += Sep;
            Out += QLatin1String(D.data() + 1, qsizetype(D.size() - 1));
        }
        Out += u'E';
        Out += QString::number(E);
    } else if (E >= 0) {
        // The digits before the separator; when the value is shorter than that it is padded, so
        // 1200 (digits "12", E = 3) gives "1200".
        const size_t IntLen = size_t(E) + 1;
        if (D.size() <= IntLen) {
            Out += QLatin1String(D.data(), qsizetype(D.size()));
            Out += QString(qsizetype(IntLen - D.size()), u'0');
        } else {
            Out += QLatin1String(D.data(), qsizetype(IntLen));
            Out += Sep;
            Out += QLatin1String(D.data() + IntLen, qsizetype(D.size() - IntLen));
        }
    } else {
        // Values below 1 get -E-1 zeros after "0" and the separator: 0.012 (E = -2) gives "0.012".
        Out += u'0';
        Out += Sep;
        Out += QString(qsizetype(-E - 1), u'0');
        Out += QLatin1String(D.data(), qsizetype(D.size()));
    }
    return Out;
}

// Fixed notation with exactly Decimals decimals and at most MaxSig
// significant digits; the general format from 10^MaxSig up.
QString FormatFixed(double V, QChar Sep, int Decimals, int MaxSig)
{
    if (!std::isfinite(V))
        return NonFinite(V);
    // Rounding to Decimals happens here: 123.456 with 2 decimals keeps "12346" with E = 2 and
    // prints "123.46".
    const TDecimal R = ToDecimal(V, MaxSig, Decimals);
    // From 10^MaxSig up, the fixed form would need more digits than MaxSig, so the general form is
    // used.
    if (!R.Digits.empty() && R.Exp >= MaxSig)
        return FormatGeneral(V, Sep);
    const std::string& D = R.Digits;
    QString Out;
    if (R.Neg)
        Out += u'-';
    // Below 1, or rounded to zero, the integer part is a single "0".
    if (D.empty() || R.Exp < 0) {
        Out += u'0';
    } else {
        for (int I = 0; I <= R.Exp; ++I)
            Out += QLatin1Char(size_t(I) < D.size() ? D[size_t(I)] : '0');
    }
    if (Decimals > 0) {
        Out += Sep;
        for (int K = 1; K <= Decimals; ++K) {
            // Digit of decimal place K sits at index Exp+K; positions outside the digits print as
            // '0'.
            const long I = long(R.Exp) + K;
            Out += QLatin1Char(!D.empty() && I >= 0 && size_t(I) < D.size() ? D[size_t(I)] : '0');
        }
    }
    return Out;
}

// The %f of messages: two decimals, the process's decimal separator.
QString MsgFloat(double V) { return FormatFixed(V, GDIProcessDecimalChar(), 2, 18); }

// Ten to the power D for D within -20 and 20, as the nearest doubles.
double Pow10(int D)
{
    // Table values, not repeated multiplication, so each power is the nearest double; callers keep
    // D within -20 to 20.
    static const double Pos[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    static const double Neg[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,
                                 1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13,
                                 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20};
    return D >= 0 ? Pos[D] : Neg[-D];
}

// Runs Fn with a trial error handler in place of OnError: a refused value is
// noted instead of raised. The previous handler is put back in every case.
template <class TFn>
bool TryQuietly(TGDIField& F, TFn&& Fn)
{
    // Refused is set only when Error reaches the trial handler; with IgnoreErrors set, Error
    // returns before OnError, so a refused value is reported as accepted.
    bool Refused = false;
    struct TRestore {
        TGDIField& Field;
        TOnGDIError Saved;
        ~TRestore() { Field.OnError = std::move(Saved); }
    } Restore{F, std::move(F.OnError)};
    F.OnError = [&Refused](TGDIError, const QString&, bool& Handled) {
        Refused = true;
        // Handled stops Error from raising, so Fn runs to its end and leaves the field unchanged
        // when refused.
        Handled = true;
    };
    // An accepted value is really stored here, so the caller's second, unquiet call with the same
    // value changes nothing and does not call Changed twice.
    Fn();
    return !Refused;
}

QString BoundsMsgInt(double X)
{
    // The 32-bit limits are shown as integers, the value with two decimals.
    return QStringLiteral("Value (%1) not within bounds (%2, %3)")
        .arg(MsgFloat(X))
        .arg(INT32_MIN)
        .arg(INT32_MAX);
}

} // namespace

// ---------------------------------------------------------------- helpers

bool TryParseBoolean(const QString& Text, bool& Value)
{
    // Matches the whole text against each entry, ignoring ASCII case; any other text, including
    // empty text, fails.
    for (const QString& T : TrueTexts)
        if (GDISameText(Text, T)) {
            Value = true;
            return true;
        }
    for (const QString& T : FalseTexts)
        if (GDISameText(Text, T)) {
            Value = false;
            return true;
        }
    return false;
}

bool TryParseInteger(const QString& Text, std::int32_t& Value)
{
    // Value is always written: on failure it holds the digits read before the stop, so "12abc"
    // leaves 12.
    Value = 0;
    const qsizetype Len = Text.size();
    qsizetype I = 0;
    // Only spaces and tabs are skipped, and only in front; trailing blanks make the parse fail.
    while (I < Len && (Text.at(I) == u' ' || Text.at(I) == u'\t'))
        ++I;
    bool Neg = false;
    if (I < Len && (Text.at(I) == u'+' || Text.at(I) == u'-')) {
        Neg = Text.at(I) == u'-';
        ++I;
    }
    int Base = 10;
    // Hexadecimal is marked by "$", "x" or "0x", after the sign, so "-$1F" gives -31.
    if (I < Len && Text.at(I) == u'$') {
        Base = 16;
        ++I;
    } else if (I < Len && (Text.at(I) == u'x' || Text.at(I) == u'X')) {
        Base = 16;
        ++I;
    } else if (I + 1 < Len && Text.at(I) == u'0' && (Text.at(I + 1) == u'x' || Text.at(I + 1) == u'X')) {
        Base = 16;
        I += 2;
    }
    // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is not.
    const std::int64_t Limit = Neg ? std::int64_t(2147483648LL) : std::int64_t(2147483647LL);
    std::int64_t Mag = 0;
    bool AnyDigit = false;
    for (; I < Len; ++I) {
        const char16_t C = Text.at(I).unicode();
        int Digit;
        if (C >= u'0' && C <= u'9')
            Digit = C - u'0';
        else if (Base == 16 && C >= u'a' && C <= u'f')
            Digit = C - u'a' + 10;
        else if (Base == 16 && C >= u'A' && C <= u'F')
            Digit = C - u'A' + 10;
        else
            break;
        const std::int64_t Next = Mag * Base + Digit;
        // The 64-bit magnitude never overflows, because accumulation stops at the first digit that
        // would pass the limit.
        if (Next > Limit) {
            Value = std::int32_t(Neg ? -Mag : Mag);
            return false;
        }
        Mag = Next;
        AnyDigit = true;
    }
    Value = std::int32_t(Neg ? -Mag : Mag);
    // Fails when there are no digits or unread characters remain: "0x" and "-" both fail.
    return AnyDigit && I == Len;
}

bool TryParseFloat(const QString& Text, QChar DecimalChar, double& Value)
{
    qsizetype B = 0, E = Text.size();
    // Blanks and control characters at both ends are trimmed, unlike TryParseInteger.
    while (B < E && Text.at(B).unicode() <= 32)
        ++B;
    while (E > B && Text.at(E - 1).unicode() <= 32)
        --E;
    std::string S;
    S.reserve(size_t(E - B));
    qsizetype I = B;
    auto Digits = [&] {
        int N = 0;
        while (I < E && Text.at(I) >= u'0' && Text.at(I) <= u'9') {
            S += char(Text.at(I).unicode());
            ++I;
            ++N;
        }
        return N;
    };
    // A leading '+' is dropped rather than copied, since std::from_chars does not accept one.
    if (I < E && (Text.at(I) == u'+' || Text.at(I) == u'-')) {
        if (Text.at(I) == u'-')
            S += '-';
        ++I;
    }
    int Mantissa = Digits();
    // Only the field's decimal character counts as the separator; it is rewritten as '.', so the
    // text for std::from_chars has the same form whatever the locale.
    if (I < E && Text.at(I) == DecimalChar) {
        S += '.';
        ++I;
        Mantissa += Digits();
    }
    // At least one digit must come before or after the separator, so "." and "e5" fail.
    if (Mantissa == 0)
        return false;
    if (I < E && (Text.at(I) == u'e' || Text.at(I) == u'E')) {
        S += 'e';
        ++I;
        if (I < E && (Text.at(I) == u'+' || Text.at(I) == u'-')) {
            S += char(Text.at(I).unicode());
            ++I;
        }
        // An exponent marker needs digits, so "1e" and "1e+" fail.
        if (Digits() == 0)
            return false;
    }
    if (I != E)
        return false;
    double X = 0;
    const auto Res = std::from_chars(S.data(), S.data() + S.size(), X);
    // Out-of-range text such as "1e999" fails here because std::from_chars reports an error.
    if (Res.ec != std::errc() || Res.ptr != S.data() + S.size())
        return false;
    Value = X;
    return true;
}

QString FormatFieldFloat(double Value, QChar DecimalChar, int Digits)
{
    // Digits outside 0 to 15 give the general format (the text field passes -1); otherwise exactly
    // Digits decimals within 15 significant digits.
    if (Digits < 0 || Digits > 15)
        return FormatGeneral(Value, DecimalChar);
    return FormatFixed(Value, DecimalChar, Digits, 15);
}

int DecimalsForValue(double Value, int Precision)
{
    const double A = std::fabs(Value);
    if (A > 1 && std::isfinite(A)) {
        // C is roughly the number of digits before the point, and the decimals are capped so that
        // C plus decimals stay within 19: 123456.7 (C = 6) with precision 15 gives 13.
        const int C = int(std::ceil(std::log10(A)));
        if (C + Precision > 19)
            return 19 - C;
    }
    return Precision;
}

double RoundToPrecision(double Value, int Precision)
{
    // A negative precision means no rounding.
    if (Precision < 0 || !std::isfinite(Value))
        return Value;
    // More than 20 decimals cannot be scaled exactly: round to 20.
    const int D = std::min(DecimalsForValue(Value, Precision), 20);
    // Very large values (C near 309) give a hugely negative decimal count; they are returned as
    // they are.
    if (D < -20)
        return Value;
    const double Scaled = Value * Pow10(D);
    // When the scaled value is this large or has overflowed, the value is returned unrounded.
    if (!(std::fabs(Scaled) < 4503599627370496.0))
        return Value;
    // Ties go to even in the scaled value: 0.125 at precision 2 scales to 12.5 exactly, rounds to
    // 12 and gives 0.12.
    return RoundTiesToEven(Scaled) * Pow10(-D);
}

bool InFloatRange(double Value, double Min, double Max, int Precision)
{
    if (Min <= Value && Value <= Max)
        return true;
    // Values just outside a bound pass within half a unit of the last decimal: at precision 2 the
    // tolerance is 0.005, so 10.004 passes a maximum of 10.
    const double Tol = double(std::pow(10.0f, float(-Precision))) / 2;
    return std::fabs(Value - Min) <= Tol || std::fabs(Value - Max) <= Tol;
}

// ------------------------------------------------------------- text kind

TGDIStringField::TGDIStringField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : TGDIField(Name, ShortDesc, LongDesc)
{
    FDataType = gdtString;
    // Text is left-aligned, while the base default is right.
    FAlignment = gtaLeft;
}

TGDIStringField::TGDIStringField(const QString& Name) : TGDIStringField(Name, Name, Name) {}

std::unique_ptr<TGDIField> TGDIStringField::CreateSameKind() const
{
    return std::make_unique<TGDIStringField>(FieldName(), ShortDesc(), LongDesc());
}

void TGDIStringField::SetAsText(const QString& Value)
{
    // -1 stands for no length limit; a text that fits is stored, and Changed is called only when
    // it differs.
    if (FMaxLength == -1 || Value.size() <= FMaxLength) {
        if (Value != FString) {
            FString = Value;
            Changed();
        }
        return;
    }
    // The first FMaxLength characters are stored before the error is reported, so they stay when
    // the error is handled or ignored.
    FString = Value.left(FMaxLength);
    Error(geConvertOutOfBounds,
          QStringLiteral("Text (%1) is to long. Maximum length is %2").arg(Value).arg(FMaxLength));
}

std::int32_t TGDIStringField::GetAsInteger() const
{
    // Integer text first; then float text, which always reports data loss, even for "5.0"; then an
    // incompatible-text error.
    std::int32_t V = 0;
    if (TryParseInteger(FString, V))
        return V;
    double X = 0;
    if (TryParseFloat(FString, DecimalChar(), X)) {
        const double R = RoundTiesToEven(X);
        if (!FitsInteger(R)) {
            // A float text beyond the 32-bit range gives 0 after the bounds error.
            Error(geConvertOutOfBounds, BoundsMsgInt(X));
            return 0;
        }
        Error(geConvertDataLoss,
              QStringLiteral("Converting text (%1) to integer results in data loss").arg(FString));
        // Ties round to even: "2.5" gives 2, after the data-loss report.
        return std::int32_t(R);
    }
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid number").arg(FString));
    // After the error, V still holds what TryParseInteger read, so a handled "12abc" returns 12.
    return V;
}

void TGDIStringField::SetAsInteger(std::int32_t Value) { SetAsText(QString::number(Value)); }

double TGDIStringField::GetAsFloat() const
{
    double X = 0;
    if (TryParseFloat(FString, DecimalChar(), X))
        return X;
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid number").arg(FString));
    return 0;
}

// Written in the general format with the field's own decimal character, so GetAsFloat reads it
// back.
void TGDIStringField::SetAsFloat(double Value) { SetAsText(FormatFieldFloat(Value, DecimalChar(), -1)); }

bool TGDIStringField::GetAsBoolean() const
{
    bool B = false;
    if (TryParseBoolean(FString, B))
        return B;
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid boolean value").arg(FString));
    return false;
}

void TGDIStringField::SetAsBoolean(bool Value)
{
    // Takes the first text within the length limit; with a limit of 1 this is "T" or "F".
    const std::array<QString, 5>& Texts = Value ? TrueTexts : FalseTexts;
    for (const QString& T : Texts)
        if (FMaxLength == -1 || T.size() <= FMaxLength) {
            SetAsText(T);
            return;
        }
    // When nothing fits, SetAsText gets the first text and reports it as too long.
    SetAsText(Texts[0]);
}

// Unconstrained text reports 255.
std::int32_t TGDIStringField::GetFieldLength() const { return FConstrained ? FMaxLength : 255; }

void TGDIStringField::SetDefaultVal(const QString& AValue)
{
    FDefaultVal = AValue;
    SetAsText(AValue);
}

void TGDIStringField::SetConstraints(std::int32_t MaxLength)
{
    // Reported as a programming error, which never reaches OnError; the old limit stays.
    if (MaxLength <= 0) {
        Error(geProgramming,
              QStringLiteral("TGDIStringField.SetConstraints - Text must have length of at least 1."));
        return;
    }
    FMaxLength = MaxLength;
    FConstrained = true;
}

QString TGDIStringField::GetSettingsAsString() const
{
    TGDISettingsWriter W;
    W.WriteString(QStringLiteral("DEFVAL"), FDefaultVal);
    if (FConstrained)
        W.WriteInteger(QStringLiteral("MAXLENGTH"), FMaxLength);
    return W.Text();
}

void TGDIStringField::SetSettingsAsString(const QString& Value)
{
    TGDIField::SetSettingsAsString(Value);
    const TGDISettingsReader R(Value);
    // Only the stored default changes, unlike SetDefaultVal, which also sets the text.
    FDefaultVal = R.ReadString(QStringLiteral("DEFVAL"), FDefaultVal);
    // MAXLENGTH must be present for the field to be constrained again after the base call clears
    // Constrained.
    if (R.ValueExists(QStringLiteral("MAXLENGTH")))
        SetConstraints(R.ReadInteger(QStringLiteral("MAXLENGTH"), FMaxLength));
}

void TGDIStringField::DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const
{
    TGDIField::DisplayFieldDefinition(ADispProcs);
    ADispProcs.ShowConstraint(QStringLiteral("Default value"), FDefaultVal);
    if (FConstrained)
        ADispProcs.ShowConstraint(QStringLiteral("Maximum length"),
                                  FMaxLength == -1 ? QStringLiteral("Unbounded") : QString::number(FMaxLength));
}

// ---------------------------------------------------------- integer kind

TGDIIntegerField::TGDIIntegerField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : TGDIField(Name, ShortDesc, LongDesc)
{
    FDataType = gdtInteger;
}

TGDIIntegerField::TGDIIntegerField(const QString& Name) : TGDIIntegerField(Name, Name, Name) {}

std::unique_ptr<TGDIField> TGDIIntegerField::CreateSameKind() const
{
    return std::make_unique<TGDIIntegerField>(FieldName(), ShortDesc(), LongDesc());
}

QString TGDIIntegerField::GetAsText() const
{
    // A value with a special text is shown as that text; other values use the number.
    const int I = FindSpecialValue(FInteger);
    return I >= 0 ? FSpecialValues[size_t(I)].FString : GetAsString();
}

void TGDIIntegerField::SetAsInteger(std::int32_t Value)
{
    // Accepted when unconstrained, within the closed bounds, or equal to a special value with
    // non-empty text.
    if (!FConstrained || (FMinVal <= Value && Value <= FMaxVal) || FindSpecialValue(Value) >= 0) {
        if (Value != FInteger) {
            FInteger = Value;
            Changed();
        }
        return;
    }
    // Equal bounds leave one allowed number besides the special values, so the message lists the
    // allowed values rather than a range.
    if (FMinVal != FMaxVal)
        Error(geConvertOutOfBounds,
              QStringLiteral("Value (%1) not within bounds (%2, %3)").arg(Value).arg(FMinVal).arg(FMaxVal));
    else
        Error(geConvertOutOfBounds,
              QStringLiteral("(%1) not in allowed values (%2)").arg(Value).arg(SpecialValuesText()));
}

// Order: integer text tried quietly, then a special text (also when the number was refused), then
// the default for empty text, and last float text.
void TGDIIntegerField::SetAsText(const QString& Value)
{
    std::int32_t V = 0;
    bool Ok = false;
    if (TryParseInteger(Value, V))
        Ok = TryQuietly(*this, [&] { SetAsInteger(V); });
    if (!Ok) {
        // An entry with empty text matches empty input here, so its value wins over the default.
        const int I = FindSpecialText(Value);
        if (I >= 0) {
            V = FSpecialValues[size_t(I)].FVal;
            Ok = true;
        }
    }
    if (!Ok && Value.isEmpty()) {
        V = FDefaultVal;
        Ok = true;
    }
    if (Ok) {
        SetAsInteger(V);
        return;
    }
    double X = 0;
    if (TryParseFloat(Value, DecimalChar(), X)) {
        // Float text is rounded by SetAsFloat, which reports data loss; a number that the quiet
        // try refused and that has no special text also comes here, and SetAsFloat then raises the
        // bounds error.
        SetAsFloat(X);
        return;
    }
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid number").arg(Value));
}

void TGDIIntegerField::SetAsFloat(double Value)
{
    // Ties to even: 2.5 stores 2 and 3.5 stores 4.
    const double R = RoundTiesToEven(Value);
    if (!FitsInteger(R)) {
        Error(geConvertOutOfBounds, BoundsMsgInt(Value));
        return;
    }
    // A value with a fraction is reported as data loss, but the rounded number is still stored
    // when the error is handled or ignored.
    if (R != Value)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to an integer results in data loss").arg(MsgFloat(Value)));
    SetAsInteger(std::int32_t(R));
}

bool TGDIIntegerField::GetAsBoolean() const
{
    // Only 0 and 1 convert without a report; any other non-zero value gives true after the
    // data-loss error.
    if (FInteger != 0 && FInteger != 1)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to a boolean value results in data loss").arg(FInteger));
    return FInteger != 0;
}

QString TGDIIntegerField::GetSettingsAsString() const
{
    TGDISettingsWriter W;
    W.WriteInteger(QStringLiteral("DEFVAL"), FDefaultVal);
    if (FConstrained) {
        // Bounds are widened to cover the special values, since the special values are not written
        // and must still be accepted when the text is read back.
        std::int32_t Lo = FMinVal, Hi = FMaxVal;
        for (const TSpecialIntegerVal& S : FSpecialValues) {
            Lo = std::min(Lo, S.FVal);
            Hi = std::max(Hi, S.FVal);
        }
        W.WriteInteger(QStringLiteral("IMIN"), Lo);
        W.WriteInteger(QStringLiteral("IMAX"), Hi);
        W.WriteFloat(QStringLiteral("RMIN"), Lo);
        W.WriteFloat(QStringLiteral("RMAX"), Hi);
    }
    // The computed display width is written, not a stored setting.
    W.WriteInteger(QStringLiteral("MAXLENGTH"), GetFieldLength());
    return W.Text();
}

void TGDIIntegerField::SetSettingsAsString(const QString& Value)
{
    TGDIField::SetSettingsAsString(Value);
    const TGDISettingsReader R(Value);
    // Bounds apply only when both IMIN and IMAX are present, and before DEFVAL, so the default is
    // checked against them.
    if (R.ValueExists(QStringLiteral("IMIN")) && R.ValueExists(QStringLiteral("IMAX")))
        SetConstraints(R.ReadInteger(QStringLiteral("IMIN"), FMinVal),
                       R.ReadInteger(QStringLiteral("IMAX"), FMaxVal));
    // SetDefaultVal also sets the value, so a default outside the bounds raises the bounds error.
    if (R.ValueExists(QStringLiteral("DEFVAL")))
        SetDefaultVal(R.ReadInteger(QStringLiteral("DEFVAL"), FDefaultVal));
}

std::int32_t TGDIIntegerField::GetFieldLength() const
{
    // 11 fits "-2147483648".
    if (!FConstrained)
        return 11;
    // The widest decimal form among the bounds and special values: bounds -5 and 100 give 3.
    qsizetype L = std::max(QString::number(FMinVal).size(), QString::number(FMaxVal).size());
    for (const TSpecialIntegerVal& S : FSpecialValues)
        L = std::max(L, QString::number(S.FVal).size());
    return std::int32_t(L);
}

std::int32_t TGDIIntegerField::GetTextLength() const
{
    // Also fits each special text, which GetAsText may show.
    qsizetype L = GetFieldLength();
    for (const TSpecialIntegerVal& S : FSpecialValues)
        L = std::max(L, S.FString.size());
    return std::int32_t(L);
}

void TGDIIntegerField::DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const
{
    TGDIField::DisplayFieldDefinition(ADispProcs);
    ADispProcs.ShowConstraint(QStringLiteral("Default value"), QString::number(FDefaultVal));
    // Min and max are shown only for a real range; equal bounds are one allowed value.
    if (FConstrained && FMinVal != FMaxVal) {
        ADispProcs.ShowConstraint(QStringLiteral("Minimum value"), QString::number(FMinVal));
        ADispProcs.ShowConstraint(QStringLiteral("Maximum value"), QString::number(FMaxVal));
    }
    for (const TSpecialIntegerVal& S : FSpecialValues)
        ADispProcs.ShowSpecialValues(S.FString, QString::number(S.FVal));
}

void TGDIIntegerField::SetConstraints(std::int32_t MinVal, std::int32_t MaxVal)
{
    // The order of the bounds is not checked.
    FMinVal = MinVal;
    FMaxVal = MaxVal;
    FConstrained = true;
}

void TGDIIntegerField::SetDefaultVal(std::int32_t AValue)
{
    // Also sets the current value, so the bounds in force apply to it.
    FDefaultVal = AValue;
    SetAsInteger(AValue);
}

void TGDIIntegerField::AddSpecialValue(std::int32_t AVal, const QString& AText)
{
    // Duplicates are kept; lookups return the first match.
    FSpecialValues.push_back({AText, AVal});
}

int TGDIIntegerField::FindSpecialValue(std::int32_t Value) const
{
    // Entries with empty text are skipped, so they never replace the number in GetAsText.
    for (size_t I = 0; I < FSpecialValues.size(); ++I)
        if (!FSpecialValues[I].FString.isEmpty() && FSpecialValues[I].FVal == Value)
            return int(I);
    return -1;
}

int TGDIIntegerField::FindSpecialText(const QString& Text) const
{
    // Case-insensitive for ASCII, as in GDISameText.
    for (size_t I = 0; I < FSpecialValues.size(); ++I)
        if (GDISameText(FSpecialValues[I].FString, Text))
            return int(I);
    return -1;
}

QString TGDIIntegerField::SpecialValuesText() const
{
    QStringList Parts;
    for (const TSpecialIntegerVal& S : FSpecialValues)
        Parts << QLatin1Char('\'') + S.FString + QStringLiteral("' = ") + QString::number(S.FVal);
    return Parts.join(QStringLiteral("; "));
}

// ------------------------------------------------------------ float kind

TGDIFloatField::TGDIFloatField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : TGDIField(Name, ShortDesc, LongDesc)
{
    FDataType = gdtFloat;
}

TGDIFloatField::TGDIFloatField(const QString& Name) : TGDIFloatField(Name, Name, Name) {}

std::unique_ptr<TGDIField> TGDIFloatField::CreateSameKind() const
{
    return std::make_unique<TGDIFloatField>(FieldName(), ShortDesc(), LongDesc());
}

QString TGDIFloatField::GetAsText() const
{
    const int I = FindSpecialValue(FFloat);
    return I >= 0 ? FSpecialValues[size_t(I)].FString : GetAsString();
}

void TGDIFloatField::SetAsFloat(double Value)
{
    // FindSpecialValue compares at the field's precision, so a value close to a special value is
    // accepted too.
    if (!FConstrained || InFloatRange(Value, FMinVal, FMaxVal, FPrecision) || FindSpecialValue(Value) >= 0) {
        // Compared before rounding, at precision; the stored value is always the rounded one.
        const bool Unchanged = SameAtPrecision(Value, FFloat);
        FFloat = RoundToPrecision(Value, FPrecision);
        if (!Unchanged)
            Changed();
        return;
    }
    // Bounds equal at precision mean a single value, so the allowed-values form of the message is
    // used.
    if (FConstrained && !SameAtPrecision(FMinVal, FMaxVal))
        Error(geConvertOutOfBounds, QStringLiteral("Value (%1) not within bounds (%2, %3)")
                                        .arg(MsgFloat(Value), MsgFloat(FMinVal), MsgFloat(FMaxVal)));
    else
        Error(geConvertOutOfBounds,
              QStringLiteral("(%1) not in allowed values (%2)").arg(MsgFloat(Value), SpecialValuesText()));
}

void TGDIFloatField::SetAsText(const QString& Value)
{
    double X = 0;
    bool Parsed = TryParseFloat(Value, DecimalChar(), X);
    // Empty text falls back to the default; a default outside the bounds is then refused and
    // reported.
    if (!Parsed && Value.isEmpty()) {
        X = FDefaultVal;
        Parsed = true;
    }
    // Tried quietly, so that a refused number may still match a special text.
    const bool Accepted = Parsed && TryQuietly(*this, [&] { SetAsFloat(X); });
    if (!Parsed || !Accepted) {
        const int I = FindSpecialText(Value);
        if (I >= 0) {
            // A special text replaces the refused number.
            X = FSpecialValues[size_t(I)].FVal;
            Parsed = true;
        }
    }
    if (Parsed) {
        // A number still refused raises its bounds error here.
        SetAsFloat(X);
        return;
    }
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid number").arg(Value));
}

std::int32_t TGDIFloatField::GetAsInteger() const
{
    // Ties round to even; the stored float is left as it is.
    const double R = RoundTiesToEven(FFloat);
    if (!FitsInteger(R)) {
        // Beyond the 32-bit range: the bounds error, then 0.
        Error(geConvertOutOfBounds, BoundsMsgInt(FFloat));
        return 0;
    }
    if (R != FFloat)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to an integer results in data loss").arg(MsgFloat(FFloat)));
    return std::int32_t(R);
}

bool TGDIFloatField::GetAsBoolean() const
{
    // Only exact 0 and 1 convert without a report.
    if (FFloat != 0 && FFloat != 1)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to a boolean results in data loss").arg(MsgFloat(FFloat)));
    return FFloat != 0;
}

QString TGDIFloatField::GetSettingsAsString() const
{
    TGDISettingsWriter W;
    W.WriteFloat(QStringLiteral("DEFVAL"), FDefaultVal);
    if (FConstrained) {
        // Widened by the special values, as in the integer kind.
        double Lo = FMinVal, Hi = FMaxVal;
        for (const TSpecialDoubleVal& S : FSpecialValues) {
            Lo = std::min(Lo, S.FVal);
            Hi = std::max(Hi, S.FVal);
        }
        W.WriteFloat(QStringLiteral("RMIN"), Lo);
        W.WriteFloat(QStringLiteral("RMAX"), Hi);
        // Both bounds strictly inside the Integer range (an inverted pair set
        // by a program must not convert a huge bound either).
        if (Lo > kIntMin && Lo < kIntMax && Hi > kIntMin && Hi < kIntMax) {
            W.WriteInteger(QStringLiteral("IMIN"), std::int32_t(RoundTiesToEven(Lo)));
            W.WriteInteger(QStringLiteral("IMAX"), std::int32_t(RoundTiesToEven(Hi)));
        }
    }
    W.WriteInteger(QStringLiteral("MAXLENGTH"), GetFieldLength());
    // Written so that a reader restores the rounding.
    W.WriteInteger(QStringLiteral("PRECISION"), FPrecision);
    return W.Text();
}

void TGDIFloatField::SetSettingsAsString(const QString& Value)
{
    TGDIField::SetSettingsAsString(Value);
    const TGDISettingsReader R(Value);
    // Bounds out of order are refused (reported as invalid settings); the
    // field is then left unconstrained.
    const auto Constrain = [this](const char* LoKey, double Lo, const char* HiKey, double Hi) {
        // The message always uses '.', whatever the field's decimal character.
        if (Lo > Hi)
            Error(geFieldSettingsNotValid, QStringLiteral("%1 (%2) is above %3 (%4)")
                                               .arg(QLatin1String(LoKey), FormatFieldFloat(Lo, u'.', -1),
                                                    QLatin1String(HiKey), FormatFieldFloat(Hi, u'.', -1)));
        else
            SetConstraints(Lo, Hi);
    };
    // RMIN/RMAX win over IMIN/IMAX when both pairs are present; each pair counts only when
    // complete.
    if (R.ValueExists(QStringLiteral("RMIN")) && R.ValueExists(QStringLiteral("RMAX"))) {
        Constrain("RMIN", R.ReadFloat(QStringLiteral("RMIN"), FMinVal), "RMAX",
                  R.ReadFloat(QStringLiteral("RMAX"), FMaxVal));
    } else if (R.ValueExists(QStringLiteral("IMIN")) && R.ValueExists(QStringLiteral("IMAX"))) {
        std::int32_t Lo = 0, Hi = 0;
        // A bound that is not integer text keeps the current bound.
        const bool HasLo = TryParseInteger(R.ReadString(QStringLiteral("IMIN"), QString()), Lo);
        const bool HasHi = TryParseInteger(R.ReadString(QStringLiteral("IMAX"), QString()), Hi);
        Constrain("IMIN", HasLo ? double(Lo) : FMinVal, "IMAX", HasHi ? double(Hi) : FMaxVal);
    }
    // The value set from DEFVAL is rounded with the precision in force before PRECISION is applied
    // below.
    if (R.ValueExists(QStringLiteral("DEFVAL")))
        SetDefaultVal(R.ReadFloat(QStringLiteral("DEFVAL"), FDefaultVal));
    if (R.ValueExists(QStringLiteral("PRECISION")))
        SetPrecision(R.ReadInteger(QStringLiteral("PRECISION"), FPrecision));
}

std::int32_t TGDIFloatField::GetFieldLength() const
{
    // Unconstrained floats report 16.
    if (!FConstrained)
        return 16;
    const QChar Sep = DecimalChar();
    // Widths are measured in the field's own format: precision 2 with bounds 0 and 1000 gives
    // "1000.00", which is 7.
    qsizetype L = std::max(FormatFieldFloat(FMinVal, Sep, FPrecision).size(),
                           FormatFieldFloat(FMaxVal, Sep, FPrecision).size());
    for (const TSpecialDoubleVal& S : FSpecialValues)
        L = std::max(L, FormatFieldFloat(S.FVal, Sep, FPrecision).size());
    return std::int32_t(L);
}

std::int32_t TGDIFloatField::GetTextLength() const
{
    qsizetype L = GetFieldLength();
    for (const TSpecialDoubleVal& S : FSpecialValues)
        L = std::max(L, S.FString.size());
    return std::int32_t(L);
}

void TGDIFloatField::DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const
{
    TGDIField::DisplayFieldDefinition(ADispProcs);
    const QChar Sep = DecimalChar();
    ADispProcs.ShowConstraint(QStringLiteral("Default value"), FormatFieldFloat(FDefaultVal, Sep, FPrecision));
    // Bounds that match at the precision are one value, so they are not shown as a range.
    if (FConstrained && !SameAtPrecision(FMinVal, FMaxVal)) {
        ADispProcs.ShowConstraint(QStringLiteral("Minimum value"), FormatFieldFloat(FMinVal, Sep, FPrecision));
        ADispProcs.ShowConstraint(QStringLiteral("Maximum value"), FormatFieldFloat(FMaxVal, Sep, FPrecision));
    }
    if (FPrecision >= 0)
        ADispProcs.ShowConstraint(QStringLiteral("Precision"), QStringLiteral("%1 decimals").arg(FPrecision));
    for (const TSpecialDoubleVal& S : FSpecialValues)
        ADispProcs.ShowSpecialValues(S.FString, FormatFieldFloat(S.FVal, Sep, FPrecision));
}

void TGDIFloatField::SetConstraints(double MinVal, double MaxVal)
{
    // As in the integer kind, the order is not checked here; SetSettingsAsString checks it before
    // calling.
    FMinVal = MinVal;
    FMaxVal = MaxVal;
    FConstrained = true;
}

void TGDIFloatField::SetDefaultVal(double DefaultVal)
{
    // Also sets the value, which rounds it and checks it against the current bounds.
    FDefaultVal = DefaultVal;
    SetAsFloat(DefaultVal);
}

void TGDIFloatField::SetPrecision(std::int32_t Value)
{
    // Thrown directly, not through Error, so OnError and IgnoreErrors do not apply; the old
    // precision stays.
    if (Value > 37 || Value < -37)
        throw ERangeError(QStringLiteral("TGDIFloatField.SetPrecision - precision value set too high"));
    FPrecision = Value;
}

void TGDIFloatField::AddSpecialValue(double AVal, const QString& AText) { FSpecialValues.push_back({AText, AVal}); }

int TGDIFloatField::FindSpecialValue(double Value) const
{
    for (size_t I = 0; I < FSpecialValues.size(); ++I)
        if (!FSpecialValues[I].FString.isEmpty() && SameAtPrecision(FSpecialValues[I].FVal, Value))
            return int(I);
    return -1;
}

int TGDIFloatField::FindSpecialText(const QString& Text) const
{
    for (size_t I = 0; I < FSpecialValues.size(); ++I)
        if (GDISameText(FSpecialValues[I].FString, Text))
            return int(I);
    return -1;
}

QString TGDIFloatField::SpecialValuesText() const
{
    QStringList Parts;
    for (const TSpecialDoubleVal& S : FSpecialValues)
        Parts << QLatin1Char('\'') + S.FString + QStringLiteral("' = ") +
                     FormatFieldFloat(S.FVal, DecimalChar(), FPrecision);
    return Parts.join(QStringLiteral("; "));
}

bool TGDIFloatField::SameAtPrecision(double A, double B) const
{
    // A negative precision means exact comparison.
    if (FPrecision < 0)
        return A == B;
    const double RA = RoundToPrecision(A, FPrecision);
    const double RB = RoundToPrecision(B, FPrecision);
    // Half a unit of the last decimal, computed through float: at precision 2 it is 0.005.
    const double Tol = 0.5 / double(std::pow(10.0f, float(FPrecision)));
    return std::fabs(RA - RB) <= Tol;
}

// ---------------------------------------------------------- Boolean kind

TGDIBooleanField::TGDIBooleanField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : TGDIField(Name, ShortDesc, LongDesc)
{
    FDataType = gdtBoolean;
}

TGDIBooleanField::TGDIBooleanField(const QString& Name) : TGDIBooleanField(Name, Name, Name) {}

std::unique_ptr<TGDIField> TGDIBooleanField::CreateSameKind() const
{
    return std::make_unique<TGDIBooleanField>(FieldName(), ShortDesc(), LongDesc());
}

void TGDIBooleanField::SetAsText(const QString& Value)
{
    // Empty text gives the default rather than an error.
    if (Value.isEmpty()) {
        SetAsBoolean(FDefaultVal);
        return;
    }
    bool B = false;
    if (TryParseBoolean(Value, B)) {
        SetAsBoolean(B);
        return;
    }
    Error(geConvertIncompatible, QStringLiteral("Text (%1) is not a valid boolean value").arg(Value));
}

void TGDIBooleanField::SetAsInteger(std::int32_t Value)
{
    // Non-zero values other than 1 are reported as data loss, then stored as true.
    if (Value != 0 && Value != 1)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to a boolean value results in data loss").arg(Value));
    SetAsBoolean(Value != 0);
}

void TGDIBooleanField::SetAsFloat(double Value)
{
    // As for integers: only exact 0 and 1 convert without a report.
    if (Value != 0 && Value != 1)
        Error(geConvertDataLoss,
              QStringLiteral("Converting %1 to a boolean results in data loss").arg(MsgFloat(Value)));
    SetAsBoolean(Value != 0);
}

void TGDIBooleanField::SetAsBoolean(bool Value)
{
    // Changed is called only on a real change.
    if (Value != FBoolean) {
        FBoolean = Value;
        Changed();
    }
}

QString TGDIBooleanField::GetSettingsAsString() const
{
    TGDISettingsWriter W;
    // The default is stored as 1 or 0; the width is always 1, one character of "T" or "F".
    W.WriteInteger(QStringLiteral("DEFVAL"), FDefaultVal ? 1 : 0);
    W.WriteInteger(QStringLiteral("MAXLENGTH"), 1);
    return W.Text();
}

void TGDIBooleanField::SetSettingsAsString(const QString& Value)
{
    TGDIField::SetSettingsAsString(Value);
    const TGDISettingsReader R(Value);
    // SetDefaultVal also sets the value; any non-zero DEFVAL means true.
    if (R.ValueExists(QStringLiteral("DEFVAL")))
        SetDefaultVal(R.ReadInteger(QStringLiteral("DEFVAL"), FDefaultVal ? 1 : 0) != 0);
}

void TGDIBooleanField::DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const
{
    TGDIField::DisplayFieldDefinition(ADispProcs);
    // Shown as "T" or "F", the first entries of the text tables.
    ADispProcs.ShowConstraint(QStringLiteral("Default value"), FDefaultVal ? TrueTexts[0] : FalseTexts[0]);
}
