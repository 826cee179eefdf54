#pragma once
// Typed fields: a named value of one of four types (text, floating point,
// integer, Boolean) that converts to and from every other type, knows a
// default, may be bounded, and reports every conversion or constraint problem
// through its error event or, when nobody handles it, an exception whose
// message begins with the field's long description and " - ".
//
// This unit holds the vocabulary the field family shares and the abstract
// base class. The four kinds are in L_GDIFieldKinds, the settings text and the
// factories in L_GDIFactory, records and items in L_GDIRecord.

#include "foundation/L_EnumSet.h"
#include "foundation/L_Exceptions.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

// Ordinals are stored in files: never reorder.
enum TGDIDataType : std::uint8_t { gdtString = 0, gdtFloat = 1, gdtInteger = 2, gdtBoolean = 3 };
enum TGDIFieldType : std::uint8_t { gftNormal = 0, gftProtected = 1, gftCalculated = 2 };
enum TGDITextAlignment : std::uint8_t { gtaLeft = 0, gtaRight = 1 };
enum TGDIError : std::uint8_t {
    geDuplicateFieldNames = 0,
    geDuplicateItemNames = 1,
    geConvertDataLoss = 2,
    geFieldSettingsNotValid = 3, // a settings text that cannot hold (float bounds out of order)
    geProgramming = 4,
    geConvertOutOfBounds = 5,
    geConvertIncompatible = 6
};

// A set of field roles.
using TGDIFieldTypeSet = TEnumSet<TGDIFieldType>;

// Error event: the kind, the full message, and whether it is handled. The
// value of Handled on entry depends on the kind (see TGDIField::Error).
using TOnGDIError = std::function<void(TGDIError GDIError, const QString& ErrorMsg, bool& Handled)>;
// Tells that a field's value has changed.
using TOnGDIChanged = std::function<void()>;

// Receiver of a field's definition, line by line.
class TDispFieldDefProcs {
public:
    virtual ~TDispFieldDefProcs() = default;
    virtual void Clear() = 0;
    virtual void ShowConstraint(const QString& Ident, const QString& ConstraintDesc) = 0;
    virtual void ShowDecimalSeparator(QChar ASeparator) = 0;
    virtual void ShowSpecialValues(const QString& Ident, const QString& ValDesc) = 0;
};

// Equal texts with ASCII letters folded (other characters must match exactly).
bool GDISameText(const QString& A, const QString& B);

// The decimal separator of the process-wide number format (the default QLocale).
QChar GDIProcessDecimalChar();

class TGDIField {
public:
    // Name, short and long description as given.
    TGDIField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);
    // Name used as short and long description too.
    explicit TGDIField(const QString& Name);
    virtual ~TGDIField() = default;

    TGDIField(const TGDIField&) = delete;
    TGDIField& operator=(const TGDIField&) = delete;

    // --- conversions (the kinds implement them) ---
    // Text a user sees (a numeric kind shows a special value's text).
    virtual QString GetAsText() const { return GetAsString(); }
    // 8-bit forms: each UTF-16 unit below 256 becomes that byte, any other "?",
    // which is reported as data loss.
    virtual QByteArray GetAsAnsiText() const;
    virtual QString GetAsString() const = 0;
    virtual void SetAsText(const QString& Value) = 0;
    virtual QByteArray GetAsAnsiString() const;
    // Widened as Windows-1252 text, then SetAsText.
    virtual void SetAsAnsiText(const QByteArray& Value);
    virtual std::int32_t GetAsInteger() const = 0;
    virtual void SetAsInteger(std::int32_t Value) = 0;
    virtual double GetAsFloat() const = 0;
    virtual void SetAsFloat(double Value) = 0;
    virtual bool GetAsBoolean() const = 0;
    virtual void SetAsBoolean(bool Value) = 0;
    // The set-up as a "GDIDEF" settings text; setting it first clears Constrained.
    virtual QString GetSettingsAsString() const { return QString(); }
    virtual void SetSettingsAsString(const QString& Value);
    virtual std::int32_t GetFieldLength() const { return 0; }
    virtual std::int32_t GetTextLength() const { return GetFieldLength(); }
    virtual bool GetIsDefault() const { return false; }
    // Frees the field.
    virtual void Release() { delete this; }
    // A new field of the same kind with the same names, set up from this
    // field's settings text and given its value. Events, field type, decimal
    // character, Empty, Modified, IgnoreErrors and alignment are not copied.
    virtual std::unique_ptr<TGDIField> Clone() const;
    virtual void SetToDefault() = 0;
    virtual void DisplayFieldDefinition(TDispFieldDefProcs& ADispProcs) const;

    // --- property style accessors ---
    QString AsText() const { return GetAsText(); }
    QString AsString() const { return GetAsString(); }
    QByteArray AsAnsiText() const { return GetAsAnsiText(); }
    QByteArray AsAnsiString() const { return GetAsAnsiString(); }
    std::int32_t AsInteger() const { return GetAsInteger(); }
    double AsFloat() const { return GetAsFloat(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    bool IsDefault() const { return GetIsDefault(); }
    std::int32_t FieldLength() const { return GetFieldLength(); }
    std::int32_t TextLength() const { return GetTextLength(); }
    QString SettingsAsString() const { return GetSettingsAsString(); }

    const QString& FieldName() const { return FFieldName; }
    const QString& ShortDesc() const { return FShortDesc; }
    void SetShortDesc(const QString& Value) { FShortDesc = Value; }
    const QString& LongDesc() const { return FLongDesc; }
    void SetLongDesc(const QString& Value) { FLongDesc = Value; }
    TGDIDataType DataType() const { return FDataType; }
    TGDIFieldType FieldType() const { return FFieldType; }
    // gftProtected and gftCalculated make the field read-only, gftNormal writable.
    void SetFieldType(TGDIFieldType Value);
    // True when the stored flag is set or the role is protected or calculated.
    bool GetReadOnly() const;
    bool ReadOnly() const { return GetReadOnly(); }
    // Clearing the flag of a protected or calculated field is a programming error.
    void SetReadOnly(bool Value);
    QChar DecimalChar() const { return FDecimalChar; }
    void SetDecimalChar(QChar Value) { FDecimalChar = Value; }
    TGDITextAlignment TextAlignment() const { return FAlignment; }
    void SetTextAlignment(TGDITextAlignment Value) { FAlignment = Value; }
    bool IgnoreErrors() const { return FIgnoreErrors; }
    void SetIgnoreErrors(bool Value) { FIgnoreErrors = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool Constrained() const { return FConstrained; }
    bool Empty() const { return FEmpty; }
    void SetEmpty(bool Value) { FEmpty = Value; }

    // The error path: nothing when IgnoreErrors is set; otherwise OnError (not
    // for geProgramming) with "<long description> - <Msg>" and Handled
    // starting true only for geDuplicateFieldNames; unhandled, an Exception
    // with that text is raised.
    void Error(TGDIError GDIError, const QString& Msg) const;
    // Marks the field modified and fires OnChanged.
    void Changed();
    // Takes another field's value through the setter of that field's data type.
    void ValueFromField(const TGDIField& AField);
    // -1, 0 or 1 (text: the sign tells the order); a missing field sorts first.
    static int Compare(const TGDIField* AField1, const TGDIField* AField2);

    TOnGDIError OnError;
    TOnGDIChanged OnChanged;

protected:
    // A blank field of the same kind, made with the three-text constructor.
    virtual std::unique_ptr<TGDIField> CreateSameKind() const = 0;

    TGDIDataType FDataType = gdtString;
    TGDITextAlignment FAlignment = gtaRight;
    bool FConstrained = false;

private:
    bool FIgnoreErrors = false;
    QString FFieldName = QStringLiteral("NONAME");
    QString FShortDesc = QStringLiteral("NoName");
    QString FLongDesc = QStringLiteral("NoName");
    TGDIFieldType FFieldType = gftProtected;
    QChar FDecimalChar;
    bool FReadOnly = true;
    bool FModified = false;
    bool FEmpty = false;
};
