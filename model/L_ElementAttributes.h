#pragma once
// The fixed attribute records of the element kinds. Their bytes are the Data
// of an element's attribute blob and so lie in project files as they are
// here: little-endian, without padding.

#include <QIODevice>
#include <array>
#include <cstdint>
#include <vector>

constexpr double NoMeasuredValue = -200.0;
constexpr int NrOfMeasurementValues = 15;

// Measured value per indicator entry; -200 means no value. 120 bytes.
struct TMeasurementRec {
    std::array<double, NrOfMeasurementValues> FValues;
};
static_assert(sizeof(TMeasurementRec) == 120);

// 15 values of -200; filled before any element exists.
extern const TMeasurementRec DefaultMeasurementRec;

// A-weighted sound power level per octave band, 31 Hz to 8 kHz.
using TRealSpectrum = std::array<double, 9>;

// A noise source's emission. 84 bytes.
#pragma pack(push, 1)
struct TSourceAttr {
    TRealSpectrum Spectrum;
    double Total;
    std::int32_t Q; // directivity factor
};
#pragma pack(pop)
static_assert(sizeof(TSourceAttr) == 84);

// A work area's clip flag, absorption coefficient (0 to 1) and room height
// in metres. 17 bytes.
#pragma pack(push, 1)
struct TWorkAreaAttr {
    bool FClipArea;
    double FAbsorption;
    double FHeight;
};
#pragma pack(pop)
static_assert(sizeof(TWorkAreaAttr) == 17);

// How an employee's daily noise dose is expressed: the 8-hour equivalent
// level, or the time-weighted average with a criterion level, exchange rate
// and threshold. The ordinals are stored.
enum TNoiseDoseType : std::uint8_t { ndLEX = 0, ndTWA = 1 };

// An employee's work positions (one per vertex of its geometry): hours and
// hearing-protection reduction, which are stored, and the dose results,
// which the dose calculation sets and which are never stored.
//
// Stream block (no header): Integer n, n times (Double hours, Double
// reduction), end marker; always in Unicode form.
class TEmployeePositions {
public:
    int Count() const { return FCount; }
    // Resizes every array (new entries 0) and marks the positions modified
    // when the count changes. A negative count is taken as 0.
    void SetCount(int AValue);

    // 0 for an index outside the positions.
    double GetTimeAtPos(int AIndex) const;
    // Stores the hours limited to 0..24, 0 for hours that are no number;
    // ignored outside the positions.
    void SetTimeAtPos(int AIndex, double ATime);
    double GetDoseAtPos(int AIndex) const;
    void SetDoseAtPos(int AIndex, double ADose);
    // The level at the position after hearing protection.
    double GetNoiseAtPos(int AIndex) const;
    // Stores the level before hearing protection; Modified is not touched.
    void SetNoiseAtPos(int AIndex, double AValue);
    double GetReductionAtPos(int AIndex) const;
    // Stores the reduction; ignored outside the positions.
    void SetReductionAtPos(int AIndex, double AValue);

    double TotalTime() const;
    double TotalDose() const { return FTotalDose; }
    void SetTotalDose(double AValue) { FTotalDose = AValue; }
    double TotalDoseNoiseLevel() const { return FTotalDoseNL; }
    void SetTotalDoseNoiseLevel(double AValue) { FTotalDoseNL = AValue; }
    double AverageNoiseLevel() const { return FAverageNoiseLevel; }
    void SetAverageNoiseLevel(double AValue) { FAverageNoiseLevel = AValue; }
    bool Modified() const { return FModified; }

    // Writes the positions block at the stream's position; clears Modified.
    void WriteToStream(QIODevice* AStream);
    // Reads a positions block at the stream's position: true when its end
    // marker matched. A count that the remaining bytes cannot hold reads
    // nothing; a block cut short keeps the positions read. Clears Modified.
    bool ReadFromStream(QIODevice* AStream);
    // The positions (from 0) whose hours in the block last read were no
    // number: they hold 0 hours, so they count in no dose and no sum.
    const std::vector<int>& HoursNotANumber() const { return FHoursNotANumber; }

private:
    bool InRange(int AIndex) const { return AIndex >= 0 && AIndex < FCount; }

    int FCount = 0;
    std::vector<double> FTimes;
    std::vector<double> FDose;
    std::vector<double> FNoise;
    std::vector<double> FReduction;
    double FTotalDose = 0;
    double FTotalDoseNL = 0;
    double FAverageNoiseLevel = 0;
    bool FModified = false;
    std::vector<int> FHoursNotANumber;
};
