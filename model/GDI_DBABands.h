#pragma once
// The dB field and the sub-record of the nine octave-band levels.

#include "foundation/L_GDIFieldKinds.h"
#include "foundation/L_GDIRecord.h"
#include "model/L_ElementAttributes.h"

#include <array>

// A level in dB: -200 to 200, 2 decimals, default -200 shown as "--". A
// clone is a dB field too.
class TGDIFloatDbaField : public TGDIFloatField {
public:
    TGDIFloatDbaField(const QString& Name, const QString& ShortDesc, const QString& LongDesc);

protected:
    std::unique_ptr<TGDIField> CreateSameKind() const override;
};

// "DBA_Spectrum": the nine band fields "DB_31HZ" .. "DB_8KHZ" in band order.
class TGDI_DBASpectrum : public TGDIItem {
public:
    // The centre frequencies of the nine octave bands, in Hz, as the
    // calculation takes them (the lowest as 31).
    static constexpr std::array<int, 9> BandHz{31, 63, 125, 250, 500, 1000, 2000, 4000, 8000};

    explicit TGDI_DBASpectrum(TGDIFieldType AFieldType);

    void FromRealSpectrum(const TRealSpectrum& ASpectrum);
    void ToRealSpectrum(TRealSpectrum& ASpectrum) const;

    std::array<TGDIFloatDbaField*, 9> FSpectrum{};
};
