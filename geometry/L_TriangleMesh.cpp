/*
 * Keeps a triangle mesh over a list of valued points. Triangles come from a process-wide pooled
 * allocator and carry a reference count that every triangle list holding them shares; the last
 * Release deletes them. A mesh owns one point list and one triangle list. DeleteTriangle leaves a
 * null slot and marks the mesh dirty, and Pack compacts the slots and renumbers IDs; Write packs
 * first so that the indices it writes have no gaps. PositionOrder caches a position sort until the
 * change count moves, and Read and Write use a versioned "TriMesh" section.
 */
#include "geometry/L_TriangleMesh.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_Timers.h"
#include "geometry/L_ConvexHull.h"
#include "geometry/L_GeoInfo.h"
#include "geometry/L_PolygonJoiner.h"
#include "geometry/L_Triangulator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace {
// Room reserved ahead from a triangle count read from a file.
constexpr qint32 MaxTrianglesReservedOnRead = 65536;
} // namespace

// ---- Triangle storage ----

namespace {

// A free list over blocks of triangle-sized slots, shared by all threads
// behind one lock. Blocks are kept for the life of the process and reused.
// Sanitizer builds use the general heap so that misuse is still caught.
class TTrianglePool {
public:
    // Takes the head of the free list under the lock, growing by a whole block when the list is
    // empty. The slot's link is overwritten once the triangle is built in it.
    void* Allocate()
    {
        std::lock_guard<std::mutex> Lock(FLock);
        if (!FFree)
            Grow();
        TSlot* S = FFree;
        FFree = S->Next;
        return S;
    }
    // Pushes the slot back on the head of the free list; a block's memory never goes back to the
    // heap.
    void Free(void* Ptr) noexcept
    {
        std::lock_guard<std::mutex> Lock(FLock);
        auto* S = static_cast<TSlot*>(Ptr);
        S->Next = FFree;
        FFree = S;
    }

private:
    // A free slot keeps the link to the next free slot in the triangle's own bytes, so free slots
    // cost no extra memory; alignas keeps every slot aligned for a triangle.
    union TSlot {
        TSlot* Next;
        alignas(TTriangleMesh::TTriangle) unsigned char Data[sizeof(TTriangleMesh::TTriangle)];
    };
    static constexpr std::size_t BlockSlots = 16384;

    // Chains the new block's slots in address order and keeps the block alive in FBlocks. It is
    // called only when FFree is null, so overwriting FFree loses no slot.
    void Grow()
    {
        auto Block = std::make_unique<TSlot[]>(BlockSlots);
        for (std::size_t i = 0; i + 1 < BlockSlots; ++i)
            Block[i].Next = &Block[i + 1];
        Block[BlockSlots - 1].Next = nullptr;
        FFree = &Block[0];
        FBlocks.push_back(std::move(Block));
    }

    std::mutex FLock;
    TSlot* FFree = nullptr;
    std::vector<std::unique_ptr<TSlot[]>> FBlocks;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UsePool = false;
#else
constexpr bool UsePool = true;
#endif

// Built on first use under the static-local initialisation guard, so threads racing on the first
// call still share one pool.
TTrianglePool& Pool()
{
    // Never destroyed: triangles may be freed during static destruction.
    static TTrianglePool* P = new TTrianglePool;
    return *P;
}

} // namespace

// Only requests of exactly a triangle's size come from the pool; any other size uses the global
// heap.
void* TTriangleMesh::TTriangle::operator new(std::size_t Size)
{
    if (!UsePool || Size != sizeof(TTriangle))
        return ::operator new(Size);
    return Pool().Allocate();
}

// A null pointer is ignored, as a deallocation function must allow.
void TTriangleMesh::TTriangle::operator delete(void* Ptr) noexcept
{
    if (!Ptr)
        return;
    if (!UsePool)
        ::operator delete(Ptr);
    else
        Pool().Free(Ptr);
}

// ---- TTriangle ----

TTriangleMesh::TTriangle::~TTriangle()
{
    // The count is zero only after the last list's Release, which is the delete path the lists
    // use.
    assert(FReferences == 0 && "TTriangleMesh.TTriangle freed while a list still holds it");
}

// The triangle starts with no list references; the caller must add it to a list or delete it.
TTriangleMesh::TTriangle* TTriangleMesh::TTriangle::New(int aId, TPointValue* aP1, TPointValue* aP2, TPointValue* aP3)
{
    auto* T = new TTriangle(aId);
    T->P1 = aP1;
    T->P2 = aP2;
    T->P3 = aP3;
    return T;
}

// Three compare-swaps sort the corners ascending by value, ties by x then y. Example: values 5, 2,
// 3 become 2, 5, 3, then 2, 3, 5; the third test swaps nothing.
void TTriangleMesh::TTriangle::OrderByValue() noexcept
{
    auto Before = [](const TPointValue* a, const TPointValue* b) noexcept {
        const double va = a->Value(), vb = b->Value();
        if (va != vb)
            return va < vb;
        return a->X() < b->X() || (a->X() == b->X() && a->Y() < b->Y());
    };
    if (Before(P2, P1))
        std::swap(P1, P2);
    if (Before(P3, P2))
        std::swap(P2, P3);
    if (Before(P2, P1))
        std::swap(P1, P2);
}

// Positive for counterclockwise corners in a y-up frame. Example: P1 (0,0), P2 (1,0), P3 (0,1)
// give bx 1, cy 1 and an area of 0.5.
double TTriangleMesh::TTriangle::SignedArea() const noexcept
{
    // Relative to P1: at map coordinates the products of absolute
    // coordinates would cancel away the digits of a small triangle.
    const double bx = P2->X() - P1->X(), by = P2->Y() - P1->Y();
    const double cx = P3->X() - P1->X(), cy = P3->Y() - P1->Y();
    return (bx * cy - by * cx) * 0.5;
}

// Swapping P2 and P3 negates the signed area; a triangle of zero area keeps its order.
void TTriangleMesh::TTriangle::SetClockwise() noexcept
{
    if (SignedArea() > 0)
        std::swap(P2, P3);
}

double TTriangleMesh::TTriangle::Area() const noexcept { return std::fabs(SignedArea()); }

TRRect TTriangleMesh::TTriangle::Bounds() const noexcept
{
    TRRect R;
    R.Create(P1->Pos(), P1->Pos());
    R.IncludePoint(P2->Pos());
    R.IncludePoint(P3->Pos());
    return R;
}

// Example: corner values 1, 4 and 2 with an input of 5 give 4.
double TTriangleMesh::TTriangle::GetValueInRange(double aValue) const noexcept
{
    const double Lo = std::min({P1->Value(), P2->Value(), P3->Value()});
    const double Hi = std::max({P1->Value(), P2->Value(), P3->Value()});
    return std::clamp(aValue, Lo, Hi);
}

std::array<TGeoLine, 3> TTriangleMesh::TTriangle::Lines() const noexcept
{
    return {TGeoLine{P1->Point(), P2->Point()}, TGeoLine{P2->Point(), P3->Point()},
            TGeoLine{P3->Point(), P1->Point()}};
}

// The side runs in the triangle's own direction. A point that is not a corner gives a cleared
// line.
TGeoLine TTriangleMesh::TTriangle::GetOppositeSide(const TPointValue* aPoint) const noexcept
{
    if (aPoint == P1)
        return {P2->Point(), P3->Point()};
    if (aPoint == P2)
        return {P3->Point(), P1->Point()};
    if (aPoint == P3)
        return {P1->Point(), P2->Point()};
    TGeoLine L;
    L.Clear();
    return L;
}

// ---- TTriangleList ----

void TTriangleMesh::TTriangleList::Hold(TTriangle* aTriangle)
{
    // A null slot is allowed and not counted. The count lives in the triangle, so that every list
    // holding it shares it; at the uint32 maximum it throws rather than wrap.
    if (!aTriangle)
        return;
    if (aTriangle->FReferences == std::numeric_limits<std::uint32_t>::max())
        throw EListError(QStringLiteral("TTriangleMesh.TTriangleList - too many references to one triangle"));
    ++aTriangle->FReferences;
}

// Deletes the triangle when the last reference goes.
void TTriangleMesh::TTriangleList::Release(TTriangle* aTriangle) noexcept
{
    if (!aTriangle)
        return;
    assert(aTriangle->FReferences > 0);
    if (--aTriangle->FReferences == 0)
        delete aTriangle;
}

TTriangleMesh::TTriangle* TTriangleMesh::TTriangleList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException();
    return FItems[std::size_t(Index)];
}

// Each Add takes one reference, so one triangle added twice counts twice.
int TTriangleMesh::TTriangleList::Add(TTriangle* aTriangle)
{
    FItems.push_back(aTriangle);
    Hold(aTriangle);
    return Count() - 1;
}

// The new triangle is held before the old one is released, so the old one stays in place if Hold
// throws. The equality test keeps a triangle from being released, and possibly freed, before it is
// held again.
void TTriangleMesh::TTriangleList::Put(int Index, TTriangle* aTriangle)
{
    TTriangle* Old = Items(Index);
    if (Old == aTriangle)
        return;
    Hold(aTriangle);
    FItems[std::size_t(Index)] = aTriangle;
    Release(Old);
}

// Erases the slot and shifts later indices down, unlike the mesh's DeleteTriangle, which leaves a
// null slot.
void TTriangleMesh::TTriangleList::Delete(int Index)
{
    TTriangle* Old = Items(Index);
    FItems.erase(FItems.begin() + Index);
    Release(Old);
}

// The list is emptied before any triangle is released, so code run by a release finds it empty;
// triangles go in reverse order of adding.
void TTriangleMesh::TTriangleList::Clear() noexcept
{
    decltype(FItems) Old;
    Old.swap(FItems);
    for (auto It = Old.rbegin(); It != Old.rend(); ++It)
        Release(*It);
}

// Only grows the capacity.
void TTriangleMesh::TTriangleList::SetCapacity(int Value)
{
    if (Value > Count())
        FItems.reserve(std::size_t(Value));
}

// ---- TTriangleMesh ----

TTriangleMesh::TTriangleMesh()
    : FProgress(std::make_unique<TProgressInterface>()), FPoints(std::make_unique<TPointValueList>()),
      FTriangles(std::make_unique<TTriangleList>())
{
}

TTriangleMesh::TTriangleMesh(const TPointValueList& PointValues)
    : FProgress(std::make_unique<TProgressInterface>()), FPoints(PointValues.Clone(true)),
      FTriangles(std::make_unique<TTriangleList>())
{
}

TTriangleMesh::~TTriangleMesh() = default;

// Triangles go before the points their corners refer to. With no null slots left, the mesh is not
// dirty.
void TTriangleMesh::Clear()
{
    FTriangles->Clear();
    FPoints->Clear();
    FDirty = false;
    Changed();
}

// The ID is the slot count, null slots included, so it equals the triangle's slot index. The
// unique_ptr frees the triangle if Add throws; afterwards the list's reference owns it and release
// hands back a plain pointer.
TTriangleMesh::TTriangle* TTriangleMesh::AddTriangle(TPointValue* p1, TPointValue* p2, TPointValue* p3)
{
    std::unique_ptr<TTriangle> T(TTriangle::New(Count(), p1, p2, p3));
    FTriangles->Add(T.get());
    Changed();
    return T.release();
}

// Corners are looked up in the point list by position; any corner not found throws.
TTriangleMesh::TTriangle* TTriangleMesh::AddTriangle(const TRPoint& p1, const TRPoint& p2, const TRPoint& p3)
{
    TPointValue *A = nullptr, *B = nullptr, *C = nullptr;
    if (!FPoints->FindPoint(p1, A) || !FPoints->FindPoint(p2, B) || !FPoints->FindPoint(p3, C))
        throw EListError(QStringLiteral("TTriangleMesh.AddTriangle - failed to find triangle point"));
    return AddTriangle(A, B, C);
}

TTriangleMesh::TTriangle* TTriangleMesh::AddTriangle(int p1, int p2, int p3)
{
    return AddTriangle(FPoints->Items(p1), FPoints->Items(p2), FPoints->Items(p3));
}

// A null slot keeps the other triangles' indices and IDs unchanged until Pack.
void TTriangleMesh::DeleteTriangle(int Index)
{
    FTriangles->Put(Index, nullptr);
    FDirty = true;
    Changed();
}

// Example: slots A, null, B become A with ID 0 and B with ID 1. The new list takes its references
// before the move destroys the old list, so no triangle is freed.
void TTriangleMesh::Pack()
{
    if (!FDirty)
        return;
    TScopedTimer Timer(QStringLiteral("TTriangleMesh.Pack"));
    auto NewList = std::make_unique<TTriangleList>();
    NewList->SetCapacity(FTriangles->Capacity());
    for (TTriangle* T : *FTriangles) {
        if (!T)
            continue;
        T->FID = NewList->Count();
        NewList->Add(T);
    }
    FTriangles = std::move(NewList);
    FDirty = false;
    Changed();
}

// Each key sorts its three corners by x then y, and triangles compare lexicographically by their
// sorted corners, so slot order and corner order do not matter. The returned vector is replaced on
// the next recomputation.
const std::vector<TTriangleMesh::TTriangle*>& TTriangleMesh::PositionOrder()
{
    if (FPositionOrderAt == FChanges)
        return FPositionOrder;
    struct TKey {
        TRPoint c[3];
        TTriangle* T;
    };
    // By x, then y; a NaN after every number, so that the order stays strict.
    auto LessNumber = [](double a, double b, bool& Decided) noexcept {
        Decided = true;
        if (a < b)
            return true;
        if (b < a)
            return false;
        // When neither is smaller, only a NaN against a number decides, and the NaN comes last.
        // Example: (3, NaN) gives true, (NaN, 3) gives false, and two NaNs leave it undecided.
        const bool na = std::isnan(a), nb = std::isnan(b);
        Decided = na != nb;
        return nb && !na;
    };
    auto Less = [&LessNumber](const TRPoint& a, const TRPoint& b) noexcept {
        bool Decided;
        const bool r = LessNumber(a.x, b.x, Decided);
        return Decided ? r : LessNumber(a.y, b.y, Decided);
    };
    std::vector<TKey> Keys;
    Keys.reserve(std::size_t(Count()));
    for (TTriangle* T : *FTriangles) {
        if (!T)
            continue;
        TKey K{{T->P1->Pos(), T->P2->Pos(), T->P3->Pos()}, T};
        if (Less(K.c[1], K.c[0]))
            std::swap(K.c[0], K.c[1]);
        if (Less(K.c[2], K.c[1]))
            std::swap(K.c[1], K.c[2]);
        if (Less(K.c[1], K.c[0]))
            std::swap(K.c[0], K.c[1]);
        Keys.push_back(K);
    }
    // std::sort is not stable, so triangles with the same three corners keep no defined order.
    std::sort(Keys.begin(), Keys.end(), [&Less](const TKey& a, const TKey& b) noexcept {
        for (int i = 0; i < 3; ++i) {
            if (Less(a.c[i], b.c[i]))
                return true;
            if (Less(b.c[i], a.c[i]))
                return false;
        }
        return false;
    });
    FPositionOrder.clear();
    FPositionOrder.reserve(Keys.size());
    for (const TKey& K : Keys)
        FPositionOrder.push_back(K.T);
    FPositionOrderAt = FChanges;
    return FPositionOrder;
}

TTriangleMesh::TTriangleIndex TTriangleMesh::GetTriangleIndex(int Index) const
{
    const TTriangle* T = GetTriangle(Index);
    if (!T)
        throw EArgumentOutOfRangeException(QStringLiteral("TTriangleMesh.GetTriangleIndex - empty slot"));
    return {FPoints->GetPointIndex(T->P1), FPoints->GetPointIndex(T->P2), FPoints->GetPointIndex(T->P3)};
}

// When cancelled, the mesh built so far is returned; a cancelled point copy returns one without
// triangles. Null slots are skipped, so the clone has no gaps and new IDs.
std::unique_ptr<TTriangleMesh> TTriangleMesh::Clone(const std::atomic<bool>* ACancel) const
{
    auto M = std::make_unique<TTriangleMesh>();
    if (!M->FPoints->Assign(*FPoints, false, ACancel))
        return M;
    M->FTriangles->SetCapacity(Count());
    TCancelPoll Poll(ACancel);
    for (int i = 0; i < Count(); ++i) {
        if (Poll())
            return M;
        if (!GetTriangle(i))
            continue;
        const TTriangleIndex I = GetTriangleIndex(i);
        M->AddTriangle(int(I.P1), int(I.P2), int(I.P3));
    }
    return M;
}

// Only the bounds are tested, so a triangle whose box meets aArea while the triangle does not is
// kept too. The new mesh gets every point, used or not.
std::unique_ptr<TTriangleMesh> TTriangleMesh::GetMeshInArea(const TRRect& aArea, bool bByReference) const
{
    Q_UNUSED(bByReference); // the new mesh always shares the points
    auto M = std::make_unique<TTriangleMesh>(*FPoints);
    for (int i = 0; i < Count(); ++i) {
        const TTriangle* T = GetTriangle(i);
        if (!T || !T->Bounds().Intersects(aArea))
            continue;
        const TTriangleIndex I = GetTriangleIndex(i);
        M->AddTriangle(int(I.P1), int(I.P2), int(I.P3));
    }
    return M;
}

// A length of zero or below deletes nothing. Example: a 3-4-5 triangle is deleted with a maximum
// of 4.5.
void TTriangleMesh::DeleteLargeTriangles(double MaxSideLength)
{
    if (MaxSideLength <= 0)
        return;
    for (int i = Count() - 1; i >= 0; --i) {
        const TTriangle* T = GetTriangle(i);
        if (T && (T->P1->Pos().DistanceTo(T->P2->Pos()) > MaxSideLength ||
                  T->P2->Pos().DistanceTo(T->P3->Pos()) > MaxSideLength ||
                  T->P3->Pos().DistanceTo(T->P1->Pos()) > MaxSideLength))
            DeleteTriangle(i);
    }
}

// The first triangle's bounds seed R, so the default rect never joins the union; with no triangles
// the default rect is returned.
TRRect TTriangleMesh::Bounds() const
{
    TRRect R;
    bool First = true;
    for (const TTriangle* T : *this) {
        if (First)
            R = T->Bounds();
        else
            R.IncludeRect(T->Bounds());
        First = false;
    }
    return R;
}

std::unique_ptr<TGeometry> TTriangleMesh::CalculateBoundingRect() const
{
    if (Count() == 0)
        return std::make_unique<TGeometry>(gsPolygon, hdRelative);
    return TGeometry::CreateFromRect(Bounds());
}

std::unique_ptr<TGeometry> TTriangleMesh::CalculateConvexHull() const { return TConvexHull::ConvexHull(*FPoints); }

// Of the outlines the joiner builds, the one with the most vertices is kept, the earlier one on a
// tie. Each vertex that matches a point by position then takes that point's value as z.
std::unique_ptr<TGeometry> TTriangleMesh::CalculateBoundary() const
{
    auto Result = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    if (Count() == 0)
        return Result;
    TScopedTimer Timer(QStringLiteral("TTriangleMesh.CalculateBoundary"));
    auto Joiner = TPolygonJoiner::New();
    {
        TProgressStep Step(*FProgress);
        TWalkProgress Walk(*FProgress, Count());
        for (const TTriangle* T : *this) {
            Walk.Step();
            Joiner->Add(T->P1->Pos(), T->P2->Pos(), T->P3->Pos());
        }
    }
    const int n = Joiner->Count();
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = Joiner->Items(i);
        if (G->Count() > Result->Count())
            Result->Assign(G);
    }
    for (int i = 0; i < Result->Count(); ++i) {
        TPointValue* P = nullptr;
        if (FPoints->FindPoint(Result->GetPoint(i).Pos(), P))
            Result->SetZ(i, P->Value());
    }
    return Result;
}

// A head other than "TriMesh" leaves Version at 0, so the section is skipped and false returned
// with an empty mesh. On any exception the mesh is cleared, the section skipped and the first
// exception rethrown.
bool TTriangleMesh::Read(IReader& Reader)
{
    Clear();
    QString Head;
    Reader.StartSection(Head, QStringLiteral("TriMesh"));
    try {
        qint32 Version = 0;
        if (Head == QLatin1String("TriMesh"))
            Reader.ReadInteger(Version, QStringLiteral("Version"));
        if (Version != 1) {
            Reader.SkipSection();
            return false;
        }
        FPoints->Read(Reader);
        qint32 n = 0;
        Reader.ReadInteger(n, QStringLiteral("NrTriangles"));
        if (n < 0)
            throw EInOutError(QStringLiteral("Ogiltigt antal trianglar TriMesh"));
        // A corrupt, very large count cannot force a huge reservation before any triangle is read.
        FTriangles->SetCapacity(std::min(n, MaxTrianglesReservedOnRead));
        for (qint32 i = 0; i < n; ++i) {
            qint32 a = 0, b = 0, c = 0;
            Reader.ReadInteger(a, QStringLiteral("P1"));
            Reader.ReadInteger(b, QStringLiteral("P2"));
            Reader.ReadInteger(c, QStringLiteral("P3"));
            const int Points = FPoints->Count();
            if (a < 0 || a >= Points || b < 0 || b >= Points || c < 0 || c >= Points)
                throw EInOutError(QStringLiteral("Ogiltigt triangelhörn TriMesh"));
            AddTriangle(a, b, c);
        }
        Reader.EndSection();
        return true;
    } catch (...) {
        Clear();
        try {
            Reader.SkipSection();
        } catch (...) {
            // The reader's own error is the one to report.
        }
        throw;
    }
}

// Packing first leaves no null slot, so GetTriangleIndex never meets an empty one and IDs run from
// 0 to Count - 1.
void TTriangleMesh::Write(IWriter& Writer)
{
    Pack();
    Writer.StartSection(QStringLiteral("TriMesh"), QStringLiteral("TriMesh"));
    Writer.WriteInteger(1, QStringLiteral("Version"));
    FPoints->Write(Writer);
    Writer.WriteInteger(Count(), QStringLiteral("NrTriangles"));
    for (int i = 0; i < Count(); ++i) {
        const TTriangleIndex I = GetTriangleIndex(i);
        Writer.WriteInteger(qint32(I.P1), QStringLiteral("P1"));
        Writer.WriteInteger(qint32(I.P2), QStringLiteral("P2"));
        Writer.WriteInteger(qint32(I.P3), QStringLiteral("P3"));
    }
    Writer.EndSection();
}

// The triangulator reports progress to Progress through its own interface.
std::unique_ptr<TTriangleMesh> TTriangleMesh::Generate(const TPointValueList& aPointList, TProgressInterface* Progress)
{
    TDivConqTriangulator T(aPointList);
    T.Progress().SetSubscriber(Progress);
    return T.Triangulate(true);
}
