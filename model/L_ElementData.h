#pragma once
// TElementData: every object of the workplace model (measurement point,
// employee, work area, noise source, barrier) is one: a type code, an element
// ID, a display number, a short and a long name, a geometry and an attribute
// blob. The element owns its geometry and its blob.
//
// The element ID identifies an element throughout the program. Constructing
// with ID 0 takes a new ID from the registry (L_ElementIDs); any other ID is
// registered and kept as it is, also when another element carries it already
// (a copy for calculation does).

#include "containers/L_GENList.h"
#include "model/L_AttributesInfo.h"

#include <QFlags>
#include <QString>
#include <memory>

class TGeometry;

// Element type codes; stored in files and compared as plain integers. Any
// other code is accepted and gives a plain TElementData.
enum TElementType : int {
    etMeasurement = 100,
    etEmployee = 200,
    etWorkArea = 300,
    etSource = 400,
    etBarrier = 500,
};

enum TElementChange { ecGeometry = 0x1, ecAttributes = 0x2 };
Q_DECLARE_FLAGS(TElementChanges, TElementChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TElementChanges)

class TElementData : public TObject {
public:
    TElementData(int AElementType, int AElementID);
    ~TElementData() override;
    TElementData(const TElementData&) = delete;
    TElementData& operator=(const TElementData&) = delete;

    // Frees the element; lists and owners free elements through it.
    virtual void Release() { delete this; }

    // The blob; an element without one gets an empty blob first. A kind that
    // keeps part of its attributes outside the blob writes them into it here.
    virtual TAttributesInfo* GetAttributes();
    TAttributesInfo* Attributes() { return GetAttributes(); }
    bool HasAttributes() const { return FAttributes != nullptr; }
    // Takes AValue (which may be null) as the blob, freeing the current one;
    // a blob given marks the attributes changed.
    void SetAttributes(std::unique_ptr<TAttributesInfo> AValue);

    // Copies type, names, number, a copy of the source's blob (taken through
    // its GetAttributes) and of its geometry; never the ID or the changes.
    virtual void Assign(TElementData* ASource);
    // A copy of the same class: with a new ID when bNew, else with this ID.
    std::unique_ptr<TElementData> Clone(bool bNew);

    virtual bool HasKids() const { return false; }
    virtual bool HasKidAt(int /*AIndex*/) const { return false; }

    int ElementType() const { return FElementType; }
    int ElementId() const { return FElementID; }
    // Takes AID when it is not registered yet (and registers it), otherwise a
    // new ID; a number of 0 then becomes the ID.
    void SetElementId(int AID);
    int Number() const { return FNumber; }
    void SetNumber(int AValue) { FNumber = AValue; }
    const QString& ShortName() const { return FShortName; }
    void SetShortName(const QString& AValue) { FShortName = AValue; }
    const QString& LongName() const { return FLongName; }
    void SetLongName(const QString& AValue) { FLongName = AValue; }
    // Never null; the caller changes the geometry in place.
    TGeometry* Geometry() const { return FGeometry.get(); }

    TElementChanges Changes() const { return FChanges; }
    void SetChanges(TElementChanges AValue) { FChanges = AValue; }
    void AddChanges(TElementChanges AChangeSet) { FChanges |= AChangeSet; }
    bool HasChanged() const { return FChanges != TElementChanges(); }
    bool DoChangesInclude(TElementChanges AChangeSet) const { return (FChanges & AChangeSet) != TElementChanges(); }

protected:
    // A new element of this class with the ID (0 for a new one): the
    // constructor part of Clone, overridden by every kind.
    virtual std::unique_ptr<TElementData> NewOfSameKind(int AElementID) const;

    std::unique_ptr<TAttributesInfo> FAttributes;

private:
    int FElementType;
    int FElementID;
    int FNumber;
    QString FShortName;
    QString FLongName;
    std::unique_ptr<TGeometry> FGeometry;
    TElementChanges FChanges;
};

template <>
struct TGenListTypeName<TElementData*> {
    static QString Name() { return QStringLiteral("L_ElementData.TElementData"); }
};
