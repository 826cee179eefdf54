/*
 * Builds the field records of measurements, sources, work areas and barriers, and moves values
 * between each record and its element. FromElementData fills the fields and ToElementData writes
 * them back; the measurement, source and work-area records do nothing when the element is of
 * another kind. Fields are created here and handed to AddField or AddItem, while typed pointers to
 * them stay in the record for these conversions. TRecordFieldReader wraps a record to read one
 * field per element, turning that field's errors into a refusal flag while the record ignores the
 * errors of its other fields. The work area pairs its absorption with a reverberation time derived
 * from the room's geometry.
 */
#include "model/GDI_ElementData.h"

#include "foundation/L_Decibel.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/L_ElementKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The name field shared by the records: empty by default, with the field type the caller gives.
TGDIStringField* IdentField(TGDIFieldType AType)
{
    auto* F = new TGDIStringField(QStringLiteral("IDENT"), QStringLiteral("Namn"), QStringLiteral("Namn"));
    F->SetConstraints(40);
    F->SetDefaultVal(QString());
    F->SetFieldType(AType);
    return F;
}

TGDIFloatField* FloatField(const QString& AName, const QString& AShort, const QString& ALong, double AMin,
                           double AMax, double ADefault, TGDIFieldType AType)
{
    auto* F = new TGDIFloatField(AName, AShort, ALong);
    F->SetConstraints(AMin, AMax);
    F->SetPrecision(2);
    F->SetDefaultVal(ADefault);
    F->SetFieldType(AType);
    return F;
}

// Coordinates are protected fields bounded to plus or minus 9999999, with the name used as both
// descriptions.
TGDIFloatField* CoordField(const QString& AName)
{
    return FloatField(AName, AName, AName, -9999999, 9999999, 0, gftProtected);
}

// Without geometry or vertices, the conversions leave position and height fields and the element's
// points untouched.
bool HasVertex(const TElementData* E) { return E->Geometry() != nullptr && E->Geometry()->Count() > 0; }

} // namespace

// --- reading one field ----------------------------------------------------------

TRecordFieldReader::TRecordFieldReader(TGDIElementDataAbstract& ARecord, TGDIField& AField)
    : FRecord(ARecord), FField(AField), FRecordIgnored(ARecord.IgnoreErrors()), FFieldIgnored(AField.IgnoreErrors()),
      FFieldOnError(AField.OnError)
{
    // The record ignores errors so that its other fields pass over values they refuse, while the
    // watched field raises its errors to the handler set below.
    FRecord.SetIgnoreErrors(true);
    FField.SetIgnoreErrors(false);
    // The handler only notes the refusal and claims the error as handled, so a refused value does
    // not stop the read.
    FField.OnError = [this](TGDIError, const QString&, bool& Handled) {
        FRefused = true;
        Handled = true;
    };
}

TRecordFieldReader::~TRecordFieldReader()
{
    // Puts back the handler and both error settings saved by the constructor.
    FField.OnError = FFieldOnError;
    FRecord.SetIgnoreErrors(FRecordIgnored);
    FField.SetIgnoreErrors(FFieldIgnored);
}

bool TRecordFieldReader::Read(TElementData* AElmData)
{
    // The field is reset and the flag cleared before each element, so the result judges this
    // element alone.
    FField.SetToDefault();
    FRefused = false;
    FRecord.FromElementData(AElmData);
    return !FRefused;
}

bool TRecordFieldReader::Takes(double AValue)
{
    FField.SetToDefault();
    FRefused = false;
    // The value goes through the field's own bounds and special values, just as a value read from
    // an element would.
    FField.SetAsFloat(AValue);
    return !FRefused;
}

QString TRecordFieldReader::Refusal(const QString& AValueText) const
{
    // The wording is picked by field kind. An integer field whose minimum equals its maximum and
    // that has special values is worded as taking only those values.
    QString Taken;
    if (const auto* I = dynamic_cast<const TGDIIntegerField*>(&FField);
        I != nullptr && I->MinValue() == I->MaxValue() && !I->SpecialValues().empty()) {
        // Bounded to its special values.
        std::vector<std::int32_t> Values{I->MinValue()};
        for (const TSpecialIntegerVal& V : I->SpecialValues())
            Values.push_back(V.FVal);
        std::sort(Values.begin(), Values.end());
        // For Q, the bound 1 and the special values 1, 2, 4 and 8 give the list "1, 2, 4, 8".
        Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
        QStringList Texts;
        for (const std::int32_t V : Values)
            Texts << QString::number(V);
        Taken = QString::fromUtf8("ett av värdena %1").arg(Texts.join(QStringLiteral(", ")));
    } else if (const auto* I = dynamic_cast<const TGDIIntegerField*>(&FField); I != nullptr) {
        Taken = QString::fromUtf8("ett värde från %1 till %2").arg(I->MinValue()).arg(I->MaxValue());
    } else if (const auto* F = dynamic_cast<const TGDIFloatField*>(&FField); F != nullptr) {
        Taken = QString::fromUtf8("ett värde från %1 till %2").arg(F->MinValue()).arg(F->MaxValue());
    } else {
        Taken = QString::fromUtf8("ett värde som fältet tar");
    }
    return QString::fromUtf8("\"%1\" %2 är inte %3").arg(FField.LongDesc(), AValueText, Taken);
}

// --- measurement ---------------------------------------------------------------

TGDI_Measurement::TGDI_Measurement() : TGDIElementDataAbstract(QStringLiteral("Measurement"))
{
    FNumField = new TGDIIntegerField(QStringLiteral("NUMBER"), QStringLiteral("Nr."), QStringLiteral("Nummer"));
    FNumField->SetDefaultVal(0);
    FNumField->SetFieldType(gftProtected);
    AddField(FNumField);
    FIDField = IdentField(gftProtected);
    AddField(FIDField);
    FXPos = CoordField(QStringLiteral("X"));
    AddField(FXPos);
    FYPos = CoordField(QStringLiteral("Y"));
    AddField(FYPos);
    TProjectUnitDefinitionList& Defs = ProjectUnitDefs();
    // An indicator beyond the configured unit definitions gets no field, and its FValues entry
    // stays null.
    for (int I = 1; I <= NrOfIndicators; ++I) {
        if (Defs.Count() < I)
            continue;
        const TUnitDefinition& Unit = *Defs.Data(I - 1);
        auto Field = std::make_unique<TGDIFloatField>(QStringLiteral("VALUE") + QString::number(I),
                                                      Unit.GetShortUnitText(), Unit.GetShortUnitText());
        Field->SetFieldType(gftNormal);
        InitValueField(Field.get(), Unit);
        FValues[size_t(I - 1)] = Field.get();
        // Only active fields join the record. Inactive ones are owned by FInactiveValues, but
        // FValues points at both, so the conversions below still fill and read them.
        if (Defs.IsActive(I - 1))
            AddField(std::unique_ptr<TGDIField>(Field.release()));
        else
            FInactiveValues.push_back(std::move(Field));
    }
}

void TGDI_Measurement::InitValueField(TGDIFloatField* AField, const TUnitDefinition& AUnit)
{
    // The unit's empty value is both a special value shown as "--" and the default, so a
    // measurement without a value reads as "--".
    AField->AddSpecialValue(AUnit.FEmptyValue, QStringLiteral("--"));
    AField->SetConstraints(TDecibel::MinLevel, TDecibel::MaxLevel);
    AField->SetDefaultVal(AUnit.FEmptyValue);
    AField->SetPrecision(AUnit.FDecimals);
}

void TGDI_Measurement::FromElementData(TElementData* AElmData)
{
    auto* M = dynamic_cast<TMeasurementED*>(AElmData);
    if (M == nullptr)
        return;
    FNumField->SetAsInteger(M->Number());
    FIDField->SetAsText(M->ShortName());
    if (HasVertex(M)) {
        FXPos->SetAsFloat(M->Geometry()->X(0));
        FYPos->SetAsFloat(M->Geometry()->Y(0));
    }
    const TMeasurementRec Values = M->GetMeasuredValue();
    for (size_t J = 0; J < FValues.size(); ++J)
        if (FValues[J] != nullptr)
            FValues[J]->SetAsFloat(Values.FValues[J]);
}

void TGDI_Measurement::ToElementData(TElementData* AElmData)
{
    auto* M = dynamic_cast<TMeasurementED*>(AElmData);
    if (M == nullptr)
        return;
    M->SetNumber(FNumField->AsInteger());
    M->SetShortName(FIDField->AsString());
    if (HasVertex(M)) {
        TGeoPoint P = M->Geometry()->GetPoint(0);
        P.x = FXPos->AsFloat();
        P.y = FYPos->AsFloat();
        M->Geometry()->SetPoint(0, P);
    }
    // The element's whole value record is read first, so entries without a field keep the
    // element's values when it is written back.
    TMeasurementRec Values = M->GetMeasuredValue();
    for (size_t J = 0; J < FValues.size(); ++J)
        if (FValues[J] != nullptr)
            Values.FValues[J] = FValues[J]->AsFloat();
    M->SetMeasuredValue(Values);
}

// --- source --------------------------------------------------------------------

TGDI_Source::TGDI_Source() : TGDIElementDataAbstract(QStringLiteral("source"))
{
    SetDescription(QString());
    FIDField = IdentField(gftNormal);
    AddField(FIDField);
    FQ = new TGDIIntegerField(QStringLiteral("Q"), QStringLiteral("Q"), QStringLiteral("Q"));
    // Bounds of 1 to 1 leave the special values 1, 2, 4 and 8 as the values Q takes, which is the
    // case Refusal words as a list.
    FQ->SetConstraints(1, 1);
    FQ->AddSpecialValue(1, QString::fromUtf8("1 - fritt fält"));
    FQ->AddSpecialValue(2, QString::fromUtf8("2 - på marken"));
    FQ->AddSpecialValue(4, QString::fromUtf8("4 - mot vägg"));
    FQ->AddSpecialValue(8, QString::fromUtf8("8 - i hörn"));
    FQ->SetDefaultVal(1);
    FQ->SetFieldType(gftNormal);
    AddField(FQ);
    // Q and the total level have no band, and each band field is paired with its centre frequency
    // from BandHz.
    FUses.push_back({FQ, {0, true}});
    FSpectrum = new TGDI_DBASpectrum(gftNormal);
    for (size_t K = 0; K < 9; ++K) {
        // Band short descriptions run from Lw2 to Lw10, after the total's Lw1.
        FSpectrum->FSpectrum[K]->SetShortDesc(QStringLiteral("Lw") + QString::number(K + 2) + QStringLiteral("[dB]"));
        FUses.push_back({FSpectrum->FSpectrum[K], {TGDI_DBASpectrum::BandHz[K], true}});
    }
    AddItem(FSpectrum);
    FTotal = new TGDIFloatDbaField(QStringLiteral("LW"), QStringLiteral("Lw1 [dB]"), QStringLiteral("Lw"));
    FTotal->SetFieldType(gftNormal);
    AddField(FTotal);
    FUses.push_back({FTotal, {0, true}});
    FXPos = CoordField(QStringLiteral("X"));
    AddField(FXPos);
    FYPos = CoordField(QStringLiteral("Y"));
    AddField(FYPos);
    FHeight = FloatField(QStringLiteral("HEIGHT"), QStringLiteral("H [m]"), QStringLiteral("Height [m]"), 0, 100, 0,
                         gftProtected);
    AddField(FHeight);
}

TGDI_Source::TFieldUse TGDI_Source::FieldUse(const TGDIField* AField) const
{
    // Fields are compared by pointer, so a field of another record gives BandHz 0 and
    // CalculationInput false.
    for (const auto& [Field, Use] : FUses)
        if (Field == AField)
            return Use;
    return {};
}

void TGDI_Source::FromElementData(TElementData* AElmData)
{
    auto* S = dynamic_cast<TSourceED*>(AElmData);
    if (S == nullptr)
        return;
    FIDField->SetAsText(S->ShortName());
    const TSourceAttr E = S->GetEmission();
    FSpectrum->FromRealSpectrum(E.Spectrum);
    FTotal->SetAsFloat(E.Total);
    FQ->SetAsInteger(E.Q);
    if (HasVertex(S)) {
        FXPos->SetAsFloat(S->Geometry()->X(0));
        FYPos->SetAsFloat(S->Geometry()->Y(0));
        FHeight->SetAsFloat(S->Geometry()->HeightRelative(0));
    }
}

void TGDI_Source::ToElementData(TElementData* AElmData)
{
    auto* S = dynamic_cast<TSourceED*>(AElmData);
    if (S == nullptr)
        return;
    S->SetShortName(FIDField->AsString());
    // The emission is read first so that its members not set here keep their values.
    TSourceAttr E = S->GetEmission();
    FSpectrum->ToRealSpectrum(E.Spectrum);
    E.Total = FTotal->AsFloat();
    E.Q = FQ->AsInteger();
    if (HasVertex(S)) {
        // Only the first vertex takes the X, Y and height; other vertices are untouched.
        TGeoPoint P = S->Geometry()->GetPoint(0);
        P.z = FHeight->AsFloat();
        P.x = FXPos->AsFloat();
        P.y = FYPos->AsFloat();
        S->Geometry()->SetPoint(0, P);
    }
    S->SetEmission(E);
}

// --- work area -----------------------------------------------------------------

TGDI_WorkArea::TGDI_WorkArea() : TGDIElementDataAbstract(QStringLiteral("WorkAreas"))
{
    SetDescription(QString());
    FIDField = IdentField(gftNormal);
    AddField(FIDField);
    // Height runs from 2 to TWorkAreaED::MaxRoomHeight with default 5; absorption from 0.05 to 1
    // with default 0.25; reverberation time from 0 to 10 s with default 1.
    FHeight = FloatField(QStringLiteral("HEIGHT"), QStringLiteral("H [m]"), QString::fromUtf8("Höjd [m]"), 2,
                         TWorkAreaED::MaxRoomHeight, 5, gftNormal);
    AddField(FHeight);
    FAbsorption = FloatField(QStringLiteral("ABS"), QStringLiteral("a [-]"), QStringLiteral("Upptagande [-]"), 0.05,
                             1, 0.25, gftNormal);
    AddField(FAbsorption);
    FReverbTime = FloatField(QStringLiteral("REVERB"), QStringLiteral("T [s]"),
                             QStringLiteral("Reverbation Tid [s]"), 0, 10, 1, gftNormal);
    AddField(FReverbTime);
}

double TGDI_WorkArea::ReverbFromAbsorption(double x, TElementData* AElmData)
{
    auto* W = dynamic_cast<TWorkAreaED*>(AElmData);
    if (W == nullptr || W->Geometry() == nullptr)
        return 0;
    const double A = W->Geometry()->Area();
    const double P = W->Geometry()->Perimeter();
    const double H = W->GetAttrRec().FHeight;
    const double V = A * H;
    // For a 10 by 10 m room 5 m high: A = 100, P = 40, V = 500, S = 200 + 200 = 400. With x =
    // 0.25, R = 500 / (6 * 400 * 0.25) = 500 / 600, about 0.83 s.
    const double S = 2 * A + P * H;
    double R = 0;
    if (S > 1 && x > 0.05)
        R = V / (6 * S * x);
    // Written as a negation so that a NaN result is also set to 10.
    if (!(R < 10))
        R = 10;
    return R;
}

void TGDI_WorkArea::FromElementData(TElementData* AElmData)
{
    auto* W = dynamic_cast<TWorkAreaED*>(AElmData);
    if (W == nullptr)
        return;
    const TWorkAreaAttr Rec = W->GetAttrRec();
    FIDField->SetAsText(W->ShortName());
    FHeight->SetAsFloat(Rec.FHeight);
    FAbsorption->SetAsFloat(Rec.FAbsorption);
    // Computed from the value the absorption field now holds, using the room height stored in the
    // element.
    FReverbTime->SetAsFloat(ReverbFromAbsorption(FAbsorption->AsFloat(), W));
    // Only an edit of the reverberation time sets the absorption from it; a
    // record written back unedited stores the absorption it read.
    FReverbTime->SetModified(false);
}

double TGDI_WorkArea::AbsorptionFromReverb(double T, TElementData* AElmData)
{
    auto* W = dynamic_cast<TWorkAreaED*>(AElmData);
    if (W == nullptr || W->Geometry() == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    const double A = W->Geometry()->Area();
    const double P = W->Geometry()->Perimeter();
    const double H = W->GetAttrRec().FHeight;
    const double S = 2 * A + P * H;
    if (!(S > 1 && T > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // With the room above, T = 0.833 gives 500 / (6 * 400 * 0.833), about 0.25, the absorption
    // that produced it.
    return A * H / (6 * S * T);
}

void TGDI_WorkArea::ToElementData(TElementData* AElmData)
{
    auto* W = dynamic_cast<TWorkAreaED*>(AElmData);
    if (W == nullptr)
        return;
    TWorkAreaAttr Rec = W->GetAttrRec();
    Rec.FHeight = FHeight->AsFloat();
    Rec.FAbsorption = FAbsorption->AsFloat();
    if (FReverbTime->Modified()) {
        // The absorption that gives the reverberation time must be one the
        // absorption field takes; otherwise the element stays as it is.
        const double Absorption = AbsorptionFromReverb(FReverbTime->AsFloat(), W);
        if (!std::isfinite(Absorption)) {
            FReverbTime->Error(geConvertOutOfBounds,
                               QStringLiteral("Value (%1) gives no absorption").arg(FReverbTime->AsString()));
            return;
        }
        bool Refused = false;
        // The field's existing handler is wrapped rather than replaced, so the refusal is noted
        // here and still passed on. The handler is restored on both paths, including when
        // SetAsFloat throws.
        TOnGDIError Outer = FAbsorption->OnError;
        FAbsorption->OnError = [&Refused, &Outer](TGDIError E, const QString& Msg, bool& Handled) {
            Refused = true;
            if (Outer)
                Outer(E, Msg, Handled);
        };
        try {
            FAbsorption->SetAsFloat(Absorption);
        } catch (...) {
            FAbsorption->OnError = Outer;
            throw;
        }
        FAbsorption->OnError = Outer;
        // On refusal nothing reaches the element, while the fields keep their edited values.
        if (Refused)
            return;
        Rec.FAbsorption = Absorption;
    }
    W->SetShortName(FIDField->AsString());
    W->SetAttrRec(Rec);
    // The reverberation time is recomputed from the stored height and the absorption field's
    // value, which also keeps it at most 10.
    FReverbTime->SetAsFloat(ReverbFromAbsorption(FAbsorption->AsFloat(), W));
}

// --- barrier -------------------------------------------------------------------

TGDI_Barrier::TGDI_Barrier() : TGDIElementDataAbstract(QStringLiteral("WorkAreas"))
{
    SetDescription(QString());
    FIDField = IdentField(gftNormal);
    AddField(FIDField);
    FHeight = FloatField(QStringLiteral("HEIGHT"), QStringLiteral("H [m]"), QString::fromUtf8("Höjd [m]"), 0, 100, 2,
                         gftNormal);
    AddField(FHeight);
}

void TGDI_Barrier::FromElementData(TElementData* AElmData)
{
    // Any element kind is taken; only its name and geometry are used.
    if (AElmData == nullptr)
        return;
    FIDField->SetAsText(AElmData->ShortName());
    // The height shown is the first vertex's relative height, while writing back gives every
    // vertex the one height.
    if (HasVertex(AElmData))
        FHeight->SetAsFloat(AElmData->Geometry()->HeightRelative(0));
}

void TGDI_Barrier::ToElementData(TElementData* AElmData)
{
    if (AElmData == nullptr)
        return;
    AElmData->SetShortName(FIDField->AsString());
    if (AElmData->Geometry() != nullptr)
        AElmData->Geometry()->SetAllHeights(FHeight->AsFloat());
}
