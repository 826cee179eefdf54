#include "geometry/L_PolylineJoiner.h"

#include "foundation/L_Timers.h"

#include <vector>

// During a merge every stored line is a piece of some chain, the joined line
// in the making. A line that has not been absorbed owns a chain: it starts at
// the line's own first vertex and ends at Tail. Pieces are linked end to end;
// the link at an end names the end of the neighbouring piece, so a chain can
// be walked in either direction and an absorbed chain is never reversed. Of
// the two vertices at a link, the absorbed line's is the one kept.
struct TPolylineJoiner::TChain {
    TEnd Link[2] = {-1, -1};
    bool Kept[2] = {true, true};   // the vertex at this end survives its link
    TEnd Tail = -1;                // for a chain owner: the chain's last end
    int Count = 0;                 // for a chain owner: the chain's vertices
    bool Owner = false;
};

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
    FChains.assign(std::size_t(n), TChain());
    for (int i = 0; i < n; ++i) {
        const TGeometry* G = FLines->Items(i);
        TChain& C = FChains[std::size_t(i)];
        C.Count = G->Count();
        C.Owner = C.Count > 0;
        C.Tail = 2 * i + 1;
        if (!C.Owner)
            continue;
        FReferences->Prepare(G->First().Pos());
        FReferences->Prepare(G->Last().Pos());
    }
    // The point reference of every line end, looked up once: the ends of a
    // chain are always ends of its pieces.
    FEndRefs.assign(std::size_t(2 * n), nullptr);
    for (int i = 0; i < n; ++i) {
        if (!FChains[std::size_t(i)].Owner)
            continue;
        FEndRefs[std::size_t(2 * i)] = FReferences->Add(EndPoint(2 * i).Pos(), i);
        FEndRefs[std::size_t(2 * i + 1)] = FReferences->Add(EndPoint(2 * i + 1).Pos(), i);
    }

    bool Joined = true;
    while (Joined) {
        Joined = false;
        int i = 0;
        while (i < n) {
            if (ExtendLine(i))
                Joined = true;
            else
                ++i;
        }
    }
    for (int i = 0; i < n; ++i)
        if (FChains[std::size_t(i)].Owner && FChains[std::size_t(i)].Tail != 2 * i + 1)
            BuildLine(i);
    PackLines();
    FChains.clear();
    FChains.shrink_to_fit();
    FEndRefs.clear();
    FEndRefs.shrink_to_fit();
    FDirty = false;
}

TGeoPoint TPolylineJoiner::EndPoint(TEnd End) const
{
    const TGeometry* G = FLines->Items(End / 2);
    return End % 2 == 0 ? G->First() : G->Last();
}

void TPolylineJoiner::SetReferences(int ALine, bool AListed)
{
    const TChain& C = FChains[std::size_t(ALine)];
    if (!C.Owner)
        return;
    for (const std::size_t End : {std::size_t(2 * ALine), std::size_t(C.Tail)}) {
        if (AListed)
            FEndRefs[End]->List().Add(ALine);
        else
            FEndRefs[End]->List().Remove(ALine);
    }
}

bool TPolylineJoiner::ExtendLine(int ALine)
{
    TChain& L = FChains[std::size_t(ALine)];
    if (!L.Owner || L.Count < 2 || (FMaxVertices > 2 && L.Count >= FMaxVertices))
        return false;
    TReferences::TPointReference* R = FEndRefs[std::size_t(L.Tail)];
    const auto& Users = R->List();
    if (Users.Count() <= 1)
        return false;
    int Other = -1;
    for (int i = 0; i < Users.Count() && Other < 0; ++i) {
        const int k = Users.Items(i);
        if (k != ALine && FChains[std::size_t(k)].Owner)
            Other = k;
    }
    if (Other < 0)
        return false;
    TChain& M = FChains[std::size_t(Other)];
    SetReferences(ALine, false);
    // The absorbed chain runs on from its first vertex when that one lies at
    // the shared position, else backwards from its last.
    const bool InOrder = FEndRefs[std::size_t(2 * Other)] == R;
    const TEnd Join = InOrder ? 2 * Other : M.Tail;
    const TEnd NewTail = InOrder ? M.Tail : 2 * Other;
    const THeightDefinition Def = FLines->Items(ALine)->HeightDef();
    if (FLines->Items(Other)->HeightDef() != Def)
        ConvertChain(Other, Def);
    TChain& A = FChains[std::size_t(L.Tail / 2)];
    TChain& B = FChains[std::size_t(Join / 2)];
    A.Link[L.Tail % 2] = Join;
    A.Kept[L.Tail % 2] = false;
    B.Link[Join % 2] = L.Tail;
    B.Kept[Join % 2] = true;
    L.Tail = NewTail;
    L.Count += M.Count - 1;
    SetReferences(ALine, true);
    ConsumeLine(Other);
    return true;
}

void TPolylineJoiner::ConsumeLine(int ALine)
{
    SetReferences(ALine, false);
    FChains[std::size_t(ALine)].Owner = false;
}

// Visits the pieces of the chain that ALine owns, in order, each with the
// end it is entered at.
template <typename TVisit>
void TPolylineJoiner::WalkChain(int ALine, const TVisit& Visit) const
{
    TEnd In = 2 * ALine;
    while (In >= 0) {
        Visit(In);
        const TEnd Out = In ^ 1;
        In = FChains[std::size_t(Out / 2)].Link[Out % 2];
    }
}

// A line absorbed by one of another height definition takes that definition,
// as its vertices would when appended.
void TPolylineJoiner::ConvertChain(int ALine, THeightDefinition Def)
{
    WalkChain(ALine, [&](TEnd In) { FLines->Items(In / 2)->SetHeightDef(Def); });
}

// Writes the chain of ALine out as ALine's vertices.
void TPolylineJoiner::BuildLine(int ALine)
{
    TGeometry* Line = FLines->Items(ALine);
    TGeometry Joined(Line->Shape(), Line->HeightDef());
    WalkChain(ALine, [&](TEnd In) {
        const int Piece = In / 2;
        const TChain& C = FChains[std::size_t(Piece)];
        const TGeometry* G = FLines->Items(Piece);
        const int Last = G->Count() - 1;
        // Walking from the entry end to the exit end; each end's vertex stays
        // unless its link gave the place to the neighbour's.
        const bool Forward = In % 2 == 0;
        const int From = C.Link[In % 2] >= 0 && !C.Kept[In % 2] ? 1 : 0;
        const int To = C.Link[(In ^ 1) % 2] >= 0 && !C.Kept[(In ^ 1) % 2] ? Last - 1 : Last;
        for (int k = From; k <= To; ++k)
            Joined.Add(G->GetPoint(Forward ? k : Last - k));
    });
    *Line = std::move(Joined);
}

void TPolylineJoiner::PackLines()
{
    // One pass: the kept lines go back in their order, the absorbed ones are
    // freed, instead of deleting from the middle of the list.
    const int n = FLines->Count();
    std::vector<TGeometry*> Kept;
    std::vector<std::unique_ptr<TGeometry>> Absorbed;
    Kept.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        TGeometry* G = FLines->Items(i);
        if (FChains[std::size_t(i)].Owner)
            Kept.push_back(G);
        else
            Absorbed.emplace_back(G);
    }
    if (!Absorbed.empty()) {
        FLines->SetOwnsContents(false);
        FLines->Clear();
        FLines->SetOwnsContents(true);
        FLines->SetCapacity(int(Kept.size()));
        for (TGeometry* G : Kept)
            FLines->AddData(G, 0);
    }
    FReferences->Clean();
}
