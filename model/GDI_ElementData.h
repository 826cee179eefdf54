#pragma once
// The typed field records of the element kinds: named, bounded fields that
// carry an element's editable and displayable values, converted from and to
// the element's attribute record and geometry.

#include "model/GDI_DBABands.h"
#include "model/UnitDefinitions.h"

#include <array>
#include <memory>
#include <vector>

class TElementData;

class TGDIElementDataAbstract : public TGDIItem {
public:
    using TGDIItem::TGDIItem;
    // Sets every field from the element (of the record's kind).
    virtual void FromElementData(TElementData* AElmData) = 0;
    // Writes the fields back into the element (of the record's kind).
    virtual void ToElementData(TElementData* AElmData) = 0;
};

// Reads one field of elements through their kind's record, for a
// calculation that must go on whatever an element holds: the record's other
// fields pass over values they refuse, and Read tells whether the field took
// the element's value. A value the field refuses (not a number, infinite,
// outside its bounds and no special value, as a file may hold it) leaves the
// field at its default, never at the value of the element read before.
// The record's error handling is put back when the reader goes; the record
// and the field must outlive it.
class TRecordFieldReader {
public:
    TRecordFieldReader(TGDIElementDataAbstract& ARecord, TGDIField& AField);
    ~TRecordFieldReader();
    TRecordFieldReader(const TRecordFieldReader&) = delete;
    TRecordFieldReader& operator=(const TRecordFieldReader&) = delete;

    // Fills the record from AElmData; false when the field refused the
    // element's value.
    bool Read(TElementData* AElmData);
    // Whether the field takes AValue as a value of its own (one an element
    // holds beside the one Read gives, such as the height of a further
    // vertex); the field keeps it, or its default when it refuses it.
    bool Takes(double AValue);
    TGDIField& Field() const noexcept { return FField; }
    // What tells a user that the field does not take the value AValueText:
    // its long description, the value and what the field takes instead, as
    // "\"Q\" 0 är inte ett av värdena 1, 2, 4, 8" or "\"Höjd [m]\" nan är
    // inte ett värde från 0 till 100".
    QString Refusal(const QString& AValueText) const;

private:
    TGDIElementDataAbstract& FRecord;
    TGDIField& FField;
    bool FRefused = false;
    bool FRecordIgnored;
    bool FFieldIgnored;
    TOnGDIError FFieldOnError;
};

// "NUMBER", "IDENT", "X", "Y" and one "VALUE" + i per active indicator,
// as the indicators are configured when the record is made. The values are
// levels, bounded as the source levels are (-200 .. 200 dB), with the
// indicator's no-value value besides.
class TGDI_Measurement : public TGDIElementDataAbstract {
public:
    TGDI_Measurement();
    void FromElementData(TElementData* AElmData) override;
    void ToElementData(TElementData* AElmData) override;

    TGDIStringField* FIDField = nullptr;
    TGDIIntegerField* FNumField = nullptr;
    TGDIFloatField* FXPos = nullptr;
    TGDIFloatField* FYPos = nullptr;
    // Entry i - 1 holds "VALUE" + i; fields of inactive indicators are kept
    // here but are not part of the record.
    std::array<TGDIFloatField*, NrOfIndicators> FValues{};

private:
    void InitValueField(TGDIFloatField* AField, const TUnitDefinition& AUnit);
    std::vector<std::unique_ptr<TGDIFloatField>> FInactiveValues;
};

// "IDENT", "Q", "LW", "X", "Y", "HEIGHT" and the spectrum sub-record.
class TGDI_Source : public TGDIElementDataAbstract {
public:
    // What a field is to the calculation, stated where the fields are
    // defined, never read from their captions: the centre frequency of a
    // band level's octave band (0: no band; the calculation then takes
    // 1000 Hz), and whether the contour settings offer the field as the
    // level a source calculation starts from.
    struct TFieldUse {
        int BandHz = 0;
        bool CalculationInput = false;
    };

    TGDI_Source();
    void FromElementData(TElementData* AElmData) override;
    void ToElementData(TElementData* AElmData) override;

    // The use of one of the record's fields; nothing for any other field.
    TFieldUse FieldUse(const TGDIField* AField) const;

    TGDIStringField* FIDField = nullptr;
    TGDI_DBASpectrum* FSpectrum = nullptr;
    TGDIFloatDbaField* FTotal = nullptr;
    TGDIIntegerField* FQ = nullptr;
    TGDIFloatField* FXPos = nullptr;
    TGDIFloatField* FYPos = nullptr;
    TGDIFloatField* FHeight = nullptr;

private:
    std::vector<std::pair<const TGDIField*, TFieldUse>> FUses;
};

// "IDENT", "HEIGHT", "ABS" and "REVERB", the reverberation time that
// follows from the absorption.
class TGDI_WorkArea : public TGDIElementDataAbstract {
public:
    TGDI_WorkArea();
    void FromElementData(TElementData* AElmData) override;

    // The reverberation time of absorption x in the work area: V / (6 S x),
    // 0 when S <= 1 or x <= 0.05, at most 10; V and S from the area,
    // perimeter and the room height stored in the element.
    static double ReverbFromAbsorption(double x, TElementData* AElmData);
    // The absorption that gives reverberation time T there: V / (6 S T),
    // unbounded; not a number when S <= 1 or T <= 0.
    static double AbsorptionFromReverb(double T, TElementData* AElmData);

    // Writes name, height and absorption; a modified reverberation time
    // becomes the absorption that gives it. When the absorption field
    // refuses that absorption (or there is none), the field reports it and
    // the element is left unchanged.
    void ToElementData(TElementData* AElmData) override;

    TGDIStringField* FIDField = nullptr;
    TGDIFloatField* FHeight = nullptr;
    TGDIFloatField* FAbsorption = nullptr;
    TGDIFloatField* FReverbTime = nullptr;
};

// "IDENT" and "HEIGHT" of a barrier.
class TGDI_Barrier : public TGDIElementDataAbstract {
public:
    TGDI_Barrier();
    void FromElementData(TElementData* AElmData) override;
    void ToElementData(TElementData* AElmData) override;

    TGDIStringField* FIDField = nullptr;
    TGDIFloatField* FHeight = nullptr;
};
