/*
 * Keeps the project's work areas and barriers. It holds its own lists of both (the model list owns
 * the elements) and mirrors them into an optional side form. It draws areas as unfilled polygons
 * and barriers as lines, starts their input in the drawing view, and writes and reads them as the
 * "AREAS" record. Each display setting is read from the side form when there is one and from the
 * section's own field otherwise. Each setter writes both, so a form made later by Initialize
 * receives the kept values. New and read elements go through AddElement or ShowElement, which add
 * them to the section's list, the form and the view's hit tester.
 */
#include "project/WorkArea.h"

#include "project/SectionRecords.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "geometry/L_GeoInfo.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/L_ElementStreamer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <QIODevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

const QString RecordTag = QStringLiteral("AREAS");

// Widths from the setters and from a file are held between MinLineWidth and MaxLineWidth.
int ClampWidth(int Value)
{
    return std::clamp(Value, TWorkArea::MinLineWidth, TWorkArea::MaxLineWidth);
}

// This is the view's hit tester. It is null while there is no viewer form, and callers then skip
// it.
TViewClicker* Clicker()
{
    return ViewForm ? ViewForm->Clicker() : nullptr;
}

} // namespace

void SetWorkAreaFormFactory(TWorkAreaFormFactory AFactory)
{
    // The factory is stored in the slot that SideFormFactory<TWorkAreaSideForm>() returns, which
    // NewSideForm is given the form type for.
    SideFormFactory<TWorkAreaSideForm>() = std::move(AFactory);
}

// ---------------------------------------------------------------------------
// TWorkAreaBrushAndPen

void TWorkAreaBrushAndPen::SetBrushAndPen(QPainter* ACanvas)
{
    // Pen, blending and brush are set after the base call, so they override it. No brush means
    // areas are drawn as outlines only.
    TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
    QPen Pen(ColorToQColor(FPenCol));
    Pen.setStyle(Qt::SolidLine);
    Pen.setWidth(FPenWidth);
    ACanvas->setPen(Pen);
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    ACanvas->setBrush(Qt::NoBrush);
}

// ---------------------------------------------------------------------------
// TWorkArea

TWorkArea::TWorkArea()
    : FAreas(std::make_unique<TWorkAreaList>(false)), FBarriers(std::make_unique<TElementDataList>(false)),
      FAreaBNP(std::make_unique<TWorkAreaBrushAndPen>()), FBarrierBNP(std::make_unique<TWorkAreaBrushAndPen>())
{
    FTypes->Add(etWorkArea);
    FTypes->Add(etBarrier);
    // FBrushAndPen borrows the areas' style, which FAreaBNP owns.
    FBrushAndPen = FAreaBNP.get();
}

TWorkArea::~TWorkArea()
{
    // FBrushAndPen is cleared because FAreaBNP, which it points at, is freed with this class's
    // members, before the base part.
    FForm.reset();
    FBrushAndPen = nullptr;
}

void TWorkArea::SetActive(bool Value)
{
    TElementSection::SetActive(Value);
    // The form's controls follow the section's active state.
    if (FForm)
        FForm->UpdateControls();
}

void TWorkArea::Initialize(QWidget* DockSite)
{
    TElementSection::Initialize(DockSite);
    // The settings kept so far go over to the new form.
    if (!NewSideForm<TWorkAreaSideForm>(FForm, DockSite, [this](TWorkAreaSideForm& Form) {
            Form.SetAllowDraw(AllowDraw());
            Form.SetLineColour(LineColour());
            Form.SetLineWidth(LineWidth());
            Form.SetBarrierLineColour(BarrierLineColour());
            Form.SetBarrierLineWidth(BarrierLineWidth());
        }))
        return;
    // Elements added before the form existed are listed in it, areas first.
    for (int i = 0; i < FAreas->Count(); ++i)
        FForm->AddArea(FAreas->GetWorkArea(i));
    for (int i = 0; i < FBarriers->Count(); ++i)
        FForm->AddBarrier(FBarriers->GetElementData(i));
    FForm->Initialize([this](TTerrainActionType ActionType, int AIndex) { DoTerrainAction(ActionType, AIndex); });
}

// --- display settings -------------------------------------------------------

bool TWorkArea::AllowDraw() const
{
    // With a form, its control is what counts, so a change made there is seen without the section
    // being told.
    return FForm ? FForm->AllowDraw() : FAllowDraw;
}

void TWorkArea::SetAllowDraw(bool Value)
{
    // The field is written even when a form exists, so the value carries over to a form made
    // later.
    FAllowDraw = Value;
    if (FForm)
        FForm->SetAllowDraw(Value);
}

TColor TWorkArea::LineColour() const
{
    return FForm ? FForm->LineColour() : FLineColour;
}

void TWorkArea::SetLineColour(TColor Value)
{
    FLineColour = Value;
    if (FForm)
        FForm->SetLineColour(Value);
}

int TWorkArea::LineWidth() const
{
    return FForm ? FForm->LineWidth() : FLineWidth;
}

void TWorkArea::SetLineWidth(int Value)
{
    // The width is clamped once, so the field and the form hold the same value.
    FLineWidth = ClampWidth(Value);
    if (FForm)
        FForm->SetLineWidth(FLineWidth);
}

TColor TWorkArea::BarrierLineColour() const
{
    return FForm ? FForm->BarrierLineColour() : FBarrierLineColour;
}

void TWorkArea::SetBarrierLineColour(TColor Value)
{
    FBarrierLineColour = Value;
    if (FForm)
        FForm->SetBarrierLineColour(Value);
}

int TWorkArea::BarrierLineWidth() const
{
    return FForm ? FForm->BarrierLineWidth() : FBarrierLineWidth;
}

void TWorkArea::SetBarrierLineWidth(int Value)
{
    FBarrierLineWidth = ClampWidth(Value);
    if (FForm)
        FForm->SetBarrierLineWidth(FBarrierLineWidth);
}

// --- observer ---------------------------------------------------------------

void TWorkArea::SelectItems(TIDObjectList* AElementIDList)
{
    TElementSection::SelectItems(AElementIDList);
    // After the base call has updated the selection, the form is given FSelection.
    if (FForm)
        FForm->SetSelection(FSelection.get());
}

void TWorkArea::DeleteItems(TElementDataList* AElementList)
{
    TElementSection::DeleteItems(AElementList);
    if (AElementList) {
        for (int i = 0; i < AElementList->Count(); ++i) {
            TElementData* e = AElementList->GetElementData(i);
            // Elements are dropped from the section's lists by ID and kind; other kinds are
            // ignored here.
            if (e->ElementType() == etWorkArea)
                FAreas->Delete(e->ElementId());
            else if (e->ElementType() == etBarrier)
                FBarriers->Delete(e->ElementId());
        }
    }
    if (!FForm)
        return;
    // The form is rebuilt from the lists rather than changed item by item, so it matches them
    // after any mix of deletions.
    FForm->ClearAll();
    for (int i = 0; i < FAreas->Count(); ++i)
        FForm->AddArea(FAreas->GetWorkArea(i));
    for (int i = 0; i < FBarriers->Count(); ++i)
        FForm->AddBarrier(FBarriers->GetElementData(i));
    FForm->UpdateControls();
}

void TWorkArea::AddItem(TElementData* AElementData)
{
    if (!AElementData)
        return;
    // An etWorkArea element is taken only if it really is a TWorkAreaED, since ShowElement casts
    // it to that type for the form.
    if (AElementData->ElementType() == etWorkArea && dynamic_cast<TWorkAreaED*>(AElementData))
        AddAreaElement(AElementData);
    else if (AElementData->ElementType() == etBarrier)
        AddBarrierElement(AElementData);
}

// A model scaling changes nothing in this section.
void TWorkArea::ModelScaled(double /*aScale*/) {}

// --- new elements -----------------------------------------------------------

void TWorkArea::AddAreaElement(TElementData* AElement)
{
    AddElement(AElement, true);
}

void TWorkArea::AddBarrierElement(TElementData* AElement)
{
    AddElement(AElement, false);
}

void TWorkArea::AddElement(TElementData* AElement, bool bArea)
{
    // An element that the model list would refuse (another element holds its
    // ID) would belong to nobody: it gets a fresh ID before it goes anywhere.
    TQIRModelElements& Model = GetModelElements();
    // For example, a read element with ID 7 while the model holds another element with ID 7 has
    // its ID reset and is then added. An element the model already holds as itself is not added
    // twice.
    TElementData* Held = Model.GetElementByID(AElement->ElementId());
    if (Held && Held != AElement) {
        AElement->SetElementId(0);
        Held = nullptr;
    }
    if (!Held)
        Model.Add(AElement);
    // The element is shown in either case, including when the model held it already.
    ShowElement(AElement, bArea);
}

void TWorkArea::ShowElement(TElementData* AElement, bool bArea)
{
    if (bArea) {
        FAreas->Add(AElement);
        // The static_cast relies on bArea being true only for TWorkAreaED elements; AddItem checks
        // this and InsertArea makes one.
        if (FForm)
            FForm->AddArea(static_cast<TWorkAreaED*>(AElement));
    } else {
        FBarriers->Add(AElement);
        if (FForm)
            FForm->AddBarrier(AElement);
    }
    if (TViewClicker* c = Clicker())
        c->Add(AElement);
}

void TWorkArea::InsertArea(TGeometry* AGeoInfo)
{
    if (!AGeoInfo)
        return;
    // ID 0 here. Ownership passes to the model list through AddAreaElement, and the ID it ends up
    // with is the one selected below.
    auto Area = std::make_unique<TWorkAreaED>(0);
    Area->Geometry()->Assign(AGeoInfo);
    TElementData* e = Area.release();
    AddAreaElement(e);
    GetObserver().ExecuteSelectElement(e->ElementId());
    GetObserver().ExecuteCalculateAll();
}

void TWorkArea::InsertBarrier(TGeometry* AGeoInfo)
{
    if (!AGeoInfo)
        return;
    auto Barrier = std::make_unique<TElementData>(etBarrier, 0);
    Barrier->Geometry()->Assign(AGeoInfo);
    // A barrier's height is held by each vertex, so every vertex gets the default.
    Barrier->Geometry()->SetAllHeights(DefaultBarrierHeight);
    TElementData* e = Barrier.release();
    AddBarrierElement(e);
    GetObserver().ExecuteSelectElement(e->ElementId());
    GetObserver().ExecuteCalculateAll();
}

// No action uses AIndex.
void TWorkArea::DoTerrainAction(TTerrainActionType ActionType, int /*AIndex*/)
{
    switch (ActionType) {
    case tatInputArea:
        if (ViewForm) {
            // The insert handler chosen decides whether the finished shape becomes an area
            // (polygon input) or a barrier (line input).
            ViewForm->StartInputItem(gsPolygon);
            ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertArea(g); });
        }
        break;
    case tatInputBarrier:
        if (ViewForm) {
            ViewForm->StartInputItem(gsLine);
            ViewForm->SetOnInsertElement([this](TGeometry* g) { InsertBarrier(g); });
        }
        break;
    case tatEditGeo:
        GetObserver().ExecuteCalculateAll();
        break;
    // Selecting an area needs no action here.
    case tatSelectArea:
        break;
    case tatDisplaySettings:
        if (ViewForm)
            ViewForm->ForceRedraw();
        GetObserver().ExecuteUpdateStatus();
        break;
    }
}

// --- drawing ----------------------------------------------------------------

void TWorkArea::DrawList(TViewDrawer* ADrawer, TElementDataList& AList, TWorkAreaBrushAndPen& AStyle, bool bArea)
{
    QPainter* Canvas = ADrawer->Canvas();
    // No selection marks are drawn when either the section or the drawer is printing.
    const bool bPrinting = Printing() || ADrawer->Printing();
    for (int i = 0; i < AList.Count(); ++i) {
        TElementData* e = AList.GetElementData(i);
        // The style is set and restored around each element. On an exception it is restored before
        // rethrowing, so the canvas never keeps it.
        AStyle.SetBrushAndPen(Canvas);
        try {
            if (bArea)
                ADrawer->DrawArea(e->Geometry());
            else
                ADrawer->DrawMultiLine(e->Geometry());
        } catch (...) {
            AStyle.RestoreBrushAndPen(Canvas);
            throw;
        }
        AStyle.RestoreBrushAndPen(Canvas);
        // An element is marked only when the selection holds this very element, not just another
        // one with its ID.
        if (!bPrinting && FSelection->GetElementByID(e->ElementId()) == e)
            ADrawer->MarkObject(e->Geometry());
    }
}

void TWorkArea::Draw(TViewDrawer* ADrawer)
{
    if (!ADrawer || !ADrawer->Canvas() || !AllowDraw())
        return;
    // The pens take the current settings at each draw, so a change in the form shows at the next
    // redraw.
    FAreaBNP->SetPenColour(LineColour());
    FAreaBNP->SetPenWidth(LineWidth());
    DrawList(ADrawer, *FAreas, *FAreaBNP, true);
    FBarrierBNP->SetPenColour(BarrierLineColour());
    FBarrierBNP->SetPenWidth(BarrierLineWidth());
    DrawList(ADrawer, *FBarriers, *FBarrierBNP, false);
}

// --- the "AREAS" record -----------------------------------------------------

void TWorkArea::SaveToStream(QIODevice* AStream)
{
    // Strings are Unicode. The order is areas, draw flag, width, colour, barriers, barrier width,
    // barrier colour, and ReadFromStream's version 2 branch reads it in the same order.
    TBinaryStreamer S(AStream);
    S.SetANSI(false);
    TElementDataStreamer Records;
    S.WriteHeader(RecordTag, RecordVersion);
    S.SetStreamInteger(FAreas->Count());
    for (int i = 0; i < FAreas->Count(); ++i)
        Records.WriteElementData(FAreas->GetElementData(i), AStream);
    S.SetStreamBoolean(AllowDraw());
    S.SetStreamInteger(LineWidth());
    S.SetStreamInteger(LineColour());
    S.SetStreamInteger(FBarriers->Count());
    for (int i = 0; i < FBarriers->Count(); ++i)
        Records.WriteElementData(FBarriers->GetElementData(i), AStream);
    S.SetStreamInteger(BarrierLineWidth());
    S.SetStreamInteger(BarrierLineColour());
    S.WriteEndMarker();
}

bool TWorkArea::ReadFail(const QString& ACause)
{
    // The cause is prefixed with the record tag, as in "AREAS": cause.
    FReadError = QStringLiteral("\"%1\": %2").arg(RecordTag, ACause);
    return false;
}

bool TWorkArea::ReadElements(QIODevice* AStream, bool bAreas, QStringList& ALeftOut)
{
    // A barrier's height is held by each of its vertices; each must be one
    // the barrier form takes. Any other (not a number, infinite, 1e300,
    // below 0), which only a file can hold, would take the barrier's
    // screening away without a word.
    TGDI_Barrier Record;
    // Heights are judged by the barrier record's own height field, the same limits the barrier
    // form uses.
    TRecordFieldReader Height(Record, *Record.FHeight);
    const TElementRecordCheck Check = [&Height](TElementData* e) {
        const TGeometry* G = e->Geometry();
        // For example, a barrier whose third vertex height is refused gets a cause that begins
        // with vertex 3. The first refused vertex ends the check.
        for (int i = 0; G != nullptr && i < G->Count(); ++i)
            if (!Height.Takes(G->HeightRelative(i)))
                return QString::fromUtf8("hörn %1: %2")
                    .arg(i + 1)
                    .arg(Height.Refusal(QString::number(G->HeightRelative(i))));
        return QString();
    };
    QString Cause;
    if (ReadElementRecords(AStream, RecordTag, bAreas ? etWorkArea : etBarrier,
                           bAreas ? QStringLiteral("arbetsområde") : QStringLiteral("barriär"),
                           bAreas ? QStringLiteral("arbetsområden") : QStringLiteral("barriärer"),
                           [this, bAreas](TElementData* e) { ShowElement(e, bAreas); }, Cause,
                           bAreas ? TElementRecordCheck() : Check, &ALeftOut))
        return true;
    return ReadFail(Cause);
}

bool TWorkArea::ReadFromStream(QIODevice* AStream)
{
    FReadError.clear();
    // The form is emptied first, so it shows only the elements read now.
    if (FForm)
        FForm->ClearAll();
    if (!AStream)
        return ReadFail(QStringLiteral("ingen ström."));
    // The section's own values are always Unicode strings; the element
    // records follow the file's string mode themselves.
    TBinaryStreamer S(AStream);
    S.SetANSI(false);
    qint32 Version = -1;
    if (!S.ReadHeader(RecordTag, Version))
        return ReadFail(QStringLiteral("posten börjar inte med sin tagg."));
    QStringList LeftOut;
    bool Result = [&] {
        try {
            // Version 0 holds no elements. Version 1 holds only areas and then goes to the end
            // marker.
            if (Version >= 1 && !ReadElements(AStream, true, LeftOut))
                return false;
            // Only version 2 holds the display settings and the barriers.
            if (Version == 2) {
                const bool Allow = S.GetStreamBoolean();
                const qint32 Width = S.GetStreamInteger();
                const qint32 Colour = S.GetStreamInteger();
                // The settings are applied only after all three were read, so a cut record leaves
                // the old settings in place.
                if (S.ErrorEncountered())
                    return ReadFail(QStringLiteral("arbetsområdenas visningsinställningar är avkortade."));
                SetAllowDraw(Allow);
                // SetLineWidth clamps a width read from the file.
                SetLineWidth(Width);
                SetLineColour(Colour);
                if (!ReadElements(AStream, false, LeftOut))
                    return false;
                const qint32 BarrierWidth = S.GetStreamInteger();
                const qint32 BarrierColour = S.GetStreamInteger();
                if (S.ErrorEncountered())
                    return ReadFail(QStringLiteral("barriärernas visningsinställningar är avkortade."));
                SetBarrierLineWidth(BarrierWidth);
                SetBarrierLineColour(BarrierColour);
            }
            if (!S.ReadEndMarker())
                return ReadFail(QStringLiteral("slutmarkören saknas."));
        } catch (const std::exception& E) {
            // An exception from reading ends up as the read error instead of leaving the method.
            return ReadFail(ExceptionMessage(E));
        }
        return true;
    }();
    // This runs after a failure too, so elements left out before it are still named.
    NameLeftOutElements(RecordTag, LeftOut, Result, FReadError);
    // The form is brought up to date whether or not reading succeeded.
    if (FForm)
        FForm->UpdateControls();
    return Result;
}
