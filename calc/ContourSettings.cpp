/*
 * Clamps the settings to their ranges, writes them as one headed, versioned record and reads every
 * version of it back, including the older headerless form, and draws the class legend.
 * ReadFromStream reads fields in exactly the order SaveToStream writes them, with later fields
 * gated by version. After any read, SetSmoothingOn resets the fixed smoothing parameters. Files
 * are written through an atomic stream that is committed only when no error occurred.
 */
#include "calc/ContourSettings.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "geometry/L_GeoInfo.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The record header carries this tag; when ReadHeader does not find it, the data is taken to be
// the old headerless form.
const QString ContourTag = QStringLiteral("CONTOUR_DEF");

// Min .. Max, where a value that is not below Max (NaN too) gives Max.
double ClampDouble(double Value, double Min, double Max)
{
    // Any comparison with NaN is false, so NaN gives Max. For example, ClampDouble(NaN, 1, 3)
    // gives 3 and ClampDouble(0.5, 1, 3) gives 1.
    if (!(Value < Max))
        return Max;
    return Value < Min ? Min : Value;
}

int Sign(int Value) { return Value < 0 ? -1 : (Value > 0 ? 1 : 0); }

} // namespace

TContourSettings::TContourSettings()
{
    // This also sets spline segments to 5, extrapolation detail to 1 and extra points to off, the
    // same values as the member defaults.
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
    // This overwrites FSplineSegments, FExtrapDetail and FTriAddPoints whatever they were set to,
    // so a call after their setters replaces those values.
    FSmoothContours = Value;
    FSmoothIsoLines = Value;
    FSplineSegments = 5;
    FExtrapDetail = 1.0;
    FTriAddPoints = false;
}

void TContourSettings::Assign(TContourSettings& ASource)
{
    // The source writes itself into a temporary stream and this object reads it back with
    // bAnsiStrings false, so a copy goes through the same clamping and reset as a file read.
    CopyThroughStream([&](QIODevice* S) { ASource.SaveToStream(S); }, [&](QIODevice* S) { ReadFromStream(S, false); });
}

void TContourSettings::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    // The reader depends on this field order; a new field goes before the end marker together with
    // a higher RecordVersion.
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
        // With Version 0, every version-gated field is skipped: source field, label font and point
        // settings keep their current values, and the type becomes ctMeasurments.
        Version = 0;
        BS.SetANSI(true);
    }
    // The class list comes first; if it fails, the rest is skipped, but the ANSI reset and the
    // smoothing reset below still run.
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
        // Before version 2 the type is always measurements; otherwise an out-of-range value is
        // clamped, for example 7 gives ctDifference.
        FType = Version < 2 ? ctMeasurments : TContourType(std::clamp<qint32>(Type, ctSources, ctDifference));
        SetSplineSegments(BS.GetStreamInteger());
        SetExtrapolationDetail(BS.GetStreamDouble());
        FTriAddPoints = BS.GetStreamBoolean();
        SetSampleFactor(BS.GetStreamDouble());
        SetTransparency(BS.GetStreamInteger());
        FLineLabels = BS.GetStreamBoolean();
        // The streamer's error state is checked before the label font, because the font reads from
        // AStream on its own.
        Result = !BS.ErrorEncountered();
        if (Result && Version >= 4)
            Result = FLabelFont.ReadFromStream(AStream, bAnsiStrings);
        if (Result && Version >= 5) {
            FShowPoints = BS.GetStreamBoolean();
            // Unlike the other integers, the point sizes are stored as read, without clamping.
            FPointSizeMin = BS.GetStreamInteger();
            FPointSizeMax = BS.GetStreamInteger();
        }
        if (Result)
            Result = BS.ReadEndMarker();
    }
    BS.SetANSI(false);
    // The spline segments, extrapolation detail and extra-points values just read are replaced
    // here with the fixed ones.
    SetSmoothingOn(FSmoothContours);
    return Result;
}

void TContourSettings::SaveToFile(const QString& AFileName)
{
    TAtomicFileStream File(AFileName, false);
    SaveToStream(&File);
    // Commit runs only after this check, so a failed write throws EWriteError with the file name
    // and the device's error text and leaves the target untouched.
    if (File.error() != QFileDevice::NoError)
        throw EWriteError(QStringLiteral("%1 kunde inte skrivas: %2").arg(AFileName, File.errorString()));
    File.Commit();
}

bool TContourSettings::LoadFromFile(const QString& AFileName)
{
    // A missing path or a directory gives false before any open is tried.
    if (!QFileInfo(AFileName).isFile())
        return false;
    std::unique_ptr<QFile> File = OpenFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
    return ReadFromStream(File.get());
}

void TContourSettings::DrawLegend(TViewDrawer& ADrawer, QPoint& BottomLeft, bool bPDF, const QString& AUnit)
{
    QPainter* Canvas = ADrawer.Canvas();
    if (Canvas == nullptr || ADrawer.Scaler() == nullptr)
        return;
    Canvas->save();

    // Right and bottom exclusive; the right side is taken one pixel in.
    const QRect Clip = Canvas->hasClipping() ? Canvas->clipBoundingRect().toAlignedRect() : Canvas->window();
    const int Left = Clip.left();
    const int Right = Clip.left() + Clip.width() - 1;
    const int Top = Clip.top();
    const int Bottom = Clip.top() + Clip.height();
    // For a normal window, Right > Left gives sx = 1 and Top < Bottom gives sy = -1, so the box
    // grows left from Right and down from Top; a zero extent falls back to these directions.
    int sx = Sign(Right - Left);
    int sy = Sign(Top - Bottom);
    if (sx == 0)
        sx = 1;
    if (sy == 0)
        sy = -1;

    const QString Sample = QStringLiteral("000.00 - 000.00 WWW");
    const QFontMetrics Metrics(Canvas->font(), Canvas->device());
    // The box is 2.25 sample widths wide, and each row is 1.2 line heights; half a row is added, a
    // quarter above the first row and a quarter below the last. For example, 4 classes with h = 20
    // give BoxHeight 90.
    const int w = RoundToInt(2.25 * Metrics.horizontalAdvance(Sample));
    const int h = RoundToInt(1.2 * Metrics.height());
    const int NrClasses = FClasses.Count();
    const int BoxHeight = RoundToInt(h * (NrClasses + 0.5));

    const int BoxLeft = Right - sx * w;
    const int BoxBottom = Top - sy * BoxHeight;
    Canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas->setPen(QPen(Qt::black, 0));
    Canvas->setBrush(Qt::white);
    // The outline's right and bottom edges lie one pixel inside the corners
    // (a QRect's outline runs along left .. left + width).
    const int BoxL = std::min(BoxLeft, Right), BoxR = std::max(BoxLeft, Right);
    const int BoxT = std::min(Top, BoxBottom), BoxB = std::max(Top, BoxBottom);
    const QRect Box(BoxL, BoxT, BoxR - 1 - BoxL, BoxB - 1 - BoxT);
    Canvas->drawRect(Box);
    // This is set even when there are no classes, to the corner of a box that is half a row high.
    BottomLeft = QPoint(BoxLeft, BoxBottom);

    // The swatch starts 2m inside the box and is w/2.4 wide, and the label starts 3m to its right.
    const int m = h / 6;
    const int x1 = BoxLeft + sx * 2 * m;
    const int x2 = x1 + sx * RoundToInt(w / 2.4);
    const int Digits = FClasses.GetNrDigits();
    const int Decimals = FClasses.GetNrDecimals();
    const auto Number = [Digits, Decimals](double Value) {
        return PadLeft(FloatToStrFixed(Value, Decimals), Digits, QLatin1Char(' '));
    };

    TViewScaler& Scaler = *ADrawer.Scaler();
    int RowTop = Top - sy * RoundToInt(0.25 * h);
    for (int i = 0; i < NrClasses; ++i) {
        const TContourClass& C = *FClasses.ContourClass(i);
        const int RowBottom = RowTop - sy * h;
        // The pixel corners are turned into world coordinates because the drawer draws geometries,
        // which it scales back to the canvas.
        TGeometry Swatch(gsPolygon, hdRelative);
        for (const QPoint& P : {QPoint(x1, RowTop), QPoint(x2, RowTop), QPoint(x2, RowBottom), QPoint(x1, RowBottom)})
            Swatch.Add(Scaler.ScalePointToWorld(P), 0, 0);
        const QBrush Kept = Canvas->brush();
        Canvas->setPen(QPen(Qt::black, 0));
        Canvas->setBrush(QBrush(ColorToQColor(C.FillColor()), BrushStyleToQt(C.FillStyle())));
        if (FTransparency > 0)
            ADrawer.DrawAreaTransparent(&Swatch, FTransparency);
        else
            ADrawer.DrawArea(&Swatch);
        Canvas->setBrush(Kept);

        const QString Label = Number(C.LowValue()) + QStringLiteral(" - ") + Number(C.HighValue()) + QLatin1Char(' ') + AUnit;
        const int LabelX = x2 + sx * 3 * m;
        // drawText places by the baseline.
        const int Baseline = bPDF ? std::min(RowTop, RowBottom) + Metrics.ascent()
                                  : RowBottom + sy * RoundToInt(0.2 * h);
        Canvas->setPen(Qt::black);
        Canvas->drawText(QPoint(LabelX, Baseline), Label);
        RowTop = RowBottom;
    }
    Canvas->restore();
}
