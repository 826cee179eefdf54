// The live monitor following a logger's file that grows by a thousand lines
// at each tick of the window's timer to 100,000 lines, whose last line names
// a measurement: how long the window's event loop is held up at most while
// the file is followed ("largest_gap_ms": the largest time between two
// ticks of a 1 ms timer on the window's thread, counting the time the thread
// ran or waited for something of its own, not the time it waited for a
// processor), beside the time one whole reading of the grown file takes
// ("whole_read_ms": what the window would be held up, had it read the file
// itself), timed in the same run. "ratio" is the first over the second.
// The lines are written by a thread of their own, paced by the ticks, so
// that a write the disk holds up does not count against the window.

#include "containers/L_GENList.h"
#include "foundation/L_INI.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"
#include "project/MonitorMeasurementFile.h"

#include "bench_support.h"
#include "bench_widgets_app.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr int Lines = 100000, PerTick = 1000;

// The largest gap between two ticks of a timer on the window's thread,
// counting the time the thread ran or waited for something of its own, but
// not the time it waited for a processor (the run delay of
// /proc/thread-self/schedstat; without it, the thread's processor time).
class TGapRecorder {
public:
    TGapRecorder()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FLast = Now();
        FTimer.start(1);
    }
    void Stop() { FTimer.stop(); }
    double Largest() const { return FLargest; }

private:
    // Seconds that count: the wall clock less the run delay, or processor time.
    static double Now()
    {
        std::ifstream Stat("/proc/thread-self/schedstat");
        long long Run = 0, Delay = 0;
        if (Stat >> Run >> Delay) {
            const auto Wall = std::chrono::steady_clock::now().time_since_epoch();
            return std::chrono::duration<double>(Wall).count() - double(Delay) * 1e-9;
        }
        timespec T{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
        return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
    }
    void Tick()
    {
        const double At = Now();
        FLargest = std::max(FLargest, At - FLast);
        FLast = At;
    }

    QTimer FTimer;
    double FLast = 0, FLargest = 0;
};

// One measurement "A1" and the monitor's settings in the user's INI file.
struct TScene {
    QTemporaryDir Folder;
    QString FileName = Folder.filePath(QStringLiteral("levels.txt"));
    std::unique_ptr<TMeasurementED> Meas = std::make_unique<TMeasurementED>(1);
    TIDObjectList Items{false};

    TScene()
    {
        EnsureWidgetsApp();
        ResetProjectUnitDefs();
        ActiveUnitDefIndex = 0;
        Meas->SetShortName(QStringLiteral("A1"));
        Items.AddData(Meas->ElementId(), Meas.get());
        TIniFiles Ini;
        Ini.WriteString("Monitor", "MonitorFile", wifU, FileName);
        Ini.WriteString("Monitor", "NameColumn", wifU, "Namn");
        Ini.WriteString("Monitor", "IndicatorColumn", wifU, "laeq");
    }
    double Level() const { return Meas->GetMeasuredValue().FValues[0]; }
    void SetLevel(double AValue)
    {
        TMeasurementRec V = Meas->GetMeasuredValue();
        V.FValues[0] = AValue;
        Meas->SetMeasuredValue(V);
    }
    // Runs the window's event loop until the level of "A1" is 83.4, or
    // until AFailed tells that the line will never come.
    void WaitForTheLastLine(const std::atomic<bool>& AFailed) const
    {
        while (Level() != 83.4 && !AFailed)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
};

QByteArray Batch(int ABatch)
{
    QByteArray Text;
    for (int I = ABatch * PerTick; I < (ABatch + 1) * PerTick; ++I)
        Text += I + 1 == Lines ? QByteArray("A1;83.4\n")
                               : "P" + QByteArray::number(I) + ";" + QByteArray::number(I % 90) + "\n";
    return Text;
}

// Follows the growing file; the largest gap of the window in seconds, or -1
// when the file could not be written.
double FollowGrowingFile(TScene& S)
{
    {
        QFile File(S.FileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write("Namn;LAeq\n") < 0)
            return -1;
    }
    S.SetLevel(50);
    TMonitorMeasurementFile Monitor(&S.Items, {});
    Monitor.StartWatching();
    std::atomic<int> Ticks{0};
    std::atomic<bool> WriteFailed{false};
    std::thread Writer([&] {
        QFile File(S.FileName);
        bool bOk = File.open(QIODevice::Append);
        for (int B = 0; bOk && B < Lines / PerTick; ++B) {
            for (int Seen = Ticks.load(); Seen <= B; Seen = Ticks.load())
                Ticks.wait(Seen);
            const QByteArray Text = Batch(B);
            bOk = File.write(Text) == Text.size() && File.flush();
        }
        WriteFailed = !bOk;
    });
    QTimer Pacer;
    QObject::connect(&Pacer, &QTimer::timeout, [&] {
        ++Ticks;
        Ticks.notify_one();
    });
    TGapRecorder Gaps;
    Pacer.start(1);
    S.WaitForTheLastLine(WriteFailed);
    Gaps.Stop();
    Pacer.stop();
    Writer.join();
    Monitor.StopWatching();
    return WriteFailed ? -1 : Gaps.Largest();
}

// One whole reading of the grown file by a monitor of its own, from the
// change to its levels written, in seconds.
double WholeReading(TScene& S)
{
    S.SetLevel(50);
    TMonitorMeasurementFile Monitor(&S.Items, {});
    const std::atomic<bool> Never{false};
    return SecondsOf([&] {
        Monitor.FileChanged(foModified, S.FileName, QString());
        S.WaitForTheLastLine(Never);
        return S.Level();
    });
}

void BM_FollowGrowingFile(benchmark::State& state)
{
    TScene S;
    double Largest = 0, Whole = 0;
    int Runs = 0;
    for (auto _ : state) {
        const double Gap = FollowGrowingFile(S);
        if (Gap < 0) {
            state.SkipWithError("the logger's file could not be written");
            break;
        }
        Largest = std::max(Largest, Gap);
        Whole += WholeReading(S);
        ++Runs;
        state.SetIterationTime(Gap);
    }
    if (Runs == 0)
        return;
    Whole /= Runs;
    state.counters["largest_gap_ms"] = Largest * 1000;
    state.counters["whole_read_ms"] = Whole * 1000;
    state.counters["ratio"] = Largest / Whole;
}
BENCHMARK(BM_FollowGrowingFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
