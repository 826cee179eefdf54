/*
 * Implements the element kinds that keep a fixed binary record in the blob's Data, and the factory
 * that picks the class from a type code. Measurements, sources and work areas copy their record in
 * and out of Data as raw memory; a measurement's predicted level lives apart, as a named double
 * item in the blob's Extra list. Readers start from defaults and overlay what Data holds, so a
 * short record keeps the defaults for its tail. An employee keeps its positions in a separate
 * object, which GetAttributes and GetPositions bring into step with the blob whenever either is
 * called.
 */
#include "model/L_ElementKinds.h"

#include "foundation/L_BinStreamer.h"
#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <cstring>

namespace {

const QString CalculatedValueItem = QStringLiteral("SRC_CONTRIB");

// Replaces the blob's Data by the bytes of ARecord.
template <class TRecord>
void WriteRecord(TAttributesInfo* AInfo, const TRecord& ARecord)
{
    // Data is emptied first, so a longer earlier record leaves no trailing bytes behind the new
    // one.
    AInfo->ClearData();
    AInfo->Data()->write(reinterpret_cast<const char*>(&ARecord), sizeof(TRecord));
}

// Lays the first bytes of Data (at most the record's size) over ARecord.
template <class TRecord>
void OverlayRecord(TAttributesInfo* AInfo, TRecord& ARecord)
{
    QBuffer* data = AInfo->Data();
    data->seek(0);
    // Reading starts at offset 0 whatever the buffer's position. When Data holds fewer bytes than
    // the record, only that many are overlaid and the rest keep the caller's defaults: 40 bytes of
    // Data over a 120-byte record change only its first 40 bytes.
    data->read(reinterpret_cast<char*>(&ARecord), sizeof(TRecord));
}

} // namespace

// --- TMeasurementED ---------------------------------------------------------

TMeasurementED::TMeasurementED(int AElementID) : TElementData(etMeasurement, AElementID)
{
    // The default record is written at once, so Data holds a full record from construction on.
    SetMeasuredValue(DefaultMeasurementRec);
}

std::unique_ptr<TElementData> TMeasurementED::NewOfSameKind(int AElementID) const
{
    return std::make_unique<TMeasurementED>(AElementID);
}

TMeasurementRec TMeasurementED::GetMeasuredValue()
{
    TMeasurementRec result = DefaultMeasurementRec;
    OverlayRecord(GetAttributes(), result);
    return result;
}

void TMeasurementED::SetMeasuredValue(const TMeasurementRec& AValue)
{
    WriteRecord(GetAttributes(), AValue);
}

double TMeasurementED::GetCalculatedValue()
{
    IDataItem item;
    // A missing item gives the no-value marker rather than 0.
    if (!GetAttributes()->Extra().FindData(CalculatedValueItem, item))
        return NoMeasuredValue;
    const double value = item.Streamer()->GetStreamDouble();
    // The streamer's error flag catches an item too short to hold a double, which also gives the
    // marker.
    return item.Streamer()->ErrorEncountered() ? NoMeasuredValue : value;
}

void TMeasurementED::SetCalculatedValue(double AValue)
{
    IDataItem item = GetAttributes()->Extra().Add(CalculatedValueItem, true);
    item.Streamer()->SetStreamDouble(AValue);
}

// --- TSourceED --------------------------------------------------------------

TSourceED::TSourceED(int AElementID) : TElementData(etSource, AElementID)
{
    TSourceAttr emission;
    // Zeroing first gives every field and any padding a defined value before Q is set and the
    // record is written.
    std::memset(&emission, 0, sizeof(emission));
    emission.Q = 2;
    SetEmission(emission);
}

std::unique_ptr<TElementData> TSourceED::NewOfSameKind(int AElementID) const
{
    return std::make_unique<TSourceED>(AElementID);
}

TSourceAttr TSourceED::GetEmission()
{
    TSourceAttr result;
    // Zeros stand in for the bytes a short record lacks.
    std::memset(&result, 0, sizeof(result));
    OverlayRecord(GetAttributes(), result);
    return result;
}

void TSourceED::SetEmission(const TSourceAttr& AValue)
{
    WriteRecord(GetAttributes(), AValue);
}

// --- TWorkAreaED ------------------------------------------------------------

TWorkAreaED::TWorkAreaED(int AElementID) : TElementData(etWorkArea, AElementID)
{
    SetAttrRec(TWorkAreaAttr{false, 0.25, 5.0});
}

std::unique_ptr<TElementData> TWorkAreaED::NewOfSameKind(int AElementID) const
{
    return std::make_unique<TWorkAreaED>(AElementID);
}

TWorkAreaAttr TWorkAreaED::GetAttrRec()
{
    // Out-of-range values are replaced one at a time, so a valid absorption survives next to an
    // invalid height.
    TWorkAreaAttr result = StoredAttrRec();
    if (!IsAbsorption(result.FAbsorption))
        result.FAbsorption = DefaultAbsorption;
    if (!IsRoomHeight(result.FHeight))
        result.FHeight = DefaultRoomHeight;
    return result;
}

TWorkAreaAttr TWorkAreaED::StoredAttrRec()
{
    TWorkAreaAttr result{false, DefaultAbsorption, DefaultRoomHeight};
    TAttributesInfo* info = GetAttributes();
    info->Data()->seek(0);
    // Only a record of exactly sizeof(TWorkAreaAttr) bytes is read; any other size returns the
    // defaults untouched.
    if (info->Data()->size() == qint64(sizeof(TWorkAreaAttr))) {
        // The flag byte is normalised: a file may hold any value there.
        unsigned char bytes[sizeof(TWorkAreaAttr)];
        // The fields are taken at fixed offsets (flag at 0, absorption at 1, height at 9) and
        // copied with memcpy, so no double is read unaligned and the flag byte is only ever
        // compared with 0.
        info->Data()->read(reinterpret_cast<char*>(bytes), sizeof(bytes));
        result.FClipArea = bytes[0] != 0;
        double absorption, height;
        std::memcpy(&absorption, bytes + 1, sizeof(double));
        std::memcpy(&height, bytes + 9, sizeof(double));
        result.FAbsorption = absorption;
        result.FHeight = height;
    }
    return result;
}

void TWorkAreaED::SetAttrRec(const TWorkAreaAttr& AValue)
{
    WriteRecord(GetAttributes(), AValue);
}

// --- TEmployeeED ------------------------------------------------------------

TEmployeeED::TEmployeeED(int AElementID)
    : TElementData(etEmployee, AElementID), FEmployeePos(std::make_unique<TEmployeePositions>())
{
}

TEmployeeED::~TEmployeeED() = default;

std::unique_ptr<TElementData> TEmployeeED::NewOfSameKind(int AElementID) const
{
    return std::make_unique<TEmployeeED>(AElementID);
}

TAttributesInfo* TEmployeeED::GetAttributes()
{
    TAttributesInfo* info = TElementData::GetAttributes();
    // Positions changed in memory win: they are rewritten into Data, and the flag keeps the older
    // block from later being read back over them.
    if (FEmployeePos->Modified()) {
        info->ClearData();
        FEmployeePos->WriteToStream(info->Data());
        FAttribsRead = true;
    } else if (!FAttribsRead && info->Data()->size() > 0) {
        // Otherwise a non-empty block not loaded yet, such as one read from a file, is loaded into
        // the positions once.
        FAttribsRead = true;
        info->Data()->seek(0);
        FEmployeePos->ReadFromStream(info->Data());
    }
    return info;
}

TEmployeePositions* TEmployeeED::GetPositions()
{
    // Any pending block is loaded first, so resizing does not work on positions that have not been
    // read from the blob.
    if (!FAttribsRead)
        GetAttributes();
    // The position count follows the vertex count; a geometry of 3 vertices and 5 stored positions
    // sets the count to 3.
    if (FEmployeePos->Count() != Geometry()->Count())
        FEmployeePos->SetCount(Geometry()->Count());
    // Data is left at offset 0 for anyone reading the block next.
    GetAttributes()->Data()->seek(0);
    return FEmployeePos.get();
}

const std::vector<int>& TEmployeeED::HoursNotANumber()
{
    GetAttributes();
    return FEmployeePos->HoursNotANumber();
}

void TEmployeeED::Assign(TElementData* ASource)
{
    // Null and self-assignment return early before anything is replaced.
    if (ASource == nullptr || ASource == this)
        return;
    TElementData::Assign(ASource);
    auto* source = dynamic_cast<TEmployeeED*>(ASource);
    if (source == nullptr) {
        // Positions of another kind's blob are not taken; they are read from
        // the blob (if it holds a positions block) on first access.
        FEmployeePos = std::make_unique<TEmployeePositions>();
        FAttribsRead = false;
        return;
    }
    // The source's positions, resized to its vertex count, are written to a stream and read back
    // into this element's own positions object.
    CopyThroughStream([&](QIODevice* S) { source->GetPositions()->WriteToStream(S); },
                      [&](QIODevice* S) { FEmployeePos->ReadFromStream(S); });
}

// --- factory ----------------------------------------------------------------

std::unique_ptr<TElementData> CreateElementOfType(int AElementType, int AElementID)
{
    switch (AElementType) {
    case etMeasurement:
        return std::make_unique<TMeasurementED>(AElementID);
    case etEmployee:
        return std::make_unique<TEmployeeED>(AElementID);
    case etWorkArea:
        return std::make_unique<TWorkAreaED>(AElementID);
    case etSource:
        return std::make_unique<TSourceED>(AElementID);
    default:
        // Barriers and unknown codes keep their type code in a plain element, so they stream back
        // out with the same code.
        return std::make_unique<TElementData>(AElementType, AElementID);
    }
}
