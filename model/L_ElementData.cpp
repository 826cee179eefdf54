/*
 * Builds, copies and clones model elements. The constructor names a new element after its kind and
 * either draws or registers its ID. Assign copies everything but the ID and the changes, and Clone
 * joins the two through the virtual NewOfSameKind, so a copy has the source's class. The attribute
 * blob may be null and is made on demand by GetAttributes.
 */
#include "model/L_ElementData.h"

#include "foundation/QIRConst.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"

namespace {

// "< Ny Barriär >": the name of a new element, made once per kind and thread
// (a copy of a large model makes one element after the other of a kind).
QString NewElementName(int AElementType)
{
    // One name is cached per thread, so a run of calls alternating between kinds rebuilds it on
    // each call.
    thread_local int LastType = -1;
    thread_local QString LastName;
    if (AElementType != LastType || LastName.isEmpty()) {
        LastName = QStringLiteral("< Ny %1 >").arg(ElementTypeName(AElementType));
        LastType = AElementType;
    }
    return LastName;
}

} // namespace

TElementData::TElementData(int AElementType, int AElementID)
    : FAttributes(std::make_unique<TAttributesInfo>()),
      FElementType(AElementType),
      FElementID(AElementID),
      FNumber(AElementID),
      FShortName(NewElementName(AElementType)),
      FLongName(FShortName),
      FGeometry(std::make_unique<TGeometry>())
{
    // With ID 0 a new ID is drawn but FNumber keeps the 0, so the number stays 0 until
    // SetElementId or Assign sets it.
    if (AElementID == 0)
        FElementID = NextElementID();
    else
        RegisterElementID(AElementID);
}

TElementData::~TElementData() = default;

TAttributesInfo* TElementData::GetAttributes()
{
    if (!FAttributes)
        FAttributes = std::make_unique<TAttributesInfo>();
    return FAttributes.get();
}

void TElementData::SetAttributes(std::unique_ptr<TAttributesInfo> AValue)
{
    // A null AValue frees the blob without marking a change; HasAttributes is then false until
    // GetAttributes makes an empty blob.
    if (AValue)
        AddChanges(ecAttributes);
    FAttributes = std::move(AValue);
}

void TElementData::SetElementId(int AID)
{
    FElementID = ClaimElementID(AID);
    if (FNumber == 0)
        FNumber = FElementID;
}

void TElementData::Assign(TElementData* ASource)
{
    if (ASource == nullptr || ASource == this)
        return;
    FElementType = ASource->FElementType;
    FShortName = ASource->FShortName;
    FLongName = ASource->FLongName;
    FNumber = ASource->FNumber;
    // A source without a blob leaves this element without one as well, not with an empty blob.
    if (!ASource->HasAttributes()) {
        FAttributes.reset();
    } else {
        // Into the blob this element has (a new one has an empty blob).
        TAttributesInfo* Source = ASource->GetAttributes();
        if (!FAttributes)
            FAttributes = std::make_unique<TAttributesInfo>();
        FAttributes->Assign(Source);
    }
    // The copy is built completely before it replaces the current geometry, so a throwing Assign
    // leaves the old geometry in place.
    auto geometry = std::make_unique<TGeometry>();
    geometry->Assign(ASource->Geometry());
    FGeometry = std::move(geometry);
}

std::unique_ptr<TElementData> TElementData::NewOfSameKind(int AElementID) const
{
    return std::make_unique<TElementData>(FElementType, AElementID);
}

std::unique_ptr<TElementData> TElementData::Clone(bool bNew)
{
    std::unique_ptr<TElementData> copy = NewOfSameKind(bNew ? 0 : FElementID);
    copy->Assign(this);
    return copy;
}
