/*
 * Holds an element's attribute blob as a memory stream made on demand plus a data list, and moves
 * it through copies, a tagged binary block and a byte comparison. Data makes the stream once,
 * guarded by a once_flag, while ClearData and LoadFromStream replace the pointer outright. Assign
 * and EqualAttrInfo read source bytes through Data, so a source without a stream is given an empty
 * one as a side effect.
 */
#include "model/L_AttributesInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "model/QIRGlobalVar.h"

namespace {

const QString AttrInfoTag = QStringLiteral("ATTRINFO");

std::unique_ptr<QBuffer> NewMemoryStream()
{
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    return stream;
}

} // namespace

TAttributesInfo::TAttributesInfo() = default;

TAttributesInfo::~TAttributesInfo() = default;

QBuffer* TAttributesInfo::Data() const
{
    // The null check inside the once call keeps a stream already set by ClearData or
    // LoadFromStream; only a pointer still null gets a new stream.
    std::call_once(FDataMade, [this] {
        if (!FData)
            FData = NewMemoryStream();
    });
    return FData.get();
}

void TAttributesInfo::ClearData()
{
    FData = NewMemoryStream();
}

void TAttributesInfo::Assign(const TAttributesInfo* ASource)
{
    // The same outcome as streaming the source into a block and reading it
    // back, without going through the project-file string mode: a copy taken
    // while an old file is read must not be read as 8-bit text.
    // Without a stream, none is made for no bytes.
    if (FData)
        ClearData();
    FDataList.Clear();
    if (ASource == nullptr)
        return;
    // Data on the const source may create its stream.
    const QByteArray& Bytes = ASource->Data()->data();
    if (!Bytes.isEmpty())
        Data()->write(Bytes);
    FDataList.CopyFrom(ASource->FDataList);
}

void TAttributesInfo::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer streamer(AStream);
    streamer.WriteHeader(AttrInfoTag, StreamVersion);
    streamer.WriteBlob(Data());
    FDataList.WriteToStream(AStream);
    streamer.WriteEndMarker();
}

bool TAttributesInfo::LoadFromStream(QIODevice* AStream)
{
    TBinaryStreamer streamer(AStream);
    // Held for the whole read, so the data list is read in the same string mode as the header and
    // blob.
    const TAnsiStringsScope stringMode(streamer);
    qint32 version = -1;
    if (!streamer.ReadHeader(AttrInfoTag, version) || version != StreamVersion)
        throw EReadError(QStringLiteral("TAttributesInfo.LoadFromStream - Invalid header version"));
    // The blob replaces Data before the end marker is checked, so a bad marker leaves the new
    // bytes in place.
    FData = streamer.ReadBlob();
    const bool result = FDataList.ReadFromStream(AStream);
    if (!streamer.ReadEndMarker())
        throw EReadError(QStringLiteral("TAttributesInfo.LoadFromStream - Stream read error"));
    return result;
}

bool TAttributesInfo::EqualAttrInfo(const TAttributesInfo* AttrInfo1, const TAttributesInfo* AttrInfo2)
{
    if (AttrInfo1 == nullptr || AttrInfo2 == nullptr)
        return false;
    QBuffer* d1 = AttrInfo1->Data();
    QBuffer* d2 = AttrInfo2->Data();
    if (d1->size() != d2->size())
        return false;
    const QByteArray& b1 = d1->data();
    const QByteArray& b2 = d2->data();
    qint64 i = 0;
    // The sizes are equal here, so b2[i] stays in range. Example: bytes 1 2 3 against 1 5 3 stop
    // at i = 1, equal is false and both streams are seeked to 2, one past the first differing
    // byte; equal bytes of length 3 leave both at 3.
    while (i < b1.size() && b1[i] == b2[i])
        ++i;
    const bool equal = i == b1.size();
    const qint64 stop = equal ? i : i + 1;
    d1->seek(stop);
    d2->seek(stop);
    return equal;
}
