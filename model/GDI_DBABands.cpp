/*
 * Defines the dB level field and a spectrum sub-record of nine such fields, one per octave band.
 * It keeps typed pointers to the band fields so that a nine-value spectrum can be copied into and
 * out of them by index.
 */
#include "model/GDI_DBABands.h"

TGDIFloatDbaField::TGDIFloatDbaField(const QString& Name, const QString& ShortDesc, const QString& LongDesc)
    : TGDIFloatField(Name, ShortDesc, LongDesc)
{
    // The default equals the lower bound and is also a special value, so an unset level shows
    // "--".
    SetConstraints(-200, 200);
    SetPrecision(2);
    SetDefaultVal(-200);
    AddSpecialValue(-200, QStringLiteral("--"));
}

std::unique_ptr<TGDIField> TGDIFloatDbaField::CreateSameKind() const
{
    return std::make_unique<TGDIFloatDbaField>(FieldName(), ShortDesc(), LongDesc());
}

TGDI_DBASpectrum::TGDI_DBASpectrum(TGDIFieldType AFieldType) : TGDIItem(QStringLiteral("DBA_Spectrum"))
{
    SetDescription(QStringLiteral("dBA Spectrum"));
    // Each row gives a band's field name, short description and long description, in band order
    // from 31 Hz to 8 kHz.
    static const char* const Bands[9][3] = {
        {"DB_31HZ", "31 Hz", "31"},      {"DB_63HZ", "63 Hz", "63"},     {"DB_125HZ", "125 Hz", "125"},
        {"DB_250HZ", "250 Hz", "250"},   {"DB_500HZ", "500 Hz", "500"},  {"DB_1KHZ", "1 kHz ", "1000"},
        {"DB_2KHZ", "2 kHz", "2000"},    {"DB_4KHZ", "4 kHz", "4000"},   {"DB_8KHZ", "8 kHz", "8000"},
    };
    for (size_t I = 0; I < 9; ++I) {
        auto* F = new TGDIFloatDbaField(QString::fromLatin1(Bands[I][0]), QString::fromLatin1(Bands[I][1]),
                                        QString::fromLatin1(Bands[I][2]));
        F->SetFieldType(AFieldType);
        AddField(F);
        FSpectrum[I] = F;
    }
}

void TGDI_DBASpectrum::FromRealSpectrum(const TRealSpectrum& ASpectrum)
{
    for (size_t I = 0; I < 9; ++I)
        FSpectrum[I]->SetAsFloat(ASpectrum[I]);
}

void TGDI_DBASpectrum::ToRealSpectrum(TRealSpectrum& ASpectrum) const
{
    for (size_t I = 0; I < 9; ++I)
        ASpectrum[I] = FSpectrum[I]->AsFloat();
}
