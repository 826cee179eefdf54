/*
 * Keeps a list of geometries together with an optional quadtree index, and runs bulk operations
 * over it: copying, binary save and load, bounds, moving, comparing, hole handling, polygon union,
 * polyline joining, tiling and clipping. Quad builds the index on first use, DoChange then keeps
 * it in step with every add and remove, and Move drops it because bounds change. Operations that
 * create geometries need the list to own its items or contents and throw otherwise. Results from
 * the clipper, merger and joiner are always cloned before they are stored here.
 */
#include "geometry/L_GeoInfoList.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "geometry/L_MultiPartMerger.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_PolylineJoiner.h"

#include <vector>

namespace {

// The smallest "KXGEO" record: header, shape, height definition, count and
// end marker without vertices.
constexpr qint64 MinGeoRecordSize = 40;

const QString AddListOwnsItemsMessage = QStringLiteral("TGeometryList.AddList - requires that OwnsItems = True");

// Switches a list's Sorted flag off for the life of the guard.
class TUnsortedScope {
public:
    // ClipWith deletes by index from the end while AddList adds items; with sorting off, added
    // items go to the end and the indices still to be visited stay valid. The destructor puts the
    // old flag back, even if an exception leaves early.
    explicit TUnsortedScope(TGeometryList& AList) : FList(AList), FWasSorted(AList.Sorted()) { FList.SetSorted(false); }
    ~TUnsortedScope() { FList.SetSorted(FWasSorted); }
    TUnsortedScope(const TUnsortedScope&) = delete;
    TUnsortedScope& operator=(const TUnsortedScope&) = delete;

private:
    TGeometryList& FList;
    bool FWasSorted;
};

}  // namespace

TGeometryList::~TGeometryList()
{
    // The index only points at items and never owns them, so it is released before the base list
    // destructor runs.
    FQuad.reset();
}

// The index starts with the bounds of every non-null item; null items are never indexed.
TGeometryList::TQuadIndex* TGeometryList::Quad()
{
    if (!FQuad) {
        auto Index = TQuadIndex::New(false, 32);
        const int n = Count();
        for (int i = 0; i < n; ++i) {
            TGeometry* G = Get(i);
            if (G)
                Index->Add(G, G->Bounds(), 0);
        }
        FQuad = std::move(Index);
    }
    return FQuad.get();
}

void TGeometryList::DoChange(TGeometry* const& Item, const std::intptr_t& Data, TGenListChange Action)
{
    // Any action other than lcAdded counts as a removal. Nothing happens until Quad has built the
    // index.
    if (FQuad && Item) {
        if (Action == lcAdded)
            FQuad->Add(Item, Item->Bounds(), 0);
        else
            FQuad->Remove(Item);
    }
    TBase::DoChange(Item, Data, Action);
}

// With bOwnsContents each geometry is deep-copied; otherwise the new list shares the same
// pointers. The per-item data is kept in both cases.
std::unique_ptr<TGeometryList> TGeometryList::Clone(bool bOwnsContents) const
{
    auto Result = std::make_unique<TGeometryList>(bOwnsContents);
    const int n = Count();
    Result->SetCapacity(n);
    for (int i = 0; i < n; ++i) {
        TGeometry* G = Get(i);
        if (bOwnsContents && G) {
            std::unique_ptr<TGeometry> Copy = G->Clone();
            // The copy is released only after AddData returns, so it is freed if AddData throws.
            Result->AddData(Copy.get(), GetData(i));
            (void)Copy.release();
        } else {
            Result->AddData(G, GetData(i));
        }
    }
    return Result;
}

void TGeometryList::AddList(const TBase& AList)
{
    if (!OwnsItems())
        throw EInvalidArgument(AddListOwnsItemsMessage);
    const int n = AList.Count();
    SetCapacity(Count() + n);
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = AList.Items(i);
        // A null item stays null; the per-item data is carried over.
        std::unique_ptr<TGeometry> Copy = G ? G->Clone() : nullptr;
        AddData(Copy.get(), AList.Data(i));
        (void)Copy.release();
    }
}

void TGeometryList::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer Streamer(AStream);
    const int n = Count();
    Streamer.SetStreamInteger(n);
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = Get(i);
        // A null item is written as a default geometry, so the number of records always matches
        // the count written before them.
        if (G)
            G->SaveToStream(AStream);
        else
            TGeometry().SaveToStream(AStream);
    }
    Streamer.WriteEndMarker();
}

bool TGeometryList::LoadFromStream(QIODevice* AStream)
{
    // The list is cleared and made owning even when the stream is null or the read fails.
    Clear();
    SetOwnsContents(true);
    if (!AStream)
        return false;
    TBinaryStreamer Streamer(AStream);
    const qint32 N = Streamer.GetStreamInteger();
    if (Streamer.ErrorEncountered() || N < 0)
        return false;
    // Every record takes at least MinGeoRecordSize bytes.
    if (!AStream->isSequential() && qint64(N) * MinGeoRecordSize > AStream->size() - AStream->pos())
        return false;
    for (qint32 i = 0; i < N; ++i) {
        auto G = std::make_unique<TGeometry>();
        const bool Ok = G->LoadFromStream(AStream);
        // A record that failed to load is still added, so after an error the list holds everything
        // read so far.
        AddData(G.get(), 0);
        (void)G.release();
        if (!Ok)
            return false;
    }
    return Streamer.ReadEndMarker();
}

TRRect TGeometryList::GetBounds() const
{
    // Stays a default TRRect when there are no non-null items.
    TRRect Result;
    const int n = Count();
    bool First = true;
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = Get(i);
        if (!G)
            continue;
        if (First)
            Result = G->Bounds();
        else
            Result.IncludeRect(G->Bounds());
        First = false;
    }
    return Result;
}

void TGeometryList::Move(double dX, double dY)
{
    FQuad.reset();
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        TGeometry* G = Get(i);
        if (G)
            G->Move(dX, dY, 0, 0);
    }
}

bool TGeometryList::SameAs(const TGeometryList* aGeoList) const
{
    // Order does not matter, but matches are not paired off: other items {A, A} against {A, B}
    // still count as the same. Null only matches null.
    if (!aGeoList || aGeoList->Count() != Count())
        return false;
    const int n = Count();
    for (int j = 0; j < n; ++j) {
        const TGeometry* Other = aGeoList->Get(j);
        bool Found = false;
        for (int i = 0; i < n && !Found; ++i) {
            const TGeometry* Mine = Get(i);
            Found = Other && Mine ? Other->SameAs(Mine, true) : Other == Mine;
        }
        if (!Found)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Holes

void TGeometryList::ExtractHoles(TGeometryList& ExtractedHoles)
{
    // The holes are new geometries: a list that does not own them would lose them.
    if (!ExtractedHoles.OwnsItems())
        throw EInvalidArgument(
            QStringLiteral("TGeometryList.ExtractHoles - requires that ExtractedHoles owns its items"));
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        TGeometry* G = Get(i);
        if (G)
            G->ExtractHoles(&ExtractedHoles);
    }
}

void TGeometryList::MergeHoles()
{
    // The merger's polygons are new geometries that this list must free.
    if (!OwnsContents())
        throw EInvalidOp(QStringLiteral("TGeometryList.MergeHoles - can only be performed if OwnsContents = True"));
    TMultiPartMerger Merger;
    for (const TGeometry* G : ItemValues())
        if (G && G->Closed())
            Merger.Add(*G);
    // If the merge fails, the closed geometries are left in place.
    if (!Merger.MergeParts())
        return;
    // Deletes from the end, so the indices still to be visited stay valid.
    for (int i = Count() - 1; i >= 0; --i) {
        const TGeometry* G = Get(i);
        if (G && G->Closed())
            Delete(i);
    }
    const int n = Merger.Count();
    SetCapacity(Count() + n);
    for (int i = 0; i < n; ++i)
        AddData(Merger.Polygon(i).Clone().release(), 0);
}

// ---------------------------------------------------------------------------
// Merging, joining, tiling and clipping

void TGeometryList::MergePolygons()
{
    if (!OwnsContents())
        throw EInvalidOp(QStringLiteral("TGeometryList.MergePolygons - can only be performed if OwnsContents = True"));
    TPolyClipper Clipper(true);
    int i = 0;
    while (i < Count()) {
        TGeometry* A = Get(i);
        bool bMerged = false;
        if (A && A->Closed()) {
            // Quad builds the index on first use; Delete, Insert and Remove below keep it up to
            // date through DoChange.
            const auto Candidates = Quad()->ItemsInRect(A->Bounds());
            for (int c = 0; c < Candidates->Count() && !bMerged; ++c) {
                TGeometry* B = Candidates->Items(c);
                if (B == A || !B->Closed() || !A->IntersectsWith(*B) || !Clipper.Clip(*A, *B, cmUnion))
                    continue;
                // Polygons that only touch at a point give two pieces again;
                // taking them as merged would merge them for ever.
                const TGeometryList& Union = Clipper.Clippings();
                if (Union.Count() > 1)
                    continue;
                std::unique_ptr<TGeometry> Merged = Union.Items(0)->Clone();
                // The union replaces A at the same index and i is not advanced, so the larger
                // polygon is tried again against its new neighbours.
                Delete(i);
                Insert(i, Merged.get());
                (void)Merged.release();
                Remove(B);
                bMerged = true;
            }
        }
        if (!bMerged)
            ++i;
    }
}

void TGeometryList::JoinLines()
{
    if (!OwnsContents())
        throw EInvalidOp(QStringLiteral("TGeometryList.JoinLines - can only be performed if OwnsContents = True"));
    TGeometryList Polylines(true);
    // Polylines are moved into a temporary owning list and deleted here. The joined lines are
    // added at the end with data 0.
    for (int i = Count() - 1; i >= 0; --i) {
        TGeometry* G = Get(i);
        if (G && G->Shape() == gsPolyline) {
            Polylines.Add(G->Clone().release());
            Delete(i);
        }
    }
    if (Polylines.Count() == 0)
        return;
    TPolylineJoiner Joiner(-1);
    Joiner.AddList(Polylines);
    const TGeometryList& Joined = *Joiner.Lines();
    SetCapacity(Count() + Joined.Count());
    for (const TGeometry* L : Joined.ItemValues())
        AddData(L->Clone().release(), 0);
}

void TGeometryList::Tile(int maxVertices)
{
    // maxVertices must be at least 4, otherwise an exception is thrown.
    if (maxVertices < 4)
        throw EInvalidArgument(QStringLiteral("TGeometryList.Tile - maxVertices must be at least 4"));
    for (int i = Count() - 1; i >= 0; --i) {
        const TGeometry* G = Get(i);
        if (!G || G->Shape() != gsPolygon || G->Count() <= maxVertices)
            continue;
        // Each piece gets the data of the polygon it came from. AddList adds the pieces at the
        // end, beyond i, so the backward loop never visits them, and it throws if this list does
        // not own its items.
        std::unique_ptr<TGeometryList> Pieces = G->Divide(maxVertices);
        const std::intptr_t Data = GetData(i);
        for (int k = 0; k < Pieces->Count(); ++k)
            Pieces->PutData(k, Data);
        AddList(*Pieces);
        Delete(i);
    }
}

void TGeometryList::ClipWith(const TGeometry& AGeo, TClipMode ClipMode)
{
    // The area may be a member of this list, which the clip deletes.
    const TGeometry Area(AGeo);
    const TRRect AreaBounds = Area.Bounds();
    if (ClipMode == cmUnion) {
        // The members are taken out before the union is put back in.
        if (!OwnsItems())
            throw EInvalidArgument(AddListOwnsItemsMessage);
        // Every geometry whose bounds touch the area is moved into Merged. Merged.MergePolygons
        // then unions them with the area, and the results are added back with data 0.
        const TUnsortedScope Unsorted(*this);
        TGeometryList Merged(true);
        for (int i = Count() - 1; i >= 0; --i) {
            const TGeometry* G = Get(i);
            if (G && G->Bounds().Intersects(AreaBounds)) {
                Merged.Add(G->Clone().release());
                Delete(i);
            }
        }
        Merged.Add(Area.Clone().release());
        Merged.MergePolygons();
        for (int k = 0; k < Merged.Count(); ++k)
            Merged.PutData(k, 0);
        AddList(Merged);
        return;
    }

    const TUnsortedScope Unsorted(*this);
    TPolyClipper Clipper(true);
    for (int i = Count() - 1; i >= 0; --i) {
        const TGeometry* G = Get(i);
        if (!G)
            continue;
        if (G->Bounds().Intersects(AreaBounds)) {
            // The result of Clip is ignored: whatever Clippings holds is added back and the
            // original is deleted.
            Clipper.Clip(*G, Area, ClipMode);
            AddList(Clipper.Clippings());
            Delete(i);
        } else if (ClipMode == cmIntersect) {
            // Nothing of it lies inside the area.
            Delete(i);
        }
    }
}
