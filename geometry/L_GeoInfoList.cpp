#include "geometry/L_GeoInfoList.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"

namespace {

// The smallest "KXGEO" record: header, shape, height definition, count and
// end marker without vertices.
constexpr qint64 MinGeoRecordSize = 40;

}  // namespace

TGeometryList::~TGeometryList()
{
    FQuad.reset();
}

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
    if (FQuad && Item) {
        if (Action == lcAdded)
            FQuad->Add(Item, Item->Bounds(), 0);
        else
            FQuad->Remove(Item);
    }
    TBase::DoChange(Item, Data, Action);
}

std::unique_ptr<TGeometryList> TGeometryList::Clone(bool bOwnsContents) const
{
    auto Result = std::make_unique<TGeometryList>(bOwnsContents);
    const int n = Count();
    Result->SetCapacity(n);
    for (int i = 0; i < n; ++i) {
        TGeometry* G = Get(i);
        if (bOwnsContents && G) {
            std::unique_ptr<TGeometry> Copy = G->Clone();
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
        throw EInvalidArgument(QStringLiteral("TGeometryList.AddList - requires that OwnsItems = True"));
    const int n = AList.Count();
    SetCapacity(Count() + n);
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = AList.Items(i);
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
        if (G)
            G->SaveToStream(AStream);
        else
            TGeometry().SaveToStream(AStream);
    }
    Streamer.WriteEndMarker();
}

bool TGeometryList::LoadFromStream(QIODevice* AStream)
{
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
        AddData(G.get(), 0);
        (void)G.release();
        if (!Ok)
            return false;
    }
    return Streamer.ReadEndMarker();
}

TRRect TGeometryList::GetBounds() const
{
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
