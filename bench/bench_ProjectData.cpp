// The project file of a generated project of 5,000 elements (2,000 sources,
// 2,000 measurements, 500 work areas, 500 barriers): writing it
// (SaveToStream), reading it into a new project (ReadFromStream) and the
// main form's modified check (serialise into a new buffer and compare with
// the bytes loaded), each beside the floor of copying and comparing the same
// number of bytes, timed in the same run. Counters: "bytes" of the file,
// "floor_ms" (a copy and a compare of that many bytes), "ratio" (ours over
// the floor). A whole project made, read and closed, with the settings its
// sections read and store, is timed besides.

#include "foundation/L_INI.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "project/ProjectData.h"

#include "bench_support.h"
#include "bench_widgets_app.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

constexpr int Sources = 2000, Measurements = 2000, Areas = 500, Barriers = 500;

void AddElement(TElementData* AElement, TGeoShape AShape, std::initializer_list<std::pair<double, double>> APoints)
{
    TGeometry G(AShape, hdRelative);
    for (const auto& [x, y] : APoints)
        G.Add(TGeoPoint{x, y});
    AElement->Geometry()->Assign(G);
    GetObserver().NotifyAddElementData(AElement);
}

// The generated project (in the global model list) and its file's bytes.
struct TScene {
    std::unique_ptr<TProjectData> Project;
    QByteArray Bytes;

    TScene()
    {
        EnsureWidgetsApp();
        GetModelElements().Clear();
        Project = std::make_unique<TProjectData>();
        for (int i = 0; i < Areas; ++i) {
            const double x = (i % 25) * 40.0, y = (i / 25) * 40.0;
            AddElement(new TWorkAreaED(0), gsPolygon, {{x, y}, {x, y + 30}, {x + 30, y + 30}, {x + 30, y}});
        }
        for (int i = 0; i < Barriers; ++i) {
            const double x = (i % 25) * 40.0 + 15, y = (i / 25) * 40.0;
            AddElement(new TElementData(500, 0), gsPolyline, {{x, y + 5}, {x, y + 25}});
        }
        for (int i = 0; i < Sources; ++i)
            AddElement(new TSourceED(0), gsPoint, {{(i % 50) * 20.0 + 3, (i / 50) * 20.0 + 3}});
        for (int i = 0; i < Measurements; ++i)
            AddElement(new TMeasurementED(0), gsPoint, {{(i % 50) * 20.0 + 7, (i / 50) * 20.0 + 7}});
        Bytes = Save(*Project);
    }

    static QByteArray Save(TProjectData& AProject)
    {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        AProject.SaveToStream(&B);
        return B.data();
    }
};

TScene& Scene()
{
    static TScene* S = new TScene();
    return *S;
}

// A copy and a compare of as many bytes as the file has.
double FloorSeconds(const QByteArray& ABytes)
{
    return SecondsOf(
        [&] {
            QByteArray Copy(ABytes.size(), Qt::Uninitialized);
            std::memcpy(Copy.data(), ABytes.constData(), size_t(ABytes.size()));
            return std::memcmp(Copy.constData(), ABytes.constData(), size_t(ABytes.size()));
        },
        20);
}

void Report(benchmark::State& state, double AOurs)
{
    const QByteArray& Bytes = Scene().Bytes;
    const double Floor = FloorSeconds(Bytes);
    state.counters["bytes"] = double(Bytes.size());
    state.counters["floor_ms"] = Floor * 1000;
    state.counters["ratio"] = AOurs / Floor;
}

void BM_SaveToStream(benchmark::State& state)
{
    TScene& S = Scene();
    double Total = 0;
    int Runs = 0;
    for (auto _ : state) {
        const double T = SecondsOf([&] { return TScene::Save(*S.Project).size(); });
        Total += T;
        ++Runs;
        state.SetIterationTime(T);
    }
    Report(state, Total / Runs);
}
BENCHMARK(BM_SaveToStream)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ModifiedCheck(benchmark::State& state)
{
    TScene& S = Scene();
    double Total = 0;
    int Runs = 0;
    for (auto _ : state) {
        const double T = SecondsOf([&] { return TScene::Save(*S.Project) == S.Bytes; });
        Total += T;
        ++Runs;
        state.SetIterationTime(T);
    }
    Report(state, Total / Runs);
}
BENCHMARK(BM_ModifiedCheck)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadFromStream(benchmark::State& state)
{
    TScene& S = Scene();
    // The generated project leaves the model to the projects read.
    S.Project.reset();
    GetModelElements().Clear();
    double Total = 0;
    int Runs = 0;
    bool bComplete = true;
    for (auto _ : state) {
        auto Project = std::make_unique<TProjectData>();
        QBuffer B;
        B.setData(S.Bytes);
        B.open(QIODevice::ReadOnly);
        const double T = SecondsOf([&] {
            const TProjectReadResult R = Project->ReadFromStream(&B);
            bComplete = bComplete && R.Complete();
            return R.Read;
        });
        Total += T;
        ++Runs;
        state.SetIterationTime(T);
        Project.reset();
        GetModelElements().Clear();
    }
    if (!bComplete)
        state.SkipWithError("the file was not read whole");
    Report(state, Total / Runs);
}
BENCHMARK(BM_ReadFromStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A whole project read as the main form does it: the project made (its
// sections read their settings), the file read, the project closed (the
// sections store theirs), over a user's settings file with comments. Arg 0:
// a project of one work area, where the settings are most of the work; arg
// 1: the generated project.
void BM_ReadProjectWithSettings(benchmark::State& state)
{
    TScene& S = Scene();
    S.Project.reset();
    GetModelElements().Clear();
    QByteArray Bytes = S.Bytes;
    if (state.range(0) == 0) {
        TProjectData Small;
        AddElement(new TWorkAreaED(0), gsPolygon, {{0, 0}, {0, 30}, {30, 30}, {30, 0}});
        Bytes = TScene::Save(Small);
        GetModelElements().Clear();
    }
    {
        TIniFiles Ini;
        QFile F(Ini.UserIni->FileName());
        if (F.open(QIODevice::WriteOnly))
            F.write("; kept by hand\n[Monitor]\nMonitorFile=/data/levels.txt\nFieldSeparator=;\n\n"
                    "[Employees]\nDoseType=0\nCritL=85\n");
    }
    double Total = 0;
    int Runs = 0;
    bool bComplete = true;
    for (auto _ : state) {
        const double T = SecondsOf([&] {
            auto Project = std::make_unique<TProjectData>();
            QBuffer B;
            B.setData(Bytes);
            B.open(QIODevice::ReadOnly);
            const TProjectReadResult R = Project->ReadFromStream(&B);
            bComplete = bComplete && R.Complete();
            Project.reset();
            return R.Read;
        });
        Total += T;
        ++Runs;
        state.SetIterationTime(T);
        GetModelElements().Clear();
    }
    if (!bComplete)
        state.SkipWithError("the file was not read whole");
    state.counters["bytes"] = double(Bytes.size());
}
BENCHMARK(BM_ReadProjectWithSettings)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
