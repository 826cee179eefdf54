/*
 * Keeps a list of shared byte buffers keyed by ID, and lends each one out as an IDataItem. An
 * IDataItem holds a QBuffer copy of the bytes plus a weak reference to the buffer, and copies its
 * stream back into that buffer when released or reassigned. WriteToStream saves only the items
 * marked as streamed, between a header and an end marker. ReadFromStream rebuilds the list from
 * that format, and CopyFrom copies one list into another through it.
 */
#include "foundation/DataList.h"

#include "foundation/L_Exceptions.h"

#include <algorithm>

namespace {

const QString ContainerTag = QStringLiteral("DATALIST");

} // namespace

// --- TDataItemBuffer --------------------------------------------------------

void TDataItemBuffer::FromStream(QIODevice* AStream)
{
    // The buffer is emptied first, so a null stream leaves it empty. A QBuffer hands over all of
    // its data whatever its position; any other device is read from its start, and yields nothing
    // if it cannot seek there.
    FBuffer.clear();
    if (AStream == nullptr)
        return;
    if (auto* buffer = qobject_cast<QBuffer*>(AStream)) {
        FBuffer = buffer->data();
        return;
    }
    if (AStream->seek(0))
        FBuffer = AStream->readAll();
}

void TDataItemBuffer::ToStream(QIODevice* AStream) const
{
    // A device that cannot seek to its start gets nothing, and an empty buffer writes no bytes.
    if (AStream == nullptr || !AStream->seek(0))
        return;
    if (!FBuffer.isEmpty())
        AStream->write(FBuffer);
}

// --- IDataItem --------------------------------------------------------------

IDataItem::IDataItem(const std::shared_ptr<TDataItemBuffer>& ABuffer)
    : FBuffer(ABuffer), FStream(std::make_unique<QBuffer>())
{
    // The working stream starts as a copy of the buffer's bytes, positioned after them, so readers
    // must rewind with GotoStart.
    FStream->open(QIODevice::ReadWrite);
    FStream->write(ABuffer->Bytes());
    FStreamer = std::make_unique<TBinaryStreamer>(FStream.get());
}

IDataItem::IDataItem(IDataItem&& AOther) noexcept
    : FBuffer(std::move(AOther.FBuffer)), FStream(std::move(AOther.FStream)), FStreamer(std::move(AOther.FStreamer))
{
}

IDataItem& IDataItem::operator=(IDataItem&& AOther) noexcept
{
    if (this != &AOther) {
        // The target first stores its own stream back into its buffer before taking over the other
        // item's.
        Release();
        FBuffer = std::move(AOther.FBuffer);
        FStream = std::move(AOther.FStream);
        FStreamer = std::move(AOther.FStreamer);
    }
    return *this;
}

void IDataItem::Release() noexcept
{
    if (FStream == nullptr)
        return;
    try {
        // Only a buffer that is still alive takes the bytes back; one deleted from its list in the
        // meantime is skipped.
        if (const std::shared_ptr<TDataItemBuffer> buffer = FBuffer.lock())
            buffer->FromStream(FStream.get());
    } catch (...) {
        // Out of memory while copying back: the item keeps its old bytes.
    }
    FStreamer.reset();
    FStream.reset();
    FBuffer.reset();
}

void IDataItem::GotoStart()
{
    if (FStream != nullptr)
        FStream->seek(0);
}

void IDataItem::ClearContents()
{
    if (FStream == nullptr)
        return;
    // A fresh empty stream is handed to the streamer before it replaces the old one, so later
    // writes land in it.
    auto contents = std::make_unique<QBuffer>();
    contents->open(QIODevice::ReadWrite);
    FStreamer->StartStreaming(contents.get());
    FStream = std::move(contents);
}

QString IDataItem::ID() const
{
    const std::shared_ptr<TDataItemBuffer> buffer = FBuffer.lock();
    return buffer ? buffer->ID() : QString();
}

// --- TDataList --------------------------------------------------------------

TDataList::~TDataList()
{
    Clear();
}

void TDataList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

IDataItem TDataList::Add(const QString& AID, bool bStreamed)
{
    // Removing any entry with the same ID first keeps IDs unique; the new entry goes last.
    Delete(AID);
    FList.push_back(std::make_shared<TDataItemBuffer>(AID, bStreamed));
    IDataItem item(FList.back());
    item.GotoStart();
    return item;
}

void TDataList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FList.erase(FList.begin() + AIndex);
}

void TDataList::Delete(const QString& AID)
{
    const int index = DataIdx(AID);
    if (index >= 0)
        Delete(index);
}

void TDataList::Clear()
{
    while (!FList.empty())
        Delete(0);
}

int TDataList::DataIdx(const QString& AID) const
{
    // Linear search by exact ID; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (FList[i]->ID() == AID)
            return i;
    return -1;
}

IDataItem TDataList::GetData(int AIndex) const
{
    CheckIndex(AIndex);
    // The returned item is positioned at the end of its bytes; FindData and Add rewind theirs.
    return IDataItem(FList[AIndex]);
}

bool TDataList::FindData(const QString& AID, IDataItem& ADataItem) const
{
    // Released first, so earlier edits are stored back and a failed search leaves the item empty.
    ADataItem.Release();
    const int index = DataIdx(AID);
    if (index < 0)
        return false;
    ADataItem = GetData(index);
    ADataItem.GotoStart();
    return true;
}

void TDataList::WriteToStream(QIODevice* AStream) const
{
    TBinaryStreamer streamer(AStream);
    streamer.WriteHeader(ContainerTag, StreamVersion);
    // Only streamed items are counted and written, each as its ID followed by its bytes as a blob.
    qint32 count = 0;
    for (const auto& item : FList)
        if (item->Streamed())
            ++count;
    streamer.SetStreamInteger(count);
    for (const auto& item : FList) {
        if (!item->Streamed())
            continue;
        streamer.SetStreamString(item->ID());
        QByteArray bytes = item->Bytes();
        QBuffer contents(&bytes);
        contents.open(QIODevice::ReadOnly);
        streamer.WriteBlob(&contents);
    }
    streamer.WriteEndMarker();
    // A stream that took less than it was given must not pass for saved.
    if (streamer.ErrorEncountered())
        throw EWriteError(QStringLiteral("TDataList.WriteToStream - ") + streamer.ErrorMessage());
}

bool TDataList::ReadFromStream(QIODevice* AStream)
{
    Clear();
    FErrorMessage.clear();
    // A missing or empty stream counts as success and leaves the list empty.
    if (AStream == nullptr || AStream->size() == 0)
        return true;
    TBinaryStreamer streamer(AStream);
    qint32 version = -1;
    if (!streamer.ReadHeader(ContainerTag, version)) {
        FErrorMessage = streamer.ErrorMessage();
        return false;
    }
    if (version != 1 && version != StreamVersion) {
        FErrorMessage = QStringLiteral("DATALIST-versionen %1 stöds inte.").arg(version);
        return false;
    }
    // Version 1 streams are read with the streamer's ANSI mode on.
    if (version == 1)
        streamer.SetANSI(true);
    // The count is not trusted: every item read consumes bytes of the stream
    // or records an error, which ends the loop; the items read until then
    // stay in the list.
    const qint32 count = streamer.GetStreamInteger();
    for (qint32 i = 0; i < count && !streamer.ErrorEncountered(); ++i) {
        const QString id = streamer.GetStreamString();
        if (streamer.ErrorEncountered())
            break;
        const std::unique_ptr<QBuffer> blob = streamer.ReadBlob();
        if (streamer.ErrorEncountered())
            break;
        auto item = std::make_shared<TDataItemBuffer>(id, true);
        item->FromStream(blob.get());
        FList.push_back(std::move(item));
    }
    if (!streamer.ErrorEncountered() && streamer.ReadEndMarker())
        return true;
    FErrorMessage = streamer.ErrorMessage();
    if (FErrorMessage.isEmpty())
        FErrorMessage = QStringLiteral("Slutmarkören saknas.");
    return false;
}

void TDataList::CopyFrom(const TDataList& ASource)
{
    // Most lists stream nothing (every element of a model copied for the
    // calculation has one): what the stream would bring back is no item.
    if (std::none_of(ASource.FList.begin(), ASource.FList.end(),
                     [](const std::shared_ptr<TDataItemBuffer>& I) { return I->Streamed(); })) {
        Clear();
        FErrorMessage.clear();
        return;
    }
    // Otherwise the source is written to a stream and read back here, so its unstreamed items are
    // dropped and any read failure is left in FErrorMessage.
    CopyThroughStream([&](QIODevice* S) { ASource.WriteToStream(S); }, [&](QIODevice* S) { ReadFromStream(S); });
}
