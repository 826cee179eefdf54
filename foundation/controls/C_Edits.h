#pragma once
// Validating one-line edits for typed values: a text edit, a whole-number
// edit and a floating-point edit on one common base.
//
// Each edit holds its value, stands for an empty value shown as a marker text,
// checks its bounds when it is left (the floating-point edit with a tolerance
// of 1e-10), shows an invalid value in place (error colour, the error text as
// tool tip, the focus kept on the edit) and has a multi-edit state in which it
// stands for several objects whose values may differ. The numeric edits let
// the user type or paste only text that can still become acceptable. Numbers
// are shown and read with the decimal separator of the default QLocale.
//
// There is no form-file stage in this program: a form sets the properties in
// code and then calls Loaded(), as reading a form file would.

#include <QLineEdit>
#include <QString>

#include <functional>

// Number text of the edits and the grid: the decimal separator of the
// process-wide locale, whole numbers and fixed-point numbers.
struct TNumberText {
    static QString DecimalSeparator();
    // A whole decimal number (optional sign, digits, in the Integer range);
    // leading and trailing blanks are allowed.
    static bool TryTextToInt(const QString& Text, int& Value, int* ErrorPos = nullptr);
    // A number with the locale's decimal separator and an optional exponent;
    // leading and trailing blanks are allowed.
    static bool TryTextToFloat(const QString& Text, double& Value);
    // Fixed notation with 15 significant digits and the given decimals
    // (scientific notation for magnitudes of 1e15 and more).
    static QString FloatToText(double Value, int Decimals);
};

// The value rules of the whole-number edit and of the grid's integer cells.
struct TIntegerRules {
    int MinValue = 0;
    int MaxValue = 0;
    int EmptyValue = 0;
    QString EmptyString;

    bool IsValid(const QString& Value) const;
    int StringToInteger(const QString& Value) const;
    QString IntegerToString(int Value) const;
    QString ReformatString(const QString& Value) const { return IntegerToString(StringToInteger(Value)); }
    bool IsAcceptableText(const QString& Candidate) const;
};

// The value rules of the floating-point edit and of the grid's double cells.
struct TDoubleRules {
    static constexpr double Tolerance = 1e-10;
    double MinValue = 0;
    double MaxValue = 0;
    double EmptyValue = 0;
    QString EmptyString;
    int NumberOfDecimals = 2;

    QString Format(double Value) const { return TNumberText::FloatToText(Value, NumberOfDecimals); }
    bool BelowMin(double Value) const { return Value < MinValue && MinValue - Value > Tolerance; }
    bool AboveMax(double Value) const { return Value > MaxValue && Value - MaxValue > Tolerance; }
    bool IsValid(const QString& Value) const;
    double StringToDouble(const QString& Value) const;
    QString DoubleToString(double Value) const;
    QString ReformatString(const QString& Value) const { return DoubleToString(StringToDouble(Value)); }
    bool IsAcceptableText(const QString& Candidate) const;
};

class TValidateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TValidateEdit(QWidget* Parent = nullptr);
    ~TValidateEdit() override;

    // Validates the edit's present text and value; sets Errorstring.
    virtual bool IsValid();
    // Whether the given text would be acceptable, without touching the edit.
    virtual bool IsValid(const QString& Value);

    void BackUpColors();
    // Error colour and the error text as tool tip.
    void ShowError();

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    QString Errorstring() const { return FErrorstring; }
    bool DifferentValues() const { return FDifferentValues; }
    // The user changed the text (the line edit's modified flag).
    bool Modified() const { return isModified(); }
    void SetModified(bool Value) { setModified(Value); }

    // Pastes the clipboard's text as the user's Ctrl+V would.
    virtual void Paste();
    // Called by the form once its properties are set.
    virtual void Loaded();

    std::function<void(QObject* Sender)> OnChange;
    std::function<void(QObject* Sender)> OnEnter;
    std::function<void(QObject* Sender)> OnExit;
    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    // Key handling after the undo key: each edit decides what a character does.
    virtual void KeyPress(QKeyEvent* e, QChar Key) = 0;
    // Focus entry and exit; the base restores colours or shows the error.
    virtual void DoEnter();
    virtual void DoExit();
    // The part of leaving the edit that follows a successful validation.
    virtual void ValidExit() {}
    // Key handling shared by the numeric edits: a printable character gets
    // in only when the text it makes is still acceptable.
    void NumericKeyPress(QKeyEvent* e, QChar Key, bool Replaced);
    // Whether the text that typing, pasting or dropping would leave may stand.
    virtual bool AcceptsText(const QString& Candidate) const;
    // Text with the selection replaced by Inserted, as typing would leave it.
    QString CandidateText(const QString& Inserted) const;
    // Raises OnKeyPress; false when the handler swallowed the key.
    bool DoKeyPress(QChar& Key);

    void UpdateColors();
    void RestoreHint();
    void SetDifferentValuesFlag(bool Value) { FDifferentValues = Value; }
    void SetColors(const QColor& Background, const QColor& Text);
    QWidget* TopParent() const { return window(); }

    int FErrorCode = 0;
    QString FErrorstring;
    QColor FNormalColor;
    QColor FNormalFontColor;
    QString FNormalHintText;
    bool FDifferentValues = false;
    bool FReadOnly = false;
    QChar FKey;
    bool FUseDifferentValues = false;
    bool FDestroying = false;

private:
    void Change();
};

class TpelkCustomStringEdit : public TValidateEdit {
    Q_OBJECT
public:
    explicit TpelkCustomStringEdit(QWidget* Parent = nullptr);

    bool IsValid() override;
    bool IsValid(const QString& Value) override;

    QString Value() const { return text(); }
    void SetValue(const QString& AValue) { setText(AValue); }
    bool MustBeFilled() const { return FMustBeFilled; }
    void SetMustBeFilled(bool Value) { FMustBeFilled = Value; }
    void AddMultiEditValue(const QString& AValue);

protected:
    void KeyPress(QKeyEvent* e, QChar Key) override;

    bool FMustBeFilled = false;
};

// What the number edits share: the rules (bounds, empty value and text),
// the value of the text last read and the alignment. Each edit reads its
// text (ParseText), shows its value (UpdateText) and shows a text (SetText)
// in its own way.
template <class TRules>
class TPelkNumberEdit : public TValidateEdit {
public:
    using TValue = decltype(TRules::MinValue);

    explicit TPelkNumberEdit(QWidget* Parent) : TValidateEdit(Parent)
    {
        QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    }

    using TValidateEdit::IsValid;
    bool IsValid(const QString& Value) override { return FRules.IsValid(Value); }

    TValue Value()
    {
        ParseText();
        return FValue;
    }
    QString Text() const { return text(); }
    virtual void SetText(const QString& AText) = 0;

    TValue MinValue() const { return FRules.MinValue; }
    void SetMinValue(TValue Value) { FRules.MinValue = Value; }
    TValue MaxValue() const { return FRules.MaxValue; }
    void SetMaxValue(TValue Value) { FRules.MaxValue = Value; }
    TValue EmptyValue() const { return FRules.EmptyValue; }
    void SetEmptyValue(TValue Value)
    {
        if (Value == FRules.EmptyValue)
            return;
        FRules.EmptyValue = Value;
        UpdateText();
    }
    QString EmptyString() const { return FRules.EmptyString; }
    void SetEmptyString(const QString& Value)
    {
        if (Value == FRules.EmptyString)
            return;
        FRules.EmptyString = Value;
        if (!FDestroying && this->Value() == FRules.EmptyValue)
            SetText(FRules.EmptyString);
    }
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value)
    {
        Value &= Qt::AlignHorizontal_Mask;
        if (Value == FAlignment)
            return;
        FAlignment = Value;
        QLineEdit::setAlignment(FAlignment | Qt::AlignVCenter);
    }

    // The rules' conversions between values and texts.
    const TRules& Rules() const { return FRules; }
    QString ReformatString(const QString& Value) const { return FRules.ReformatString(Value); }

protected:
    void ValidExit() override { UpdateText(); }
    bool AcceptsText(const QString& Candidate) const override { return FRules.IsAcceptableText(Candidate); }

    virtual void ParseText() = 0;
    virtual void UpdateText() = 0;

    TRules FRules;
    TValue FValue = 0;
    Qt::Alignment FAlignment = Qt::AlignRight;
};

class TPelkCustomIntegerEdit : public TPelkNumberEdit<TIntegerRules> {
    Q_OBJECT
public:
    explicit TPelkCustomIntegerEdit(QWidget* Parent = nullptr) : TPelkNumberEdit(Parent) {}

    using TPelkNumberEdit::IsValid;
    bool IsValid() override;

    void SetValue(int AValue);
    void SetText(const QString& AText) override;
    void AddMultiEditValue(int AValue);

protected:
    void KeyPress(QKeyEvent* e, QChar Key) override;
    void ParseText() override;
    void UpdateText() override;
};

class TPelkCustomDoubleEdit : public TPelkNumberEdit<TDoubleRules> {
    Q_OBJECT
public:
    explicit TPelkCustomDoubleEdit(QWidget* Parent = nullptr) : TPelkNumberEdit(Parent) {}

    using TPelkNumberEdit::IsValid;
    bool IsValid() override;
    void Loaded() override;

    void SetValue(double AValue);
    void SetText(const QString& AText) override;
    int NumberOfDecimals() const { return FRules.NumberOfDecimals; }
    void SetNumberOfDecimals(int Value) { FRules.NumberOfDecimals = qBound(0, Value, 255); }
    void AddMultiEditValue(double AValue);

protected:
    void KeyPress(QKeyEvent* e, QChar Key) override;
    void ParseText() override;
    void UpdateText() override;

    bool FDecimalPressed = false;
};

// The edits as forms place them.
class TpelkStringEdit : public TpelkCustomStringEdit {
    Q_OBJECT
public:
    using TpelkCustomStringEdit::TpelkCustomStringEdit;
};

class TPelkIntegerEdit : public TPelkCustomIntegerEdit {
    Q_OBJECT
public:
    using TPelkCustomIntegerEdit::TPelkCustomIntegerEdit;
};

class TPelkDoubleEdit : public TPelkCustomDoubleEdit {
    Q_OBJECT
public:
    using TPelkCustomDoubleEdit::TPelkCustomDoubleEdit;
};
