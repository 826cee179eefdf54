#pragma once
// The section of the project's measurement points. It keeps its own list of
// the measurements (the global model list owns them), draws them as receiver
// symbols with up to two value labels, starts the input of new points in the
// drawing view, takes over the points of a Tallyfern point file, gives the
// label legend, prints the measurement table, and writes and reads the
// "MEASUREMENTS" record, which the project file stores as its item
// "MEASUREMENTS".
//
// The side form lives in the forms library above this one; the section talks
// to it through TMeasurementSideForm, made by the factory that the forms
// library installs (SetMeasurementFormFactory). Without a form the section
// keeps the form's settings itself.
//
// "MEASUREMENTS" (Integer 4 bytes, Boolean 1 byte, little-endian):
//   header "MEASUREMENTS" v2 | Integer n | n "ELMDATA" measurements
//   | "FLDSTATUS" block | String first label field | Boolean display
//   | String second label field | Integer decimals 1 | Integer decimals 2
//   | "FONT" block 1 | "FONT" block 2 | end marker
// The second label and both decimals are there in project files of version
// 140 and later (older ones: no second label, 1 decimal each); the fonts only
// in version 2 of the record.

#include "project/PointSection.h"
#include "view/ViewDrawer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TFontSettings;
class TGDI_Measurement;
class TGeometry;
class TMeasurementED;
class TTallyfernImporter;
class TViewScaler;

// What the section needs of its side form besides the grid's part.
class TMeasurementSideForm : public virtual TPointSideForm {
public:
    virtual void Initialize(TOnPointAction OnAction, TFieldStatusList* FieldStatus, TViewScaler* AScaler) = 0;
    // The indicator configuration changed: new record, label lists reset.
    virtual void UpdateUnits() = 0;
    // Starts or stops the live measurement monitor.
    virtual void ToggleMonitor() = 0;
    // Ends a running monitor; nothing when none runs.
    virtual void StopMonitor() = 0;
    virtual bool MonitorRunning() const = 0;

    virtual QString FieldLabel1() const = 0;
    virtual void SetFieldLabel1(const QString& Value) = 0;
    virtual QString FieldLabel2() const = 0;
    virtual void SetFieldLabel2(const QString& Value) = 0;
    virtual int Decimals1() const = 0;
    virtual void SetDecimals1(int Value) = 0;
    virtual int Decimals2() const = 0;
    virtual void SetDecimals2(int Value) = 0;
    virtual void SetFonts(TFontSettings* AFont1, TFontSettings* AFont2) = 0;
};

using TMeasurementFormFactory = std::function<std::unique_ptr<TMeasurementSideForm>(QWidget* DockSite)>;
void SetMeasurementFormFactory(TMeasurementFormFactory AFactory);

// Receiver symbols: a solid blue pen.
class TMeasurementBrushAndPen : public TBrushAndPenAbstract {
public:
    void SetBrushAndPen(QPainter* ACanvas) override;
};

class TMeasurementSection : public TPointSection {
public:
    static constexpr int RecordVersion = 2;
    static constexpr int MaxDecimals = 2;
    // Project files from this version on carry the second label and the decimals.
    static constexpr int SecondLabelFileVersion = 140;

    TMeasurementSection();
    ~TMeasurementSection() override;

    void Initialize(QWidget* DockSite) override;
    void Print(TPrintJob* APrinter) override;
    void ModelScaled(double aScale) override;

    void SaveToStream(QIODevice* AStream);
    // Reads a "MEASUREMENTS" record. True when the header matched, every
    // part was read and the end marker was found. Reading stops at the first
    // part that cannot be read (what was read before stays), with the cause
    // in ReadError. Nothing raises out of it.
    bool ReadFromStream(QIODevice* AStream);

    // One measurement per point of the importer, named by the point's number,
    // with the point's value as the active indicator's; one calculation.
    void AddTallyfernData(const TTallyfernImporter& AImporter);
    void Refresh();
    // The main form's monitor command: starts the live measurement monitor,
    // or stops the one that runs.
    void ToggleMonitor();
    // Ends a running live monitor. Called when the project closes (before
    // the model's elements go); reading a record ends it too, and so does
    // freeing the section or its form.
    void StopMonitor();
    bool MonitorRunning() const;
    void UpdateUnits();
    // The label legend: name=value lines; empty while "Visa" is off or no
    // label is chosen.
    QStringList GetLegendTexts();

    // The view's handler of a finished point: a new measurement there,
    // numbered one above the highest, selected; the input of the next one
    // starts at once.
    void InsertMeasurement(TGeometry* AGeoInfo) { InsertPoint(AGeoInfo); }

    TMeasurementList* Measurements() const { return static_cast<TMeasurementList*>(Points()); }
    TMeasurementSideForm* Form() const { return FForm.get(); }
    TFontSettings* LabelFont1() const { return FLabelFont1.get(); }
    TFontSettings* LabelFont2() const { return FLabelFont2.get(); }
    const QString& LabelField1() const { return FLabelField1; }
    const QString& LabelField2() const { return FLabelField2; }
    int Decimals1() const { return FDecimals1; }
    int Decimals2() const { return FDecimals2; }
    void SetLabels(const QString& AField1, int ADecimals1, const QString& AField2, int ADecimals2);
    // The text of a label (1 or 2) of a measurement: empty when the label
    // names no field of the record; a float field without value shows "--".
    QString LabelText(TMeasurementED* AMeasurement, int ALabel);

protected:
    TPointSideForm* PointForm() const override { return FForm.get(); }
    bool OwnKind(TElementData* AElement) const override;
    void InitializeForm() override;
    // The points' symbols and labels, each point's labels over its symbol
    // and under the next point.
    void DrawPoints(TElementData* const* AElements, int ACount, TViewDrawer* ADrawer) override;
    // A new measurement, number 0 until it is added.
    std::unique_ptr<TElementData> MakePoint() override;
    // An added measurement is numbered one above the highest.
    void Added(TElementData* AElement) override;
    // The two label fields and their decimals.
    void TakeLabels() override;
    // A measured value is drawn by the contours too (their measurement
    // points), beyond the element's own part of the view: the whole view is
    // drawn again.
    void ShowModified() override;

private:
    // The text of label 1 or 2 from the fields as last read into the record
    // of a point.
    QString FieldText(int ALabel);
    bool ReadSettings(QIODevice* AStream, int AVersion);

    std::unique_ptr<TMeasurementSideForm> FForm;
    std::unique_ptr<TGDI_Measurement> FMeasGDI;
    QString FLabelField1;
    int FDecimals1 = 2;
    std::unique_ptr<TFontSettings> FLabelFont1;
    QString FLabelField2;
    int FDecimals2 = 2;
    std::unique_ptr<TFontSettings> FLabelFont2;
    std::unique_ptr<TMeasurementBrushAndPen> FMeasBNP;
};
