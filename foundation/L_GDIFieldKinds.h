#pragma once
// The four kinds of typed field: text, integer, floating point and Boolean.
// The numeric kinds add bounds and special values (values with display texts,
// such as -200 shown as "--", that are accepted even outside the bounds); the
// float kind adds a precision that rounds every stored value (ties to even)
// and decides when two values count as equal.

#include "foundation/L_GDIField.h"

#include <array>
#include <vector>

// The Boolean texts; the first of each list is the one written.
extern const std::array<QString, 5> TrueTexts;  // "T", "true", "yes", "Y", "1"
extern const std::array<QString, 5> FalseTexts; // "F", "false", "no", "N", "0"

// Matches the text (ASCII letters folded, no trimming) against TrueTexts,
// then FalseTexts.
bool TryParseBoolean(const QString& Text, bool& Value);
// Strict 32-bit integer: leading blanks, optional sign, then decimal digits,
// or hex digits after "$", "x" or "0x". On failure Value still holds the
// number formed by the digits read before the failure (0 when none).
bool TryParseInteger(const QString& Text, std::int32_t& Value);
// Strict double with DecimalChar as the only separator: blanks around, sign,
// digits, one separator, exponent with "E". No thousands separators.
bool TryParseFloat(const QString& Text, QChar DecimalChar, double& Value);
// Digits below 0 or above 15: general format with 15 significant digits, no
// trailing zeros, scientific (1E20, 5E-5) from 1E15 up and below 0.0001.
// Otherwise fixed with exactly Digits decimals (general from 1E15 up).
QString FormatFieldFloat(double Value, QChar DecimalChar, int Digits);
// The decimals used to round Value at Precision, so that no stored value
// carries more than 19 significant digits.
int DecimalsForValue(double Value, int Precision);
// Value rounded to Precision decimals, ties to even; kept as it is for a
// negative precision, for values that are not finite and for magnitudes that
// have no fraction left at that scale.
double RoundToPrecision(double Value, int Precision);
// Min <= Value <= Max, or Value within 10^-Precision / 2 of either bound.
bool InFloatRange(double Value, double Min, double Max, int Precision);

struct TSpecialIntegerVal {
    QString FString;
    std::int32_t FVal = 0;
};

struct TSpecialDoubleVal {
    QString FString;
    double FVal = 0;
};

class TGDIStringField : public TGDIField {
public:
    TGDIStringField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);
    explicit TGDIStringField(const QString& Name);

    QString GetAsString() const override { return FString; }
    QString GetAsText() const override { return FString; }
    void SetAsText(const QString& Value) override;
    std::int32_t GetAsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    double GetAsFloat() const override;
    void SetAsFloat(double Value) override;
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool Value) override;
    QString GetSettingsAsString() const override;
    void SetSettingsAsString(const QString& Value) override;
    std::int32_t GetFieldLength() const override;
    std::int32_t GetTextLength() const override { return GetFieldLength(); }
    bool GetIsDefault() const override { return FString == FDefaultVal; }
    void SetToDefault() override { FString = FDefaultVal; }
    void DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const override;

    // Stores the default, then sets the text to it.
    void SetDefaultVal(const QString& AValue);
    const QString& DefaultVal() const { return FDefaultVal; }
    // A positive length constrains the field; the stored text is not cut again.
    void SetConstraints(std::int32_t MaxLength);
    std::int32_t MaxLength() const { return FMaxLength; }

protected:
    std::unique_ptr<TGDIField> CreateSameKind() const override;

private:
    QString FDefaultVal;
    std::int32_t FMaxLength = -1;
    QString FString;
};

class TGDIIntegerField : public TGDIField {
public:
    TGDIIntegerField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);
    explicit TGDIIntegerField(const QString& Name);

    QString GetAsString() const override { return QString::number(FInteger); }
    QString GetAsText() const override;
    void SetAsText(const QString& Value) override;
    std::int32_t GetAsInteger() const override { return FInteger; }
    void SetAsInteger(std::int32_t Value) override;
    double GetAsFloat() const override { return FInteger; }
    // Rounded (ties to even) with a data-loss report for a fraction; a value
    // that no 32-bit integer holds (or NaN) is refused as out of bounds.
    void SetAsFloat(double Value) override;
    bool GetAsBoolean() const override;
    // Stores 1 or 0 directly: no bound test, no change notification.
    void SetAsBoolean(bool Value) override { FInteger = Value ? 1 : 0; }
    QString GetSettingsAsString() const override;
    void SetSettingsAsString(const QString& Value) override;
    std::int32_t GetFieldLength() const override;
    std::int32_t GetTextLength() const override;
    bool GetIsDefault() const override { return FInteger == FDefaultVal; }
    void SetToDefault() override { SetAsInteger(FDefaultVal); }
    void DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const override;
    // Stores both bounds (unchecked) and marks the field constrained.
    virtual void SetConstraints(std::int32_t MinVal, std::int32_t MaxVal);

    void SetDefaultVal(std::int32_t AValue);
    std::int32_t DefaultVal() const { return FDefaultVal; }
    std::int32_t MinValue() const { return FMinVal; }
    std::int32_t MaxValue() const { return FMaxVal; }
    void AddSpecialValue(std::int32_t AVal, const QString& AText);
    const std::vector<TSpecialIntegerVal>& SpecialValues() const { return FSpecialValues; }
    // First special value with a text and this value; -1 when none.
    int FindSpecialValue(std::int32_t Value) const;
    // First special value whose text matches (ASCII letters folded); -1 when none.
    int FindSpecialText(const QString& Text) const;
    // "'text' = value" for each special value, joined by "; ".
    QString SpecialValuesText() const;

protected:
    std::unique_ptr<TGDIField> CreateSameKind() const override;

private:
    std::int32_t FMinVal = INT32_MIN;
    std::int32_t FMaxVal = INT32_MAX;
    std::int32_t FDefaultVal = 0;
    std::vector<TSpecialIntegerVal> FSpecialValues;
    std::int32_t FInteger = 0;
};

class TGDIFloatField : public TGDIField {
public:
    TGDIFloatField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);
    explicit TGDIFloatField(const QString& Name);

    QString GetAsString() const override { return FormatFieldFloat(FFloat, DecimalChar(), FPrecision); }
    QString GetAsText() const override;
    void SetAsText(const QString& Value) override;
    // Rounded (ties to even) with a data-loss report for a fraction; a value
    // that no 32-bit integer holds (or NaN) is reported as out of bounds and
    // gives 0.
    std::int32_t GetAsInteger() const override;
    void SetAsInteger(std::int32_t Value) override { SetAsFloat(Value); }
    double GetAsFloat() const override { return FFloat; }
    void SetAsFloat(double Value) override;
    bool GetAsBoolean() const override;
    void SetAsBoolean(bool Value) override { SetAsFloat(Value ? 1 : 0); }
    QString GetSettingsAsString() const override;
    void SetSettingsAsString(const QString& Value) override;
    std::int32_t GetFieldLength() const override;
    std::int32_t GetTextLength() const override;
    bool GetIsDefault() const override { return SameAtPrecision(FDefaultVal, FFloat); }
    void SetToDefault() override { SetAsFloat(FDefaultVal); }
    void DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const override;

    // Stores both bounds (unchecked) and marks the field constrained.
    void SetConstraints(double MinVal, double MaxVal);
    void SetDefaultVal(double DefaultVal);
    double DefaultVal() const { return FDefaultVal; }
    double MinValue() const { return FMinVal; }
    double MaxValue() const { return FMaxVal; }
    // A magnitude above 37 raises ERangeError and keeps the old precision; the
    // current value is not rounded again.
    void SetPrecision(std::int32_t Value);
    std::int32_t Precision() const { return FPrecision; }
    void AddSpecialValue(double AVal, const QString& AText);
    const std::vector<TSpecialDoubleVal>& SpecialValues() const { return FSpecialValues; }
    int FindSpecialValue(double Value) const;
    int FindSpecialText(const QString& Text) const;
    QString SpecialValuesText() const;
    // Equal after rounding both to the precision, within half a unit of its
    // last decimal; exact equality for a negative precision.
    bool SameAtPrecision(double A, double B) const;

protected:
    std::unique_ptr<TGDIField> CreateSameKind() const override;

private:
    double FMinVal = -1e50;
    double FMaxVal = 1e50;
    double FDefaultVal = 0;
    std::int32_t FPrecision = -1;
    std::vector<TSpecialDoubleVal> FSpecialValues;
    double FFloat = 0;
};

class TGDIBooleanField : public TGDIField {
public:
    TGDIBooleanField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);
    explicit TGDIBooleanField(const QString& Name);

    QString GetAsString() const override { return FBoolean ? TrueTexts[0] : FalseTexts[0]; }
    QString GetAsText() const override { return GetAsString(); }
    void SetAsText(const QString& Value) override;
    std::int32_t GetAsInteger() const override { return FBoolean ? 1 : 0; }
    void SetAsInteger(std::int32_t Value) override;
    double GetAsFloat() const override { return GetAsInteger(); }
    void SetAsFloat(double Value) override;
    bool GetAsBoolean() const override { return FBoolean; }
    void SetAsBoolean(bool Value) override;
    QString GetSettingsAsString() const override;
    void SetSettingsAsString(const QString& Value) override;
    std::int32_t GetFieldLength() const override { return 1; }
    std::int32_t GetTextLength() const override { return 1; }
    bool GetIsDefault() const override { return FBoolean == FDefaultVal; }
    void SetToDefault() override { FBoolean = FDefaultVal; }
    void DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const override;

    // Stores the default only; the current value stays.
    void SetDefaultVal(bool DefaultVal) { FDefaultVal = DefaultVal; }
    bool DefaultVal() const { return FDefaultVal; }

protected:
    std::unique_ptr<TGDIField> CreateSameKind() const override;

private:
    bool FDefaultVal = false;
    bool FBoolean = false;
};
