#pragma once
// How the values of one indicator are contoured and shown, streamed as the
// "CONTOUR_DEF" record, which is also the whole of a contour settings file
// (".csf").

#include "calc/ContourClassDefinitions.h"
#include "view/FontSettings.h"

#include <QIODevice>
#include <QPoint>
#include <QString>
#include <cstdint>

class TViewDrawer;

// Which mesh the contours are made from; stored as an Integer 0..3.
enum TContourType : std::int32_t { ctSources = 0, ctMeasurments = 1, ctCumulated = 2, ctDifference = 3 };

class TContourSettings {
public:
    static constexpr qint32 RecordVersion = 5;

    TContourSettings();
    TContourSettings(const TContourSettings&) = delete;
    TContourSettings& operator=(const TContourSettings&) = delete;

    // Copies everything through a memory stream (Unicode strings), so the
    // copy has the fixed smoothing parameters like every read.
    void Assign(TContourSettings& ASource);
    // One "CONTOUR_DEF" record, version 5, at the stream's position.
    void SaveToStream(QIODevice* AStream);
    // One record of version 1 to 5, or the old form without header, at the
    // stream's position; false when it cannot be read. bAnsiStrings: the
    // project file being read stores 8-bit strings (its label font).
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings = false);

    // A contour settings file: one record and nothing else. Saving goes
    // through a file that replaces the target only when it was written
    // whole; a failure raises.
    void SaveToFile(const QString& AFileName);
    // False when the file is missing or its record cannot be read.
    bool LoadFromFile(const QString& AFileName);

    TContourDefinition& ClassDefs() { return FClasses; }
    const QString& MeasurementField() const { return FMeasurementField; }
    void SetMeasurementField(const QString& Value) { FMeasurementField = Value; }
    const QString& SourceField() const { return FSourceField; }
    void SetSourceField(const QString& Value) { FSourceField = Value; }
    TContourType ContourType() const { return FType; }
    void SetContourType(TContourType Value) { FType = Value; }
    bool ShowIsoLines() const { return FShowIsoLines; }
    void SetShowIsoLines(bool Value) { FShowIsoLines = Value; }
    bool ShowContours() const { return FShowContours; }
    void SetShowContours(bool Value) { FShowContours = Value; }
    bool SmoothContours() const { return FSmoothContours; }
    void SetSmoothContours(bool Value) { FSmoothContours = Value; }
    bool SmoothIsoLines() const { return FSmoothIsoLines; }
    void SetSmoothIsoLines(bool Value) { FSmoothIsoLines = Value; }
    std::int32_t LineWidth() const { return FIsoLineWidth; }
    // 1 .. 5.
    void SetLineWidth(std::int32_t Value);
    bool LinesInColour() const { return FLinesInColour; }
    void SetLinesInColour(bool Value) { FLinesInColour = Value; }
    bool ShowLineLabels() const { return FLineLabels; }
    void SetShowLineLabels(bool Value) { FLineLabels = Value; }
    TFontSettings& LabelFont() { return FLabelFont; }
    std::int32_t SplineSegments() const { return FSplineSegments; }
    // 1 .. 20.
    void SetSplineSegments(std::int32_t Value);
    bool ShowPoints() const { return FShowPoints; }
    void SetShowPoints(bool Value) { FShowPoints = Value; }
    std::int32_t PointSizeMin() const { return FPointSizeMin; }
    void SetPointSizeMin(std::int32_t Value) { FPointSizeMin = Value; }
    std::int32_t PointSizeMax() const { return FPointSizeMax; }
    void SetPointSizeMax(std::int32_t Value) { FPointSizeMax = Value; }
    double ExtrapolationDetail() const { return FExtrapDetail; }
    // 1 .. 3; a value not below 3 (also NaN) gives 3.
    void SetExtrapolationDetail(double Value);
    bool AddExtraPoints() const { return FTriAddPoints; }
    void SetAddExtraPoints(bool Value) { FTriAddPoints = Value; }
    double SampleFactor() const { return FSampleFactor; }
    // 1 .. 5; a value not below 5 (also NaN) gives 5.
    void SetSampleFactor(double Value);
    std::int32_t Transparency() const { return FTransparency; }
    // 0 .. 75 percent.
    void SetTransparency(std::int32_t Value);
    // Both smoothing flags, and the fixed smoothing parameters back.
    void SetSmoothingOn(bool Value);

    // The legend of the classes in the top right corner of the drawer's
    // canvas (its clip rectangle, else the whole canvas), in pixels: a white
    // box with a black outline, and per class a swatch in its fill colour
    // and style and the text "low - high AUnit" with the definition's digits
    // and decimals. BottomLeft receives the box's bottom left corner. bPDF:
    // the texts are placed by their top (on pages), otherwise by their
    // baseline near the row's bottom. AUnit: the unit of the indicator.
    void DrawLegend(TViewDrawer& ADrawer, QPoint& BottomLeft, bool bPDF, const QString& AUnit);

private:
    TContourDefinition FClasses;
    QString FMeasurementField;
    QString FSourceField;
    TContourType FType = ctMeasurments;
    bool FShowIsoLines = false;
    bool FShowContours = true;
    bool FSmoothContours = true;
    bool FSmoothIsoLines = true;
    std::int32_t FIsoLineWidth = 2;
    bool FLinesInColour = false;
    bool FLineLabels = false;
    TFontSettings FLabelFont;
    std::int32_t FSplineSegments = 5;
    bool FShowPoints = false;
    std::int32_t FPointSizeMin = 10;
    std::int32_t FPointSizeMax = 10;
    double FExtrapDetail = 1.0;
    bool FTriAddPoints = false;
    double FSampleFactor = 1.5;
    std::int32_t FTransparency = 0;
};
