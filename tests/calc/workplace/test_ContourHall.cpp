// The class areas of generated halls (work areas in bays with offices inside,
// barriers, many sources, map coordinates), read by shapely: no two class
// areas of one work area overlap; together they cover the work area's net
// area; each class area, split into its outlines and holes as the shapefile
// writer splits it, is a valid polygon.
// The net areas are worked out by shapely from the model itself (the other,
// smaller work areas inside as holes, each barrier as a slit 0.1 wide reaching
// 0.05 beyond its ends).

#include "calc/ContourClipping.h"
#include "calc/ContourIslands.h"
#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/ContourGenerator.h"

#include "bench/bench_hall.h"
#include "geometry/L_PolygonRings.h"
#include "contour_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>

using namespace wptest;

namespace {

constexpr double HallCalcHeight = 1.2;

const char* ShapelyClassAreaCheck = R"(
import sys
from shapely.geometry import Point, Polygon, MultiPolygon, LineString, box
from shapely.ops import unary_union
from shapely.strtree import STRtree
from shapely.validation import explain_validity
rects, slits, areas, sources = [], [], [], []
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == "R":
        rects.append(box(*map(float, f[1:5])))
    elif f[0] == "B":
        v = list(map(float, f[1:5]))
        slits.append(LineString([(v[0], v[1]), (v[2], v[3])]).buffer(0.05, cap_style=3))
    elif f[0] == "S":
        sources.append(Point(float(f[1]), float(f[2])))
    elif f[0] == "A":
        # Outlines start with "#", holes with "|".
        parts = []
        for tok in f[2:]:
            if tok == "#":
                parts.append([[]])
            elif tok == "|":
                parts[-1].append([])
            else:
                x, y = tok.split(",")
                parts[-1][-1].append((float(x), float(y)))
        polys = [Polygon(p[0], p[1:]) for p in parts]
        areas.append((int(f[1]), Polygon() if not polys else polys[0] if len(polys) == 1 else MultiPolygon(polys)))
slit = unary_union(slits) if slits else None
nets = []
for i, r in enumerate(rects):
    inner = [o for j, o in enumerate(rects) if j != i and o.area < r.area and o.intersects(r)]
    n = r.difference(unary_union(inner)) if inner else r
    nets.append(n.difference(slit) if slit is not None else n)
for k, (c, p) in enumerate(areas):
    if p.is_empty or not p.is_valid:
        print("invalid", k, c, "empty" if p.is_empty else explain_validity(p).replace(" ", "_"))
owner = []
for k, (c, p) in enumerate(areas):
    q = p.representative_point() if p.is_valid else p.buffer(0).representative_point()
    w = [i for i, n in enumerate(nets) if n.contains(q)]
    owner.append(w[0] if w else -1)
    if not w:
        print("nowhere", k, c)
geoms = [p.buffer(0) for _, p in areas]
tree = STRtree(geoms)
index = {id(g): k for k, g in enumerate(geoms)}
for k, g in enumerate(geoms):
    for h in tree.query(g):
        j = index[id(h)]
        if j <= k or owner[j] != owner[k]:
            continue
        try:
            o = g.intersection(h).area
        except Exception:
            print("overlap", k, j, "unreadable", 0)
            continue
        mean = (g.area + h.area) / 2
        if o > 1e-9 * mean:
            print("overlap", k, j, o, mean)
for i, n in enumerate(nets):
    mine = [geoms[k] for k in range(len(geoms)) if owner[k] == i]
    # A work area without a source has no value and no class areas.
    if any(n.contains(s) for s in sources) or mine:
        print("cover", i, unary_union(mine).area if mine else 0.0, n.area)
    else:
        print("silent", i)
)";

struct THallCase {
    const char* Name;
    int Areas, Cols, Rows, Sources, Barriers;
    bool bSmooth;
    // Overlaps and coverage asserted; otherwise only reported.
    bool bStrict;
};

// A case is named by its name (not its bytes, which hold an address).
void PrintTo(const THallCase& C, std::ostream* Os) { *Os << C.Name; }

// The rows shapely's check gives for the class areas of a model (its work
// areas rectangles): "invalid", "nowhere", "overlap", "cover" and "silent".
void ShapelyRows(TQIRModelElements& AModel, const TContourAreaList& Areas, QStringList& ARows)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("hall.txt"));
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream Out(&F);
        Out.setRealNumberPrecision(17);
        const auto AreaList = AModel.GetAreas(false);
        for (int i = 0; i < AreaList->Count(); ++i) {
            const TRRect B = AreaList->GetWorkArea(i)->Geometry()->Bounds();
            Out << "R " << B.MinX() << ' ' << B.MinY() << ' ' << B.MaxX() << ' ' << B.MaxY() << '\n';
        }
        const auto Sources = AModel.GetSources(false);
        for (int i = 0; i < Sources->Count(); ++i) {
            const TGeoPoint P = Sources->GetSource(i)->Geometry()->GetPoint(0);
            Out << "S " << P.x << ' ' << P.y << '\n';
        }
        const auto Barriers = AModel.GetBarriers(false);
        for (int i = 0; i < Barriers->Count(); ++i) {
            const TGeometry& L = *Barriers->GetElementData(i)->Geometry();
            Out << "B " << L.GetPoint(0).x << ' ' << L.GetPoint(0).y << ' ' << L.GetPoint(1).x << ' '
                << L.GetPoint(1).y << '\n';
        }
        for (int i = 0; i < Areas.Count(); ++i) {
            Out << "A " << Areas.Areas(i)->ID();
            for (const TPolygonRing& R : PolygonRings(Areas.Areas(i)->Contour())) {
                Out << (R.bHole ? " |" : " #");
                for (const TGeoPoint& P : R.Points)
                    Out << ' ' << P.x << ',' << P.y;
            }
            Out << '\n';
        }
    }
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(ShapelyClassAreaCheck), Path});
    // Guards a hang: the slowest test that checks its areas here took 5.5 s
    // in all under the address checks at a load of twice the cores.
    ASSERT_TRUE(P.waitForFinished(240000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    ARows = QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The hall's contours with classes from 0 to 200 (so that every level has a
// class), checked by shapely.
void CheckHall(const THallCase& C)
{
    benchhall::TScene S(C.Areas, C.Cols, C.Rows, 50, 40, C.Sources, C.Barriers, 15);
    TContourSettings Settings;
    Settings.Assign(S.Settings);
    std::vector<double> Bounds{0};
    for (int k = 0; k <= 15; ++k)
        Bounds.push_back(60 + k * 3.0);
    Bounds.push_back(200);
    SetClassBounds(Settings, Bounds);
    Settings.SetSmoothingOn(C.bSmooth);
    TContourGenerator G(S.Model);
    G.Initialize(HallCalcHeight, Settings);
    G.Execute();
    const TContourAreaList& Areas = G.ContourAreas();
    ASSERT_GT(Areas.Count(), C.Areas) << C.Name;

    QStringList Rows;
    ShapelyRows(S.Model, Areas, Rows);
    if (::testing::Test::HasFatalFailure())
        return;
    int Covered = 0, Invalid = 0, Overlaps = 0, Short = 0;
    for (const QString& Row : Rows) {
        const QStringList V = Row.split(QLatin1Char(' '));
        if (V[0] == QLatin1String("silent")) {
            ++Covered;
        } else if (V[0] == QLatin1String("cover")) {
            ++Covered;
            const double Union = V[2].toDouble(), Net = V[3].toDouble();
            Short += std::fabs(Union - Net) > 0.005 * Net;
            EXPECT_TRUE(!C.bStrict || std::fabs(Union - Net) <= 0.005 * Net)
                << C.Name << ": work area " << V[1].toStdString() << " covered " << Union << " of " << Net;
        } else if (V[0] == QLatin1String("invalid")) {
            ++Invalid;
            ADD_FAILURE() << C.Name << ": class area " << V[1].toStdString() << " of class " << V[2].toStdString()
                          << " is not a valid polygon: " << V[3].toStdString();
        } else {
            ++Overlaps;
            EXPECT_FALSE(C.bStrict) << C.Name << ": " << Row.toStdString();
        }
    }
    EXPECT_EQ(Covered, C.Areas) << C.Name;
    std::cout << C.Name << ": " << Areas.Count() << " class areas, " << Invalid << " not valid as outline and holes, "
              << Overlaps << " overlapping pairs, " << Short << " work areas covered less than 99.5 %\n";
}

// One test per hall, so that they run side by side.
class ContourHallCase : public ::testing::TestWithParam<THallCase> {};

TEST_P(ContourHallCase, ClassAreasAreDisjointAndCoverTheirWorkAreas)
{
    CheckHall(GetParam());
}

// Under the sanitizers the halls with more barriers and more sources are
// smaller: they run several times slower there, and what the sanitizers look
// for does not need the size.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int MoreBarriers = 150, MoreSources = 400;
#else
constexpr int MoreBarriers = 250, MoreSources = 800;
#endif

INSTANTIATE_TEST_SUITE_P(Halls, ContourHallCase,
                         ::testing::Values(THallCase{"hall, smoothing on", 30, 6, 5, 200, 50, true, true},
                                           THallCase{"hall, smoothing off", 30, 6, 5, 200, 50, false, true},
                                           THallCase{"more areas", 80, 10, 7, 200, 50, true, true},
                                           THallCase{"more barriers", 30, 6, 5, 200, MoreBarriers, true, true},
                                           THallCase{"more sources", 30, 6, 5, MoreSources, 50, true, true}),
                         [](const ::testing::TestParamInfo<THallCase>& I) {
                             std::string Name;
                             bool bUpper = true;
                             for (const char* c = I.param.Name; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     Name += bUpper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
                                     bUpper = false;
                                 } else {
                                     bUpper = true;
                                 }
                             }
                             return Name;
                         });

// Class areas given in place of the smoothed ones of the model's one work
// area, clipped to its outline and cut into islands as the calculation does.
struct TGiven {
    int ID;
    double From, To;
    TGeometry Contour;
};

std::unique_ptr<TContourAreaList> ClippedAndCut(const TQIRModelElements& AModel, const std::vector<TGiven>& AGiven)
{
    const std::unique_ptr<TAreaUnifierList> Outlines = TAreaUnifierList::CreateFromModelData(AModel);
    EXPECT_EQ(Outlines->Count(), 1);
    TContourAreaList Given, Clipped;
    for (const TGiven& A : AGiven)
        Given.AddContour(A.ID, A.From, A.To)->Contour().Assign(A.Contour);
    const TAreaUnifier& U = *Outlines->Items(0);
    EXPECT_TRUE(ClipClassAreas(Given, U.Border(), U.Holes(), {}, Clipped));
    double Sum = 0;
    std::vector<const TContourArea*> In;
    for (int i = 0; i < Clipped.Count(); ++i) {
        Sum += Clipped.Areas(i)->Contour().Area();
        In.push_back(Clipped.Areas(i));
    }
    auto Out = std::make_unique<TContourAreaList>();
    EXPECT_TRUE(CutIslands(In, Sum / Clipped.Count(), {}, *Out));
    Out->RemoveEmptyAreas();
    return Out;
}

// Two class areas at map coordinates whose common border lies off the grid
// of the clip that cuts the lower one by the higher: a band of the higher
// class, 0.0625 x 1.75, inside a work area 0.25 x 2 of the lower class, the
// band's sides 9/16 of a grid step (2^-30 there) to either side of the
// lower one's grid. The clip rounds the hole it cuts to its grid, 7/16 of a
// step (4e-10) into the band all along it: 2.8e-9 of their mean area.
// Shapely finds no overlap above 1e-9 of the mean, both valid, and the two
// cover the work area.
TEST(ContourHall, ClassAreasMeetingOffTheClipGridDoNotOverlap)
{
    for (const double Off : {std::ldexp(9.0, -34), -std::ldexp(9.0, -34)}) {
        SCOPED_TRACE(Off);
        TestModel M;
        M.AddArea(Rect(MapOrigin, 0, 0, 0.25, 2));
        M.AddSource(At(MapOrigin, 0.2, 1), 90);
        const std::unique_ptr<TContourAreaList> Result =
            ClippedAndCut(M.Model, {{1, 70, 80, Rect(MapOrigin, -0.5, -0.5, 0.75, 2.5)},
                                    {2, 80, 200, Rect(MapOrigin, 0.0625 + Off, 0.125, 0.125 + Off, 1.875)}});
        const TContourAreaList& Areas = *Result;
        ASSERT_EQ(Areas.Count(), 2);
        for (int i = 0; i < Areas.Count(); ++i)
            EXPECT_NEAR(Areas.Areas(i)->Contour().Area(), Areas.Areas(i)->ID() == 2 ? 0.109375 : 0.390625, 1e-6);
        QStringList Rows;
        ShapelyRows(M.Model, Areas, Rows);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(Rows.size(), 1) << Rows.join(QLatin1Char('\n')).toStdString();
        const QStringList V = Rows.front().split(QLatin1Char(' '));
        ASSERT_EQ(V.size(), 4);
        EXPECT_EQ(V[0], QLatin1String("cover"));
        EXPECT_NEAR(V[2].toDouble(), 0.5, 1e-6);
        EXPECT_NEAR(V[3].toDouble(), 0.5, 1e-12);
    }
}

} // namespace

namespace {

// The hall's contour result as text: per work area (the bay holding the
// area) and class the summed area, then every line in order with its class,
// value, vertex count, ends and length.
QStringList HallResultRows()
{
    benchhall::TScene& S = benchhall::Hall();
    TContourGenerator G(S.Model);
    G.Initialize(HallCalcHeight, S.Settings);
    G.Execute();
    const auto Bays = S.Model.GetAreas(false);
    std::map<std::pair<int, int>, double> Sums;
    const TContourAreaList& Areas = G.ContourAreas();
    for (int i = 0; i < Areas.Count(); ++i) {
        const TRRect B = Areas.Areas(i)->Contour().Bounds();
        int Bay = -1;
        for (int b = 0; b < Bays->Count() && Bay < 0; ++b) {
            const TRRect R = Bays->GetWorkArea(b)->Geometry()->Bounds();
            if (B.MinX() >= R.MinX() - 1e-6 && B.MaxX() <= R.MaxX() + 1e-6 && B.MinY() >= R.MinY() - 1e-6 &&
                B.MaxY() <= R.MaxY() + 1e-6)
                Bay = b;
        }
        Sums[{Bay, Areas.Areas(i)->ID()}] += Areas.Areas(i)->Contour().Area();
    }
    QStringList Rows;
    for (const auto& [Key, Sum] : Sums)
        Rows << QStringLiteral("area %1 %2 %3").arg(Key.first).arg(Key.second).arg(Sum, 0, 'g', 17);
    const TIsoLineList& Lines = G.ContourLines();
    for (int i = 0; i < Lines.Count(); ++i) {
        const TGeometry& L = Lines.Lines(i)->Line();
        Rows << QStringLiteral("line %1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(Lines.Lines(i)->ID())
                    .arg(Lines.Lines(i)->Value(), 0, 'g', 17)
                    .arg(L.Count())
                    .arg(L.First().x, 0, 'f', 6)
                    .arg(L.First().y, 0, 'f', 6)
                    .arg(L.Last().x, 0, 'f', 6)
                    .arg(L.Last().y, 0, 'f', 6)
                    .arg(L.Length(), 0, 'g', 17);
    }
    return Rows;
}

// The hall's result equals the one recorded: class areas per work area and
// class within 1e-9 of their area, lines the same pieces (ends and length to
// 1e-6). QIR_WRITE_HALL_RESULT=1 records the result anew.
TEST(ContourHall, ResultEqualsTheRecordedOne)
{
    const QString Path = QStringLiteral(QIR_TEST_SOURCE_DIR "/tests/calc/workplace/data/hall_contours.txt");
    const QStringList Rows = HallResultRows();
    if (qEnvironmentVariableIsSet("QIR_WRITE_HALL_RESULT")) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text)) << Path.toStdString();
        F.write(Rows.join(QLatin1Char('\n')).toUtf8() + '\n');
        GTEST_SKIP() << "recorded " << Path.toStdString();
    }
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly | QIODevice::Text)) << Path.toStdString();
    const QStringList Recorded = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(Rows.size(), Recorded.size());
    for (int i = 0; i < Rows.size(); ++i) {
        const QStringList A = Rows[i].split(QLatin1Char(' ')), B = Recorded[i].split(QLatin1Char(' '));
        ASSERT_EQ(A.size(), B.size()) << i;
        if (A[0] == QLatin1String("area")) {
            EXPECT_EQ(A.mid(0, 3), B.mid(0, 3)) << Recorded[i].toStdString();
            EXPECT_NEAR(A[3].toDouble(), B[3].toDouble(), 1e-9 * std::max(1.0, B[3].toDouble()))
                << Recorded[i].toStdString();
        } else {
            EXPECT_EQ(A.mid(0, 4), B.mid(0, 4)) << Recorded[i].toStdString();
            for (int k = 4; k < A.size(); ++k)
                EXPECT_NEAR(A[k].toDouble(), B[k].toDouble(), 1e-6) << Recorded[i].toStdString();
        }
    }
}

// The hall calculated on one thread and on three: the same class areas in
// the same order (class, band and every vertex exactly), the same lines and
// the same levels at points across the hall, in work areas and between them.
TEST(ContourHall, TheResultIsTheSameOnAnyNumberOfThreads)
{
    benchhall::TScene& S = benchhall::Hall();
    struct TRun {
        std::unique_ptr<TContourAreaList> Areas;
        std::unique_ptr<TIsoLineList> Lines;
        std::unique_ptr<TResultInterpolator> Levels;
    };
    const auto Run = [&S](int AThreads) {
        TContourGenerator G(S.Model);
        G.Initialize(HallCalcHeight, S.Settings);
        G.SetThreads(AThreads);
        EXPECT_EQ(G.Threads(), AThreads);
        G.Execute();
        return TRun{G.GetContourAreas(), G.GetContourLines(), G.GetResultInterpolator()};
    };
    const TRun One = Run(1), Three = Run(3);
    const auto SameVertices = [](const TGeometry& A, const TGeometry& B) {
        if (A.Count() != B.Count())
            return false;
        for (int v = 0; v < A.Count(); ++v)
            if (A.X(v) != B.X(v) || A.Y(v) != B.Y(v))
                return false;
        return true;
    };
    ASSERT_GT(One.Areas->Count(), 100);
    ASSERT_EQ(One.Areas->Count(), Three.Areas->Count());
    for (int i = 0; i < One.Areas->Count(); ++i) {
        const TContourArea &A = *One.Areas->Areas(i), &B = *Three.Areas->Areas(i);
        EXPECT_EQ(A.ID(), B.ID()) << i;
        EXPECT_EQ(A.FromVal(), B.FromVal()) << i;
        EXPECT_EQ(A.ToVal(), B.ToVal()) << i;
        EXPECT_TRUE(SameVertices(A.Contour(), B.Contour())) << "class area " << i;
    }
    ASSERT_GT(One.Lines->Count(), 100);
    ASSERT_EQ(One.Lines->Count(), Three.Lines->Count());
    for (int i = 0; i < One.Lines->Count(); ++i) {
        EXPECT_EQ(One.Lines->Lines(i)->ID(), Three.Lines->Lines(i)->ID()) << i;
        EXPECT_EQ(One.Lines->Lines(i)->Value(), Three.Lines->Lines(i)->Value()) << i;
        EXPECT_TRUE(SameVertices(One.Lines->Lines(i)->Line(), Three.Lines->Lines(i)->Line())) << "line " << i;
    }
    ASSERT_EQ(One.Levels->Count(), Three.Levels->Count());
    const TRRect Hall = S.Model.GetAreas(false)->GetBounds();
    int Inside = 0;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j) {
            const TRPoint P{Hall.MinX() + Hall.Width() * i / 40.0, Hall.MinY() + Hall.Height() * j / 40.0};
            const double L = One.Levels->GetPointValue(P);
            EXPECT_EQ(L, Three.Levels->GetPointValue(P)) << P.x << " " << P.y;
            Inside += L > TResultInterpolator::NoLevel ? 1 : 0;
        }
    EXPECT_GT(Inside, 1000);
}

} // namespace

namespace {

// The generated hall is the same whichever compiler built it: each source
// lies where the seeded generator's draws put it, y drawn before x (as the
// recorded result was made), although compilers evaluate a call's arguments
// in different orders.
TEST(ContourHall, SourcesLieWhereTheSeededDrawsPutThem)
{
    const double W = 50, H = 40;
    benchhall::TScene S(1, 1, 1, W, H, 3, 0, 15);
    std::mt19937_64 Rng(42);
    std::uniform_real_distribution<double> X(1, W - 1), Y(1, H - 1), Lw(80, 105);
    const auto Sources = S.Model.GetSources(false);
    ASSERT_EQ(Sources->Count(), 3);
    for (int i = 0; i < Sources->Count(); ++i) {
        const double y = Y(Rng);
        const double x = X(Rng);
        Lw(Rng);
        const TGeoPoint P = Sources->GetSource(i)->Geometry()->GetPoint(0);
        EXPECT_NEAR(P.x, benchhall::X0 + x, 1e-6) << i;
        EXPECT_NEAR(P.y, benchhall::Y0 + y, 1e-6) << i;
    }
}

} // namespace
