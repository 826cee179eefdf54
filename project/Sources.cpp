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
#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QIODevice>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString RecordTag = QStringLiteral("SOURCES");

TViewClicker* Clicker()
{
    return ViewForm ? ViewForm->Clicker() : nullptr;
}

TViewScaler* ViewScaler()
{
    return ViewForm ? ViewForm->Scaler() : nullptr;
}

void InvalidateView()
{
    if (ViewForm)
        ViewForm->Invalidate();
}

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
    TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
    QPen Pen(Qt::red);
    Pen.setStyle(Qt::SolidLine);
    ACanvas->setPen(Pen);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------------------
// TSourceSection

TSourceSection::TSourceSection()
    : FSources(std::make_unique<TSourceList>(false)), FFieldStatus(std::make_unique<TFieldStatusList>()),
      FSourceGDI(std::make_unique<TGDI_Source>()), FFont(std::make_unique<TFontSettings>()),
      FSourceBNP(std::make_unique<TSourceBrushAndPen>())
{
    FTypes->Add(etSource);
    FBrushAndPen = FSourceBNP.get();
    // Field errors while a source is loaded for a label or the table are not
    // the user's to see.
    FSourceGDI->SetIgnoreErrors(true);
}

TSourceSection::~TSourceSection()
{
    FForm.reset();
    FBrushAndPen = nullptr;
}

void TSourceSection::SetActive(bool Value)
{
    TElementSection::SetActive(Value);
    if (FForm)
        FForm->UpdateControls();
}

void TSourceSection::InitializeForm()
{
    if (!FForm)
        return;
    FForm->Initialize([this](TSourceActionType ActionType, int AIndex) { DoSourceAction(ActionType, AIndex); },
                      FFieldStatus.get(), ViewScaler());
    FForm->SetLabelFont(FFont.get());
    FForm->SetFieldLabel(FLabelField);
    FForm->SetDecimals(FDecimals);
}

void TSourceSection::Initialize(QWidget* DockSite)
{
    TElementSection::Initialize(DockSite);
    // The settings kept so far go over to the new form.
    if (!NewSideForm<TSourceSideForm>(FForm, DockSite, [this](TSourceSideForm& Form) {
            Form.SetDrawPoints(AllowDraw());
            Form.SetCalcHeight(CalcHeight());
        }))
        return;
    InitializeForm();
    for (int i = 0; i < FSources->Count(); ++i)
        FForm->AddRefreshItem(FSources->GetSource(i), false);
    FForm->UpdateControls();
}

// --- settings ---------------------------------------------------------------

double TSourceSection::CalcHeight() const
{
    return FForm ? FForm->CalcHeight() : FCalcHeight;
}

void TSourceSection::SetCalcHeight(double Value)
{
    if (!ValidCalcHeight(Value))
        return;
    FCalcHeight = Value;
    if (FForm)
        FForm->SetCalcHeight(Value);
}

bool TSourceSection::AllowDraw() const
{
    return FForm ? FForm->DrawPoints() : FAllowDraw;
}

void TSourceSection::SetAllowDraw(bool Value)
{
    FAllowDraw = Value;
    if (FForm)
        FForm->SetDrawPoints(Value);
}

void TSourceSection::ModelScaled(double aScale)
{
    FFont->ApplyScaleFactor(aScale);
}

// --- observer ---------------------------------------------------------------

void TSourceSection::SelectItems(TIDObjectList* AElementIDList)
{
    TElementSection::SelectItems(AElementIDList);
    if (FForm)
        FForm->SetSelection(FSelection.get());
}

void TSourceSection::DeleteItems(TElementDataList* AElementList)
{
    TElementSection::DeleteItems(AElementList);
    if (!AElementList)
        return;
    for (int i = 0; i < AElementList->Count(); ++i) {
        TElementData* e = AElementList->GetElementData(i);
        if (e->ElementType() != etSource || !FSources->Exist(e->ElementId()))
            continue;
        if (FForm)
            if (auto* s = dynamic_cast<TSourceED*>(e))
                FForm->RemoveItem(s);
        FSources->Delete(e->ElementId());
    }
}

void TSourceSection::EDModified(TElementData* AElementData)
{
    TElementSection::EDModified(AElementData);
    if (!FForm || !AElementData || AElementData->ElementType() != etSource)
        return;
    if (auto* s = dynamic_cast<TSourceED*>(AElementData); s && FSources->Exist(s->ElementId()))
        FForm->AddRefreshItem(s, false);
}

void TSourceSection::AddItem(TElementData* AElementData)
{
    auto* Source = dynamic_cast<TSourceED*>(AElementData);
    if (!Source || Source->ElementType() != etSource)
        return;
    // Both lists refuse an ID they hold already.
    GetModelElements().Add(Source);
    FSources->Add(Source);
    if (TViewClicker* c = Clicker())
        c->Add(Source);
    if (ScreenDrawer && ScreenDrawer->Canvas())
        DrawSources(&Source, 1, ScreenDrawer);
    else
        InvalidateView();
    if (FForm)
        FForm->AddRefreshItem(Source, true);
}

// --- new sources ------------------------------------------------------------

TSourceED* TSourceSection::NewSource()
{
    auto Source = std::make_unique<TSourceED>(0);
    Source->Geometry()->SetShape(gsPoint);
    Source->Geometry()->Add(0, 0, 0, 0);
    int Highest = 0;
    for (int i = 0; i < FSources->Count(); ++i)
        Highest = std::max(Highest, FSources->GetElementData(i)->Number());
    Source->SetNumber(Highest + 1);
    TSourceED* s = Source.release();
    FSources->Add(s);
    GetModelElements().Add(s);
    return s;
}

void TSourceSection::InsertSource(TGeometry* AGeoInfo)
{
    if (!AGeoInfo)
        return;
    TSourceED* Source = NewSource();
    Source->Geometry()->Assign(AGeoInfo);
    Source->Geometry()->SetAllHeights(CalcHeight());
    AddItem(Source);
    if (ViewForm) {
        ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertSource(g); });
        ViewForm->StartInputItem(gsPoint);
    }
    GetObserver().ExecuteSelectElement(Source->ElementId());
}

void TSourceSection::DoSourceAction(TSourceActionType ActionType, int AIndex)
{
    switch (ActionType) {
    case satInput:
        if (ViewForm) {
            ViewForm->StartInputItem(gsPoint);
            ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertSource(g); });
        }
        break;
    case satModified:
        // Its position may have changed.
        if (TElementData* e = FSources->GetElementByID(AIndex)) {
            if (TViewClicker* c = Clicker()) {
                c->Delete(e->ElementId());
                c->Add(e);
            }
        }
        InvalidateView();
        GetObserver().ExecuteCalculateAll();
        break;
    case satRecalc:
        GetObserver().ExecuteCalculateAll();
        break;
    case satLabels:
        if (FForm) {
            FLabelField = FForm->FieldLabel();
            FDecimals = std::clamp(FForm->Decimals(), 0, MaxDecimals);
        }
        InvalidateView();
        break;
    case satAddNewItem: {
        TSourceED* s = NewSource();
        if (FForm)
            FForm->AddRefreshItem(s, true);
        if (TViewClicker* c = Clicker())
            c->Add(s);
        if (!FPasting)
            GetObserver().ExecuteCalculateAll();
        break;
    }
    case satStartPaste:
        FPasting = true;
        break;
    case satEndPaste:
        FPasting = false;
        if (TViewClicker* c = Clicker()) {
            for (int i = 0; i < FSources->Count(); ++i) {
                TElementData* e = FSources->GetElementData(i);
                c->Delete(e->ElementId());
                c->Add(e);
            }
        }
        GetObserver().ExecuteZoomExtents();
        GetObserver().ExecuteCalculateAll();
        break;
    case satTogglePoints:
        if (ViewForm)
            ViewForm->Cancel();
        InvalidateView();
        GetObserver().ExecuteUpdateStatus();
        break;
    case satFont:
        InvalidateView();
        break;
    case satDelete:
    case satSelect:
        break;
    }
}

// --- drawing ----------------------------------------------------------------

QString TSourceSection::LabelText(TSourceED* ASource)
{
    if (FLabelField.isEmpty() || !ASource)
        return QString();
    TGDIField* Field = FSourceGDI->GetFieldByName(FLabelField);
    if (!Field)
        return QString();
    FSourceGDI->SetToDefaults();
    FSourceGDI->FromElementData(ASource);
    if (Field->DataType() == gdtFloat)
        return FloatToStrDigits(Field->AsFloat(), std::clamp(FDecimals, 0, MaxDecimals));
    return Field->AsText();
}

void TSourceSection::DrawSources(TSourceED* const* ASources, int ACount, TViewDrawer* ADrawer)
{
    QPainter* Canvas = ADrawer->Canvas();
    if (!Canvas || !AllowDraw() || ACount <= 0)
        return;
    // The kind's pen and brush and the labels' font are set once for all
    // sources (a plant draws thousands); the canvas switches between the
    // symbols' pen and the labels' font colour, and each thing is drawn in
    // the state it would have had if set and restored around each source.
    FSourceBNP->SetBrushAndPen(Canvas);
    const QPen SymbolPen = Canvas->pen();
    QPen LabelPen = SymbolPen;
    QFont LabelFont, RestoredFont;
    bool bFonts = false, bSymbolPen = true;
    try {
        for (int i = 0; i < ACount; ++i) {
            TSourceED* Source = ASources[i];
            if (!bSymbolPen) {
                Canvas->setPen(SymbolPen);
                bSymbolPen = true;
            }
            ADrawer->DrawPoints(Source->Geometry(), ptStar);
            const QString Label = LabelText(Source);
            if (Label.isEmpty() || Source->Geometry()->Count() == 0)
                continue;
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
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(8);
    ADrawer->Canvas()->setFont(Font);
    std::vector<TSourceED*> Sources(size_t(std::max(0, FSources->Count())));
    for (int i = 0; i < FSources->Count(); ++i)
        Sources[size_t(i)] = FSources->GetSource(i);
    DrawSources(Sources.data(), int(Sources.size()), ADrawer);
    const bool bPrinting = Printing() || ADrawer->Printing();
    if (AllowDraw() && !bPrinting)
        for (int i = 0; i < FSelection->Count(); ++i)
            ADrawer->MarkObject(FSelection->GetElementData(i)->Geometry());
}

// --- printing ---------------------------------------------------------------

void TSourceSection::Print(TPrintJob* APrinter)
{
    if (!APrinter)
        return;
    TPrintTableData Table;
    const TPrintFont BodyFont = APrinter->Font();
    TPrintFont HeaderFont = BodyFont;
    HeaderFont.Font.setBold(true);
    Table.SetBodyFont(BodyFont);
    Table.SetHeaderFont(HeaderFont);
    Table.SetCellPadHorz(0.2);
    Table.SetShowGrid(false);

    std::vector<TGDIField*> Columns;
    for (int i = 0; i < FFieldStatus->Count(); ++i) {
        const TFieldStatus* Status = FFieldStatus->GetStatus(i);
        if (!Status->Visible())
            continue;
        if (TGDIField* Field = FSourceGDI->GetFieldByName(Status->FieldName()))
            Columns.push_back(Field);
    }
    const int NrCols = int(Columns.size());
    Table.SetNrCols(NrCols);
    // The texts of every cell, so that no column is narrower than what it
    // shows (centimetres in the fonts of the table on the printer).
    std::vector<QStringList> Rows;
    for (int i = 0; i < FSources->Count(); ++i) {
        FSourceGDI->SetToDefaults();
        FSourceGDI->FromElementData(FSources->GetSource(i));
        QStringList Row;
        for (TGDIField* Field : Columns)
            Row << Field->AsText();
        Rows.push_back(Row);
    }
    QPaintDevice* Device = APrinter->ReferenceDevice();
    const QFontMetricsF BodyMetrics(BodyFont.Font, Device), HeaderMetrics(HeaderFont.Font, Device);
    const double CmPerPixel = Device && Device->logicalDpiX() > 0 ? 2.54 / Device->logicalDpiX() : 2.54 / 96;
    for (int c = 0; c < NrCols; ++c) {
        TGDIField* Field = Columns[size_t(c)];
        const bool bText = Field->DataType() == gdtString || Field->DataType() == gdtBoolean;
        const int Length = std::max<int>(int(Field->ShortDesc().size()), Field->TextLength());
        double Needed = HeaderMetrics.horizontalAdvance(Field->ShortDesc());
        for (const QStringList& Row : Rows)
            Needed = std::max(Needed, BodyMetrics.horizontalAdvance(Row[c]));
        Table.SetAlignmentVal(c, bText ? paLeft : paRight);
        Table.SetColWidth(c, std::max(Length * (bText ? 0.15 : 0.25),
                                      Needed * CmPerPixel + 2 * Table.CellPadHorz() + 0.05));
    }

    APrinter->NewLine();
    APrinter->SetFont(HeaderFont);
    APrinter->WriteLn(QString::fromUtf8("Källor"));
    APrinter->SetFont(BodyFont);

    Table.AddHeaderRow();
    QStringList Heads;
    for (TGDIField* Field : Columns)
        Heads << Field->ShortDesc();
    Table.AddHeaderRow(Heads);
    for (const QStringList& Row : Rows)
        Table.AddRow(Row);
    APrinter->PrintTable(Table);
    APrinter->WriteLn(QStringLiteral(" "));
}

// --- the "SOURCES" record ---------------------------------------------------

void TSourceSection::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer S(AStream);
    S.SetANSI(false);
    TElementDataStreamer Records;
    S.WriteHeader(RecordTag, RecordVersion);
    S.SetStreamInteger(FSources->Count());
    for (int i = 0; i < FSources->Count(); ++i)
        Records.WriteElementData(FSources->GetElementData(i), AStream);
    FFieldStatus->SaveToStream(AStream);
    S.SetStreamBoolean(AllowDraw());
    S.SetStreamString(FLabelField);
    S.SetStreamInteger(FDecimals);
    FFont->WriteToStream(AStream);
    S.SetStreamDouble(CalcHeight());
    S.WriteEndMarker();
}

bool TSourceSection::ReadFail(const QString& ACause)
{
    FReadError = QStringLiteral("\"%1\": %2").arg(RecordTag, ACause);
    return false;
}

bool TSourceSection::ReadElements(QIODevice* AStream, QStringList& ALeftOut)
{
    // A source's directivity must be one the source form offers (1, 2, 4 or
    // 8): any other Q, which only a file can hold, would put its level out
    // by any amount (-250 dB over the area for Q 0).
    TGDI_Source Record;
    TRecordFieldReader Q(Record, *Record.FQ);
    const TElementRecordCheck Check = [&Q](TElementData* e) {
        return Q.Read(e) ? QString() : Q.Refusal(QString::number(static_cast<TSourceED*>(e)->GetEmission().Q));
    };
    QString Cause;
    if (ReadElementRecords(AStream, RecordTag, etSource, QStringLiteral("källa"), QStringLiteral("källor"),
                           [this](TElementData* e) {
                               // The element reader makes a TSourceED of every element of its type.
                               auto* Source = dynamic_cast<TSourceED*>(e);
                               if (!Source)
                                   return;
                               FSources->Add(Source);
                               if (FForm)
                                   FForm->AddRefreshItem(Source, true);
                               if (TViewClicker* c = Clicker())
                                   c->Add(Source);
                           },
                           Cause, Check, &ALeftOut))
        return true;
    return ReadFail(Cause);
}

bool TSourceSection::ReadFromStream(QIODevice* AStream)
{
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
        qint32 Version = -1;
        if (!S.ReadHeader(RecordTag, Version)) {
            Result = ReadFail(QStringLiteral("posten börjar inte med sin tagg."));
        } else if (Version < 1) {
            Result = ReadFail(QStringLiteral("version %1 är inte en version av posten.").arg(Version));
        } else if (ReadElements(AStream, LeftOut)) {
            Result = [&] {
                if (!FFieldStatus->LoadFromStream(AStream))
                    return ReadFail(QStringLiteral("tabellens kolumner (\"FLDSTATUS\") kan inte läsas."));
                const bool Allow = S.GetStreamBoolean();
                const QString Label = S.GetStreamString();
                const qint32 Decimals = S.GetStreamInteger();
                if (S.ErrorEncountered())
                    return ReadFail(QStringLiteral("etikettinställningarna är avkortade."));
                SetAllowDraw(Allow);
                FLabelField = Label;
                FDecimals = std::clamp<qint32>(Decimals, 0, MaxDecimals);
                if (!FFont->ReadFromStream(AStream, ReadAnsiStrings))
                    return ReadFail(QStringLiteral("etikettens typsnitt (\"FONT\") kan inte läsas."));
                if (Version >= 3) {
                    const double Height = S.GetStreamDouble();
                    if (S.ErrorEncountered())
                        return ReadFail(QStringLiteral("beräkningshöjden saknas."));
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
    NameLeftOutElements(RecordTag, LeftOut, Result, FReadError);
    S.SetANSI(false);
    if (FForm) {
        InitializeForm();
        FForm->RefreshAll();
        FForm->UpdateControls();
    }
    return Result;
}
