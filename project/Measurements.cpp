/*
 * Carries out the measurement section declared in Measurements.h: drawing receiver symbols with up
 * to two value labels, importing Tallyfern points, giving the label legend, printing, and writing
 * and reading the "MEASUREMENTS" record. A single measurement record object (FMeasGDI) is filled
 * from one measurement at a time and read back field by field for labels, legend and print. The
 * label settings live in the section and are pushed to the side form whenever it is
 * (re)initialised, so they survive without a form. Reading a record first ends the live monitor,
 * remakes the field record and the form, then reads header, points and settings in that order.
 */
#include "project/Measurements.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_GDIFieldKinds.h"
#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/L_ElementStreamer.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "model/UnitDefinitions.h"
#include "project/SectionRecords.h"
#include "project/TallyfernImporter.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QIODevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

const QString RecordTag = QStringLiteral("MEASUREMENTS");

} // namespace

void SetMeasurementFormFactory(TMeasurementFormFactory AFactory)
{
    // Stores the factory in the shared slot that NewSideForm uses to make this kind of side form.
    SideFormFactory<TMeasurementSideForm>() = std::move(AFactory);
}

void TMeasurementBrushAndPen::SetBrushAndPen(QPainter* ACanvas)
{
    // The base state comes first; only the pen and composition mode are overridden afterwards.
    TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
    QPen Pen(Qt::blue);
    Pen.setStyle(Qt::SolidLine);
    ACanvas->setPen(Pen);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

TMeasurementSection::TMeasurementSection()
    : TPointSection(etMeasurement, RecordTag, std::make_unique<TMeasurementList>(false)),
      FMeasGDI(std::make_unique<TGDI_Measurement>()), FLabelFont1(std::make_unique<TFontSettings>()),
      FLabelFont2(std::make_unique<TFontSettings>()), FMeasBNP(std::make_unique<TMeasurementBrushAndPen>())
{
    // The base class draws with this pointer; it refers to the object owned by FMeasBNP.
    FBrushAndPen = FMeasBNP.get();
    FMeasGDI->SetIgnoreErrors(true);
}

TMeasurementSection::~TMeasurementSection()
{
    FForm.reset();
    // The pointer is cleared in the body, before the member FMeasBNP it points at is destroyed.
    FBrushAndPen = nullptr;
}

bool TMeasurementSection::OwnKind(TElementData* AElement) const
{
    return dynamic_cast<TMeasurementED*>(AElement) != nullptr;
}

void TMeasurementSection::InitializeForm()
{
    if (!FForm)
        return;
    // Form actions are routed to the point section's DoPointAction; the section's own label
    // settings are then copied into the form so it shows them.
    FForm->Initialize(
        [this](TPointActionType ActionType, int AIndex) { DoPointAction(ActionType, AIndex); },
        FFieldStatus.get(), ViewScaler());
    FForm->SetFonts(FLabelFont1.get(), FLabelFont2.get());
    FForm->SetFieldLabel1(FLabelField1);
    FForm->SetFieldLabel2(FLabelField2);
    FForm->SetDecimals1(FDecimals1);
    FForm->SetDecimals2(FDecimals2);
}

void TMeasurementSection::Initialize(QWidget* DockSite)
{
    TElementSection::Initialize(DockSite);
    // FillForm runs only when NewSideForm reports that a form was made, so without an installed
    // factory the section stays formless.
    if (NewSideForm<TMeasurementSideForm>(FForm, DockSite,
                                          [this](TMeasurementSideForm& Form) { Form.SetDrawPoints(AllowDraw()); }))
        FillForm();
}

void TMeasurementSection::SetLabels(const QString& AField1, int ADecimals1, const QString& AField2, int ADecimals2)
{
    FLabelField1 = AField1;
    FLabelField2 = AField2;
    // Decimals are kept within 0 .. MaxDecimals, e.g. 5 becomes 2 and -1 becomes 0.
    FDecimals1 = std::clamp(ADecimals1, 0, MaxDecimals);
    FDecimals2 = std::clamp(ADecimals2, 0, MaxDecimals);
    InitializeForm();
    InvalidateView();
}

void TMeasurementSection::ModelScaled(double aScale)
{
    FLabelFont1->ApplyScaleFactor(aScale);
    FLabelFont2->ApplyScaleFactor(aScale);
}

void TMeasurementSection::Refresh()
{
    if (FForm)
        FForm->RefreshAll();
}

void TMeasurementSection::ToggleMonitor()
{
    if (FForm)
        FForm->ToggleMonitor();
}

void TMeasurementSection::StopMonitor()
{
    if (FForm)
        FForm->StopMonitor();
}

bool TMeasurementSection::MonitorRunning() const
{
    return FForm && FForm->MonitorRunning();
}

void TMeasurementSection::UpdateUnits()
{
    // The record is rebuilt so its fields follow the new indicator configuration; SetIgnoreErrors
    // must be set again on every new record.
    FMeasGDI = std::make_unique<TGDI_Measurement>();
    FMeasGDI->SetIgnoreErrors(true);
    if (FForm)
        FForm->UpdateUnits();
}

// --- new measurements -------------------------------------------------------

std::unique_ptr<TElementData> TMeasurementSection::MakePoint()
{
    // Number 0 marks a measurement not yet added; Added gives it its real number.
    auto Meas = std::make_unique<TMeasurementED>(0);
    Meas->SetNumber(0);
    return Meas;
}

void TMeasurementSection::Added(TElementData* AElement)
{
    AElement->SetNumber(NextNumber());
}

void TMeasurementSection::AddTallyfernData(const TTallyfernImporter& AImporter)
{
    // The slot stays inside the value array: an ActiveUnitDefIndex of -1 gives slot 0, one past
    // the end gives the last slot.
    const int Slot = std::clamp(ActiveUnitDefIndex, 0, NrOfMeasurementValues - 1);
    for (int i = 0; i < AImporter.PointCount(); ++i) {
        const TTallyfernPoint P = AImporter.GetPoint(i);
        auto* Meas = static_cast<TMeasurementED*>(NewPoint());
        // The new point's geometry is replaced by the single imported position.
        Meas->Geometry()->Clear();
        Meas->Geometry()->Add(P.X, P.Y, 0, -20000);
        TMeasurementRec Values = DefaultMeasurementRec;
        Values.FValues[size_t(Slot)] = P.Value;
        Meas->SetMeasuredValue(Values);
        Meas->SetShortName(QString::number(P.Number));
        if (FForm)
            FForm->AddRefreshItem(Meas, true);
        ReEnter(Meas);
    }
    // All imported points are recalculated in one pass after the loop rather than once per point.
    GetObserver().ExecuteCalculateAll();
}

void TMeasurementSection::TakeLabels()
{
    // Requires a side form: FForm is dereferenced without a check.
    FLabelField1 = FForm->FieldLabel1();
    FLabelField2 = FForm->FieldLabel2();
    FDecimals1 = std::clamp(FForm->Decimals1(), 0, MaxDecimals);
    FDecimals2 = std::clamp(FForm->Decimals2(), 0, MaxDecimals);
}

void TMeasurementSection::ShowModified()
{
    if (ViewForm)
        ViewForm->ForceRedraw();
}

// --- drawing and legend -----------------------------------------------------

QString TMeasurementSection::LabelText(TMeasurementED* AMeasurement, int ALabel)
{
    const QString& Name = ALabel == 1 ? FLabelField1 : FLabelField2;
    // Empty when no field is named, no measurement is given, or the record has no field of that
    // name.
    if (Name.isEmpty() || !AMeasurement || !FMeasGDI->GetFieldByName(Name))
        return QString();
    FMeasGDI->SetToDefaults();
    FMeasGDI->FromElementData(AMeasurement);
    return FieldText(ALabel);
}

QString TMeasurementSection::FieldText(int ALabel)
{
    const QString& Name = ALabel == 1 ? FLabelField1 : FLabelField2;
    TGDIField* Field = Name.isEmpty() ? nullptr : FMeasGDI->GetFieldByName(Name);
    if (!Field)
        return QString();
    auto* Float = dynamic_cast<TGDIFloatField*>(Field);
    if (!Float)
        return Field->AsString();
    // The label's decimals are applied only for this text; the field's own precision is restored
    // so printing and other readers see it unchanged.
    const int Old = Float->Precision();
    Float->SetPrecision(ALabel == 1 ? FDecimals1 : FDecimals2);
    const QString Text = Float->AsText();
    Float->SetPrecision(Old);
    return Text;
}

void TMeasurementSection::DrawPoints(TElementData* const* AElements, int ACount, TViewDrawer* ADrawer)
{
    QPainter* Canvas = ADrawer->Canvas();
    // Nothing is set on the canvas when drawing is off or there are no points, so no restore is
    // needed then.
    if (!Canvas || !AllowDraw() || ACount <= 0)
        return;
    // The kind's pen and brush and the two labels' fonts are set once for
    // all points; the canvas switches between the symbols' pen and the
    // labels' fonts and colours, and each thing is drawn in the state it
    // would have had if set and restored around each point and label.
    FMeasBNP->SetBrushAndPen(Canvas);
    // Captured after the kind's pen is set; the label pens are copies of it that differ only in
    // colour.
    const QPen SymbolPen = Canvas->pen();
    QPen LabelPen[2] = {SymbolPen, SymbolPen};
    QFont LabelFont[2], RestoredFont;
    bool bFonts[2] = {false, false};
    bool bSymbolPen = true, bLabelFont = false;
    try {
        for (int i = 0; i < ACount; ++i) {
            auto* Measurement = static_cast<TMeasurementED*>(AElements[i]);
            // The symbol pen is restored only when a label has switched the pen since the last
            // symbol.
            if (!bSymbolPen) {
                Canvas->setPen(SymbolPen);
                bSymbolPen = true;
            }
            ADrawer->DrawPoints(Measurement->Geometry(), ptReceiver);
            // A point with no position gets its symbol call but no labels.
            if (Measurement->Geometry()->Count() == 0)
                continue;
            const TGeoPoint P = Measurement->Geometry()->GetPoint(0);
            // Both labels from one reading of the point's fields.
            QString Labels[2];
            // The record is filled only when at least one label field is named, once for both
            // labels.
            if (!FLabelField1.isEmpty() || !FLabelField2.isEmpty()) {
                FMeasGDI->SetToDefaults();
                FMeasGDI->FromElementData(Measurement);
                Labels[0] = FieldText(1);
                Labels[1] = FieldText(2);
            }
            for (int L = 1; L <= 2; ++L) {
                const QString& Label = Labels[L - 1];
                if (Label.isEmpty())
                    continue;
                const int k = L - 1;
                // Each label's font and colour are worked out once per call, on its first use.
                if (!bFonts[k]) {
                    // Worked out from the canvas font as it is between
                    // labels: the labels' fonts differ from it only in what
                    // they set themselves.
                    if (bLabelFont)
                        Canvas->setFont(RestoredFont);
                    QColor Colour;
                    (L == 1 ? FLabelFont1 : FLabelFont2)
                        ->ScaledFonts(Canvas, ADrawer->Scaler(), LabelFont[k], Colour, RestoredFont);
                    LabelPen[k].setColor(Colour);
                    bFonts[k] = true;
                }
                Canvas->setFont(LabelFont[k]);
                Canvas->setPen(LabelPen[k]);
                bLabelFont = true;
                bSymbolPen = false;
                ADrawer->DrawLabel(TRPoint{P.x, P.y}, Label, L == 1 ? laLeftBottom : laLeftTop, 0);
            }
        }
    } catch (...) {
        // The canvas font and pen are put back even when drawing throws, then the exception goes
        // on.
        if (bLabelFont)
            Canvas->setFont(RestoredFont);
        FMeasBNP->RestoreBrushAndPen(Canvas);
        throw;
    }
    if (bLabelFont)
        Canvas->setFont(RestoredFont);
    FMeasBNP->RestoreBrushAndPen(Canvas);
}

QStringList TMeasurementSection::GetLegendTexts()
{
    QStringList Lines;
    // No legend while drawing is off, and none when neither label names a field of the record.
    if (!AllowDraw())
        return Lines;
    TGDIField* Field1 = FLabelField1.isEmpty() ? nullptr : FMeasGDI->GetFieldByName(FLabelField1);
    TGDIField* Field2 = FLabelField2.isEmpty() ? nullptr : FMeasGDI->GetFieldByName(FLabelField2);
    if (!Field1 && !Field2)
        return Lines;
    const QString Labels = QString::fromUtf8("  Etikett(er)");
    Lines << QString::fromUtf8("Mätning etiketter= ");
    Lines << Labels + " 1=" + (Field1 ? Field1->ShortDesc() : QStringLiteral("--"));
    Lines << Labels + " 2=" + (Field2 ? Field2->ShortDesc() : QStringLiteral("--"));
    return Lines;
}

// --- printing ---------------------------------------------------------------

void TMeasurementSection::Print(TPrintJob* APrinter)
{
    // Every column is printed through the fields' AsString.
    PrintTable(APrinter, QString::fromUtf8("Mätningar"), *FMeasGDI, &TGDIField::AsString, false);
}

// --- the "MEASUREMENTS" record ----------------------------------------------

void TMeasurementSection::SaveToStream(QIODevice* AStream)
{
    // The order of the values written here must match what ReadSettings reads after the points;
    // the version written is always RecordVersion, so the second label, the decimals and the fonts
    // are always present.
    TBinaryStreamer S(AStream);
    WriteHead(S, AStream, RecordVersion);
    S.SetStreamString(FLabelField1);
    S.SetStreamBoolean(AllowDraw());
    S.SetStreamString(FLabelField2);
    S.SetStreamInteger(FDecimals1);
    S.SetStreamInteger(FDecimals2);
    FLabelFont1->WriteToStream(AStream);
    FLabelFont2->WriteToStream(AStream);
    S.WriteEndMarker();
}

bool TMeasurementSection::ReadSettings(QIODevice* AStream, int AVersion)
{
    TBinaryStreamer S(AStream);
    // ReadAnsiStrings decides how the strings of this record are decoded.
    S.SetANSI(ReadAnsiStrings);
    if (!FFieldStatus->LoadFromStream(AStream))
        return ReadFail(QStringLiteral("tabellens kolumner (\"FLDSTATUS\") kan inte läsas."));
    const QString Label1 = S.GetStreamString();
    const bool Allow = S.GetStreamBoolean();
    QString Label2;
    // Older project files carry no second label or decimals: those get an empty label and 1
    // decimal each.
    qint32 Decimals1 = 1, Decimals2 = 1;
    if (ProjectFileVersion >= SecondLabelFileVersion) {
        Label2 = S.GetStreamString();
        Decimals1 = S.GetStreamInteger();
        Decimals2 = S.GetStreamInteger();
    }
    // Values are applied only after every setting was read without a stream error, so truncated
    // settings leave the section's labels as they were.
    if (S.ErrorEncountered())
        return ReadFail(QStringLiteral("etikettinställningarna är avkortade."));
    SetAllowDraw(Allow);
    FLabelField1 = Label1;
    FLabelField2 = Label2;
    FDecimals1 = std::clamp<qint32>(Decimals1, 0, MaxDecimals);
    FDecimals2 = std::clamp<qint32>(Decimals2, 0, MaxDecimals);
    // Only version 2 of the record carries the two font blocks.
    if (AVersion == 2) {
        if (!FLabelFont1->ReadFromStream(AStream, ReadAnsiStrings))
            return ReadFail(QStringLiteral("den första etikettens typsnitt (\"FONT\") kan inte läsas."));
        if (!FLabelFont2->ReadFromStream(AStream, ReadAnsiStrings))
            return ReadFail(QStringLiteral("den andra etikettens typsnitt (\"FONT\") kan inte läsas."));
    }
    if (!S.ReadEndMarker())
        return ReadFail(QStringLiteral("slutmarkören saknas."));
    return true;
}

bool TMeasurementSection::ReadFromStream(QIODevice* AStream)
{
    FReadError.clear();
    // Another project's measurements come: the monitor of these ends.
    StopMonitor();
    FMeasGDI = std::make_unique<TGDI_Measurement>();
    FMeasGDI->SetIgnoreErrors(true);
    // The form is rebuilt only when both a form and its dock site exist, so it starts fresh for
    // the new project.
    if (FForm && FDockSite) {
        FForm.reset();
        Initialize(FDockSite);
    }
    if (!AStream)
        return ReadFail(QStringLiteral("ingen ström."));
    TBinaryStreamer S(AStream);
    bool Result = false;
    try {
        S.SetANSI(ReadAnsiStrings);
        int Version = -1;
        // The chain is short-circuited: after the first part that fails, the later parts are not
        // read.
        Result = ReadHeader(S, Version)
                 && ReadPoints(AStream, QStringLiteral("mätpunkt"), QStringLiteral("mätpunkter"), false)
                 && ReadSettings(AStream, Version);
    } catch (const std::exception& E) {
        // An exception from reading is turned into a read failure with its message.
        Result = ReadFail(ExceptionMessage(E));
    }
    // The ANSI flag is reset whatever the outcome, and the form is refreshed even after a failed
    // read.
    S.SetANSI(false);
    RefreshFormAfterRead();
    return Result;
}
