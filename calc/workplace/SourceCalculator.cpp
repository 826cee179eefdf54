#include "calc/workplace/SourceCalculator.h"

#include "calc/GridGen.h"
#include "calc/workplace/AreaUnifier.h"
#include "foundation/L_Decibel.h"
#include "geometry/L_GeoParts.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SpeedOfSound = 340.0;
constexpr double DefaultFrequency = 1000.0;
constexpr double MaxScreening = 15.0;

// The energetic sum of a sequence of levels, L := AddPair(level, L) for each
// level in turn starting from the no-value level, kept as an energy so that
// no logarithm is taken between two steps. It follows TDecibel::AddPair
// step by step: a special level (-300, -250 or out of range) decides the
// result as it comes, a running sum that drops to the no-value level counts
// as silence at the next step, and one above 200 dB is held at 200 dB.
class TEnergySum {
public:
    void Add(double L)
    {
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

double FrequencyOf(const TGDIField* AField)
{
    if (AField == nullptr)
        return DefaultFrequency;
    bool Ok = false;
    const int f = AField->LongDesc().trimmed().toInt(&Ok, 10);
    return Ok ? double(f) : DefaultFrequency;
}

} // namespace

TSourceCalculator::TSourceCalculator(TElementDataList& Sources, double CalcHeight, const QString& SrcValField)
    : FSources(Sources), FSourceGDI(std::make_unique<TGDI_Source>()), FCalcHeight(CalcHeight)
{
    FSourceField = FSourceGDI->GetFieldByName(SrcValField);
    // Q is read from the source's record itself: a value the field refuses
    // (not 1, 2, 4 or 8, possible only from a file) must not stop the
    // calculation; it goes into the level as it is.
    FSourceGDI->FQ->SetIgnoreErrors(true);
    FLambda = SpeedOfSound / FrequencyOf(FSourceField);
}

TSourceCalculator::~TSourceCalculator() = default;

int TSourceCalculator::Prepare(TAreaUnifier& AnArea)
{
    FArea = &AnArea;
    FTerms.clear();
    FLeftOut.clear();
    for (int i = 0; i < FSources.Count(); ++i) {
        auto* S = dynamic_cast<TSourceED*>(FSources.ElementData(i));
        if (S == nullptr || S->Geometry() == nullptr || S->Geometry()->Count() == 0)
            continue;
        const TGeoPoint Pos = S->Geometry()->GetPoint(0);
        if (!AnArea.PointInside(Pos.Pos()))
            continue;
        const int Q = S->GetEmission().Q;
        FSourceGDI->FromElementData(S);
        const double Lw = FSourceField != nullptr ? FSourceField->AsFloat() : TDecibel::NoValue;
        if (TDecibel::ValueStatus(Lw) != dvsLevel) {
            FLeftOut.push_back(S);
            continue;
        }
        FTerms.push_back({Pos, Lw, 10 * std::log10(double(Q))});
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

    // Every barrier segment, indexed for the look-up along a sight line.
    FBarrierParts = std::make_unique<TGeometryPartList>();
    TGeometryList& Barriers = AnArea.Barriers();
    for (int i = 0; i < Barriers.Count(); ++i)
        if (Barriers.Get(i)->Count() >= 2)
            FBarrierParts->Add(Barriers.Get(i));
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
    int Result = 0;
    for (TPointValue* P : APoints) {
        if (!AnArea.PointInside(P->Pos()))
            continue;
        P->SetValue(CalcLevelAtPoint(P->Pos()));
        ++Result;
    }
    return Result;
}

std::unique_ptr<TAreaMesh> TSourceCalculator::CreateMesh(double PointInterval)
{
    auto Mesh = std::make_unique<TAreaMesh>(*FArea);
    Mesh->SetCancelFlag(FCancelFlag);
    const auto Cancelled = [this] { return FCancelFlag != nullptr && FCancelFlag->load(std::memory_order_relaxed); };

    std::vector<TGeoPoint> Positions;
    Positions.reserve(FTerms.size());
    for (const TSourceTerm& T : FTerms)
        Positions.push_back(T.Pos);
    std::unique_ptr<TPointValueList> Points;
    {
        TGridGenerator Grid;
        Grid.Generate(Positions, FArea->Area());
        Points = Grid.Points().Clone(true);
    }
    // Every source position once more: the triangulation merges the two.
    for (const TGeoPoint& P : Positions)
        Points->AddPoint(P, 0);

    for (TPointValue* P : *Points) {
        if (Cancelled())
            return nullptr;
        if (FArea->PointInside(P->Pos()))
            Mesh->AddPoint(P->Pos(), CalcLevelAtPoint(P->Pos()));
    }
    Points.reset();

    const double Interval = Mesh->GetBoundaryPointInterval();
    Mesh->AddBoundaryPoints(std::max(Interval, PointInterval));
    for (int i = 0; i < Mesh->BoundaryPointCount(); ++i) {
        if (Cancelled())
            return nullptr;
        TPointValue* B = Mesh->BoundaryPoint(i);
        B->SetValue(CalcLevelAtPoint(B->Pos()));
    }
    return Mesh;
}

double TSourceCalculator::CalcLevelAtPoint(const TRPoint& APoint) const
{
    const TGeoPoint Receiver = GeoPoint(APoint.x, APoint.y, FCalcHeight, 0);
    TEnergySum Direct;
    for (const TSourceTerm& T : FTerms)
        Direct.Add(CalcSourceLevel(T, Receiver));
    return TDecibel::AddPair(Direct.Level(), FRoomLevel);
}

double TSourceCalculator::CalcSourceLevel(const TSourceTerm& ASource, const TGeoPoint& AReceiver) const
{
    const TGeoLine SightLine{AReceiver, ASource.Pos};
    double Dbar = FBarrierParts->Count() > 0 ? Screening(SightLine) : 0.0;
    if (Dbar >= MaxScreening)
        Dbar = MaxScreening;
    double r = SightLine.Length3D();
    if (!(r > 1))
        r = 1;
    return ASource.Lw - 20 * std::log10(r) - 11 + ASource.QLevel - Dbar;
}

// The screening of the most effective barrier edge that the sight line
// crosses properly (a touch at a vertex or an end of the sight line does not
// screen), where the barrier's first vertex lies above the sight line.
// Every segment that the sight line crosses has bounds that meet the sight
// line's bounds, so the rectangle query finds all of them; its test is far
// cheaper than a distance to the line.
double TSourceCalculator::Screening(const TGeoLine& ASightLine) const
{
    double Dbar = 0;
    const auto Found = FBarrierParts->Quad().ItemsInRect(ASightLine.ToRRect());
    for (int i = 0; i < Found->Count(); ++i) {
        const TGeometryPart* Part = Found->Get(i);
        Dbar = std::max(Dbar, EdgeScreening(ASightLine, Part->Line(), Part->Geo()->GetPoint(0).z, FLambda));
    }
    return Dbar;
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
    const TLineIntersectionInfo X = ASightLine.Intersect(AEdge);
    const double h = ATopZ - X.Z1;
    if (!(X.DoCross && h > 0))
        return 0;
    const TGeoPoint Crossing = X.Point2();
    const double ds = ASightLine.P2.Distance3D(Crossing);
    const double dr = ASightLine.P1.Distance3D(Crossing);
    if (std::fabs(ds) <= 0.001 || std::fabs(dr) <= 0.001)
        return 0;
    return 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / ALambda);
}
