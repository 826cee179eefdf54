/*
 * Keeps one section's point elements of type FType in FPoints, and mirrors each change into the
 * model's element list, the view's clicker, the drawing and the point side form, each used only
 * when it is there. Observer calls (select, delete, modify) go through TElementSection first and
 * then update the form. New points come from input in the view (InsertPoint) or from the form
 * (AddNewPoint). While FPasting is set, AddNewPoint skips the recalculation, and EndPaste
 * re-enters every point in the clicker and recalculates once. The record is the tag header, the
 * count, each element and the field status; a read failure leaves its cause, prefixed with the
 * tag, in FReadError.
 */
#include "project/PointSection.h"

#include "project/SectionRecords.h"

#include "foundation/L_BinStreamer.h"
#include "model/GDI_ElementData.h"
#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "print/PrintTypes.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementStreamer.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "view/ViewDrawer.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QPaintDevice>

#include <algorithm>
#include <vector>

namespace {

// The view form's clicker, or null when there is no view form; every clicker update below is
// skipped then.
TViewClicker* PointClicker()
{
    return ViewForm ? ViewForm->Clicker() : nullptr;
}

} // namespace

// AType is the one element type this section takes; it is added to FTypes.
TPointSection::TPointSection(int AType, const QString& ATag, std::unique_ptr<TElementDataList> APoints)
    : FTag(ATag), FPoints(std::move(APoints)), FFieldStatus(std::make_unique<TFieldStatusList>()), FType(AType)
{
    FTypes->Add(AType);
}

TPointSection::~TPointSection() = default;

TViewScaler* TPointSection::ViewScaler()
{
    return ViewForm ? ViewForm->Scaler() : nullptr;
}

void TPointSection::InvalidateView()
{
    if (ViewForm)
        ViewForm->Invalidate();
}

// Removes the element by its id and adds it again, so the clicker holds it as it now is; nothing
// happens without a view form.
void TPointSection::ReEnter(TElementData* AElement)
{
    if (TViewClicker* c = PointClicker()) {
        c->Delete(AElement->ElementId());
        c->Add(AElement);
    }
}

void TPointSection::SetActive(bool Value)
{
    TElementSection::SetActive(Value);
    if (TPointSideForm* Form = PointForm())
        Form->UpdateControls();
}

// With a side form, the form's setting decides; without one, the value stored by SetAllowDraw
// does.
bool TPointSection::AllowDraw() const
{
    const TPointSideForm* Form = PointForm();
    return Form ? Form->DrawPoints() : FAllowDraw;
}

void TPointSection::SetAllowDraw(bool Value)
{
    // Kept here as well, so the setting holds while no form is there.
    FAllowDraw = Value;
    if (TPointSideForm* Form = PointForm())
        Form->SetDrawPoints(Value);
}

void TPointSection::FillForm()
{
    TPointSideForm* Form = PointForm();
    if (!Form)
        return;
    // The form is filled from scratch: each point is added with false, so none shows as new.
    InitializeForm();
    for (int i = 0; i < FPoints->Count(); ++i)
        Form->AddRefreshItem(FPoints->GetElementData(i), false);
    Form->UpdateControls();
}

// --- observer ---------------------------------------------------------------

void TPointSection::SelectItems(TIDObjectList* AElementIDList)
{
    TElementSection::SelectItems(AElementIDList);
    if (TPointSideForm* Form = PointForm())
        Form->SetSelection(FSelection.get());
}

void TPointSection::DeleteItems(TElementDataList* AElementList)
{
    TElementSection::DeleteItems(AElementList);
    if (!AElementList)
        return;
    for (int i = 0; i < AElementList->Count(); ++i) {
        TElementData* e = AElementList->GetElementData(i);
        // Only elements of this section's type that FPoints still holds are removed; the others
        // were dealt with by the base class alone.
        if (e->ElementType() != FType || !FPoints->Exist(e->ElementId()))
            continue;
        // The row goes while its element is still the section's.
        if (TPointSideForm* Form = PointForm(); Form && OwnKind(e))
            Form->RemoveItem(e);
        FPoints->Delete(e->ElementId());
    }
}

void TPointSection::EDModified(TElementData* AElementData)
{
    TElementSection::EDModified(AElementData);
    TPointSideForm* Form = PointForm();
    if (!Form || !AElementData || AElementData->ElementType() != FType || !OwnKind(AElementData))
        return;
    // Only a point this section holds gets its row refreshed; a modified element of another
    // section is ignored.
    if (FPoints->Exist(AElementData->ElementId()))
        Form->AddRefreshItem(AElementData, false);
}

void TPointSection::AddItem(TElementData* AElementData)
{
    // Elements of another type or kind are refused before anything is touched.
    if (!AElementData || AElementData->ElementType() != FType || !OwnKind(AElementData))
        return;
    // Both lists refuse an ID they hold already.
    FPoints->Add(AElementData);
    GetModelElements().Add(AElementData);
    Added(AElementData);
    if (TViewClicker* c = PointClicker())
        c->Add(AElementData);
    // A screen canvas is drawn on at once for this one point; without one, the whole view is
    // repainted later.
    if (ScreenDrawer && ScreenDrawer->Canvas())
        DrawPoints(&AElementData, 1, ScreenDrawer);
    else
        InvalidateView();
    if (TPointSideForm* Form = PointForm())
        Form->AddRefreshItem(AElementData, true);
}

// --- new elements -----------------------------------------------------------

int TPointSection::NextNumber() const
{
    // One above the highest number held; gaps are not reused. For example, numbers 3 and 7 give 8,
    // and no points give 1.
    int Highest = 0;
    for (int i = 0; i < FPoints->Count(); ++i)
        Highest = std::max(Highest, FPoints->GetElementData(i)->Number());
    return Highest + 1;
}

TElementData* TPointSection::NewPoint()
{
    // A point shape with one vertex at the origin; InsertPoint overwrites it with the placed
    // geometry, while AddNewPoint keeps it.
    std::unique_ptr<TElementData> Point = MakePoint();
    Point->Geometry()->SetShape(gsPoint);
    Point->Geometry()->Add(0, 0, 0, 0);
    // The element is released from the unique pointer and entered in both FPoints and the model's
    // elements.
    TElementData* e = Point.release();
    FPoints->Add(e);
    GetModelElements().Add(e);
    return e;
}

void TPointSection::StartInput()
{
    if (ViewForm) {
        ViewForm->StartInputItem(gsPoint);
        ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertPoint(g); });
    }
}

void TPointSection::InsertPoint(TGeometry* AGeoInfo)
{
    if (!AGeoInfo)
        return;
    // The placed geometry is copied into the new point before AddItem, so it is drawn and listed
    // at its place; input is then re-armed so the next click places another point.
    TElementData* e = NewPoint();
    e->Geometry()->Assign(AGeoInfo);
    Placed(e);
    AddItem(e);
    if (ViewForm) {
        ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertPoint(g); });
        ViewForm->StartInputItem(gsPoint);
    }
    GetObserver().ExecuteSelectElement(e->ElementId());
}

void TPointSection::AddNewPoint()
{
    // Unlike InsertPoint this does not go through AddItem: nothing is drawn here, and the
    // recalculation waits while a paste runs.
    TElementData* e = NewPoint();
    if (TPointSideForm* Form = PointForm())
        Form->AddRefreshItem(e, true);
    if (TViewClicker* c = PointClicker())
        c->Add(e);
    if (!FPasting)
        GetObserver().ExecuteCalculateAll();
}

void TPointSection::EndPaste()
{
    FPasting = false;
    // Every pasted point is re-entered in the clicker, then the view zooms to all elements and one
    // recalculation runs for the whole paste.
    for (int i = 0; i < FPoints->Count(); ++i)
        ReEnter(FPoints->GetElementData(i));
    GetObserver().ExecuteZoomExtents();
    GetObserver().ExecuteCalculateAll();
}

void TPointSection::DoPointAction(TPointActionType ActionType, int AIndex)
{
    switch (ActionType) {
    case patInput:
        StartInput();
        break;
    case patModified:
        // AIndex is looked up as an element id; an unknown id skips the clicker update but still
        // shows the change and recalculates.
        if (TElementData* e = FPoints->GetElementByID(AIndex))
            ReEnter(e);
        ShowModified();
        GetObserver().ExecuteCalculateAll();
        break;
    case patRecalc:
        GetObserver().ExecuteCalculateAll();
        break;
    case patLabels:
        if (PointForm())
            TakeLabels();
        InvalidateView();
        break;
    case patAddNewItem:
        AddNewPoint();
        break;
    case patStartPaste:
        StartPaste();
        break;
    case patEndPaste:
        EndPaste();
        break;
    case patTogglePoints:
        if (ViewForm)
            ViewForm->Cancel();
        InvalidateView();
        PointsToggled();
        break;
    case patFont:
        InvalidateView();
        break;
    case patMonitor:
        if (TPointSideForm* Form = PointForm())
            Form->RefreshAll();
        GetObserver().ExecuteCalculateAll();
        break;
    // Delete and select come through the observer (DeleteItems, SelectItems), so nothing is done
    // here.
    case patDelete:
    case patSelect:
        break;
    }
}

// --- drawing ----------------------------------------------------------------

void TPointSection::Draw(TViewDrawer* ADrawer)
{
    if (!ADrawer || !ADrawer->Canvas())
        return;
    // The points are copied into a contiguous array because DrawPoints takes a pointer and a
    // count.
    std::vector<TElementData*> Elements(size_t(std::max(0, FPoints->Count())));
    for (int i = 0; i < FPoints->Count(); ++i)
        Elements[size_t(i)] = FPoints->GetElementData(i);
    DrawPoints(Elements.data(), int(Elements.size()), ADrawer);
    const bool bPrinting = Printing() || ADrawer->Printing();
    // Selection marks are drawn only on screen, and only when drawing points is allowed.
    if (AllowDraw() && !bPrinting)
        for (int i = 0; i < FSelection->Count(); ++i)
            ADrawer->MarkObject(FSelection->GetElementData(i)->Geometry());
}

// --- printing ---------------------------------------------------------------

void TPointSection::PrintTable(TPrintJob* APrinter, const QString& ATitle, TGDIElementDataAbstract& ARecord,
                               QString (TGDIField::*ACellText)() const, bool bFitTexts)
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
    // Columns follow the field status order, taking only visible fields the record has; a field
    // name it lacks is skipped.
    for (int i = 0; i < FFieldStatus->Count(); ++i) {
        const TFieldStatus* Status = FFieldStatus->GetStatus(i);
        if (!Status->Visible())
            continue;
        if (TGDIField* Field = ARecord.GetFieldByName(Status->FieldName()))
            Columns.push_back(Field);
    }
    const int NrCols = int(Columns.size());
    Table.SetNrCols(NrCols);
    std::vector<QStringList> Rows;
    for (int i = 0; i < FPoints->Count(); ++i) {
        // Defaults first, so a field the point does not set shows its default rather than the
        // previous point's value.
        ARecord.SetToDefaults();
        ARecord.FromElementData(FPoints->GetElementData(i));
        QStringList Row;
        for (TGDIField* Field : Columns)
            Row << (Field->*ACellText)();
        Rows.push_back(Row);
    }
    // With bFitTexts the widths hold the texts of every cell (centimetres in
    // the fonts of the table on the printer).
    QPaintDevice* Device = APrinter->ReferenceDevice();
    const QFontMetricsF BodyMetrics(BodyFont.Font, Device), HeaderMetrics(HeaderFont.Font, Device);
    // Centimetres per pixel of the reference device, with 96 dpi assumed without one; at 96 dpi
    // that is about 0.0265 cm.
    const double CmPerPixel = Device && Device->logicalDpiX() > 0 ? 2.54 / Device->logicalDpiX() : 2.54 / 96;
    for (int c = 0; c < NrCols; ++c) {
        TGDIField* Field = Columns[size_t(c)];
        const bool bText = Field->DataType() == gdtString || Field->DataType() == gdtBoolean;
        const int Length = std::max<int>(int(Field->ShortDesc().size()), Field->TextLength());
        // A first estimate from the longer of heading and text length: 10 characters give 1.5 cm
        // for text or a boolean, 2.5 cm for a number.
        double Width = Length * (bText ? 0.15 : 0.25);
        if (bFitTexts) {
            double Needed = HeaderMetrics.horizontalAdvance(Field->ShortDesc());
            for (const QStringList& Row : Rows)
                Needed = std::max(Needed, BodyMetrics.horizontalAdvance(Row[c]));
            // The widest text plus both paddings and 0.05 cm, when wider than the estimate: 100
            // pixels at 96 dpi give 2.646 + 0.4 + 0.05 = 3.096 cm.
            Width = std::max(Width, Needed * CmPerPixel + 2 * Table.CellPadHorz() + 0.05);
        }
        Table.SetAlignmentVal(c, bText ? paLeft : paRight);
        Table.SetColWidth(c, Width);
    }

    APrinter->NewLine();
    APrinter->SetFont(HeaderFont);
    APrinter->WriteLn(ATitle);
    APrinter->SetFont(BodyFont);
    // An empty header row goes before the row of column heads.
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

// --- the record -------------------------------------------------------------

void TPointSection::WriteHead(TBinaryStreamer& S, QIODevice* AStream, int AVersion)
{
    // A reader must take the parts in this order: header with tag and version, count, each element
    // record, then the field status.
    S.SetANSI(false);
    TElementDataStreamer Records;
    S.WriteHeader(FTag, AVersion);
    S.SetStreamInteger(FPoints->Count());
    for (int i = 0; i < FPoints->Count(); ++i)
        Records.WriteElementData(FPoints->GetElementData(i), AStream);
    FFieldStatus->SaveToStream(AStream);
}

bool TPointSection::ReadFail(const QString& ACause)
{
    // For example, tag "P" and cause "x" give "\"P\": x"; false is returned so a caller can return
    // this call directly.
    FReadError = QStringLiteral("\"%1\": %2").arg(FTag, ACause);
    return false;
}

bool TPointSection::ReadHeader(TBinaryStreamer& S, int& AVersion)
{
    qint32 Version = -1;
    if (!S.ReadHeader(FTag, Version))
        return ReadFail(QStringLiteral("posten börjar inte med sin tagg."));
    // A version below 1 is refused; the version number itself is not otherwise checked here.
    if (Version < 1)
        return ReadFail(QStringLiteral("version %1 är inte en version av posten.").arg(Version));
    AVersion = Version;
    return true;
}

bool TPointSection::ReadPoints(QIODevice* AStream, const QString& ASingular, const QString& APlural, bool bShowNew,
                               const std::function<QString(TElementData*)>& ACheck, QStringList* ALeftOut)
{
    QString Cause;
    if (ReadElementRecords(AStream, FTag, FType, ASingular, APlural,
                           [this, bShowNew](TElementData* e) {
                               // A record of another kind is not added to FPoints, the form or the
                               // clicker.
                               if (!OwnKind(e))
                                   return;
                               FPoints->Add(e);
                               if (TPointSideForm* Form = PointForm())
                                   Form->AddRefreshItem(e, bShowNew);
                               if (TViewClicker* c = PointClicker())
                                   c->Add(e);
                           },
                           Cause, ACheck, ALeftOut))
        return true;
    return ReadFail(Cause);
}

void TPointSection::RefreshFormAfterRead()
{
    // Without a side form nothing needs refreshing; with one, the form is set up again and every
    // row is refreshed at once.
    TPointSideForm* Form = PointForm();
    if (!Form)
        return;
    InitializeForm();
    Form->RefreshAll();
    Form->UpdateControls();
}
