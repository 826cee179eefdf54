#include "calc/ContourSettings.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>

namespace {

const QString ContourTag = QStringLiteral("CONTOUR_DEF");

// Min .. Max, where a value that is not below Max (NaN too) gives Max.
double ClampDouble(double Value, double Min, double Max)
{
    if (!(Value < Max))
        return Max;
    return Value < Min ? Min : Value;
}

} // namespace

TContourSettings::TContourSettings()
{
    SetSmoothingOn(true);
}

void TContourSettings::SetLineWidth(std::int32_t Value)
{
    FIsoLineWidth = std::clamp(Value, 1, 5);
}

void TContourSettings::SetSplineSegments(std::int32_t Value)
{
    FSplineSegments = std::clamp(Value, 1, 20);
}

void TContourSettings::SetExtrapolationDetail(double Value)
{
    FExtrapDetail = ClampDouble(Value, 1, 3);
}

void TContourSettings::SetSampleFactor(double Value)
{
    FSampleFactor = ClampDouble(Value, 1, 5);
}

void TContourSettings::SetTransparency(std::int32_t Value)
{
    FTransparency = std::clamp(Value, 0, 75);
}

void TContourSettings::SetSmoothingOn(bool Value)
{
    FSmoothContours = Value;
    FSmoothIsoLines = Value;
    FSplineSegments = 5;
    FExtrapDetail = 1.0;
    FTriAddPoints = false;
}

void TContourSettings::Assign(TContourSettings& ASource)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    ASource.SaveToStream(&Buffer);
    Buffer.seek(0);
    ReadFromStream(&Buffer, false);
}

void TContourSettings::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(ContourTag, RecordVersion);
    FClasses.WriteToStream(AStream);
    BS.SetStreamString(FMeasurementField);
    BS.SetStreamString(FSourceField);
    BS.SetStreamBoolean(FShowIsoLines);
    BS.SetStreamBoolean(FShowContours);
    BS.SetStreamBoolean(FSmoothContours);
    BS.SetStreamBoolean(FSmoothIsoLines);
    BS.SetStreamInteger(FIsoLineWidth);
    BS.SetStreamBoolean(FLinesInColour);
    BS.SetStreamInteger(FType);
    BS.SetStreamInteger(FSplineSegments);
    BS.SetStreamDouble(FExtrapDetail);
    BS.SetStreamBoolean(FTriAddPoints);
    BS.SetStreamDouble(FSampleFactor);
    BS.SetStreamInteger(FTransparency);
    BS.SetStreamBoolean(FLineLabels);
    FLabelFont.WriteToStream(AStream);
    BS.SetStreamBoolean(FShowPoints);
    BS.SetStreamInteger(FPointSizeMin);
    BS.SetStreamInteger(FPointSizeMax);
    BS.WriteEndMarker();
}

bool TContourSettings::ReadFromStream(QIODevice* AStream, bool bAnsiStrings)
{
    TBinaryStreamer BS(AStream);
    qint32 Version = -1;
    bool bOldForm = false;
    if (!BS.ReadHeader(ContourTag, Version)) {
        // The old form: the same layout without header, 8-bit strings.
        BS.ErrorMessage();
        bOldForm = true;
        Version = 0;
        BS.SetANSI(true);
    }
    bool Result = FClasses.ReadFromStream(AStream, bOldForm);
    if (Result) {
        FMeasurementField = BS.GetStreamString();
        if (Version >= 3)
            FSourceField = BS.GetStreamString();
        FShowIsoLines = BS.GetStreamBoolean();
        FShowContours = BS.GetStreamBoolean();
        FSmoothContours = BS.GetStreamBoolean();
        FSmoothIsoLines = BS.GetStreamBoolean();
        SetLineWidth(BS.GetStreamInteger());
        FLinesInColour = BS.GetStreamBoolean();
        const qint32 Type = BS.GetStreamInteger();
        FType = Version < 2 ? ctMeasurments : TContourType(std::clamp<qint32>(Type, ctSources, ctDifference));
        SetSplineSegments(BS.GetStreamInteger());
        SetExtrapolationDetail(BS.GetStreamDouble());
        FTriAddPoints = BS.GetStreamBoolean();
        SetSampleFactor(BS.GetStreamDouble());
        SetTransparency(BS.GetStreamInteger());
        FLineLabels = BS.GetStreamBoolean();
        Result = !BS.ErrorEncountered();
        if (Result && Version >= 4)
            Result = FLabelFont.ReadFromStream(AStream, bAnsiStrings);
        if (Result && Version >= 5) {
            FShowPoints = BS.GetStreamBoolean();
            FPointSizeMin = BS.GetStreamInteger();
            FPointSizeMax = BS.GetStreamInteger();
        }
        if (Result)
            Result = BS.ReadEndMarker();
    }
    BS.SetANSI(false);
    SetSmoothingOn(FSmoothContours);
    return Result;
}

void TContourSettings::SaveToFile(const QString& AFileName)
{
    TAtomicFileStream File(AFileName, false);
    SaveToStream(&File);
    if (File.error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("Could not write %1: %2").arg(AFileName, File.errorString()));
    File.Commit();
}

bool TContourSettings::LoadFromFile(const QString& AFileName)
{
    if (!QFileInfo(AFileName).isFile())
        return false;
    std::unique_ptr<QFile> File = OpenFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
    return ReadFromStream(File.get());
}
