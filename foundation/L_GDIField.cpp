/*
 * Holds the behaviour shared by every field kind. This covers text comparison that ignores ASCII
 * case, conversion to and from narrow text, cloning by settings and value, read-only rules tied to
 * the field type, and error reporting through an optional handler. Subclasses supply the typed
 * getters and setters, the settings text and CreateSameKind, which Clone, ValueFromField and
 * Compare call. Compare orders two fields by the data type of the first one.
 */
#include "foundation/L_GDIField.h"

#include "foundation/L_Strings.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// Read from the default QLocale. Each field captures it once in its constructor, so a later locale
// change leaves existing fields as they were.
QChar GDIProcessDecimalChar()
{
    const QString Sep = QLocale().decimalPoint();
    return Sep.isEmpty() ? QChar(u'.') : Sep.at(0);
}

// Only a to z are folded, so "é" and "É" count as different.
bool GDISameText(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t CA = A.at(I).unicode(), CB = B.at(I).unicode();
        if (CA >= u'a' && CA <= u'z')
            CA = char16_t(CA - 32);
        if (CB >= u'a' && CB <= u'z')
            CB = char16_t(CB - 32);
        if (CA != CB)
            return false;
    }
    return true;
}

TGDIField::TGDIField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : FFieldName(Name), FShortDesc(ShortDesc), FLongDesc(LongDesc), FDecimalChar(GDIProcessDecimalChar())
{
}

TGDIField::TGDIField(const QString& Name) : TGDIField(Name, Name, Name) {}

namespace {

// When the loss is handled or errors are ignored, the lossy bytes are still returned.
QByteArray Narrow(const TGDIField& F, const QString& S)
{
    QByteArray A;
    if (!UnicodeToAnsi(S, A))
        F.Error(geConvertDataLoss,
                QStringLiteral("TGDIField - converting Unicode (%1) to Ansi text (%2) resulted in data loss")
                    .arg(S, QString::fromLatin1(A)));
    return A;
}

// ASCII letters folded to upper case, as the case-insensitive text order of
// the field family.
char16_t FoldAscii(char16_t C) { return (C >= u'a' && C <= u'z') ? char16_t(C - 32) : C; }

// Letters are folded to upper case before comparing, so '_' (95) sorts after 'Z' (90): "a_"
// against "aZ" gives 1. A shorter prefix sorts first, so "ab" against "ABc" gives -1.
int CompareTextAscii(const QString& A, const QString& B)
{
    const qsizetype N = std::min(A.size(), B.size());
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t CA = FoldAscii(A.at(I).unicode());
        const char16_t CB = FoldAscii(B.at(I).unicode());
        if (CA != CB)
            return CA < CB ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

} // namespace

QByteArray TGDIField::GetAsAnsiText() const { return Narrow(*this, GetAsText()); }

QByteArray TGDIField::GetAsAnsiString() const { return Narrow(*this, GetAsString()); }

void TGDIField::SetAsAnsiText(const QByteArray& Value) { SetAsText(AnsiToUnicode(Value)); }

void TGDIField::SetSettingsAsString(const QString&) { FConstrained = false; }

// Settings are applied before the value, so any constraints are in place when the value is set.
std::unique_ptr<TGDIField> TGDIField::Clone() const
{
    std::unique_ptr<TGDIField> Copy = CreateSameKind();
    Copy->SetSettingsAsString(GetSettingsAsString());
    Copy->ValueFromField(*this);
    return Copy;
}

void TGDIField::DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const
{
    if (!FConstrained)
        ADispProcs.ShowConstraint(QStringLiteral("Constraints"), QStringLiteral("None"));
    ADispProcs.ShowDecimalSeparator(FDecimalChar);
}

void TGDIField::SetFieldType(TGDIFieldType Value)
{
    FFieldType = Value;
    // Any field type other than gftNormal also sets the read-only flag.
    FReadOnly = Value != gftNormal;
}

bool TGDIField::GetReadOnly() const
{
    // Protected and calculated fields stay read-only even when FReadOnly is cleared.
    return FReadOnly || FFieldType == gftProtected || FFieldType == gftCalculated;
}

void TGDIField::SetReadOnly(bool Value)
{
    // With FIgnoreErrors set, Error returns at once and FReadOnly is cleared, yet GetReadOnly
    // still reports true.
    if (!Value && (FFieldType == gftProtected || FFieldType == gftCalculated))
        Error(geProgramming,
              QStringLiteral("TGDIField.SetReadOnly - protected or calculated fields may not be editable"));
    FReadOnly = Value;
}

void TGDIField::Error(TGDIError GDIError, const QString& Msg) const
{
    if (FIgnoreErrors)
        return;
    const QString Text = FLongDesc + QStringLiteral(" - ") + Msg;
    // geDuplicateFieldNames starts as handled, so it throws only if the handler clears Handled.
    // geProgramming never reaches the handler, so it always throws unless errors are ignored.
    bool Handled = GDIError == geDuplicateFieldNames;
    if (OnError && GDIError != geProgramming)
        OnError(GDIError, Text, Handled);
    if (!Handled)
        throw Exception(Text);
}

void TGDIField::Changed()
{
    FModified = true;
    if (OnChanged)
        OnChanged();
}

void TGDIField::ValueFromField(const TGDIField& AField)
{
    // Dispatches on the source's data type and converts through this field's setter.
    switch (AField.DataType()) {
    case gdtFloat:
        SetAsFloat(AField.GetAsFloat());
        break;
    case gdtInteger:
        SetAsInteger(AField.GetAsInteger());
        break;
    case gdtBoolean:
        SetAsBoolean(AField.GetAsBoolean());
        break;
    case gdtString:
    default:
        SetAsText(AField.GetAsString());
        break;
    }
}

int TGDIField::Compare(const TGDIField* AField1, const TGDIField* AField2)
{
    // A null field sorts before any field; two nulls are equal.
    if (!AField1 || !AField2)
        return AField1 ? 1 : (AField2 ? -1 : 0);
    switch (AField1->DataType()) {
    case gdtFloat: {
        const double A = AField1->GetAsFloat();
        const double B = AField2->GetAsFloat();
        // The tolerance is relative, with a floor of 1e-12 near zero. For A = 1e6 and B = 1e6 +
        // 1e-7, Eps is 1e-6, so the fields compare equal.
        const double Eps = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
        if (std::fabs(A - B) <= Eps)
            return 0;
        return A < B ? -1 : 1;
    }
    case gdtInteger: {
        const std::int32_t A = AField1->GetAsInteger();
        const std::int32_t B = AField2->GetAsInteger();
        return A == B ? 0 : (A < B ? -1 : 1);
    }
    case gdtBoolean: {
        const bool A = AField1->GetAsBoolean();
        const bool B = AField2->GetAsBoolean();
        // False sorts before true.
        return A == B ? 0 : (A ? 1 : -1);
    }
    case gdtString:
    default:
        return CompareTextAscii(AField1->GetAsString(), AField2->GetAsString());
    }
}
