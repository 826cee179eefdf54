/*
 * Implements the user's drawn lines and texts: how each element draws itself, how it is edited
 * through an installed editor or a built-in fallback, and how it is streamed. TDrawingElements
 * owns the elements, builds each new one through its Edit, and draws them in two passes. It writes
 * a block as a count, then per element the type code, the geometry and the element's own fields,
 * and reads it back in that order. Old project files are read through ReadOldGeometry. The two
 * editors live in function-local statics, so they can be installed before any element exists.
 */
#include "project/DrawingElements.h"

#include "model/QIRGlobalVar.h"
#include "view/ViewScaler.h"

#include <QPainter>

namespace {

// Built on first use and empty until SetDrawingElementEditors installs one, so Edit falls back to
// its own rule.
TLineEditor& LineEditor()
{
    static TLineEditor Editor;
    return Editor;
}

TLabelEditor& LabelEditor()
{
    static TLabelEditor Editor;
    return Editor;
}

} // namespace

// Both editors are replaced together; passing an empty function for one brings back its fallback.
void SetDrawingElementEditors(TLineEditor ALineEditor, TLabelEditor ALabelEditor)
{
    LineEditor() = std::move(ALineEditor);
    LabelEditor() = std::move(ALabelEditor);
}

TDrawingElement::TDrawingElement(const TGeometry& AGeo, TDrawingElementType AType) : FGeo(AGeo), FType(AType)
{
}

// --- lines

TLineElement::TLineElement(const TGeometry& AGeo) : TDrawingElement(AGeo, detLine)
{
    FDescription = QStringLiteral("Linje");
}

void TLineElement::Draw(TViewDrawer* ADrawer, bool bPrinting)
{
    Q_UNUSED(bPrinting);
    // Without a drawer or a canvas nothing is drawn.
    QPainter* Canvas = ADrawer ? ADrawer->Canvas() : nullptr;
    if (!Canvas)
        return;
    FBnP.SetBrushAndPen(Canvas);
    QPen Pen(ColorToQColor(FColor));
    Pen.setStyle(Qt::SolidLine);
    // Both factors are at least 1: a width of 0 on a unit of 3 draws 3 wide, a width of 2 on a
    // unit of 3 draws 6 wide.
    Pen.setWidth(std::max(1, FWidth) * std::max(1, ADrawer->OneUnit()));
    Canvas->setPen(Pen);
    // The line is painted over what lies below, whatever mode earlier drawing left on the canvas.
    Canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    ADrawer->DrawObject(&FGeo);
    FBnP.RestoreBrushAndPen(Canvas);
}

bool TLineElement::Edit(TViewScaler* AScaler)
{
    Q_UNUSED(AScaler);
    auto& Editor = LineEditor();
    // With no editor installed the line is kept as it is.
    return Editor ? Editor(*this) : true;
}

void TLineElement::WriteToStream(TBinaryStreamer& ABS)
{
    // ReadFromStream expects the same order: colour, then width.
    ABS.SetStreamInteger(FColor);
    ABS.SetStreamInteger(FWidth);
}

bool TLineElement::ReadFromStream(TBinaryStreamer& ABS)
{
    // Both values are read before the error check, so a short record leaves the element's colour
    // and width unchanged.
    const qint32 Color = ABS.GetStreamInteger();
    const qint32 Width = ABS.GetStreamInteger();
    if (ABS.ErrorEncountered())
        return false;
    FColor = Color;
    FWidth = Width;
    return true;
}

// --- texts

TLabelElement::TLabelElement(const TGeometry& AGeo) : TDrawingElement(AGeo, detLabel)
{
    FDescription = QStringLiteral("Text");
}

void TLabelElement::Draw(TViewDrawer* ADrawer, bool bPrinting)
{
    Q_UNUSED(bPrinting);
    QPainter* Canvas = ADrawer ? ADrawer->Canvas() : nullptr;
    // A text with no vertex has no anchor and is not drawn.
    if (!Canvas || FGeo.Count() == 0)
        return;
    FFont.SetScaled(Canvas, ADrawer->Scaler());
    const TGeoPoint P = FGeo.GetPoint(0);
    // The drawer turns labels by tenths of a degree.
    ADrawer->DrawLabel(TRPoint{P.x, P.y}, FText, laLeftCenter, FAngle * 10);
    FFont.Restore(Canvas);
}

bool TLabelElement::Edit(TViewScaler* AScaler)
{
    auto& Editor = LabelEditor();
    if (Editor)
        return Editor(*this, AScaler);
    // Fallback: a text of only spaces, such as "  ", is dropped.
    return !FText.trimmed().isEmpty();
}

void TLabelElement::ApplyScaleFactor(double AValue)
{
    // The font gets the factor as well as the anchor, so the text keeps its size relative to the
    // model.
    TDrawingElement::ApplyScaleFactor(AValue);
    FFont.ApplyScaleFactor(AValue);
}

void TLabelElement::WriteToStream(TBinaryStreamer& ABS)
{
    // The font goes straight to the underlying device after the text and the angle.
    ABS.SetStreamString(FText);
    ABS.SetStreamInteger(FAngle);
    FFont.WriteToStream(ABS.Stream());
}

bool TLabelElement::ReadFromStream(TBinaryStreamer& ABS)
{
    const QString Text = ABS.GetStreamString();
    const qint32 Angle = ABS.GetStreamInteger();
    if (ABS.ErrorEncountered())
        return false;
    FText = Text;
    FAngle = Angle;
    // Text and angle are already set when the font fails to read; the result is the font's.
    return FFont.ReadFromStream(ABS.Stream(), ABS.ANSIStrings());
}

// --- the list

bool TDrawingElements::AddLine(const TGeometry& LineGeo)
{
    auto Line = std::make_unique<TLineElement>(LineGeo);
    // A refused element is freed when Line goes out of scope.
    const bool bKeep = Line->Edit(FScaler);
    if (bKeep)
        FElements.push_back(std::move(Line));
    return bKeep;
}

bool TDrawingElements::AddLabel(const TGeometry& LabelGeo)
{
    auto Label = std::make_unique<TLabelElement>(LabelGeo);
    const bool bKeep = Label->Edit(FScaler);
    if (bKeep)
        FElements.push_back(std::move(Label));
    return bKeep;
}

void TDrawingElements::Delete(int AIndex)
{
    // An index outside the list is ignored.
    if (AIndex >= 0 && AIndex < Count())
        FElements.erase(FElements.begin() + AIndex);
}

void TDrawingElements::Draw(TViewDrawer* ADrawer, bool bPrinting)
{
    // Two passes keep every text above every line, whatever their order in the list.
    for (auto& E : FElements)
        if (E->Type() == detLine)
            E->Draw(ADrawer, bPrinting);
    for (auto& E : FElements)
        if (E->Type() == detLabel)
            E->Draw(ADrawer, bPrinting);
}

void TDrawingElements::ApplyScaleFactor(double AValue)
{
    for (auto& E : FElements)
        E->ApplyScaleFactor(AValue);
}

void TDrawingElements::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    BS.SetStreamInteger(Count());
    for (auto& E : FElements) {
        BS.SetStreamInteger(E->Type());
        E->Geometry().SaveToStream(AStream);
        E->WriteToStream(BS);
    }
}

bool ReadOldGeometry(TBinaryStreamer& ABS, TGeometry& AGeo, QString& ACause)
{
    static const QString Mismatch = QStringLiteral("GeoInfo - read error: type/version mismatch");
    static const QString Incomplete = QStringLiteral("GeoInfo - read error: record incomplete");
    // Cleared first, so a failed read leaves an empty or partial geometry.
    AGeo.Clear();
    qint32 Version = -1;
    if (!ABS.ReadHeader(QStringLiteral("GEOINFO"), Version) || (Version != 1 && Version != 2)) {
        ABS.ErrorMessage();
        ACause = Mismatch;
        return false;
    }
    const qint32 Shape = ABS.GetStreamInteger();
    const qint32 HeightDef = ABS.GetStreamInteger();
    const qint32 C = ABS.GetStreamInteger();
    // Four values per vertex: version 1 stores Integers (16 bytes), version 2 stores doubles (32).
    // For example, 10 vertices of version 2 need 320 bytes left.
    if (ABS.ErrorEncountered() || !ABS.CountFits(C, Version == 1 ? 16 : 32)) {
        ABS.ErrorMessage();
        ACause = Incomplete;
        return false;
    }
    // The shape must fit in a byte and be a known shape; the height definition must lie in
    // 0..hdNoHeight.
    if (Shape < 0 || !IsValidGeoShape(std::uint8_t(Shape)) || Shape > 255 || HeightDef < 0 || HeightDef > hdNoHeight) {
        ACause = Mismatch;
        return false;
    }
    AGeo.SetShape(TGeoShape(Shape));
    AGeo.SetHeightDef(THeightDefinition(HeightDef));
    for (qint32 i = 0; i < C; ++i) {
        double v[4];
        for (double& x : v)
            x = Version == 1 ? ABS.GetStreamInteger() * 0.01 : ABS.GetStreamDouble();
        // A failed read stops the loop before the incomplete vertex is added; the end-marker check
        // follows.
        if (ABS.ErrorEncountered())
            break;
        TGeoPoint P;
        P.x = v[0];
        P.y = v[1];
        P.g = v[2];
        P.z = v[3];
        P.HeightDef = THeightDefinition(HeightDef);
        AGeo.Add(P);
    }
    if (!ABS.ReadEndMarker()) {
        ABS.ErrorMessage();
        ACause = Incomplete;
        return false;
    }
    return true;
}

bool TDrawingElements::ReadFromStream(QIODevice* AStream)
{
    // Only the message is reset; the elements read are appended to those already held.
    FErrorMessage.clear();
    TBinaryStreamer BS(AStream);
    TAnsiStringsScope Ansi(BS);
    const qint32 N = BS.GetStreamInteger();
    // Every element holds at least its type code and a geometry header.
    if (BS.ErrorEncountered() || !BS.CountFits(N, 4 + 8)) {
        FErrorMessage = QStringLiteral("Ritelement - läsfel: antalet %1 ryms inte i de byte som återstår")
                            .arg(N);
        return false;
    }
    // The global project file version picks the geometry format for the whole block.
    const bool bOldGeometry = ProjectFileVersion <= 180;
    for (qint32 i = 0; i < N; ++i) {
        const qint32 Type = BS.GetStreamInteger();
        if (BS.ErrorEncountered()) {
            FErrorMessage = QStringLiteral("Ritelement - läsfel: element %1 är ofullständigt").arg(i + 1);
            return false;
        }
        // An unknown kind's own fields cannot be skipped, so reading stops here.
        if (Type != detLine && Type != detLabel) {
            FErrorMessage = QStringLiteral("Ritelement - läsfel: okänd elementtyp %1").arg(Type);
            return false;
        }
        TGeometry Geo;
        if (bOldGeometry) {
            QString Cause;
            if (!ReadOldGeometry(BS, Geo, Cause)) {
                FErrorMessage = Cause;
                return false;
            }
        } else if (!Geo.LoadFromStream(AStream)) {
            FErrorMessage = QStringLiteral("Ritelement - läsfel: geometrin för element %1 är trasig")
                                .arg(i + 1);
            return false;
        }
        std::unique_ptr<TDrawingElement> E;
        if (Type == detLine)
            E = std::make_unique<TLineElement>(Geo);
        else
            E = std::make_unique<TLabelElement>(Geo);
        // An element is appended only once it has been read in full; the elements before it stay.
        if (!E->ReadFromStream(BS) || BS.ErrorEncountered()) {
            FErrorMessage = QStringLiteral("Ritelement - läsfel: element %1 är ofullständigt").arg(i + 1);
            return false;
        }
        FElements.push_back(std::move(E));
    }
    return true;
}
