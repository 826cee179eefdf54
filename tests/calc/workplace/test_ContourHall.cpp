// The class areas of generated halls (work areas in bays with offices inside,
// barriers, many sources, map coordinates), read by shapely: no two class
// areas of one work area overlap; together they cover the work area's net
// area. How many class areas, split into outer ring and holes, are not valid
// polygons is reported.
// The net areas are worked out by shapely from the model itself (the other,
// smaller work areas inside as holes, each barrier as a slit 0.1 wide reaching
// 0.05 beyond its ends).

#include "calc/workplace/ContourGenerator.h"

#include "bench/bench_hall.h"
#include "contour_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <iostream>
#include <memory>

using namespace wptest;

namespace {

constexpr double HallCalcHeight = 1.2;

const char* ShapelyClassAreaCheck = R"(
import sys
from shapely.geometry import Point, Polygon, LineString, box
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
        rings, ring = [], []
        for tok in f[2:]:
            if tok == "|":
                rings.append(ring)
                ring = []
            else:
                x, y = tok.split(",")
                ring.append((float(x), float(y)))
        rings.append(ring)
        areas.append((int(f[1]), Polygon(rings[0], rings[1:])))
slit = unary_union(slits) if slits else None
nets = []
for i, r in enumerate(rects):
    inner = [o for j, o in enumerate(rects) if j != i and o.area < r.area and o.intersects(r)]
    n = r.difference(unary_union(inner)) if inner else r
    nets.append(n.difference(slit) if slit is not None else n)
for k, (c, p) in enumerate(areas):
    if not p.is_valid:
        print("invalid", k, c, explain_validity(p).replace(" ", "_"))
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

    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("hall.txt"));
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream Out(&F);
        Out.setRealNumberPrecision(17);
        const auto AreaList = S.Model.GetAreas(false);
        for (int i = 0; i < AreaList->Count(); ++i) {
            const TRRect B = AreaList->GetWorkArea(i)->Geometry()->Bounds();
            Out << "R " << B.MinX() << ' ' << B.MinY() << ' ' << B.MaxX() << ' ' << B.MaxY() << '\n';
        }
        const auto Sources = S.Model.GetSources(false);
        for (int i = 0; i < Sources->Count(); ++i) {
            const TGeoPoint P = Sources->GetSource(i)->Geometry()->GetPoint(0);
            Out << "S " << P.x << ' ' << P.y << '\n';
        }
        const auto Barriers = S.Model.GetBarriers(false);
        for (int i = 0; i < Barriers->Count(); ++i) {
            const TGeometry& L = *Barriers->GetElementData(i)->Geometry();
            Out << "B " << L.GetPoint(0).x << ' ' << L.GetPoint(0).y << ' ' << L.GetPoint(1).x << ' '
                << L.GetPoint(1).y << '\n';
        }
        for (int i = 0; i < Areas.Count(); ++i) {
            TGeometry Outer(Areas.Areas(i)->Contour());
            TGeometryList Holes(true);
            Outer.ExtractHoles(&Holes);
            Out << "A " << Areas.Areas(i)->ID();
            for (int r = -1; r < Holes.Count(); ++r) {
                if (r >= 0)
                    Out << " |";
                for (const TGeoPoint& P : r < 0 ? Outer : *Holes.Items(r))
                    Out << ' ' << P.x << ',' << P.y;
            }
            Out << '\n';
        }
    }
    QProcess P;
    P.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(ShapelyClassAreaCheck), Path});
    ASSERT_TRUE(P.waitForFinished(240000)) << C.Name;
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    int Covered = 0, Invalid = 0, Overlaps = 0, Short = 0;
    for (const QString& Row : QString::fromUtf8(P.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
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
            std::cout << C.Name << ": " << Row.toStdString() << '\n';
        } else {
            ++Overlaps;
            EXPECT_FALSE(C.bStrict) << C.Name << ": " << Row.toStdString();
        }
    }
    EXPECT_EQ(Covered, C.Areas) << C.Name;
    std::cout << C.Name << ": " << Areas.Count() << " class areas, " << Invalid << " not valid as outline and holes, "
              << Overlaps << " overlapping pairs, " << Short << " work areas covered less than 99.5 %\n";
}

TEST(ContourHall, ClassAreasAreDisjointAndCoverTheirWorkAreas)
{
    for (const THallCase& C : {THallCase{"hall, smoothing on", 30, 6, 5, 200, 50, true, true},
                               THallCase{"hall, smoothing off", 30, 6, 5, 200, 50, false, true},
                               THallCase{"more areas", 80, 10, 7, 200, 50, true, false},
                               THallCase{"more barriers", 30, 6, 5, 200, 250, true, false},
                               THallCase{"more sources", 30, 6, 5, 800, 50, true, true}})
        CheckHall(C);
}

} // namespace
