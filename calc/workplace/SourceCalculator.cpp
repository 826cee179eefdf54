#include "calc/workplace/SourceCalculator.h"

#include "calc/GridGen.h"
#include "calc/workplace/AreaUnifier.h"
#include "foundation/L_Decibel.h"
#include "foundation/L_Timers.h"
#include "foundation/L_WorkControl.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

constexpr double SpeedOfSound = 340.0;
constexpr double DefaultFrequency = 1000.0;
constexpr double MaxScreening = 15.0;

// The direct sound of a source of sound power level ALw and directivity
// 10 lg Q = AQLevel at the 3-D distance ADistance from it (at least 1 m),
// screened by AScreening dB (at most MaxScreening).
inline double DirectLevel(double ALw, double AQLevel, double ADistance, double AScreening)
{
    if (!(ADistance > 1))
        ADistance = 1;
    if (AScreening >= MaxScreening)
        AScreening = MaxScreening;
    return ALw - 20 * std::log10(ADistance) - 11 + AQLevel - AScreening;
}

// The horizontal distance of APos, a point of the carrier of the line from
// A1 to A2, from A1, and the way to it: 1 towards A2, -1 away from it. The
// heights of a line at APos run along it from its first end, as the
// crossing test of two lines has them.
inline std::pair<double, double> FromFirstEnd(const TRPoint& A1, const TRPoint& A2, const TRPoint& APos) noexcept
{
    const double Ux = A1.x - APos.x, Uy = A1.y - APos.y;
    const double Wx = A1.x - A2.x, Wy = A1.y - A2.y;
    return {APos.DistanceTo(A1), (Ux * Wx < 0 || Uy * Wy < 0) ? -1.0 : 1.0};
}

// A sight line from the receiver to a source, as the screening of a
// crossing needs it.
struct TSight {
    TRPoint Receiver, Source;
    double ReceiverZ;              // the receiver's height
    double ReceiverAbs, SourceAbs; // the absolute heights of the two
    double Slope;                  // the height's slope per horizontal length

    TRLine Line() const noexcept { return {Receiver, Source}; }
};
// The sight line from ALine's first end, the receiver, to its second.
inline TSight SightOf(const TGeoLine& ALine) noexcept
{
    return {ALine.P1.Pos(), ALine.P2.Pos(), ALine.P1.z, ALine.P1.GetHeightAbsolute(), ALine.P2.GetHeightAbsolute(),
            ALine.SlopeZ()};
}

// The screening of the sight line ASight by the barrier segment AEdge,
// whose height and ground level rise by AEdgeSlopeZ and AEdgeSlopeG per
// horizontal length, which it crosses properly at APos, the barrier's top
// having the height ATopZ; as the argument of its logarithm: 1 + 10 h^2
// (1/ds + 1/dr) / ALambda, h the top's height above the sight line at APos,
// ds and dr the 3-D distances of the crossing (at the segment's heights
// there) from source and receiver. 0 unless the top is above the sight line
// and the crossing more than 1 mm from both ends of the sight line.
inline double CrossingArgument(const TSight& ASight, const TGeoLine& AEdge, double AEdgeSlopeZ, double AEdgeSlopeG,
                               double ATopZ, const TRPoint& APos, double ALambda) noexcept
{
    // The receiver's horizontal distance is the one along the sight line.
    const auto [Dr, SightWay] = FromFirstEnd(ASight.Receiver, ASight.Source, APos);
    const double h = ATopZ - (ASight.ReceiverZ + SightWay * ASight.Slope * Dr);
    if (!(h > 0))
        return 0;
    const auto [De, EdgeWay] = FromFirstEnd(AEdge.P1.Pos(), AEdge.P2.Pos(), APos);
    TGeoPoint Crossing;
    Crossing.Create(APos.x, APos.y, AEdge.P1.z + EdgeWay * AEdgeSlopeZ * De, AEdge.P1.g + EdgeWay * AEdgeSlopeG * De,
                    AEdge.P1.HeightDef);
    const double CrossingAbs = Crossing.GetHeightAbsolute();
    const double Ds = ASight.Source.DistanceTo(APos), Hs = ASight.SourceAbs - CrossingAbs;
    const double Hr = ASight.ReceiverAbs - CrossingAbs;
    const double ds = std::sqrt(Ds * Ds + Hs * Hs), dr = std::sqrt(Dr * Dr + Hr * Hr);
    if (std::fabs(ds) <= 0.001 || std::fabs(dr) <= 0.001)
        return 0;
    return 1 + 10 * h * h * (1 / ds + 1 / dr) / ALambda;
}

// The crossing of the carriers of A and B, worked out as TRLine::Intersect
// works it out (relative to A's first end), so that a proper crossing lies
// at the very point that test finds.
inline TRPoint CarrierCrossing(const TRLine& A, const TRLine& B) noexcept
{
    const TRPoint A2 = TRPoint::Subtract(A.P2, A.P1);
    const TRPoint B1 = TRPoint::Subtract(B.P1, A.P1);
    const TRPoint B2 = TRPoint::Subtract(B.P2, A.P1);
    const TRPoint U = TRPoint::Subtract({0.0, 0.0}, A2);
    const TRPoint V = TRPoint::Subtract(B1, B2);
    const double H = U.x * V.y - U.y * V.x;
    const double CA = 0.0 * A2.y - 0.0 * A2.x;
    const double CB = B1.x * B2.y - B1.y * B2.x;
    TRPoint Pos{(CA * V.x - CB * U.x) / H, (CA * V.y - CB * U.y) / H};
    Pos.Move(A.P1.x, A.P1.y);
    return Pos;
}

} // namespace

// The energetic sum of a sequence of levels, L := AddPair(level, L) for each
// level in turn starting from the no-value level, kept as an energy so that
// no logarithm is taken between two steps. It follows TDecibel::AddPair
// step by step: a special level (-300, -250 or out of range) decides the
// result as it comes, a running sum that drops to the no-value level counts
// as silence at the next step, and one above 200 dB is held at 200 dB.
class TSourceCalculator::TEnergySum {
public:
    void Add(double L)
    {
        if (-199.99 < L && L < 199.99) {
            // An ordinary level, as ValueStatus and ToEnergy would find it.
            if (FSpecial == 0) {
                FEnergy += std::exp(L * TDecibel::K);
                Settle();
            }
            return;
        }
        switch (TDecibel::ValueStatus(L)) {
        case dvsMinus300:
            FSpecial = TDecibel::Minus300;
            return;
        case dvsMinus250:
        case dvsOutOfRange:
            FSpecial = TDecibel::Minus250;
            return;
        case dvsNoValue:
            break;
        case dvsLevel:
            if (FSpecial != 0)
                return; // the running sum is special and stays so
            FEnergy += TDecibel::ToEnergy(L);
            Settle();
            return;
        }
    }
    // The running sum as a level.
    double Level() const { return FSpecial != 0 ? FSpecial : TDecibel::FromEnergy(FEnergy); }

private:
    // What the running sum becomes when it passes through a level: held at
    // 200 dB, and no value (silence) when it reads as -200.00 dB.
    void Settle()
    {
        if (FEnergy > MaxEnergy())
            FEnergy = MaxEnergy();
        else if (FEnergy <= SilentEnergy())
            FEnergy = 0;
    }
    static double MaxEnergy()
    {
        static const double E = TDecibel::ToEnergy(TDecibel::MaxLevel);
        return E;
    }
    static double SilentEnergy()
    {
        static const double E = TDecibel::ToEnergy(TDecibel::MinLevel + 0.005);
        return E;
    }

    double FEnergy = 0;
    double FSpecial = 0;
};

TSourcePositions::TSourcePositions(TElementDataList& Sources)
{
    std::vector<std::pair<TRPoint, int>> Placed;
    for (int i = 0; i < Sources.Count(); ++i) {
        auto* S = dynamic_cast<TSourceED*>(Sources.ElementData(i));
        if (S == nullptr || S->Geometry() == nullptr || S->Geometry()->Count() == 0)
            continue;
        const TRPoint P = S->Geometry()->GetPoint(0).Pos();
        if (std::isfinite(P.x) && std::isfinite(P.y)) {
            Placed.emplace_back(P, i);
            if (Placed.size() == 1)
                FBounds.CreateCoords(P.x, P.y, P.x, P.y);
            else
                FBounds.Extend(P);
        } else {
            FNotFinite.push_back(i);
        }
    }
    if (Placed.empty())
        return;
    FN = std::clamp(int(std::sqrt(double(Placed.size()) / 4)), 1, 1024);
    FCellW = FBounds.Width() / FN;
    FCellH = FBounds.Height() / FN;
    if (!(FCellW > 0))
        FCellW = 1;
    if (!(FCellH > 0))
        FCellH = 1;
    const auto Cell = [this](const TRPoint& P) {
        const int i = std::clamp(int(std::floor((P.x - FBounds.MinX()) / FCellW)), 0, FN - 1);
        const int j = std::clamp(int(std::floor((P.y - FBounds.MinY()) / FCellH)), 0, FN - 1);
        return std::size_t(j) * std::size_t(FN) + std::size_t(i);
    };
    const std::size_t Cells = std::size_t(FN) * std::size_t(FN);
    FFirst.assign(Cells + 1, 0);
    for (const auto& [P, i] : Placed)
        ++FFirst[Cell(P) + 1];
    for (std::size_t c = 0; c < Cells; ++c)
        FFirst[c + 1] += FFirst[c];
    FIndexes.resize(Placed.size());
    std::vector<std::uint32_t> Fill(FFirst.begin(), FFirst.end() - 1);
    for (const auto& [P, i] : Placed)
        FIndexes[Fill[Cell(P)]++] = i;
}

void TSourcePositions::Candidates(const TRRect& ABounds, std::vector<int>& AIndexes) const
{
    AIndexes = FNotFinite;
    if (FN > 0) {
        // Beyond the tolerance with which a position counts as in bounds.
        const double Margin = 1e-3;
        TRRect B = ABounds;
        B.Normalize();
        const auto Index = [](double V, double Min, double W, int N) {
            return int(std::clamp(std::floor((V - Min) / W), 0.0, double(N - 1)));
        };
        const int i1 = Index(B.MinX() - Margin, FBounds.MinX(), FCellW, FN);
        const int i2 = Index(B.MaxX() + Margin, FBounds.MinX(), FCellW, FN);
        const int j1 = Index(B.MinY() - Margin, FBounds.MinY(), FCellH, FN);
        const int j2 = Index(B.MaxY() + Margin, FBounds.MinY(), FCellH, FN);
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i) {
                const std::size_t c = std::size_t(j) * std::size_t(FN) + std::size_t(i);
                AIndexes.insert(AIndexes.end(), FIndexes.begin() + FFirst[c], FIndexes.begin() + FFirst[c + 1]);
            }
    }
    std::sort(AIndexes.begin(), AIndexes.end());
}

TSourceCalculator::TSourceCalculator(TElementDataList& Sources, double CalcHeight, const QString& SrcValField)
    : FSources(Sources), FSourceGDI(std::make_unique<TGDI_Source>()), FCalcHeight(CalcHeight)
{
    FSourceField = FSourceGDI->GetFieldByName(SrcValField);
    // Nothing a source holds stops the calculation: a level the field
    // refuses leaves the source out; the other fields, Q among them (read
    // from the source's record itself, as it is), pass over what they refuse.
    if (FSourceField != nullptr)
        FSourceReader = std::make_unique<TRecordFieldReader>(*FSourceGDI, *FSourceField);
    const int BandHz = FSourceGDI->FieldUse(FSourceField).BandHz;
    FLambda = SpeedOfSound / (BandHz > 0 ? double(BandHz) : DefaultFrequency);
}

TSourceCalculator::~TSourceCalculator() = default;

int TSourceCalculator::Prepare(TAreaUnifier& AnArea)
{
    FArea = &AnArea;
    FTerms.clear();
    FLeftOut.clear();
    FInArea.clear();
    FNoPlace.clear();
    TRRect Bounds = AnArea.Border().GetBounds();
    Bounds.Normalize();
    // The bounds of the work area's own polygon too: the slit of a barrier
    // along a wall may take the whole strip between them out of the border.
    TRRect Floor = Bounds;
    if (AnArea.Border().Count() > 0) {
        TRRect F = AnArea.ED().Geometry()->Bounds();
        F.Normalize();
        Floor.Extend(F.LowerLeft());
        Floor.Extend(F.UpperRight());
    }
    const auto Consider = [&](int i) {
        auto* S = dynamic_cast<TSourceED*>(FSources.ElementData(i));
        if (S == nullptr || S->Geometry() == nullptr || S->Geometry()->Count() == 0)
            return;
        const TGeoPoint Pos = S->Geometry()->GetPoint(0);
        if (!Floor.ContainsPoint(Pos.Pos()))
            return;
        if (!Bounds.ContainsPoint(Pos.Pos()) || !AnArea.PointInside(Pos.Pos())) {
            // A source in a barrier's slit counts on the side it stands on,
            // with its own position: the barrier screens it towards the
            // other side as any source there.
            switch (AnArea.StandInSlit(Pos.Pos())) {
            case TAreaUnifier::TSlitStand::OnItsSide:
                break;
            case TAreaUnifier::TSlitStand::NoPlace:
                FNoPlace.push_back(S);
                return;
            case TAreaUnifier::TSlitStand::Apart:
                return;
            }
        }
        FInArea.push_back(S);
        const int Q = S->GetEmission().Q;
        const double Lw = FSourceReader && FSourceReader->Read(S) ? FSourceField->AsFloat() : TDecibel::NoValue;
        if (TDecibel::ValueStatus(Lw) != dvsLevel) {
            FLeftOut.push_back(S);
            return;
        }
        FTerms.push_back({Pos, Lw, 10 * std::log10(double(Q))});
    };
    const bool bIndexed = FPositions != nullptr && std::isfinite(Floor.MinX()) && std::isfinite(Floor.MaxX()) &&
                          std::isfinite(Floor.MinY()) && std::isfinite(Floor.MaxY());
    if (bIndexed) {
        // The same sources in the same order as the walk over all below.
        FPositions->Candidates(Floor, FCandidates);
        TCancelPoll Poll(FControl);
        for (std::size_t k = 0; k < FCandidates.size(); ++k) {
            if (Poll())
                break;
            Consider(FCandidates[k]);
        }
    } else {
        TCancelPoll Poll(FControl);
        for (int i = 0; i < FSources.Count(); ++i) {
            if (Poll())
                break;
            Consider(i);
        }
    }

    // The room term: the sources' summed power in the work area's diffuse
    // field. The same at every point, so it is computed once here.
    TWorkAreaAttr Attr = AnArea.ED().GetAttrRec();
    const double a = Attr.FAbsorption;
    const double H = Attr.FHeight;
    const double A = AnArea.ED().Geometry()->Area();
    const double P = AnArea.ED().Geometry()->Perimeter();
    double LwSum = TDecibel::NoValue;
    for (const TSourceTerm& T : FTerms)
        LwSum = TDecibel::AddPair(T.Lw, LwSum);
    FRoomLevel = TDecibel::NoValue;
    if (0.0001 < a && a < 1) {
        const double S = 2 * A + P * H;
        const double R = S * a / (1 - a);
        FRoomLevel = LwSum + 6 - 10 * std::log10(R);
    }

    // Local coordinates: the corner of the area's bounds.
    FOrigin = {std::isfinite(Bounds.MinX()) ? Bounds.MinX() : 0.0, std::isfinite(Bounds.MinY()) ? Bounds.MinY() : 0.0};
    FFlat.clear();
    for (const TSourceTerm& T : FTerms)
        FFlat.push_back({T.Pos.x - FOrigin.x, T.Pos.y - FOrigin.y, T.Pos.GetHeightAbsolute(),
                         std::isfinite(T.Pos.x) && std::isfinite(T.Pos.y)});

    PrepareScreening(AnArea.Barriers());
    if (Cancelled()) {
        // Nothing is calculated with a part of the index.
        FTerms.clear();
        FFlat.clear();
    }
    return int(FTerms.size());
}

bool TSourceCalculator::Execute(TAreaUnifier& AnArea, double PointInterval, std::unique_ptr<TAreaMesh>& AMesh)
{
    AMesh.reset();
    if (Prepare(AnArea) == 0)
        return false;
    AMesh = CreateMesh(PointInterval);
    return AMesh != nullptr;
}

double TSourceCalculator::LevelAt(TAreaUnifier& AnArea, const TRPoint& APoint)
{
    if (Prepare(AnArea) == 0)
        return TDecibel::NoValue;
    return CalcLevelAtPoint(APoint);
}

int TSourceCalculator::CalcLevels(TAreaUnifier& AnArea, const TPointValueList& APoints)
{
    if (Prepare(AnArea) == 0)
        return 0;
    std::vector<TPointValue*> Inside;
    std::vector<TRPoint> Positions;
    for (TPointValue* P : APoints) {
        if (AnArea.PointInside(P->Pos())) {
            Inside.push_back(P);
            Positions.push_back(P->Pos());
        }
    }
    std::vector<double> Levels(Positions.size());
    CalcLevelsAtPoints(Positions.data(), Positions.size(), Levels.data());
    for (std::size_t i = 0; i < Inside.size(); ++i)
        Inside[i]->SetValue(Levels[i]);
    return int(Inside.size());
}

std::unique_ptr<TAreaMesh> TSourceCalculator::CreateMesh(double PointInterval)
{
    auto Mesh = std::make_unique<TAreaMesh>(*FArea);
    Mesh->SetControl(FControl);

    std::vector<TGeoPoint> Sources;
    Sources.reserve(FTerms.size());
    for (const TSourceTerm& T : FTerms)
        Sources.push_back(T.Pos);
    std::vector<TRPoint> Positions;
    {
        TGridGenerator Grid;
        Grid.Generate(Sources, FArea->Area());
        for (const TPointValue* P : Grid.Points()) {
            if (Cancelled())
                return nullptr;
            if (FArea->PointInside(P->Pos()))
                Positions.push_back(P->Pos());
        }
    }
    // Every source position once more: the triangulation merges the two.
    for (const TGeoPoint& P : Sources)
        if (FArea->PointInside(P.Pos()))
            Positions.push_back(P.Pos());

    // The boundary points depend on the number of calculation points only:
    // they are laid first, and the levels of all points are worked out in
    // one pass over the sources.
    for (const TRPoint& P : Positions)
        Mesh->AddPoint(P, 0);
    const double Interval = Mesh->GetBoundaryPointInterval();
    Mesh->AddBoundaryPoints(std::max(Interval, PointInterval));
    std::vector<TPointValue*> Points;
    Points.reserve(std::size_t(Mesh->PointValues().Count() + Mesh->BoundaryPointCount()));
    for (TPointValue* P : Mesh->PointValues())
        Points.push_back(P);
    for (int i = 0; i < Mesh->BoundaryPointCount(); ++i)
        Points.push_back(Mesh->BoundaryPoint(i));
    Positions.resize(Points.size());
    for (std::size_t i = 0; i < Points.size(); ++i)
        Positions[i] = Points[i]->Pos();
    std::vector<double> Levels(Positions.size());
    {
        // The sum of every source at every point, apart from the rest of the
        // mesh step.
        TScopedTimer Timer(QStringLiteral("TSourceCalculator.CalcLevels"));
        if (!CalcLevelsAtPoints(Positions.data(), Positions.size(), Levels.data()))
            return nullptr;
    }
    for (std::size_t i = 0; i < Points.size(); ++i)
        Points[i]->SetValue(Levels[i]);
    return Mesh;
}

double TSourceCalculator::CalcLevelAtPoint(const TRPoint& APoint) const
{
    double Level = 0;
    CalcLevelsAtPoints(&APoint, 1, &Level);
    return Level;
}

bool TSourceCalculator::CalcLevelsAtPoints(const TRPoint* APoints, std::size_t ACount, double* ALevels) const
{
    // Runs of points shared out among the threads, each run with every
    // source: a run pays for the sector index of every source once, so the
    // runs are long.
    constexpr std::size_t MinRun = 2048;
    const std::size_t Runs = std::min(std::size_t(std::max(1, FControl.Threads)), ACount / MinRun);
    // The buffers are kept by the calling thread from one call to the next,
    // so that the arrays of an area's points do not come as fresh pages from
    // the system every time.
    thread_local std::vector<TSectorIndex> Kept;
    if (Kept.size() < std::max<std::size_t>(Runs, 1))
        Kept.resize(std::max<std::size_t>(Runs, 1));
    std::vector<TSectorIndex>& Indexes = Kept;
    if (Runs <= 1) {
        StartRun(APoints, ACount, Indexes[0]);
        if (!AddSourceLevels(APoints, ACount, Indexes[0], 0, FTerms.size(), nullptr))
            return false;
        FinishRun(ACount, ALevels, Indexes[0]);
        return true;
    }
    // Several runs share the sector index of each source, made once: the
    // sources are taken a block at a time, the indexes of a block's sources
    // are made side by side (each by one thread, with that thread's scratch
    // buffers), and then every run adds the levels of the block's sources
    // at its points, in the order of the sources, reading the indexes only.
    // A block bounds the memory the indexes hold at a time.
    constexpr std::size_t SourceBlock = 32;
    thread_local std::vector<TSectorIndex> SharedKept;
    const std::size_t Block = std::min(FTerms.size(), SourceBlock);
    if (SharedKept.size() < Block)
        SharedKept.resize(Block);
    // The other threads see the calling thread's buffers through these.
    std::vector<TSectorIndex>& Shared = SharedKept;
    const auto RunRange = [&](std::size_t r) {
        return std::pair{ACount * r / Runs, ACount * (r + 1) / Runs};
    };
    for (std::size_t r = 0; r < Runs; ++r) {
        const auto [From, To] = RunRange(r);
        StartRun(APoints + From, To - From, Indexes[r]);
    }
    for (std::size_t t0 = 0; t0 < FTerms.size(); t0 += Block) {
        const std::size_t t1 = std::min(FTerms.size(), t0 + Block);
        if (!FEdges.empty()) {
            ForEachIndex(int(t1 - t0), int(Runs), [&](int i, int ASlot) {
                const std::size_t t = t0 + std::size_t(i);
                if (!Cancelled() && FFlat[t].Plain)
                    PrepareSectors(t, Shared[std::size_t(i)], Indexes[std::size_t(ASlot)]);
            });
        }
        if (Cancelled())
            return false;
        std::atomic<bool> Complete{true};
        ForEachIndex(int(Runs), int(Runs), [&](int r, int) {
            const auto [From, To] = RunRange(std::size_t(r));
            if (!AddSourceLevels(APoints + From, To - From, Indexes[std::size_t(r)], t0, t1, Shared.data()))
                Complete.store(false, std::memory_order_relaxed);
        });
        if (!Complete.load(std::memory_order_relaxed))
            return false;
    }
    for (std::size_t r = 0; r < Runs; ++r) {
        const auto [From, To] = RunRange(r);
        FinishRun(To - From, ALevels + From, Indexes[r]);
    }
    return true;
}

void TSourceCalculator::StartRun(const TRPoint* APoints, std::size_t ACount, TSectorIndex& ARun) const
{
    ARun.Direct.assign(ACount, TEnergySum{});
    ARun.Local.resize(ACount);
    for (std::size_t j = 0; j < ACount; ++j)
        ARun.Local[j] = {APoints[j].x - FOrigin.x, APoints[j].y - FOrigin.y};
}

void TSourceCalculator::FinishRun(std::size_t ACount, double* ALevels, const TSectorIndex& ARun) const
{
    for (std::size_t j = 0; j < ACount; ++j)
        ALevels[j] = TDecibel::AddPair(ARun.Direct[j].Level(), FRoomLevel);
}

[[gnu::flatten]] bool TSourceCalculator::AddSourceLevels(const TRPoint* APoints, std::size_t ACount, TSectorIndex& ARun,
                                                         std::size_t AFrom, std::size_t ATo,
                                                         const TSectorIndex* AShared) const
{
    // Source after source, each over all points, so that the screening
    // index of one source stays in the caches while it serves every point;
    // the sum of every point still takes the sources in their order. Each
    // level is formed as CalcSourceLevel forms it, on flat numbers.
    std::vector<TEnergySum>& Direct = ARun.Direct;
    const std::vector<TRPoint>& Local = ARun.Local;
    // The cancel flag is polled at least this often (in points).
    constexpr std::size_t Poll = 4096;
    // The receiver's absolute height, the same at every point.
    const double ReceiverAbs = Receiver({0.0, 0.0}).GetHeightAbsolute();
    for (std::size_t t = AFrom; t < ATo; ++t) {
        if (Cancelled())
            return false;
        const TSourceFlat& S = FFlat[t];
        const TSourceTerm& T = FTerms[t];
        if (!S.Plain || !FControl.Fast) {
            for (std::size_t j = 0; j < ACount; ++j) {
                if (j % Poll == Poll - 1 && Cancelled())
                    return false;
                const TRPoint& P = APoints[j];
                Direct[j].Add(CalcSourceLevel(t, Receiver(P)));
            }
            continue;
        }
        if (!FEdges.empty() && AShared == nullptr)
            PrepareSectors(t, ARun, ARun);
        const TSectorIndex& Index = AShared != nullptr ? AShared[t - AFrom] : ARun;
        const TRPoint SourcePos = T.Pos.Pos();
        const double H = S.Abs - ReceiverAbs;
        for (std::size_t j = 0; j < ACount; ++j) {
            if (j % Poll == Poll - 1 && Cancelled())
                return false;
            const TRPoint& P = APoints[j];
            const double L = P.DistanceTo(SourcePos);
            double Dbar = 0;
            if (!FEdges.empty()) {
                const double dx = Local[j].x - S.x, dy = Local[j].y - S.y;
                Dbar = ScreeningAt(t, Index, dx, dy, dx * dx + dy * dy, P);
            }
            // The sight line's 3-D length, as TGeoLine::Length3D has it.
            Direct[j].Add(DirectLevel(T.Lw, T.QLevel, std::sqrt(L * L + H * H), Dbar));
        }
    }
    return true;
}

double TSourceCalculator::CalcSourceLevel(std::size_t ATerm, const TGeoPoint& AReceiver) const
{
    const TSourceTerm& Source = FTerms[ATerm];
    const TGeoLine SightLine{AReceiver, Source.Pos};
    return DirectLevel(Source.Lw, Source.QLevel, SightLine.Length3D(),
                       FEdges.empty() ? 0.0 : Screening(ATerm, SightLine));
}

namespace {

// A monotone stand-in for the direction angle of (dx, dy): 0 .. 4 counter-
// clockwise from the positive x axis, one unit per quadrant. Its slope
// against the true angle is at most 1.
double PseudoAngle(double dx, double dy) noexcept
{
    const double s = std::fabs(dx) + std::fabs(dy);
    if (dy >= 0)
        return dx >= 0 ? dy / s : 1 - dx / s;
    return dx < 0 ? 2 - dy / s : 3 + dx / s;
}

// Barrier segments closer to a source than this are tried for every sight
// line of the source; the others only in the sectors of directions they
// cover as seen from it.
constexpr double NearSource = 0.1;
// A segment that covers more sectors than this (seen from close by) is
// tried for every sight line of the source instead: the lists stay within
// this many entries per source and segment.
constexpr int WideSpan = 128;
// Beyond every tolerance with which the crossing test accepts a crossing
// point off one of the two segments (its tolerance grows as the square root
// of the coordinates' spacing, some 2e-4 at 10^7).
constexpr double CrossingSlack = 1e-3;
// The distance beyond which an end of a segment counts as surely on one side
// of the other's carrier (beyond the exact test's tolerance and beyond the
// end tolerances of the screening, 1 mm).
constexpr double CrossingMargin = 2e-3;
// The bound on the screening of a crossing (ScreeningAt) is used for
// crossings at least this far from both ends of the sight line, widened by
// this factor and with this much added to the barrier's height.
constexpr double BoundFrom = 0.01;
constexpr double BoundSlack = 1.001;
constexpr double BoundHeightSlack = 1e-3;
// A screening argument from which 10 lg of it is surely above MaxScreening
// (10^1.5 = 31.62...).
constexpr double FullArg = 31.63;

} // namespace

TSourceCalculator::TEdgeBox TSourceCalculator::BoxOf(const TRLine& L) noexcept
{
    return {std::min(L.P1.x, L.P2.x), std::min(L.P1.y, L.P2.y), std::max(L.P1.x, L.P2.x), std::max(L.P1.y, L.P2.y)};
}

void TSourceCalculator::PrepareScreening(const TGeometryList& ABarriers)
{
    FEdges.clear();
    FEdgeBoxes.clear();
    FEdgeFlat.clear();
    for (int i = 0; i < ABarriers.Count(); ++i) {
        const TGeometry* G = ABarriers.Get(i);
        if (G->Count() < 2 || G->Shape() == gsPoint)
            continue;
        const double TopZ = G->GetPoint(0).z;
        for (int s = 0; s < G->LineCount(); ++s) {
            const TGeoLine L = G->GetLine(s);
            FEdges.push_back({L, TopZ});
            FEdgeBoxes.push_back(BoxOf(L.ToRLine()));
            TEdgeFlat F{};
            F.x1 = L.P1.x - FOrigin.x;
            F.y1 = L.P1.y - FOrigin.y;
            F.ex = L.P2.x - L.P1.x;
            F.ey = L.P2.y - L.P1.y;
            F.Margin2 = CrossingMargin * CrossingMargin * (F.ex * F.ex + F.ey * F.ey);
            F.TopZ = TopZ;
            F.SlopeZ = L.SlopeZ();
            F.SlopeG = L.SlopeG();
            FEdgeFlat.push_back(F);
        }
    }
    std::vector<TRLine> Lines;
    Lines.reserve(FEdges.size());
    for (const TEdge& E : FEdges)
        Lines.push_back(E.Line.ToRLine());
    FJoints = TBarrierJoints(Lines);
    FJointFlat.clear();
    for (const TBarrierJoints::TJoint& J : FJoints.Joints()) {
        double MaxTop = -HUGE_VAL;
        for (const TBarrierJoints::TPiece& P : FJoints.Pieces(J))
            MaxTop = std::max(MaxTop, FEdges[P.Segment].TopZ);
        FJointFlat.push_back({J.Pos.x - FOrigin.x, J.Pos.y - FOrigin.y, MaxTop});
    }
}

void TSourceCalculator::PrepareSectors(std::size_t ATerm, TSectorIndex& AIndex, TSectorIndex& AScratch) const
{
    // The segments that can stand in a sight line of each sector of
    // directions from the source. A segment that crosses a sight line does
    // so at a point of its own, which lies on the ray from the source
    // towards the receiver: the receiver's direction is among those the
    // segment covers, up to the crossing test's slack seen from the
    // segment's distance. A barrier whose top is not above both ends of any
    // sight line (the source's and the receiver's heights) cannot screen the
    // source.
    const TSourceTerm& T = FTerms[ATerm];
    const TRPoint S = T.Pos.Pos();
    const double Lowest = std::min(FCalcHeight, T.Pos.z);
    const std::size_t NEdges = FEdges.size(), N = NEdges + FJointFlat.size();
    AIndex.SectorFirst.assign(Sectors + 1, 0);
    AIndex.WideEdges.clear();
    AScratch.Spans.resize(N);
    AScratch.Reach2.resize(N);
    // Candidate c in the sectors First .. Last (modulo Sectors; none when
    // Last < First), or tried for every sight line of the source rather
    // than listed in many sectors. AIndex.SectorFirst[k + 1] counts the
    // candidates of sector k first.
    const auto List = [&](std::size_t c, int First, int Last) {
        if (Last - First >= WideSpan) {
            AIndex.WideEdges.push_back({AScratch.Reach2[c], std::uint32_t(c)});
            First = 1;
            Last = 0;
        }
        AScratch.Spans[c] = {First, Last};
        for (int k = First; k <= Last; ++k)
            ++AIndex.SectorFirst[std::size_t((k % Sectors + Sectors) % Sectors) + 1];
    };
    for (std::size_t e = 0; e < NEdges; ++e) {
        const TRLine L = FEdges[e].Line.ToRLine();
        const double d = L.DistanceTo(S);
        const double Reach = std::max(0.0, d - CrossingSlack);
        AScratch.Reach2[e] = Reach * Reach;
        int First = 0, Last = Sectors - 1;
        if (!(FEdges[e].TopZ > Lowest)) {
            // Listed nowhere.
            First = 1;
            Last = 0;
        } else if (d >= NearSource) {
            const double a1 = PseudoAngle(L.P1.x - S.x, L.P1.y - S.y);
            const double a2 = PseudoAngle(L.P2.x - S.x, L.P2.y - S.y);
            double From = std::min(a1, a2), Span = std::fabs(a2 - a1);
            if (Span > 2) {
                // The shorter way round passes through direction 0.
                From = std::max(a1, a2);
                Span = 4 - Span;
            }
            const double Margin = 2 * CrossingSlack / d + 1e-9;
            if (Span + 2 * Margin < 1.9) {
                First = int(std::floor((From - Margin) * (Sectors / 4.0)));
                Last = int(std::floor((From + Span + Margin) * (Sectors / 4.0)));
            }
        } else {
            AScratch.Reach2[e] = 0;
        }
        List(e, First, Last);
    }
    // A joint that a sight line passes through lies within the joints'
    // tolerance of it, short of the receiver: in the directions around its
    // own, seen from its distance.
    for (std::size_t j = 0; j < FJointFlat.size(); ++j) {
        const TJointFlat& J = FJointFlat[j];
        const TRPoint& P = FJoints.Joints()[j].Pos;
        const double d = std::hypot(P.x - S.x, P.y - S.y);
        const std::size_t c = NEdges + j;
        const double Reach = std::max(0.0, d - 2 * TBarrierJoints::Tolerance - CrossingSlack);
        AScratch.Reach2[c] = Reach * Reach;
        int First = 0, Last = Sectors - 1;
        if (!(J.MaxTop > Lowest)) {
            First = 1;
            Last = 0;
        } else if (d >= NearSource) {
            const double a = PseudoAngle(P.x - S.x, P.y - S.y);
            const double Margin = (2 * TBarrierJoints::Tolerance + CrossingSlack) / d + 1e-9;
            First = int(std::floor((a - Margin) * (Sectors / 4.0)));
            Last = int(std::floor((a + Margin) * (Sectors / 4.0)));
        } else {
            AScratch.Reach2[c] = 0;
        }
        List(c, First, Last);
    }
    const auto ByReach = [](const TCandidate& A, const TCandidate& B) {
        return A.Reach2 < B.Reach2 || (A.Reach2 == B.Reach2 && A.Edge < B.Edge);
    };
    std::sort(AIndex.WideEdges.begin(), AIndex.WideEdges.end(), ByReach);
    for (int k = 0; k < Sectors; ++k)
        AIndex.SectorFirst[std::size_t(k) + 1] += AIndex.SectorFirst[std::size_t(k)];
    AIndex.SectorEdges.resize(AIndex.SectorFirst[Sectors]);
    AScratch.Fill.assign(AIndex.SectorFirst.begin(), AIndex.SectorFirst.end() - 1);
    for (std::size_t c = 0; c < N; ++c)
        for (int k = AScratch.Spans[c].first; k <= AScratch.Spans[c].second; ++k)
            AIndex.SectorEdges[AScratch.Fill[std::size_t((k % Sectors + Sectors) % Sectors)]++] = {AScratch.Reach2[c],
                                                                                          std::uint32_t(c)};
    for (int k = 0; k < Sectors; ++k)
        std::sort(AIndex.SectorEdges.begin() + AIndex.SectorFirst[std::size_t(k)],
                  AIndex.SectorEdges.begin() + AIndex.SectorFirst[std::size_t(k) + 1], ByReach);
}

// The screening of the most effective barrier segment that the sight line
// crosses properly, or joint that it crosses (a touch at a free end, at a
// corner from outside or at an end of the sight line does not screen),
// where the barrier's first vertex lies above the sight line: every segment
// whose bounds meet the sight line's, and every joint within the joints'
// tolerance of those bounds, is tried.
double TSourceCalculator::Screening(std::size_t, const TGeoLine& ASightLine) const
{
    const TEdgeBox Sight = BoxOf(ASightLine.ToRLine());
    double Dbar = 0;
    for (std::size_t e = 0; e < FEdges.size(); ++e) {
        const TEdgeBox& B = FEdgeBoxes[e];
        if (B.MinX <= Sight.MaxX && Sight.MinX <= B.MaxX && B.MinY <= Sight.MaxY && Sight.MinY <= B.MaxY)
            Dbar = std::max(Dbar, EdgeScreening(ASightLine, FEdges[e].Line, FEdges[e].TopZ, FLambda));
    }
    constexpr double Tol = TBarrierJoints::Tolerance;
    const std::vector<TBarrierJoints::TJoint>& Joints = FJoints.Joints();
    for (std::size_t j = 0; j < Joints.size(); ++j) {
        const TRPoint& P = Joints[j].Pos;
        if (Sight.MinX - Tol <= P.x && P.x <= Sight.MaxX + Tol && Sight.MinY - Tol <= P.y && P.y <= Sight.MaxY + Tol)
            Dbar = std::max(Dbar, JointScreening(ASightLine, j));
    }
    return Dbar;
}

// Rare beside the crossings: kept out of the fast path's loop.
[[gnu::noinline]] double TSourceCalculator::JointScreening(const TGeoLine& ASightLine, std::size_t AJoint) const
{
    const TBarrierJoints::TJoint& J = FJoints.Joints()[AJoint];
    const TRLine Way = ASightLine.ToRLine();
    TRPoint Foot;
    if (!TBarrierJoints::PassesThrough(Way, J.Pos, &Foot))
        return 0;
    // The highest piece of each side (the first of the highest): the wall
    // the sight line crosses there is the lower of the two.
    constexpr std::uint32_t None = UINT32_MAX;
    std::uint32_t Left = None, Right = None;
    for (const TBarrierJoints::TPiece& P : FJoints.Pieces(J)) {
        const int Side = TBarrierJoints::Side(Way, P);
        if (Side == 0)
            continue;
        std::uint32_t& Best = Side > 0 ? Left : Right;
        if (Best == None || FEdges[P.Segment].TopZ > FEdges[Best].TopZ)
            Best = P.Segment;
    }
    if (Left == None || Right == None)
        return 0;
    const std::uint32_t e = FEdges[Right].TopZ < FEdges[Left].TopZ ? Right : Left;
    const double Arg = CrossingArgument(SightOf(ASightLine), FEdges[e].Line, FEdgeFlat[e].SlopeZ, FEdgeFlat[e].SlopeG,
                                        FEdges[e].TopZ, Foot, FLambda);
    return Arg != 0 ? 10 * std::log10(Arg) : 0.0;
}

// The same screening, from the candidates of the sector of the receiver's
// direction from the source nearer than the receiver, as an energy ratio.
// A segment whose ends lie on one side of the sight line, or the sight
// line's ends on one side of the segment, farther than the margin, does not
// cross it; one that crosses with every end beyond the margin crosses it
// properly, far from any end: its crossing is worked out here on flat
// numbers. Any other segment goes to the exact test, and a joint the sight
// line passes close by to the one test of a joint.
[[gnu::flatten]] double TSourceCalculator::ScreeningAt(std::size_t ATerm, const TSectorIndex& AIndex, double Dx,
                                                       double Dy, double D2, const TRPoint& AReceiver) const
{
    const TSourceFlat& S = FFlat[ATerm];
    const TGeoPoint& Src = FTerms[ATerm].Pos;
    if (!(D2 >= NearSource * NearSource && D2 < HUGE_VAL))
        return Screening(ATerm, TGeoLine{Receiver(AReceiver), Src});
    const double DM2 = CrossingMargin * CrossingMargin * D2;
    double ArgMax = 0;  // the largest 1 + 10 h^2 (1/ds + 1/dr) / lambda of a crossing worked out here
    double D = 0;       // the sight line's horizontal length, when a bound needs it
    // The lower end of the sight line.
    const double Lowest = std::min(FCalcHeight, Src.z);
    double DbarMax = 0; // the largest screening of the exact test
    // The sight line as a crossing needs it, once one does.
    std::optional<TSight> Sight;
    const std::uint32_t NEdges = std::uint32_t(FEdgeFlat.size());
    // Twice the joints' tolerance, squared, times D2.
    const double JM2 = 4 * TBarrierJoints::Tolerance * TBarrierJoints::Tolerance * D2;
    const auto Try = [&](std::uint32_t e) {
        if (e >= NEdges) {
            // A joint, worked out only where the sight line passes close
            // by it, between its ends (with room beyond the exact test's
            // tolerance).
            const TJointFlat& J = FJointFlat[e - NEdges];
            const double ax = J.x - S.x, ay = J.y - S.y;
            const double Across = Dx * ay - Dy * ax, Along = Dx * ax + Dy * ay;
            if (Across * Across <= JM2 && Along > 0 && Along < D2)
                DbarMax = std::max(DbarMax, JointScreening({Receiver(AReceiver), Src}, e - NEdges));
            return;
        }
        const TEdgeFlat& F = FEdgeFlat[e];
        const double ax = F.x1 - S.x, ay = F.y1 - S.y;
        // The segment's ends against the sight line's carrier.
        const double c1 = Dx * ay - Dy * ax;
        const double c2 = c1 + (Dx * F.ey - Dy * F.ex);
        const bool SidesC = (c1 > 0) != (c2 > 0), FarC = c1 * c1 > DM2 && c2 * c2 > DM2;
        if (!SidesC && FarC)
            return;
        // The sight line's ends against the segment's carrier.
        const double sS = F.ey * ax - F.ex * ay;
        const double sR = sS + (F.ex * Dy - F.ey * Dx);
        const bool SidesS = (sS > 0) != (sR > 0), FarS = sS * sS > F.Margin2 && sR * sR > F.Margin2;
        if (!SidesS && FarS)
            return;
        if (!(SidesC && FarC && SidesS && FarS)) {
            const TGeoLine Line{Receiver(AReceiver), Src};
            DbarMax = std::max(DbarMax, EdgeScreening(Line, FEdges[e].Line, FEdges[e].TopZ, FLambda));
            return;
        }
        // A crossing that surely screens less than one found before changes
        // nothing: its argument is at most 1 + 10 hmax^2 (1/Ds + 1/Dr) /
        // lambda, hmax the barrier's top above the lower end of the sight
        // line, Ds and Dr the horizontal distances of the crossing from the
        // ends (at most the 3-D ones), here Ds = f D and Dr = (1 - f) D with
        // f = |sS| / (|sS| + |sR|), so that 1/Ds + 1/Dr = (|sS| + |sR|)^2 /
        // (D |sS| |sR|). Far from both ends (1 cm) the worked-out distances
        // differ from these by far less than the slack of the bound.
        if (ArgMax > 0) {
            if (D == 0)
                D = std::sqrt(D2);
            const double As = std::fabs(sS), Ar = std::fabs(sR), Sum = As + Ar;
            if (As * D >= BoundFrom * Sum && Ar * D >= BoundFrom * Sum) {
                const double Hmax = std::max(0.0, F.TopZ - Lowest) + BoundHeightSlack;
                if (10 * Hmax * Hmax * Sum * Sum * BoundSlack < (ArgMax - 1) * D * As * Ar * FLambda)
                    return;
            }
        }
        // A proper crossing, far from every end.
        if (!Sight)
            Sight = SightOf({Receiver(AReceiver), Src});
        const TGeoLine& Edge = FEdges[e].Line;
        const TRPoint Pos = CarrierCrossing(Sight->Line(), Edge.ToRLine());
        ArgMax = std::max(ArgMax, CrossingArgument(*Sight, Edge, F.SlopeZ, F.SlopeG, F.TopZ, Pos, FLambda));
    };
    // Once the screening reaches the limit, which the caller holds it at,
    // no further segment changes the result.
    const auto Full = [&] { return ArgMax >= FullArg || DbarMax >= MaxScreening; };
    const int k = std::min(int(PseudoAngle(Dx, Dy) * (Sectors / 4.0)), Sectors - 1);
    const std::uint32_t* First = &AIndex.SectorFirst[std::size_t(k)];
    const std::vector<TCandidate>& Listed = AIndex.SectorEdges;
    for (std::uint32_t i = First[0]; i < First[1] && Listed[i].Reach2 <= D2 && !Full(); ++i)
        Try(Listed[i].Edge);
    const std::vector<TCandidate>& Wide = AIndex.WideEdges;
    for (std::size_t i = 0; i < Wide.size() && Wide[i].Reach2 <= D2 && !Full(); ++i)
        Try(Wide[i].Edge);
    // The logarithm rises with its argument: that of the largest argument
    // is the largest screening.
    return ArgMax > 0 ? std::max(DbarMax, 10 * std::log10(ArgMax)) : DbarMax;
}

namespace {

// False only when the two segments surely do not cross properly: both ends
// of one lie on the same side of the other's carrier, farther from it than
// any tolerance of the exact crossing test (1 mm; the test's own tolerance
// stays far below that for coordinates within 10^7 of each other).
bool MayCross(const TRLine& A, const TRLine& B) noexcept
{
    constexpr double Margin = 0.001;
    constexpr double MaxExtent = 1e7;
    const double ax = A.P2.x - A.P1.x, ay = A.P2.y - A.P1.y;
    const double b1x = B.P1.x - A.P1.x, b1y = B.P1.y - A.P1.y;
    const double b2x = B.P2.x - A.P1.x, b2y = B.P2.y - A.P1.y;
    const double Extent = std::max({std::fabs(ax), std::fabs(ay), std::fabs(b1x), std::fabs(b1y), std::fabs(b2x),
                                    std::fabs(b2y)});
    if (!(Extent < MaxExtent))
        return true;
    // Both ends of B on one side of A's carrier, each farther than Margin.
    const double c1 = ax * b1y - ay * b1x, c2 = ax * b2y - ay * b2x;
    const double LA2 = Margin * Margin * (ax * ax + ay * ay);
    if ((c1 > 0) == (c2 > 0) && c1 * c1 > LA2 && c2 * c2 > LA2)
        return false;
    // Both ends of A on one side of B's carrier.
    const double bx = b2x - b1x, by = b2y - b1y;
    const double d1 = bx * (0 - b1y) - by * (0 - b1x), d2 = bx * (ay - b1y) - by * (ax - b1x);
    const double LB2 = Margin * Margin * (bx * bx + by * by);
    return !((d1 > 0) == (d2 > 0) && d1 * d1 > LB2 && d2 * d2 > LB2);
}

} // namespace

double TSourceCalculator::EdgeScreening(const TGeoLine& ASightLine, const TGeoLine& AEdge, double ATopZ,
                                        double ALambda)
{
    if (!MayCross(ASightLine.ToRLine(), AEdge.ToRLine()))
        return 0;
    const TLineIntersectionInfo X = ASightLine.ToRLine().Intersect(AEdge.ToRLine());
    if (!X.DoCross)
        return 0;
    const double Arg =
        CrossingArgument(SightOf(ASightLine), AEdge, AEdge.SlopeZ(), AEdge.SlopeG(), ATopZ, X.Pos, ALambda);
    return Arg != 0 ? 10 * std::log10(Arg) : 0.0;
}
