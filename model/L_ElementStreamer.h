#pragma once
// TElementDataStreamer writes a model element as one "ELMDATA" record and
// reads a record back into a new element of the class of its type code.
//
// Record (Unicode strings when written; 8-bit strings and two-byte end
// markers are read while ReadAnsiStrings is set):
//   header "ELMDATA" v3 | Integer type | Integer ID | Integer number
//   header "ELMINFO" v1 | short name | long name | end marker
//   Boolean has-attributes | ["ATTRINFO" block] | end marker
//   header "GEOINFO" v2 | Integer shape | Integer height definition
//     | Integer n | Integer capacity c | c x (x, y, g, z) | end marker
//   end marker
// The capacity is 1 for one vertex, otherwise the smallest power of two that
// is at least 2 and at least n; entries from n on are zeros. "GEOINFO" v1
// stores the four coordinates as Integers in hundredths.

#include "foundation/L_BinStreamer.h"

#include <QIODevice>
#include <memory>

class TElementData;

class TElementDataStreamer {
public:
    static constexpr int ElementVersion = 3;
    static constexpr int InfoVersion = 1;
    static constexpr int GeometryVersion = 2;
    // The fewest bytes a record can take (8-bit strings and two-byte end
    // markers, empty names, no attributes, no vertex entries): three headers
    // of 15 bytes, type, ID and number, two name counts, the attributes flag,
    // shape, height definition, count and capacity, and five end markers. A
    // count of records read from a file is checked against the bytes left
    // with it before anything is read or allocated.
    static constexpr qint64 MinRecordBytes = 3 * 15 + 3 * 4 + 2 * 4 + 1 + 4 * 4 + 5 * 2;

    TElementDataStreamer() = default;

    // Writes the element as one record at the stream's position.
    void WriteElementData(TElementData* AElementData, QIODevice* AStream);
    // Reads one record at the stream's position. True: AElementData is the
    // new element. False: AElementData is null and the stream stands where
    // reading stopped (back at the start when the header is not "ELMDATA").
    // Exceptions of the attribute block pass through (no element then).
    bool ReadElementData(QIODevice* AStream, std::unique_ptr<TElementData>& AElementData);

    // Why the last ReadElementData gave false; empty after a good read.
    const QString& ErrorMessage() const { return FErrorMessage; }

    // The number of vertex entries written for n vertices.
    static int VertexCapacity(int AVertexCount);

private:
    void WriteInfo();
    bool ReadInfo();
    void WriteAttributes();
    bool ReadAttributes();
    void WriteGeometry();
    bool ReadGeometry();
    bool Fail(const QString& AMessage);

    TBinaryStreamer FStreamer;
    TElementData* FElement = nullptr;
    QIODevice* FStream = nullptr;
    QString FErrorMessage;
};
