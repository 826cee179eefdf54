#pragma once
// The user's own lines and texts on the background: no model elements, they
// take no part in calculation or selection. TDrawingElements keeps them in one
// ordered list, draws them (lines first, then texts), applies a change of the
// model's scale to them and stores them in the background item.
//
// Each kind has an edit form in project/forms, reached through the editors
// installed with SetDrawingElementEditors (tests install their own).

#include "foundation/L_Color.h"
#include "geometry/L_GeoInfo.h"
#include "print/PrintTypes.h"
#include "view/ViewDrawer.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TViewDrawer;
class TViewScaler;
class TLineElement;
class TLabelElement;

enum TDrawingElementType : std::int32_t { detLine = 0, detLabel = 1 };

class TDrawingElement {
public:
    explicit TDrawingElement(const TGeometry& AGeo, TDrawingElementType AType);
    virtual ~TDrawingElement() = default;
    TDrawingElement(const TDrawingElement&) = delete;
    TDrawingElement& operator=(const TDrawingElement&) = delete;

    const QString& Description() const { return FDescription; }
    QString Details() const { return GetDetails(); }
    TGeometry& Geometry() { return FGeo; }
    const TGeometry& Geometry() const { return FGeo; }
    TDrawingElementType Type() const { return FType; }

    virtual QString GetDetails() const { return QStringLiteral("<Details>"); }
    virtual void Draw(TViewDrawer* ADrawer, bool bPrinting) { Q_UNUSED(ADrawer); Q_UNUSED(bPrinting); }
    virtual bool Edit(TViewScaler* AScaler) { Q_UNUSED(AScaler); return true; }
    // x and y of every vertex times AValue (heights stay).
    virtual void ApplyScaleFactor(double AValue) { FGeo.ScaleBy(AValue, false); }
    // The kind's own fields after the type code and the geometry.
    virtual void WriteToStream(TBinaryStreamer& ABS) = 0;
    virtual bool ReadFromStream(TBinaryStreamer& ABS) = 0;

protected:
    QString FDescription = QStringLiteral("Unknown");
    TGeometry FGeo;
    TDrawingElementType FType;
};

class TLineElement : public TDrawingElement {
public:
    explicit TLineElement(const TGeometry& AGeo);

    QString GetDetails() const override { return QString(); }
    // A solid pen of the line's colour, Width x the drawer's unit wide.
    void Draw(TViewDrawer* ADrawer, bool bPrinting) override;
    bool Edit(TViewScaler* AScaler) override;
    void WriteToStream(TBinaryStreamer& ABS) override;
    bool ReadFromStream(TBinaryStreamer& ABS) override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }

private:
    TBrushAndPenAbstract FBnP;
    TColor FColor = clBlack;
    int FWidth = 1;
};

class TLabelElement : public TDrawingElement {
public:
    explicit TLabelElement(const TGeometry& AGeo);

    QString GetDetails() const override { return FText; }
    // The text at the first vertex, left-centred, in the font scaled for the view.
    void Draw(TViewDrawer* ADrawer, bool bPrinting) override;
    bool Edit(TViewScaler* AScaler) override;
    void ApplyScaleFactor(double AValue) override;
    void WriteToStream(TBinaryStreamer& ABS) override;
    bool ReadFromStream(TBinaryStreamer& ABS) override;

    const QString& Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }
    int Angle() const { return FAngle; }  // degrees
    void SetAngle(int Value) { FAngle = Value; }
    TFontSettings& Font() { return FFont; }

private:
    QString FText;
    int FAngle = 0;
    TFontSettings FFont;
};

// The edit forms: true when the element is to be kept.
using TLineEditor = std::function<bool(TLineElement& ALine)>;
using TLabelEditor = std::function<bool(TLabelElement& ALabel, TViewScaler* AScaler)>;
// Installs the editors; an empty one leaves the element as it is (a line is
// kept, a text only when it is not blank).
void SetDrawingElementEditors(TLineEditor ALineEditor, TLabelEditor ALabelEditor);

class TDrawingElements {
public:
    TDrawingElements() = default;
    TDrawingElements(const TDrawingElements&) = delete;
    TDrawingElements& operator=(const TDrawingElements&) = delete;

    void Initialize(TViewScaler* AScaler) { FScaler = AScaler; }

    // A new line or text on a copy of the geometry, edited; appended when the
    // edit says so. The result is the edit's answer.
    bool AddLine(const TGeometry& LineGeo);
    bool AddLabel(const TGeometry& LabelGeo);
    // Appends an element made elsewhere (taking it over).
    void Add(std::unique_ptr<TDrawingElement> AElement) { FElements.push_back(std::move(AElement)); }
    void Delete(int AIndex);
    void Clear() { FElements.clear(); }
    TDrawingElement* GetElement(int AIndex) const { return FElements.at(std::size_t(AIndex)).get(); }
    int Count() const { return int(FElements.size()); }

    // Every line in list order, then every text.
    void Draw(TViewDrawer* ADrawer, bool bPrinting);
    void ApplyScaleFactor(double AValue);

    // The block: an Integer count, then per element its type code, its
    // geometry as "KXGEO" and its own fields.
    void SaveToStream(QIODevice* AStream);
    // Appends the elements read. Geometries are "KXGEO" records in project
    // files of version above 180, older "GEOINFO" records before. False with
    // ErrorMessage when the block is broken (a count beyond the bytes left, an
    // unknown type code, a geometry that does not match); the elements read
    // until then stay.
    bool ReadFromStream(QIODevice* AStream);
    const QString& ErrorMessage() const { return FErrorMessage; }

private:
    std::vector<std::unique_ptr<TDrawingElement>> FElements;
    TViewScaler* FScaler = nullptr;
    QString FErrorMessage;
};

// The geometry record of project files of version 180 and older ("GEOINFO",
// versions 1 and 2). False and the cause when it does not match.
bool ReadOldGeometry(TBinaryStreamer& ABS, TGeometry& AGeo, QString& ACause);
