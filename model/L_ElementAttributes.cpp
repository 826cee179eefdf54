#include "model/L_ElementAttributes.h"

#include "foundation/L_BinStreamer.h"

#include <algorithm>
#include <cmath>

namespace {

TMeasurementRec MakeDefaultMeasurementRec()
{
    TMeasurementRec rec;
    rec.FValues.fill(NoMeasuredValue);
    return rec;
}

// Integer count + end marker (Integer 2, Integer 2, CR LF in UTF-16).
constexpr qint64 PositionBytes = 16;
constexpr qint64 AttributesEndMarkerBytes = 12;

} // namespace

const TMeasurementRec DefaultMeasurementRec = MakeDefaultMeasurementRec();

void TEmployeePositions::SetCount(int AValue)
{
    AValue = std::max(AValue, 0);
    if (AValue != FCount) {
        const auto n = static_cast<std::size_t>(AValue);
        for (std::vector<double>* values : {&FTimes, &FDose, &FNoise, &FReduction})
            values->resize(n, 0.0);
        FModified = true;
    }
    FCount = AValue;
}

double TEmployeePositions::GetTimeAtPos(int AIndex) const
{
    return InRange(AIndex) ? FTimes[AIndex] : 0.0;
}

void TEmployeePositions::SetTimeAtPos(int AIndex, double ATime)
{
    if (!InRange(AIndex))
        return;
    // Hours that are no number are no time spent: 0, the position does not
    // count (a NaN would pass through the limits and spoil every sum).
    FTimes[AIndex] = std::isnan(ATime) ? 0.0 : std::max(std::min(ATime, 24.0), 0.0);
    FModified = true;
}

double TEmployeePositions::GetDoseAtPos(int AIndex) const
{
    return InRange(AIndex) ? FDose[AIndex] : 0.0;
}

void TEmployeePositions::SetDoseAtPos(int AIndex, double ADose)
{
    if (!InRange(AIndex))
        return;
    FDose[AIndex] = ADose;
    FModified = true;
}

double TEmployeePositions::GetNoiseAtPos(int AIndex) const
{
    return InRange(AIndex) ? FNoise[AIndex] - FReduction[AIndex] : 0.0;
}

void TEmployeePositions::SetNoiseAtPos(int AIndex, double AValue)
{
    if (InRange(AIndex))
        FNoise[AIndex] = AValue;
}

double TEmployeePositions::GetReductionAtPos(int AIndex) const
{
    return InRange(AIndex) ? FReduction[AIndex] : 0.0;
}

void TEmployeePositions::SetReductionAtPos(int AIndex, double AValue)
{
    if (!InRange(AIndex))
        return;
    // The reduction is stored with the positions: a change alone must reach
    // the blob, or it is lost when the project is saved.
    FReduction[AIndex] = AValue;
    FModified = true;
}

double TEmployeePositions::TotalTime() const
{
    double total = 0;
    for (double t : FTimes)
        total += t;
    return total;
}

void TEmployeePositions::WriteToStream(QIODevice* AStream)
{
    TBinaryStreamer streamer(AStream);
    streamer.SetStreamInteger(FCount);
    for (int i = 0; i < FCount; ++i) {
        streamer.SetStreamDouble(FTimes[i]);
        streamer.SetStreamDouble(FReduction[i]);
    }
    streamer.WriteEndMarker();
    FModified = false;
}

bool TEmployeePositions::ReadFromStream(QIODevice* AStream)
{
    FHoursNotANumber.clear();
    TBinaryStreamer streamer(AStream);
    const qint32 n = streamer.GetStreamInteger();
    bool result = false;
    const qint64 left = AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
    if (!streamer.ErrorEncountered() && n >= 0
        && (left < 0 || qint64(n) * PositionBytes + AttributesEndMarkerBytes <= left)) {
        // Entries are collected as they arrive, so a stream of unknown size
        // cannot make the count allocate more than it delivers.
        std::vector<std::array<double, 2>> entries;
        if (left >= 0)
            entries.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double time = streamer.GetStreamDouble();
            const double reduction = streamer.GetStreamDouble();
            if (streamer.ErrorEncountered())
                break;
            entries.push_back({time, reduction});
        }
        SetCount(streamer.ErrorEncountered() ? static_cast<int>(entries.size()) : n);
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            if (std::isnan(entries[i][0]))
                FHoursNotANumber.push_back(i);
            SetTimeAtPos(i, entries[i][0]);
            SetReductionAtPos(i, entries[i][1]);
        }
        result = streamer.ReadEndMarker();
    }
    FModified = false;
    return result;
}
