#pragma once
// TElementDataList: elements keyed by their element ID, either owned by the
// list or only referred to. No two entries carry the same ID.
//
// Index order: a lookup by ID (GetElementByID, Find, Exist, and so Add)
// first puts the list into ascending ID order when it is not in it; Add then
// appends at the end and Delete keeps the order of the rest. Index-based
// access and SaveToStream see that order.
//
// The order is kept lazily: a lookup only records that the entries so far
// belong in ID order, and the sorting happens at the next index-based access,
// so adding n elements (reading a file) costs O(n log n), not a sort per
// addition. A list is used by one thread at a time.
//
// Stream (element list record): Integer count, that many "ELMDATA" records,
// end marker.

#include "containers/L_GENList.h"
#include "foundation/L_GeoTypes.h"
#include "geometry/L_GenericQuad.h"
#include "model/L_ElementData.h"

#include <QIODevice>
#include <memory>
#include <unordered_map>
#include <vector>

class TGeometryList;
class TMeasurementED;
class TSourceED;
class TWorkAreaED;
class TEmployeeED;

class TElementDataList : public TObject {
public:
    explicit TElementDataList(bool bOwnsContents);
    ~TElementDataList() override;
    TElementDataList(const TElementDataList&) = delete;
    TElementDataList& operator=(const TElementDataList&) = delete;

    bool OwnsContents() const { return FOwnsContents; }
    int Count() const { return static_cast<int>(FEntries.size()); }
    int GetCount() const { return Count(); }
    // The element at the index; EArgumentOutOfRangeException outside.
    TElementData* ElementData(int AIndex) const;
    TElementData* GetElementData(int AIndex) const { return ElementData(AIndex); }
    TElementData* operator[](int AIndex) const { return ElementData(AIndex); }
    // Replaces the element at the index; the key stored there stays.
    void SetElementData(int AIndex, TElementData* AElement);

    // Frees every element (an owning list) and empties the list.
    virtual void ReleaseContents();
    virtual void Release() { delete this; }
    void Clear();

    // False, and nothing changes, when an element with AED's ID is held;
    // otherwise appends AED (owned from then on by an owning list).
    virtual bool Add(TElementData* AED);
    // Adds every element of AEDL in its order; IDs already held are skipped.
    void AddList(const TElementDataList& AEDL);
    // Room for ACount elements in all, made before they are added.
    void Reserve(int ACount);
    // Takes the element out (and frees it, in an owning list); an ID that is
    // not held changes nothing.
    void Delete(int AID);
    void Delete(const TElementData* AED);

    bool Find(int AElementID, TElementData*& AElement);
    bool Exist(int AElementID);
    TElementData* GetElementByID(int AElementID);

    // A new list, owning nothing, of the elements of that type code.
    virtual std::unique_ptr<TElementDataList> GetElementsByType(int AElementType) const;
    // A new list of the IDs of all elements (of one type code), in index order.
    virtual std::unique_ptr<TIDObjectList> GetElementIDs() const;
    std::unique_ptr<TIDObjectList> GetElementIDsByType(int AElementType) const;
    bool ContainsType(int AElementType) const;

    // A new list owning copies of the geometries of every other element that
    // lies inside the geometry of the element at AIndex (every vertex inside),
    // in index order.
    std::unique_ptr<TGeometryList> GetHoles(int AIndex) const;

    // A new quad tree (not owning, 32 items per quad) of every element with
    // its geometry's bounds and its ID; it does not follow later changes.
    virtual std::unique_ptr<TGenericQuad<TElementData*>> GetElementQuad() const;

    // The union of the geometries' bounds; all 0 for an empty list. An
    // element without vertices contributes the zero rectangle.
    TRRect GetBounds() const;

    // A plain list: with the same elements (bReferenceOnly), or owning
    // copies of them that keep their IDs.
    virtual std::unique_ptr<TElementDataList> Clone(bool bReferenceOnly) const;

    // Writes the element list record at the stream's position.
    void SaveToStream(QIODevice* AStream) const;
    // Reads an element list record at the stream's position and adds its
    // elements to those held. A referring list takes no element it reads:
    // the records are read and checked, and the elements freed. Reading stops at the first record that cannot
    // be read; the elements read before it stay. A record whose ID is held
    // already is dropped (DroppedOnRead counts them). True when every record
    // was read and the end marker matched. A count that the remaining bytes
    // cannot hold gives false before anything is read. Exceptions of an
    // attribute block pass through.
    bool ReadFromStream(QIODevice* AStream);
    bool AddFromStream(QIODevice* AStream) { return ReadFromStream(AStream); }
    // Records dropped by the last read because their ID was held already.
    int DroppedOnRead() const { return FDroppedOnRead; }
    // Why the last read gave false; empty after a good read.
    const QString& ReadError() const { return FReadError; }

protected:
    bool FOwnsContents;

private:
    struct TEntry {
        int ID;
        TElementData* Element;
    };
    // A lookup by ID: from now on every entry belongs in ID order.
    void MarkLookup() { FSortEnd = Count(); }
    // Brings entries [0, FSortEnd) into ascending ID order.
    void Normalize() const;
    void Append(TElementData* AED);

    mutable std::vector<TEntry> FEntries;
    mutable int FSortedPrefix = 0; // entries [0, FSortedPrefix) are in ID order
    int FSortEnd = 0;              // entries [0, FSortEnd) belong in ID order
    std::unordered_map<int, TElementData*> FIndex;
    int FDroppedOnRead = 0;
    QString FReadError;
};

class TMeasurementList : public TElementDataList {
public:
    using TElementDataList::TElementDataList;
    TMeasurementED* GetMeasurement(int AIndex) const;
    TMeasurementED* Measurements(int AIndex) const { return GetMeasurement(AIndex); }
};

class TSourceList : public TElementDataList {
public:
    using TElementDataList::TElementDataList;
    TSourceED* GetSource(int AIndex) const;
    TSourceED* Source(int AIndex) const { return GetSource(AIndex); }
};

class TWorkAreaList : public TElementDataList {
public:
    using TElementDataList::TElementDataList;
    TWorkAreaED* GetWorkArea(int AIndex) const;
    TWorkAreaED* WorkAreas(int AIndex) const { return GetWorkArea(AIndex); }
};

class TEmployeeList : public TElementDataList {
public:
    using TElementDataList::TElementDataList;
    TEmployeeED* GetEmployee(int AIndex) const;
    TEmployeeED* Employee(int AIndex) const { return GetEmployee(AIndex); }
};
