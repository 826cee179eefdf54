#pragma once
// The element kinds that keep a fixed attribute record in their blob's Data:
// measurement points, noise sources, work areas and employees. A barrier is a
// plain TElementData of type 500 whose line geometry carries its height.

#include "model/L_ElementAttributes.h"
#include "model/L_ElementData.h"

// Measured values per indicator entry, and the predicted level as the named
// item "SRC_CONTRIB" of the blob's Extra list.
class TMeasurementED : public TElementData {
public:
    explicit TMeasurementED(int AElementID);

    // Defaults (-200) overlaid with the first min(size, 120) bytes of Data.
    virtual TMeasurementRec GetMeasuredValue();
    virtual void SetMeasuredValue(const TMeasurementRec& AValue);
    // -200 when the item is missing or too short.
    double GetCalculatedValue();
    void SetCalculatedValue(double AValue);

protected:
    std::unique_ptr<TElementData> NewOfSameKind(int AElementID) const override;
};

// A noise source: spectrum, total level and directivity Q.
class TSourceED : public TElementData {
public:
    explicit TSourceED(int AElementID);

    // A record shorter than 84 bytes is completed with zeros.
    TSourceAttr GetEmission();
    void SetEmission(const TSourceAttr& AValue);

protected:
    std::unique_ptr<TElementData> NewOfSameKind(int AElementID) const override;
};

// A work area: clip flag, absorption coefficient and room height.
class TWorkAreaED : public TElementData {
public:
    explicit TWorkAreaED(int AElementID);

    // The highest room height the work-area form takes, in metres.
    static constexpr double MaxRoomHeight = 100;
    static constexpr double DefaultAbsorption = 0.25;
    static constexpr double DefaultRoomHeight = 2.0;

    // Clip flag false, absorption 0.25, height 2.0 unless Data holds exactly
    // 17 bytes; an absorption that is no absorption (IsAbsorption) reads as
    // 0.25, a room height that is no room height (IsRoomHeight) as 2.0, so
    // that a value a file may hold (not a number, infinite, 1e300) never
    // reaches the room term.
    TWorkAreaAttr GetAttrRec();
    // The record as Data holds it, nothing replaced (the defaults above
    // without a record of 17 bytes).
    TWorkAreaAttr StoredAttrRec();
    void SetAttrRec(const TWorkAreaAttr& AValue);
    // 0 .. 1.
    static bool IsAbsorption(double A) noexcept { return A >= 0.0 && A <= 1.0; }
    // Above 0 and at most MaxRoomHeight.
    static bool IsRoomHeight(double H) noexcept { return H > 0.0 && H <= MaxRoomHeight; }

protected:
    std::unique_ptr<TElementData> NewOfSameKind(int AElementID) const override;
};

// An employee: one work position per vertex of its geometry. The positions
// live both in a TEmployeePositions object and, as a positions block, in the
// blob's Data; GetAttributes and GetPositions keep the two in step.
class TEmployeeED : public TElementData {
public:
    explicit TEmployeeED(int AElementID);
    ~TEmployeeED() override;

    // The blob, with modified positions written into it first, and with a
    // block read from a file loaded into the positions on first access.
    TAttributesInfo* GetAttributes() override;
    // The positions, resized to the number of vertices.
    TEmployeePositions* GetPositions();
    TEmployeePositions* Positions() { return GetPositions(); }
    // The positions whose hours in the block read from the blob were no
    // number (they hold 0 h); the block is loaded first, as GetAttributes
    // does, but the positions are not resized.
    const std::vector<int>& HoursNotANumber();
    void Assign(TElementData* ASource) override;

protected:
    std::unique_ptr<TElementData> NewOfSameKind(int AElementID) const override;

private:
    std::unique_ptr<TEmployeePositions> FEmployeePos;
    bool FAttribsRead = false;
};

// The element of the class that belongs to the type code (a plain
// TElementData for barriers and unknown codes), made with the ID (0 for a new
// one).
std::unique_ptr<TElementData> CreateElementOfType(int AElementType, int AElementID);
