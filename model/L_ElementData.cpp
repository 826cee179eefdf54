#include "model/L_ElementData.h"

#include "foundation/QIRConst.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"

TElementData::TElementData(int AElementType, int AElementID)
    : FAttributes(std::make_unique<TAttributesInfo>()),
      FElementType(AElementType),
      FElementID(AElementID),
      FNumber(AElementID),
      FShortName(QStringLiteral("< Ny %1 >").arg(ElementTypeName(AElementType))),
      FLongName(FShortName),
      FGeometry(std::make_unique<TGeometry>())
{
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
    FAttributes.reset();
    if (ASource->HasAttributes()) {
        auto blob = std::make_unique<TAttributesInfo>();
        blob->Assign(ASource->GetAttributes());
        FAttributes = std::move(blob);
    }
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
