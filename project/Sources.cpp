/*
 * Handles the sources section, a point section of source elements. Sources are drawn as red stars,
 * each with an optional label taken from one field of the source's form record, and the section is
 * printed as a table. The section saves and reads the "SOURCES" record. The draw flag, label
 * field, decimals, font and calculation height live in the section and are copied to the side form
 * when one exists. Reading takes the header, then the element records (refusing bad Q values),
 * then the field status, label settings, font, the height (from version 3), and finally the end
 * marker.
 */
#include "project/Sources.h"

#include "project/SectionRecords.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_Strings.h"
#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/L_ElementStreamer.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QIODevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString RecordTag = QStringLiteral("SOURCES");

// NaN, infinities and negative values are rejected. Both 0 and MaxCalcHeight are accepted.
bool ValidCalcHeight(double Value)
{
    return std::isfinite(Value) && Value >= 0 && Value <= TSourceSection::MaxCalcHeight;
}

} // namespace

void SetSourceFormFactory(TSourceFormFactory AFactory)
{
    SideFormFactory<TSourceSideForm>() = std::move(AFactory);
}

// ---------------------------------------------------------------------------
// TSourceBrushAndPen

void TSourceBrushAndPen::SetBrushAndPen(QPainter* ACanvas)
{
    // The base class sets its state first, and the red solid pen and SourceOver composition then
    // override it.
    TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
    QPen Pen(Qt::red);
    Pen.setStyle(Qt::SolidLine);
    ACanvas->setPen(Pen);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------------------
// TSourceSection

TSourceSection::TSourceSection()
    : TPointSection(etSource, RecordTag, std::make_unique<TSourceList>(false)),
      FSourceGDI(std::make_unique<TGDI_Source>()), FFont(std::make_unique<TFontSettings>()),
      FSourceBNP(std::make_unique<TSourceBrushAndPen>())
{
    FBrushAndPen = FSourceBNP.get();
    // Field errors while a source is loaded for a label or the table are not
    // the user's to see.
    FSourceGDI->SetIgnoreErrors(true);
}

TSourceSection::~TSourceSection()
{
    // FBrushAndPen aliases FSourceBNP, which the member destructors free before the base
    // destructor runs. Clearing it here keeps the base from holding a dangling pointer.
    FForm.reset();
    FBrushAndPen = nullptr;
}

bool TSourceSection::OwnKind(TElementData* AElement) const
{
    return dynamic_cast<TSourceED*>(AElement) != nullptr;
}

void TSourceSection::InitializeForm()
{
    if (!FForm)
        return;
    // The form's point actions come back to this section's DoPointAction.
    FForm->Initialize([this](TPointActionType ActionType, int AIndex) { DoPointAction(ActionType, AIndex); },
                      FFieldStatus.get(), ViewScaler());
    FForm->SetLabelFont(FFont.get());
    FForm->SetFieldLabel(FLabelField);
    FForm->SetDecimals(FDecimals);
}

void TSourceSection::Initialize(QWidget* DockSite)
{
    TElementSection::Initialize(DockSite);
    // The settings kept so far go over to the new form.
    if (NewSideForm<TSourceSideForm>(FForm, DockSite, [this](TSourceSideForm& Form) {
            Form.SetDrawPoints(AllowDraw());
            Form.SetCalcHeight(CalcHeight());
        }))
        FillForm();
}

// --- settings ---------------------------------------------------------------

double TSourceSection::CalcHeight() const
{
    // Once a form exists it holds the current height, including the user's edits. FCalcHeight
    // counts only while there is no form.
    return FForm ? FForm->CalcHeight() : FCalcHeight;
}

void TSourceSection::SetCalcHeight(double Value)
{
    // Invalid values such as -1 or NaN are ignored, and the previous height stays.
    if (!ValidCalcHeight(Value))
        return;
    FCalcHeight = Value;
    if (FForm)
        FForm->SetCalcHeight(Value);
}

void TSourceSection::ModelScaled(double aScale)
{
    FFont->ApplyScaleFactor(aScale);
}

// --- new sources ------------------------------------------------------------

std::unique_ptr<TElementData> TSourceSection::MakePoint()
{
    auto Source = std::make_unique<TSourceED>(0);
    Source->SetNumber(NextNumber());
    return Source;
}

void TSourceSection::Placed(TElementData* AElement)
{
    // A placed source gets the current calculation height at every vertex.
    AElement->Geometry()->SetAllHeights(CalcHeight());
}

void TSourceSection::TakeLabels()
{
    FLabelField = FForm->FieldLabel();
    // The form's decimals are kept within 0..MaxDecimals, so -2 becomes 0.
    FDecimals = std::clamp(FForm->Decimals(), 0, MaxDecimals);
}

void TSourceSection::PointsToggled()
{
    GetObserver().ExecuteUpdateStatus();
}

// --- drawing ----------------------------------------------------------------

QString TSourceSection::LabelText(TSourceED* ASource)
{
    // With no label field chosen, the label is empty and DrawPoints skips it.
    if (FLabelField.isEmpty() || !ASource)
        return QString();
    TGDIField* Field = FSourceGDI->GetFieldByName(FLabelField);
    if (!Field)
        return QString();
    // FSourceGDI is shared by all sources. Resetting it first keeps fields this source does not
    // set from carrying over the previous source's values.
    FSourceGDI->SetToDefaults();
    FSourceGDI->FromElementData(ASource);
    if (Field->DataType() == gdtFloat)
        return FloatToStrDigits(Field->AsFloat(), std::clamp(FDecimals, 0, MaxDecimals));
    return Field->AsText();
}

void TSourceSection::DrawPoints(TElementData* const* AElements, int ACount, TViewDrawer* ADrawer)
{
    QPainter* Canvas = ADrawer->Canvas();
    if (!Canvas || !AllowDraw() || ACount <= 0)
        return;
    // The kind's pen and brush and the labels' font are set once for all
    // sources (a plant draws thousands); the canvas switches between the
    // symbols' pen and the labels' font colour, and each thing is drawn in
    // the state it would have had if set and restored around each source.
    FSourceBNP->SetBrushAndPen(Canvas);
    // This is taken after SetBrushAndPen, so it is the red symbol pen.
    const QPen SymbolPen = Canvas->pen();
    QPen LabelPen = SymbolPen;
    QFont LabelFont, RestoredFont;
    // bFonts records whether the label font has been set yet. bSymbolPen records whether the
    // canvas currently holds the symbol pen.
    bool bFonts = false, bSymbolPen = true;
    try {
        for (int i = 0; i < ACount; ++i) {
            auto* Source = static_cast<TSourceED*>(AElements[i]);
            // After a label the canvas holds the label colour, so the symbol pen is put back
            // before the next star.
            if (!bSymbolPen) {
                Canvas->setPen(SymbolPen);
                bSymbolPen = true;
            }
            ADrawer->DrawPoints(Source->Geometry(), ptStar);
            const QString Label = LabelText(Source);
            // The label is anchored at the first point, so a source with no points gets no label.
            if (Label.isEmpty() || Source->Geometry()->Count() == 0)
                continue;
            // Fonts are scaled once, at the first label, so a pass that draws no labels never
            // touches the font.
            if (!bFonts) {
                QColor Colour;
                FFont->ScaledFonts(Canvas, ADrawer->Scaler(), LabelFont, Colour, RestoredFont);
                LabelPen.setColor(Colour);
                Canvas->setFont(LabelFont);
                bFonts = true;
            }
            Canvas->setPen(LabelPen);
            bSymbolPen = false;
            const TGeoPoint P = Source->Geometry()->GetPoint(0);
            ADrawer->DrawLabel(TRPoint{P.x, P.y}, Label, laLeftBottom, 0);
        }
    } catch (...) {
        if (bFonts)
            Canvas->setFont(RestoredFont);
        FSourceBNP->RestoreBrushAndPen(Canvas);
        throw;
    }
    if (bFonts)
        Canvas->setFont(RestoredFont);
    FSourceBNP->RestoreBrushAndPen(Canvas);
}

void TSourceSection::Draw(TViewDrawer* ADrawer)
{
    if (!ADrawer || !ADrawer->Canvas())
        return;
    // Arial 8 pt is set on the canvas before the point section draws.
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(8);
    ADrawer->Canvas()->setFont(Font);
    TPointSection::Draw(ADrawer);
}

// --- printing ---------------------------------------------------------------

void TSourceSection::Print(TPrintJob* APrinter)
{
    PrintTable(APrinter, QString::fromUtf8("Källor"), *FSourceGDI, &TGDIField::AsText, true);
}

// --- the "SOURCES" record ---------------------------------------------------

void TSourceSection::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer S(AStream);
    // After the head, the fields are written in the order ReadFromStream reads them once the field
    // status is done: draw flag, label field, decimals, font, height, end marker.
    WriteHead(S, AStream, RecordVersion);
    S.SetStreamBoolean(AllowDraw());
    S.SetStreamString(FLabelField);
    S.SetStreamInteger(FDecimals);
    FFont->WriteToStream(AStream);
    // Readers take the height only from record version 3 onward.
    S.SetStreamDouble(CalcHeight());
    S.WriteEndMarker();
}

bool TSourceSection::ReadElements(QIODevice* AStream, QStringList& ALeftOut)
{
    // A source's directivity must be one the source form offers (1, 2, 4 or
    // 8): any other Q, which only a file can hold, would put its level out
    // by any amount (-250 dB over the area for Q 0).
    TGDI_Source Record;
    TRecordFieldReader Q(Record, *Record.FQ);
    // The check holds Q by reference. That is safe only because it is used solely within
    // ReadPoints, while Q is alive.
    const TElementRecordCheck Check = [&Q](TElementData* e) {
        return Q.Read(e) ? QString() : Q.Refusal(QString::number(static_cast<TSourceED*>(e)->GetEmission().Q));
    };
    return ReadPoints(AStream, QStringLiteral("källa"), QStringLiteral("källor"), true, Check, &ALeftOut);
}

bool TSourceSection::ReadFromStream(QIODevice* AStream)
{
    // Clearing here keeps an error from an earlier read from lingering.
    FReadError.clear();
    if (!AStream)
        return ReadFail(QStringLiteral("ingen ström."));
    TBinaryStreamer S(AStream);
    bool Result = false;
    QStringList LeftOut;
    try {
        // The section's own strings follow the file's string mode; the
        // streamer goes back to Unicode strings in every case.
        S.SetANSI(ReadAnsiStrings);
        int Version = -1;
        if (ReadHeader(S, Version) && ReadElements(AStream, LeftOut)) {
            // Each failing step returns ReadFail's result. Result stays false when the header or
            // the elements fail.
            Result = [&] {
                if (!FFieldStatus->LoadFromStream(AStream))
                    return ReadFail(QStringLiteral("tabellens kolumner (\"FLDSTATUS\") kan inte läsas."));
                const bool Allow = S.GetStreamBoolean();
                const QString Label = S.GetStreamString();
                const qint32 Decimals = S.GetStreamInteger();
                // The three reads are checked together, and the settings change only when all
                // three are present. A truncated record therefore leaves the old settings in
                // place.
                if (S.ErrorEncountered())
                    return ReadFail(QStringLiteral("etikettinställningarna är avkortade."));
                SetAllowDraw(Allow);
                FLabelField = Label;
                FDecimals = std::clamp<qint32>(Decimals, 0, MaxDecimals);
                if (!FFont->ReadFromStream(AStream, ReadAnsiStrings))
                    return ReadFail(QStringLiteral("etikettens typsnitt (\"FONT\") kan inte läsas."));
                // Older records carry no height, so the current calculation height stays.
                if (Version >= 3) {
                    const double Height = S.GetStreamDouble();
                    if (S.ErrorEncountered())
                        return ReadFail(QStringLiteral("beräkningshöjden saknas."));
                    // Unlike a direct SetCalcHeight call, which would silently ignore it, an
                    // invalid stored height fails the read.
                    if (!ValidCalcHeight(Height))
                        return ReadFail(QStringLiteral("beräkningshöjden %1 är ingen höjd från 0 till %2 m.")
                                            .arg(Height)
                                            .arg(MaxCalcHeight));
                    SetCalcHeight(Height);
                }
                if (!S.ReadEndMarker())
                    return ReadFail(QStringLiteral("slutmarkören saknas."));
                return true;
            }();
        }
    } catch (const std::exception& E) {
        Result = ReadFail(ExceptionMessage(E));
    }
    // Left-out sources are named even after a failure, appended after its cause.
    NameLeftOutElements(RecordTag, LeftOut, Result, FReadError);
    S.SetANSI(false);
    // The form is refreshed in every case, failure included.
    RefreshFormAfterRead();
    return Result;
}
