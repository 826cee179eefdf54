// One click of the drawing view among 10^4 elements: the hit tester finds the
// candidates near the pointer through its quad tree, measures each exactly,
// asks whether it may be selected and ranks them. A workplace of 1 km x 1 km
// at map coordinates, shown 1000 pixels wide: 4000 point sources and
// measurements, 3000 barriers of 4 to 8 vertices and 3000 work areas of
// 6 to 30 vertices; a can-select handler that agrees to every element, as a
// shown section does.

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/Observer.h"
#include "view/ViewScaler.h"
#include "view/forms/ViewClicker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double X0 = 5e5, Y0 = 6.5e6, Extent = 1000;

struct TWorkplace {
    std::vector<std::unique_ptr<TElementData>> Elements;
    TViewScaler Scaler{QRect(QPoint(0, 0), QPoint(1000, 1000)), TRRect{X0, Y0, X0 + Extent, Y0 + Extent}};
    std::unique_ptr<TObserverMethod> CanSelect = GetObserver().RegisterMethod(
        omtRequestCanSelectElement, TOnRequestCanSelectMethod([](int) { return true; }));
    TViewClicker Clicker{&Scaler};

    TWorkplace()
    {
        std::mt19937_64 Rng(11);
        std::uniform_real_distribution<double> Pos(0, Extent), Unit(0, 1);
        auto Add = [&](int Type, TGeoShape Shape) {
            Elements.push_back(std::make_unique<TElementData>(Type, 0));
            Elements.back()->Geometry()->SetShape(Shape);
            return Elements.back()->Geometry();
        };
        for (int i = 0; i < 4000; ++i)
            Add(etSource, gsPoint)->Add(X0 + Pos(Rng), Y0 + Pos(Rng), 0, 0);
        for (int i = 0; i < 3000; ++i) {
            TGeometry* g = Add(etBarrier, gsLine);
            double x = X0 + Pos(Rng), y = Y0 + Pos(Rng);
            for (int k = 0, n = 4 + int(Unit(Rng) * 5); k < n; ++k, x += 5 * Unit(Rng), y += 5 * Unit(Rng))
                g->Add(x, y, 0, 0);
        }
        for (int i = 0; i < 3000; ++i) {
            TGeometry* g = Add(etWorkArea, gsPolygon);
            const double cx = X0 + Pos(Rng), cy = Y0 + Pos(Rng), r = 5 + 20 * Unit(Rng);
            for (int k = 0, n = 6 + int(Unit(Rng) * 25); k < n; ++k)
                g->Add(cx + r * std::cos(6.283185307179586 * k / n), cy + r * std::sin(6.283185307179586 * k / n), 0,
                       0);
        }
        for (auto& e : Elements)
            Clicker.Add(e.get());
    }
};

void BM_ClickAmong10000Elements(benchmark::State& State)
{
    static TWorkplace W;
    std::mt19937_64 Rng(3);
    std::uniform_int_distribution<int> Pixel(0, 1000);
    int Hits = 0;
    for (auto _ : State) {
        W.Clicker.Click(QPoint(Pixel(Rng), Pixel(Rng)));
        Hits += W.Clicker.ElementClicked();
        benchmark::DoNotOptimize(W.Clicker.NearestElement());
    }
    State.counters["hit share"] = double(Hits) / double(State.iterations());
}
BENCHMARK(BM_ClickAmong10000Elements)->Unit(benchmark::kMicrosecond);

}  // namespace
