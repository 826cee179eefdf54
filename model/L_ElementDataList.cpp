/*
 * Keeps elements in a vector of ID and element entries plus a hash map from ID to element. Appends
 * go to the end of the vector unsorted. Index access first calls Normalize, which sorts the
 * entries from FSortedPrefix to FSortEnd and merges them into the sorted front. Lookups by ID use
 * only the map. An owning list releases its elements on Clear, Delete and destruction; a referring
 * list only drops its pointers.
 */
#include "model/L_ElementDataList.h"

#include "foundation/L_BinStreamer.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_GeoInfoList.h"
#include "model/L_ElementKinds.h"
#include "model/L_ElementStreamer.h"
#include "model/QIRGlobalVar.h"

#include <algorithm>

TElementDataList::TElementDataList(bool bOwnsContents) : FOwnsContents(bOwnsContents) {}

TElementDataList::~TElementDataList()
{
    if (FOwnsContents)
        ReleaseContents();
}

void TElementDataList::Normalize() const
{
    // Nothing to do when everything up to FSortEnd is already sorted.
    if (FSortedPrefix >= FSortEnd)
        return;
    const auto byID = [](const TEntry& A, const TEntry& B) { return A.ID < B.ID; };
    const auto first = FEntries.begin();
    std::sort(first + FSortedPrefix, first + FSortEnd, byID);
    // Example: a sorted front 3 7, then 5 1 with FSortEnd 4: the tail sorts to 1 5 and the merge
    // gives 1 3 5 7.
    std::inplace_merge(first, first + FSortedPrefix, first + FSortEnd, byID);
    FSortedPrefix = FSortEnd;
}

TElementData* TElementDataList::ElementData(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    // Normalizing can move entries, so AIndex refers to the order after it.
    Normalize();
    return FEntries[AIndex].Element;
}

void TElementDataList::SetElementData(int AIndex, TElementData* AElement)
{
    if (AIndex < 0 || AIndex >= Count())
        throw EArgumentOutOfRangeException();
    Normalize();
    FEntries[AIndex].Element = AElement;
    // The map entry under the entry's stored ID is repointed; AElement's own ID is not consulted.
    FIndex[FEntries[AIndex].ID] = AElement;
}

void TElementDataList::ReleaseContents()
{
    Normalize();
    // Entries are released from the back, each slot emptied before its element is released.
    for (int i = Count() - 1; i >= 0; --i) {
        TElementData* element = FEntries[i].Element;
        FEntries[i].Element = nullptr;
        if (element != nullptr)
            element->Release();
    }
    FEntries.clear();
    FIndex.clear();
    FSortedPrefix = FSortEnd = 0;
}

void TElementDataList::Clear()
{
    // ReleaseContents already empties an owning list; the lines below empty a referring list
    // without freeing anything.
    if (FOwnsContents)
        ReleaseContents();
    FEntries.clear();
    FIndex.clear();
    FSortedPrefix = FSortEnd = 0;
}

TElementData* TElementDataList::GetElementByID(int AElementID)
{
    MarkLookup();
    const auto found = FIndex.find(AElementID);
    return found != FIndex.end() ? found->second : nullptr;
}

bool TElementDataList::Find(int AElementID, TElementData*& AElement)
{
    MarkLookup();
    const auto found = FIndex.find(AElementID);
    AElement = found != FIndex.end() ? found->second : nullptr;
    return found != FIndex.end();
}

bool TElementDataList::Exist(int AElementID)
{
    MarkLookup();
    return FIndex.count(AElementID) != 0;
}

void TElementDataList::Append(TElementData* AED)
{
    FEntries.push_back(TEntry{AED->ElementId(), AED});
    // emplace keeps an existing map entry, so appending a second element with the same ID leaves
    // lookups on the first while both stay in the vector; Add avoids this by checking Exist first.
    FIndex.emplace(AED->ElementId(), AED);
}

bool TElementDataList::Add(TElementData* AED)
{
    if (AED == nullptr || Exist(AED->ElementId()))
        return false;
    Append(AED);
    return true;
}

void TElementDataList::Reserve(int ACount)
{
    if (ACount <= 0)
        return;
    FEntries.reserve(std::size_t(ACount));
    FIndex.reserve(std::size_t(ACount));
}

void TElementDataList::AddList(const TElementDataList& AEDL)
{
    // Elements whose ID is already present are skipped, and the pointers themselves are added, not
    // copies.
    for (int i = 0; i < AEDL.Count(); ++i)
        Add(AEDL.ElementData(i));
}

void TElementDataList::Delete(int AID)
{
    const auto found = FIndex.find(AID);
    if (found == FIndex.end())
        return;
    Normalize();
    const auto first = FEntries.begin();
    // The ID is searched by binary search in the sorted part, then linearly among entries appended
    // after FSortEnd.
    auto at = std::lower_bound(first, first + FSortEnd, AID, [](const TEntry& A, int B) { return A.ID < B; });
    if (at == first + FSortEnd || at->ID != AID)
        at = std::find_if(first + FSortEnd, FEntries.end(), [AID](const TEntry& A) { return A.ID == AID; });
    const int index = static_cast<int>(at - first);
    TElementData* element = at->Element;
    FEntries.erase(at);
    FIndex.erase(found);
    // Only removing from the sorted part shortens it; after Normalize FSortedPrefix equals
    // FSortEnd, so both drop together.
    if (index < FSortEnd) {
        --FSortEnd;
        --FSortedPrefix;
    }
    if (FOwnsContents && element != nullptr)
        element->Release();
}

void TElementDataList::Delete(const TElementData* AED)
{
    if (AED != nullptr)
        Delete(AED->ElementId());
}

std::unique_ptr<TElementDataList> TElementDataList::GetElementsByType(int AElementType) const
{
    // The result shares the elements and never frees them; Append adds them without the ID check.
    auto result = std::make_unique<TElementDataList>(false);
    for (int i = 0; i < Count(); ++i) {
        TElementData* element = ElementData(i);
        if (element->ElementType() == AElementType)
            result->Append(element);
    }
    return result;
}

std::unique_ptr<TIDObjectList> TElementDataList::GetElementIDs() const
{
    Normalize();
    auto result = std::make_unique<TIDObjectList>(false);
    result->SetCapacity(Count());
    for (int i = 0; i < Count(); ++i)
        result->Add(FEntries[i].ID);
    return result;
}

std::unique_ptr<TIDObjectList> TElementDataList::GetElementIDsByType(int AElementType) const
{
    auto result = std::make_unique<TIDObjectList>(false);
    for (int i = 0; i < Count(); ++i)
        if (ElementData(i)->ElementType() == AElementType)
            result->Add(FEntries[i].ID);
    return result;
}

bool TElementDataList::ContainsType(int AElementType) const
{
    for (int i = 0; i < Count(); ++i)
        if (ElementData(i)->ElementType() == AElementType)
            return true;
    return false;
}

std::unique_ptr<TGeometryList> TElementDataList::GetHoles(int AIndex) const
{
    const TGeometry* outline = ElementData(AIndex)->Geometry();
    auto holes = std::make_unique<TGeometryList>(true);
    for (int i = 0; i < Count(); ++i) {
        const TGeometry* geometry = ElementData(i)->Geometry();
        // Every other element whose geometry lies inside the outline is cloned into an owning
        // list, which the caller then owns.
        if (i != AIndex && geometry->IsInside(*outline))
            holes->Add(geometry->Clone().release());
    }
    return holes;
}

std::unique_ptr<TGenericQuad<TElementData*>> TElementDataList::GetElementQuad() const
{
    std::unique_ptr<TGenericQuad<TElementData*>> quad = TGenericQuad<TElementData*>::New(false, 32);
    for (int i = 0; i < Count(); ++i) {
        TElementData* element = ElementData(i);
        // Each element is entered with its geometry's bounds and its ID.
        quad->Add(element, element->Geometry()->Bounds(), element->ElementId());
    }
    return quad;
}

TRRect TElementDataList::GetBounds() const
{
    // An empty list gives a default rectangle.
    if (Count() == 0)
        return TRRect{};
    TRRect bounds = ElementData(0)->Geometry()->Bounds();
    for (int i = 1; i < Count(); ++i)
        bounds.IncludeRect(ElementData(i)->Geometry()->Bounds());
    return bounds;
}

std::unique_ptr<TElementDataList> TElementDataList::Clone(bool bReferenceOnly) const
{
    // A reference clone owns nothing and shares the elements; a full clone owns copies that keep
    // the source IDs.
    auto result = std::make_unique<TElementDataList>(!bReferenceOnly);
    if (bReferenceOnly) {
        result->AddList(*this);
        return result;
    }
    // The copies keep the source's index order.
    result->FEntries.reserve(FEntries.size());
    for (int i = 0; i < Count(); ++i)
        result->Append(ElementData(i)->Clone(false).release());
    return result;
}

void TElementDataList::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer streamer(AStream);
    streamer.SetStreamInteger(Count());
    TElementDataStreamer records;
    for (int i = 0; i < Count(); ++i)
        records.WriteElementData(ElementData(i), AStream);
    streamer.WriteEndMarker();
}

bool TElementDataList::ReadFromStream(QIODevice* AStream)
{
    // Reset so that they describe only this read.
    FDroppedOnRead = 0;
    FReadError.clear();
    TBinaryStreamer streamer(AStream);
    const TAnsiStringsScope stringMode(streamer);
    const qint32 count = streamer.GetStreamInteger();
    if (streamer.ErrorEncountered()) {
        FReadError = streamer.ErrorMessage();
        return false;
    }
    const qint64 left = AStream->isSequential() ? -1 : AStream->size() - AStream->pos();
    // A negative count, or one the remaining bytes cannot hold at MinRecordBytes per record, is
    // refused before any element is read; for a sequential stream only the negative check applies.
    if (count < 0 || (left >= 0 && qint64(count) * TElementDataStreamer::MinRecordBytes > left)) {
        FReadError = QStringLiteral("Elementlistan anger %1 element i %2 byte.").arg(count).arg(left);
        return false;
    }
    TElementDataStreamer records;
    for (qint32 i = 0; i < count; ++i) {
        std::unique_ptr<TElementData> element;
        // A failed record ends the read with false; elements already added stay in the list.
        if (!records.ReadElementData(AStream, element)) {
            FReadError = QStringLiteral("Element %1 of %2: %3").arg(i + 1).arg(count).arg(records.ErrorMessage());
            return false;
        }
        // A referring list owns nothing: what it reads is freed here.
        if (!FOwnsContents)
            continue;
        // Add refuses a duplicate ID; the element is then freed by the unique_ptr and counted in
        // FDroppedOnRead.
        if (Add(element.get()))
            element.release();
        else
            ++FDroppedOnRead;
    }
    // A missing end marker fails the read, but every element read so far is kept.
    if (!streamer.ReadEndMarker()) {
        FReadError = QStringLiteral("Elementlistans slutmarkör saknas.");
        return false;
    }
    return true;
}

// --- typed lists ------------------------------------------------------------

TMeasurementED* TMeasurementList::GetMeasurement(int AIndex) const
{
    // static_cast does no check, so the element at AIndex must be of the list's kind; the same
    // holds for the three getters below.
    return static_cast<TMeasurementED*>(ElementData(AIndex));
}

TSourceED* TSourceList::GetSource(int AIndex) const
{
    return static_cast<TSourceED*>(ElementData(AIndex));
}

TWorkAreaED* TWorkAreaList::GetWorkArea(int AIndex) const
{
    return static_cast<TWorkAreaED*>(ElementData(AIndex));
}

TEmployeeED* TEmployeeList::GetEmployee(int AIndex) const
{
    return static_cast<TEmployeeED*>(ElementData(AIndex));
}
