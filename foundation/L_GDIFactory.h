#pragma once
// Field settings texts and field factories.
//
// A settings text is a small INI text with the single section "GDIDEF": the
// section line, one Key=Value line per key in the order written, an empty
// line; CR LF line ends. Floats are always written and read with ".". Keys
// are read without regard to case.

#include "foundation/L_GDIFieldKinds.h"

#include <QList>
#include <QString>
#include <utility>

class TGDISettingsWriter {
public:
    void WriteString(const QString& Key, const QString& Value);
    void WriteInteger(const QString& Key, std::int32_t Value);
    // General format, 15 significant digits, "." as separator.
    void WriteFloat(const QString& Key, double Value);
    // The full text, ending in an empty line.
    QString Text() const;

private:
    QString FLines;
};

class TGDISettingsReader {
public:
    // Takes any INI text; only the keys of section "GDIDEF" are seen.
    explicit TGDISettingsReader(const QString& Text);
    bool ValueExists(const QString& Key) const;
    // The value, or Default when the key is missing.
    QString ReadString(const QString& Key, const QString& Default) const;
    // The value, or Default when the key is missing or not a number.
    std::int32_t ReadInteger(const QString& Key, std::int32_t Default) const;
    double ReadFloat(const QString& Key, double Default) const;

private:
    const QString* Find(const QString& Key) const;
    QList<std::pair<QString, QString>> FValues;
};

// Text field constrained to MaxLength (zero or less is a programming error),
// default and text DefaultVal.
std::unique_ptr<TGDIStringField> CreateStringField(const QString& Name, const QString& ShortDesc,
                                                   const QString& LongDesc, std::int32_t MaxLength,
                                                   const QString& DefaultVal, TGDIFieldType FieldType);
// Unconstrained integer field with default and value DefaultVal.
std::unique_ptr<TGDIIntegerField> CreateIntegerField(const QString& Name, const QString& ShortDesc,
                                                     const QString& LongDesc, std::int32_t DefaultVal,
                                                     TGDIFieldType FieldType);
// Unconstrained float field; the value equals the default unrounded.
std::unique_ptr<TGDIFloatField> CreateFloatField(const QString& Name, const QString& ShortDesc,
                                                 const QString& LongDesc, double DefaultVal,
                                                 std::int32_t Precision, TGDIFieldType FieldType);
// CreateFloatField, then bounded (the default is not tested against the bounds).
std::unique_ptr<TGDIFloatField> CreateBoundedFloatField(const QString& Name, const QString& ShortDesc,
                                                        const QString& LongDesc, double MinVal,
                                                        double MaxVal, double DefaultVal,
                                                        std::int32_t Precision, TGDIFieldType FieldType);
// A field of the data type (any other value: text) named AName, set up from
// ASettings when that is not empty. The field type is not set: the field is
// protected and read-only.
std::unique_ptr<TGDIField> CreateField(TGDIDataType ADataType, const QString& AName,
                                       const QString& ASettings);
