#pragma once
// A list of named blocks of bytes, saved as one "DATALIST" container:
// header "DATALIST" version 10, the Integer number of streamed items, per
// streamed item its identifier (string) and its bytes (blob), end marker.
// Version 1 (ANSI strings and the two-byte end marker) is read, never written.
//
// An item is never read or written in place: IDataItem holds a copy of its
// bytes in a memory stream with a binary streamer on it, and writes the copy
// back into the item when it is released (destroyed, reassigned or Release).

#include "foundation/L_BinStreamer.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TDataItemBuffer {
public:
    TDataItemBuffer(const QString& AID, bool bStreamed) : FID(AID), FStreamed(bStreamed) {}

    const QString& ID() const { return FID; }
    void SetID(const QString& AID) { FID = AID; }
    bool Streamed() const { return FStreamed; }
    const QByteArray& Bytes() const { return FBuffer; }
    qint32 BufSize() const { return static_cast<qint32>(FBuffer.size()); }

    // Takes the whole content of the stream, read from its beginning.
    void FromStream(QIODevice* AStream);
    // Writes the bytes at the beginning of the stream (which is not cut).
    void ToStream(QIODevice* AStream) const;

private:
    QString FID;
    bool FStreamed;
    QByteArray FBuffer;
};

// A move-only handle on a copy of one item. Empty (false) when it stands for
// no item. An item deleted from its list before the handle is released keeps
// no claim: the write-back is then dropped.
class IDataItem {
public:
    IDataItem() = default;
    ~IDataItem() { Release(); }
    IDataItem(IDataItem&& AOther) noexcept;
    IDataItem& operator=(IDataItem&& AOther) noexcept;
    IDataItem(const IDataItem&) = delete;
    IDataItem& operator=(const IDataItem&) = delete;

    explicit operator bool() const { return FStream != nullptr; }

    // Moves the contents to position 0.
    void GotoStart();
    // Replaces the contents by a new, empty memory stream.
    void ClearContents();
    QString ID() const;
    QBuffer* Contents() const { return FStream.get(); }
    TBinaryStreamer* Streamer() const { return FStreamer.get(); }
    // Writes the copy back into the item and empties the handle. Never raises.
    void Release() noexcept;

private:
    friend class TDataList;
    explicit IDataItem(const std::shared_ptr<TDataItemBuffer>& ABuffer);

    std::weak_ptr<TDataItemBuffer> FBuffer;
    std::unique_ptr<QBuffer> FStream;
    std::unique_ptr<TBinaryStreamer> FStreamer;
};

class TDataList {
public:
    static constexpr qint32 StreamVersion = 10;

    TDataList() = default;
    virtual ~TDataList();
    TDataList(const TDataList&) = delete;
    TDataList& operator=(const TDataList&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }

    // Deletes an item with the same identifier, appends a new empty one and
    // returns it (contents empty, at position 0).
    virtual IDataItem Add(const QString& AID, bool bStreamed);
    // Raises EListError for an index outside the list.
    virtual void Delete(int AIndex);
    virtual void Delete(const QString& AID);
    void Clear();

    // Index of the first item with exactly this identifier, -1 when none.
    int DataIdx(const QString& AID) const;
    // The item at the index, its contents standing at their end. Raises
    // EListError for an index outside the list.
    IDataItem GetData(int AIndex) const;
    IDataItem Data(int AIndex) const { return GetData(AIndex); }
    // Clears ADataItem; when the item is found, ADataItem is it at position 0.
    bool FindData(const QString& AID, IDataItem& ADataItem) const;

    // Raises EStreamError for an item above the blob limit.
    void WriteToStream(QIODevice* AStream) const;
    // False for another container, another version or a damaged one
    // (ErrorMessage tells why); the items read before the damage stay.
    bool ReadFromStream(QIODevice* AStream);
    // The streamed items of ASource, all marked streamed.
    void CopyFrom(const TDataList& ASource);

    // Why the last ReadFromStream gave false; empty after a good read.
    const QString& ErrorMessage() const { return FErrorMessage; }

private:
    void CheckIndex(int AIndex) const;

    std::vector<std::shared_ptr<TDataItemBuffer>> FList;
    QString FErrorMessage;
};
