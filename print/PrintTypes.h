#pragma once
// The small persistent records of printing: the page headers, the report
// parts and their fonts, the printed model pictures ("PRINTMODEL") and the
// project's print set-up ("PRINTSETTINGS"). Their fonts are font records of
// the drawing (view/FontSettings.h).
//
// Readers take the 8-bit flag of the project file being read
// (bAnsiStrings): files of the old format store 8-bit strings.

#include "foundation/L_BinStreamer.h"
#include "view/FontSettings.h"
#include "view/ViewScaler.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

// Base of the print records: each record writes and reads through its own
// streamer, bound to the stream it is given.
class TPrintStreamer {
public:
    TPrintStreamer() = default;
    virtual ~TPrintStreamer() = default;
    TPrintStreamer(const TPrintStreamer&) = delete;
    TPrintStreamer& operator=(const TPrintStreamer&) = delete;

    virtual void WriteToStream(QIODevice* AStream) { FBS.StartStreaming(AStream); }
    bool ReadFromStream(QIODevice* AStream) { return ReadFromStream(AStream, false); }
    virtual bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
    {
        Q_UNUSED(bAnsiStrings);
        FBS.StartStreaming(AStream);
        return true;
    }

protected:
    TBinaryStreamer FBS;
};

// The left and right page header lines and their font.
class TPrintHeaders : public TPrintStreamer {
public:
    QStringList& Left() { return FLeft; }
    QStringList& Right() { return FRight; }
    TFontSettings& Font() { return FFont; }
    // Empties both lists; the font stays.
    void Clear();

    // The lines and the font, no header of its own.
    void WriteToStream(QIODevice* AStream) override;
    // Empties the lists first; true when the block ends with its end marker.
    // A line count that the bytes left cannot hold stops the reading.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    QStringList FLeft;
    QStringList FRight;
    TFontSettings FFont;
};

// A report part that is printed or not.
class TPrintInfoBasic : public TPrintStreamer {
public:
    bool Print() const { return FPrint; }
    void SetPrint(bool Value) { FPrint = Value; }

    void WriteToStream(QIODevice* AStream) override;
    // False only when the flag cannot be read.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    bool FPrint = true;
};

// A report part printed with a font of its own: the flag, then the font.
class TPrintInfoFont : public TPrintInfoBasic {
public:
    TFontSettings& Font() { return FFont; }

    void WriteToStream(QIODevice* AStream) override;
    // The result is that of the font record, so that a damaged block stops
    // what follows it.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    TFontSettings FFont;
};

// The printed pictures of the model.
class TPrintModel : public TPrintStreamer {
public:
    // The entry of Views that stands for the view shown on the screen.
    static QString CurrentViewEntry() { return QStringLiteral("(Nuvarande åsikt)"); }

    // The legend font is Arial of 6 points.
    TPrintModel();

    bool Print() const { return FPrint; }
    void SetPrint(bool Value) { FPrint = Value; }
    bool ContourLegend() const { return FContourLegend; }
    void SetContourLegend(bool Value) { FContourLegend = Value; }
    bool ScaleLegend() const { return FScaleLegend; }
    void SetScaleLegend(bool Value) { FScaleLegend = Value; }
    // Never stored: false after every read.
    bool InfoLegend() const { return FInfoLegend; }
    void SetInfoLegend(bool Value) { FInfoLegend = Value; }
    TFontSettings& LegendFont() { return FFont; }
    // Names of the named views to print.
    QStringList& Views() { return FViews; }

    // The "PRINTMODEL" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads a "PRINTMODEL" record or the older form without header (the three
    // flags and the font only).
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    bool FPrint = true;
    bool FContourLegend = true;
    bool FScaleLegend = true;
    bool FInfoLegend = false;
    TFontSettings FFont;
    QStringList FViews;
};

// The project's print set-up.
class TPrintSettings : public TPrintStreamer {
public:
    TPrintHeaders& Headers() { return FHeaders; }
    // The project information page and its font.
    TPrintInfoFont& ProjectInfo() { return FProjectInfo; }
    // The table of measurements.
    TPrintInfoBasic& Measurements() { return FMeasurements; }
    TPrintModel& Model() { return FModel; }
    // The employees' noise dose tables and their font.
    TPrintInfoFont& NoiseDose() { return FNoiseDose; }
    // The table of sources.
    TPrintInfoBasic& Sources() { return FSources; }
    // The report font (measurement and source tables).
    TFontSettings& Font() { return FFont; }
    // The project's named views.
    TViewList& Views() { return FViews; }

    // The "PRINTSETTINGS" record, version 1.
    void WriteToStream(QIODevice* AStream) override;
    // Reads the parts in order, each only while every part before it was
    // read whole; parts not read keep their values. The older form without
    // header has no named views and no end marker.
    using TPrintStreamer::ReadFromStream;
    bool ReadFromStream(QIODevice* AStream, bool bAnsiStrings) override;

private:
    TPrintHeaders FHeaders;
    TPrintInfoFont FProjectInfo;
    TPrintInfoBasic FMeasurements;
    TPrintModel FModel;
    TPrintInfoFont FNoiseDose;
    TPrintInfoBasic FSources;
    TFontSettings FFont;
    TViewList FViews;
};
