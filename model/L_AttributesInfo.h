#pragma once
// The attribute blob of a model element: the bytes of the element kind's
// fixed attribute record (Data) and a list of named extra items (Extra), so
// that every kind is stored, copied and streamed the same way.
//
// Stream block: header "ATTRINFO" version 1, Data as a blob (Integer byte
// count and the bytes), Extra as a complete "DATALIST" record, end marker.

#include "foundation/DataList.h"

#include <QBuffer>
#include <QIODevice>
#include <memory>
#include <mutex>

class TAttributesInfo {
public:
    static constexpr int StreamVersion = 1;

    TAttributesInfo();
    virtual ~TAttributesInfo();
    TAttributesInfo(const TAttributesInfo&) = delete;
    TAttributesInfo& operator=(const TAttributesInfo&) = delete;

    // The record bytes, a memory stream open for reading and writing. Made
    // on first use (most elements of a large model never use theirs, and a
    // copy of the model would make one for each), once also when several
    // threads ask at the same time.
    QBuffer* Data() const;
    TDataList& Extra() { return FDataList; }
    const TDataList& Extra() const { return FDataList; }

    // Replaces Data by a copy of ASource's Data and Extra by its streamed
    // items. A nil source leaves both empty.
    virtual void Assign(const TAttributesInfo* ASource);

    // Writes the "ATTRINFO" block at the stream's position (Unicode strings).
    void SaveToStream(QIODevice* AStream) const;
    // Reads an "ATTRINFO" block at the stream's position, in 8-bit string
    // mode while ReadAnsiStrings is set. Returns whether the data list was
    // read completely. Raises EReadError "TAttributesInfo.LoadFromStream -
    // Invalid header version" (nothing changed) for another tag or version,
    // and "TAttributesInfo.LoadFromStream - Stream read error" when the end
    // marker does not match (Data and Extra then hold what was read).
    bool LoadFromStream(QIODevice* AStream);

    // True when both are given and their Data bytes are the same; Extra is
    // not compared. Both Data streams are left where the comparison stopped.
    static bool EqualAttrInfo(const TAttributesInfo* AttrInfo1, const TAttributesInfo* AttrInfo2);

    // Empties Data; it stays open at position 0.
    void ClearData();

private:
    mutable std::once_flag FDataMade;
    // Null until Data is first asked for or the bytes are set.
    mutable std::unique_ptr<QBuffer> FData;
    TDataList FDataList;
};
