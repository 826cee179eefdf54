/*
 * Writes and reads the binary record of one element: a tagged header with type, ID and number,
 * then a names block, an attributes block and a geometry block, each closed by an end marker. Both
 * directions go through the one BinStreamer, and the read calls must follow the same block order
 * as the write calls. Reading builds the element through the type factory and hands it to the
 * caller only when every block parsed; on a failure the element is freed and the first error
 * message is kept. The geometry reader checks the vertex capacity against the bytes left and reads
 * in chunks, so a damaged count cannot force a huge allocation.
 */
#include "model/L_ElementStreamer.h"

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/QIRGlobalVar.h"

#include <bit>
#include <cstring>
#include <vector>

static_assert(std::endian::native == std::endian::little, "records are copied as little-endian memory");

namespace {

const QString ElementTag = QStringLiteral("ELMDATA");
const QString InfoTag = QStringLiteral("ELMINFO");
const QString GeometryTag = QStringLiteral("GEOINFO");

// End marker bytes: the Unicode string CR LF, or the two raw bytes.
constexpr qint64 EndMarkerBytes = 12;
constexpr qint64 AnsiEndMarkerBytes = 2;

// A sequential device has no known size, so -1 tells callers to skip the size check.
qint64 BytesLeft(QIODevice* AStream)
{
    return AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
}

} // namespace

int TElementDataStreamer::VertexCapacity(int AVertexCount)
{
    // One vertex keeps a capacity of exactly 1; otherwise the capacity is the smallest power of
    // two from 2 up, so 0 gives 2, 3 gives 4 and 1000 gives 1024.
    if (AVertexCount == 1)
        return 1;
    int capacity = 2;
    // Doubling stops at 2^30 so the int cannot overflow; a larger count is returned unchanged.
    while (capacity < AVertexCount && capacity < (1 << 30))
        capacity *= 2;
    return capacity < AVertexCount ? AVertexCount : capacity;
}

bool TElementDataStreamer::Fail(const QString& AMessage)
{
    // Only the first failure is recorded, so the message names the block that broke first and
    // later calls up the chain do not overwrite it; the streamer's own message is appended when it
    // has one.
    if (FErrorMessage.isEmpty()) {
        const QString streamer = FStreamer.ErrorMessage();
        FErrorMessage = streamer.isEmpty() ? AMessage : AMessage + QStringLiteral(": ") + streamer;
    }
    return false;
}

// --- writing ----------------------------------------------------------------

void TElementDataStreamer::WriteElementData(TElementData* AElementData, QIODevice* AStream)
{
    FStream = AStream;
    FElement = AElementData;
    FStreamer.StartStreaming(AStream);
    // Records are always written with Unicode strings; the reader accepts both string modes.
    FStreamer.SetANSI(false);
    FStreamer.WriteHeader(ElementTag, ElementVersion);
    FStreamer.SetStreamInteger(FElement->ElementType());
    FStreamer.SetStreamInteger(FElement->ElementId());
    FStreamer.SetStreamInteger(FElement->Number());
    // The blocks are written in the order ReadElementData reads them.
    WriteInfo();
    WriteAttributes();
    WriteGeometry();
    FStreamer.WriteEndMarker();
}

void TElementDataStreamer::WriteInfo()
{
    FStreamer.WriteHeader(InfoTag, InfoVersion);
    FStreamer.SetStreamString(FElement->ShortName());
    FStreamer.SetStreamString(FElement->LongName());
    FStreamer.WriteEndMarker();
}

void TElementDataStreamer::WriteAttributes()
{
    const bool hasAttributes = FElement->HasAttributes();
    // The flag comes before the blob, so a reader knows whether a blob follows.
    FStreamer.SetStreamBoolean(hasAttributes);
    if (hasAttributes)
        FElement->GetAttributes()->SaveToStream(FStream);
    FStreamer.WriteEndMarker();
}

void TElementDataStreamer::WriteGeometry()
{
    const TGeometry* geometry = FElement->Geometry();
    const int n = geometry->Count();
    const int capacity = VertexCapacity(n);
    FStreamer.WriteHeader(GeometryTag, GeometryVersion);
    FStreamer.SetStreamInteger(geometry->Shape());
    FStreamer.SetStreamInteger(geometry->HeightDef());
    FStreamer.SetStreamInteger(n);
    FStreamer.SetStreamInteger(capacity);
    // There is room for the full capacity at four doubles per slot, with unused slots left zero; 3
    // vertices get a capacity of 4, so 128 bytes are written.
    std::vector<double> entries(static_cast<std::size_t>(capacity) * 4, 0.0);
    for (int i = 0; i < n; ++i) {
        const TGeoPoint p = geometry->GetPoint(i);
        double* entry = entries.data() + 4 * i;
        entry[0] = p.x;
        entry[1] = p.y;
        entry[2] = p.g;
        entry[3] = p.z;
    }
    FStreamer.WriteBytes(entries.data(), qint64(entries.size()) * qint64(sizeof(double)));
    FStreamer.WriteEndMarker();
}

// --- reading ----------------------------------------------------------------

bool TElementDataStreamer::ReadElementData(QIODevice* AStream, std::unique_ptr<TElementData>& AElementData)
{
    // The out pointer and the message are cleared first, so a failed read never leaves an earlier
    // element or error behind.
    AElementData.reset();
    FErrorMessage.clear();
    FElement = nullptr;
    FStream = AStream;
    FStreamer.StartStreaming(AStream);
    const TAnsiStringsScope stringMode(FStreamer);

    qint32 version = -1;
    if (!FStreamer.ReadHeader(ElementTag, version))
        return Fail(QStringLiteral("Ingen elementpost"));
    if (version != ElementVersion)
        return Fail(QStringLiteral("Elementpostens version %1 stöds inte").arg(version));
    const qint32 type = FStreamer.GetStreamInteger();
    const qint32 id = FStreamer.GetStreamInteger();
    const qint32 number = FStreamer.GetStreamInteger();
    if (FStreamer.ErrorEncountered())
        return Fail(QStringLiteral("Element record cut short"));

    std::unique_ptr<TElementData> element = CreateElementOfType(type, id);
    element->SetNumber(number);
    FElement = element.get();
    // The blocks are read in writing order, and the && chain stops at the first block that fails.
    const bool ok = ReadInfo() && ReadAttributes() && ReadGeometry()
        && (FStreamer.ReadEndMarker() || Fail(QStringLiteral("Elementpostens slutmarkör saknas")));
    // FElement is cleared on every path, so after a failure it does not point at the element about
    // to be freed.
    FElement = nullptr;
    if (!ok)
        return false;
    // Ownership passes to the caller only on success; otherwise the element is freed when the
    // function returns.
    AElementData = std::move(element);
    return true;
}

bool TElementDataStreamer::ReadInfo()
{
    qint32 version = -1;
    if (!FStreamer.ReadHeader(InfoTag, version))
        return Fail(QStringLiteral("Elementets namn saknas"));
    if (version != InfoVersion)
        return Fail(QStringLiteral("Elementnamnens version %1 stöds inte").arg(version));
    const QString shortName = FStreamer.GetStreamString();
    const QString longName = FStreamer.GetStreamString();
    if (!FStreamer.ReadEndMarker())
        return Fail(QStringLiteral("Element names damaged"));
    // The names are set only after the end marker matched, so a damaged block leaves the element's
    // names unchanged.
    FElement->SetShortName(shortName);
    FElement->SetLongName(longName);
    return true;
}

bool TElementDataStreamer::ReadAttributes()
{
    const bool hasAttributes = FStreamer.GetStreamBoolean();
    if (FStreamer.ErrorEncountered())
        return Fail(QStringLiteral("Elementets attribut saknas"));
    if (hasAttributes)
        FElement->GetAttributes()->LoadFromStream(FStream);
    if (!FStreamer.ReadEndMarker())
        return Fail(QStringLiteral("Element attributes damaged"));
    return true;
}

bool TElementDataStreamer::ReadGeometry()
{
    qint32 version = -1;
    if (!FStreamer.ReadHeader(GeometryTag, version))
        return Fail(QStringLiteral("Elementets geometri saknas"));
    if (version != 1 && version != 2)
        return true; // an unknown block leaves the geometry empty
    TGeometry* geometry = FElement->Geometry();
    // Cleared first, so the vertices read below form the whole geometry.
    geometry->Clear();
    const qint32 shape = FStreamer.GetStreamInteger();
    const qint32 heightDef = FStreamer.GetStreamInteger();
    const qint32 n = FStreamer.GetStreamInteger();
    const qint32 capacity = FStreamer.GetStreamInteger();
    if (FStreamer.ErrorEncountered())
        return Fail(QStringLiteral("Element geometry cut short"));
    // Shape and height definition must lie inside their enum ranges before they are cast.
    if (shape < gsNone || shape > gsWindow || heightDef < hdRelative || heightDef > hdNoHeight)
        return Fail(QStringLiteral("Elementets geometri har en okänd form eller höjddefinition"));
    // Version 2 stores four doubles per vertex (32 bytes); version 1 stores four 32-bit integers
    // in hundredths (16 bytes).
    const qint64 entryBytes = version == 2 ? 4 * qint64(sizeof(double)) : 4 * qint64(sizeof(qint32));
    const qint64 left = BytesLeft(FStream);
    const qint64 endBytes = FStreamer.ANSIStrings() ? AnsiEndMarkerBytes : EndMarkerBytes;
    // Beyond the entries, the remaining bytes must also hold two end markers, this block's and the
    // element record's: version 2 with capacity 4 and Unicode markers needs 128 + 24 = 152 bytes.
    // Negative counts fail, and a sequential stream skips only the size test.
    if (n < 0 || capacity < 0 || (left >= 0 && qint64(capacity) * entryBytes + 2 * endBytes > left))
        return Fail(QStringLiteral("Elementets geometri anger fler hörn än posten rymmer"));
    geometry->SetShape(static_cast<TGeoShape>(shape));
    geometry->SetHeightDef(static_cast<THeightDefinition>(heightDef));
    // The definition is read back from the geometry after it is set and is stamped on every
    // vertex.
    const THeightDefinition definition = geometry->HeightDef();

    // The entries are read in chunks, so a stream of unknown size cannot make
    // the capacity allocate more than the stream delivers.
    constexpr qint32 ChunkEntries = 4096;
    std::vector<char> chunk;
    for (qint32 first = 0; first < capacity; first += ChunkEntries) {
        // A chunk holds at most 4096 entries, 131072 bytes in version 2.
        const qint32 count = std::min(ChunkEntries, capacity - first);
        chunk.resize(static_cast<std::size_t>(count * entryBytes));
        const qint64 got = FStreamer.ReadBytes(chunk.data(), qint64(chunk.size()));
        // A partial entry at the end of a short read is not used.
        const qint32 complete = static_cast<qint32>(got / entryBytes);
        // Slots from n up to the capacity are padding: they are consumed from the stream but never
        // added.
        for (qint32 k = 0; k < complete && first + k < n; ++k) {
            const char* entry = chunk.data() + k * entryBytes;
            double c[4];
            if (version == 2) {
                std::memcpy(c, entry, sizeof(c));
            } else {
                qint32 hundredths[4];
                std::memcpy(hundredths, entry, sizeof(hundredths));
                // Version 1 coordinates are hundredths, so 1234 becomes 12.34.
                for (int j = 0; j < 4; ++j)
                    c[j] = hundredths[j] * 0.01;
            }
            TGeoPoint p;
            p.x = c[0];
            p.y = c[1];
            p.g = c[2];
            p.z = c[3];
            p.HeightDef = definition;
            geometry->Add(p);
        }
        // A short read sets the streamer's error flag, which fails the record after the complete
        // entries of that chunk have already been added.
        if (FStreamer.ErrorEncountered())
            return Fail(QStringLiteral("Element geometry cut short"));
    }
    // This is the geometry block's own marker; the element record's marker is read afterwards in
    // ReadElementData.
    if (!FStreamer.ReadEndMarker())
        return Fail(QStringLiteral("Elementgeometrins slutmarkör saknas"));
    return true;
}
