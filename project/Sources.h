#pragma once
// The section of the project's point noise sources. It keeps its own list of
// the sources (the global model list owns them), draws them as red stars with
// an optional value label beside each, starts the input of new sources in the
// drawing view, prints the source table, and writes and reads the sources with
// the grid's columns, the label settings and the calculation height as the
// "SOURCES" record, which the project file stores as its item "SOURCES". The
// calculation height is the height above the floor at which levels are
// predicted.
//
// The side form lives in the forms library above this one; the section talks
// to it through TSourceSideForm, made by the factory that the forms library
// installs (SetSourceFormFactory). Without a form the section keeps the form's
// settings itself.
//
// "SOURCES" (Integer 4 bytes, Boolean 1 byte, Double 8 bytes, little-endian):
//   header "SOURCES" v3 | Integer n | n "ELMDATA" sources | "FLDSTATUS" block
//   | Boolean display | String label field | Integer label decimals
//   | "FONT" block | Double calculation height (v3 only) | end marker
// Versions 1 and 2 have no calculation height (the form's 1.5 stays).

#include "project/PointSection.h"
#include "view/ViewDrawer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TFontSettings;
class TGDI_Source;
class TGeometry;
class TSourceED;
class TViewScaler;

// What the section needs of its side form besides the grid's part.
class TSourceSideForm : public virtual TPointSideForm {
public:
    // Keeps the callback, the section's field statuses (brought in line with
    // the source record; a new list shows name, Q, height and total level)
    // and the drawing view's scaler, then rebuilds the columns.
    virtual void Initialize(TOnPointAction OnSourceProc, TFieldStatusList* FieldStatus, TViewScaler* AScaler) = 0;

    // Name of the field shown as label; empty for none.
    virtual QString FieldLabel() const = 0;
    virtual void SetFieldLabel(const QString& Value) = 0;
    // Label decimals, 0 to 2.
    virtual int Decimals() const = 0;
    virtual void SetDecimals(int Value) = 0;
    virtual void SetLabelFont(TFontSettings* AFont) = 0;
    virtual double CalcHeight() const = 0;
    virtual void SetCalcHeight(double Value) = 0;
};

// Makes the side form docked into the dock site (filling it, visible).
using TSourceFormFactory = std::function<std::unique_ptr<TSourceSideForm>(QWidget* DockSite)>;
// Installs the factory; the section has no side form while none is installed.
void SetSourceFormFactory(TSourceFormFactory AFactory);

// Source symbols: a solid red pen.
class TSourceBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetBrushAndPen(QPainter* ACanvas) override;
};

class TSourceSection : public TPointSection {
public:
    static constexpr int RecordVersion = 3;
    static constexpr double DefaultCalcHeight = 1.5;
    static constexpr double MaxCalcHeight = 100;
    static constexpr int MaxDecimals = 2;

    TSourceSection();
    // Frees the side form, the font, the style, the field record, the field
    // statuses and the list (never its sources).
    ~TSourceSection() override;

    void Draw(TViewDrawer* ADrawer) override;
    using TElementSection::Draw;
    // Creates the side form docked into DockSite (when a factory is installed).
    void Initialize(QWidget* DockSite) override;
    // The source table: one column per visible field of the grid.
    void Print(TPrintJob* APrinter) override;
    // Label sizes follow a scaling of the model.
    void ModelScaled(double aScale) override;

    // The "SOURCES" record.
    void SaveToStream(QIODevice* AStream);
    // Reads a "SOURCES" record into the section (and the model list, the side
    // form and the hit tester). True when the header matched, every part was
    // read and the end marker was found. Reading stops at the first part that
    // cannot be read (what was read before stays); the cause, naming the item
    // and the element, is then in ReadError. A source whose directivity Q
    // is not one the source form offers is left out (the rest is read) and
    // named in ReadError, and the result is false. An element whose ID is
    // taken already gets a fresh ID and a note in ProjectReadNotes. Nothing
    // raises out of it.
    bool ReadFromStream(QIODevice* AStream);

    // The view's handler of a finished point: a new source at the calculation
    // height, numbered one above the highest, selected; the input of the next
    // one starts at once. Nothing is calculated.
    void InsertSource(TGeometry* AGeoInfo) { InsertPoint(AGeoInfo); }

    TSourceList* Sources() const { return static_cast<TSourceList*>(Points()); }
    TFontSettings* LabelFont() const { return FFont.get(); }
    TSourceSideForm* Form() const { return FForm.get(); }
    const QString& LabelField() const { return FLabelField; }
    int LabelDecimals() const { return FDecimals; }
    // The label's text for a source: empty when no label field is chosen or
    // the source record has no such field.
    QString LabelText(TSourceED* ASource);

    double CalcHeight() const;
    void SetCalcHeight(double Value);

protected:
    TPointSideForm* PointForm() const override { return FForm.get(); }
    bool OwnKind(TElementData* AElement) const override;
    void InitializeForm() override;
    // The sources' symbols and labels, each source's label over its symbol
    // and under the next source.
    void DrawPoints(TElementData* const* AElements, int ACount, TViewDrawer* ADrawer) override;
    // A new source numbered one above the highest.
    std::unique_ptr<TElementData> MakePoint() override;
    // A placed source stands at the calculation height.
    void Placed(TElementData* AElement) override;
    // The label field and its decimals.
    void TakeLabels() override;
    // The main window's tool bar shows at once whether sources are drawn
    // (the measurements' button follows at the next status update).
    void PointsToggled() override;

private:
    // The elements of the record, those whose values the source form does
    // not take named in ALeftOut and left out.
    bool ReadElements(QIODevice* AStream, QStringList& ALeftOut);

    std::unique_ptr<TSourceSideForm> FForm;
    std::unique_ptr<TGDI_Source> FSourceGDI;
    QString FLabelField;
    int FDecimals = 2;
    std::unique_ptr<TFontSettings> FFont;
    std::unique_ptr<TSourceBrushAndPen> FSourceBNP;

    // The form's calculation height while there is no side form.
    double FCalcHeight = DefaultCalcHeight;
};
