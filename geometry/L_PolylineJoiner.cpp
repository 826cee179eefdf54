#include "geometry/L_PolylineJoiner.h"

#include "foundation/L_Timers.h"

#include <vector>

TPolylineJoiner::TPolylineJoiner(int MaxVerticesPerPolyline) : FMaxVertices(MaxVerticesPerPolyline)
{
    Clear();
}

TPolylineJoiner::~TPolylineJoiner() = default;

void TPolylineJoiner::Clear()
{
    FReferences = std::make_unique<TReferences>(1e-6);
    FLines = std::make_unique<TGeometryList>(true);
}

void TPolylineJoiner::Add(const TRPoint& p1, const TRPoint& p2)
{
    auto Line = std::make_unique<TGeometry>(gsPolyline, hdRelative);
    Line->Add(p1.x, p1.y, 0, 0);
    Line->Add(p2.x, p2.y, 0, 0);
    AddCopy(std::move(Line));
}

void TPolylineJoiner::Add(const TGeoPoint& p1, const TGeoPoint& p2)
{
    auto Line = std::make_unique<TGeometry>(gsPolyline, p1.HeightDef);
    Line->Add(p1.x, p1.y, p1.z, p1.g);
    Line->Add(p2.x, p2.y, p2.z, p2.g);
    AddCopy(std::move(Line));
}

void TPolylineJoiner::AddList(const TGeometryList& Lines)
{
    const int n = Lines.Count();
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = Lines.Items(i);
        if (G && G->Count() > 1)
            AddCopy(G->Clone());
    }
}

TGeometryList* TPolylineJoiner::Lines()
{
    if (FDirty)
        DoMerge();
    return FLines.get();
}

void TPolylineJoiner::AddCopy(std::unique_ptr<TGeometry> ALine)
{
    FLines->AddData(ALine.get(), 0);
    (void)ALine.release();
    FDirty = true;
}

void TPolylineJoiner::DoMerge()
{
    TScopedTimer Timer(QStringLiteral("TPolylineJoiner.DoMerge"));
    // The map is built anew for every merge, so lines added after a merge
    // join too.
    FReferences->Clear();
    const int n = FLines->Count();
    FReferences->SetCapacity(2 * n);
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = FLines->Items(i);
        if (G->Count() == 0)
            continue;
        FReferences->Prepare(G->First().Pos());
        FReferences->Prepare(G->Last().Pos());
    }
    for (int i = 0; i < n; ++i)
        AddReferences(FLines->Items(i));

    bool Joined = true;
    while (Joined) {
        Joined = false;
        int i = 0;
        while (i < FLines->Count()) {
            if (ExtendLine(FLines->Items(i)))
                Joined = true;
            else
                ++i;
        }
    }
    PackLines();
    FDirty = false;
}

void TPolylineJoiner::AddReferences(TGeometry* ALine)
{
    if (ALine->Count() == 0)
        return;
    FReferences->Add(ALine->First().Pos(), ALine);
    FReferences->Add(ALine->Last().Pos(), ALine);
}

void TPolylineJoiner::RemoveReferences(TGeometry* ALine)
{
    if (ALine->Count() == 0)
        return;
    FReferences->Remove(ALine->First().Pos(), ALine);
    FReferences->Remove(ALine->Last().Pos(), ALine);
}

bool TPolylineJoiner::ExtendLine(TGeometry* ALine)
{
    if (ALine->Count() < 2 || (FMaxVertices > 2 && ALine->Count() >= FMaxVertices))
        return false;
    TReferences::TPointReference* R = FReferences->Get(ALine->Last().Pos());
    const auto& Users = R->List();
    if (Users.Count() <= 1)
        return false;
    TGeometry* Other = nullptr;
    for (int i = 0; i < Users.Count() && !Other; ++i) {
        TGeometry* G = Users.Items(i);
        if (G != ALine && G->Count() > 0)
            Other = G;
    }
    if (!Other)
        return false;
    RemoveReferences(ALine);
    ALine->Delete(ALine->Count() - 1);
    const bool InOrder = FReferences->Get(Other->First().Pos()) == R;
    ALine->AddGeo(Other, InOrder ? TGeometry::gamAdd : TGeometry::gamAddReversed);
    AddReferences(ALine);
    ConsumeLine(Other);
    return true;
}

void TPolylineJoiner::ConsumeLine(TGeometry* ALine)
{
    RemoveReferences(ALine);
    ALine->Clear();
}

void TPolylineJoiner::PackLines()
{
    // One pass: the kept lines go back in their order, the empty ones are
    // freed, instead of deleting from the middle of the list.
    const int n = FLines->Count();
    std::vector<TGeometry*> Kept;
    std::vector<std::unique_ptr<TGeometry>> Empty;
    Kept.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        TGeometry* G = FLines->Items(i);
        if (G->Count() > 0)
            Kept.push_back(G);
        else
            Empty.emplace_back(G);
    }
    if (!Empty.empty()) {
        FLines->SetOwnsContents(false);
        FLines->Clear();
        FLines->SetOwnsContents(true);
        FLines->SetCapacity(int(Kept.size()));
        for (TGeometry* G : Kept)
            FLines->AddData(G, 0);
    }
    FReferences->Clean();
}
