// Binary streamer throughput: write and read back 10^6 Doubles and 10^5
// strings through a memory stream, with QDataStream and a plain memcpy of the
// same bytes as baselines measured in the same run (counters vs_*).

#include "foundation/L_BinStreamer.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Round-trips 10^6 doubles and 10^5 strings through a QBuffer, with the custom streamer, with
// QDataStream, and with raw memcpy. Doubles and Strings build their data once, in function-local
// statics. Each round trip writes everything, rewinds, and reads it all back through the same
// stream object. It returns a sum or a total length, so the work has a result that DoNotOptimize
// keeps. Seconds times a function averaged over several runs. The streamer benchmarks call it
// after their timed loop to compute the vs_* ratios.
constexpr int DoubleCount = 1000000;
constexpr int StringCount = 100000;

const std::vector<double>& Doubles()
{
    // The lambda runs on the first call only, so building the data falls into the first timed
    // iteration that touches it.
    static const std::vector<double> values = [] {
        std::vector<double> v(DoubleCount);
        for (int i = 0; i < DoubleCount; ++i)
            v[i] = i * 0.37 - 12345.5;
        return v;
    }();
    return values;
}

const QStringList& Strings()
{
    static const QStringList values = [] {
        QStringList v;
        for (int i = 0; i < StringCount; ++i)
            v.append(QStringLiteral("Mätpunkt %1 vid maskin").arg(i));
        return v;
    }();
    return values;
}

double StreamerDoubles()
{
    QByteArray bytes;
    // Reserves 8 bytes per double so the array does not reallocate during the write loop.
    bytes.reserve(DoubleCount * 8);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TBinaryStreamer streamer(&buffer);
    for (double d : Doubles())
        streamer.SetStreamDouble(d);
    // Writing leaves the position at the end, so reads without this seek would find no data.
    buffer.seek(0);
    double sum = 0;
    for (int i = 0; i < DoubleCount; ++i)
        sum += streamer.GetStreamDouble();
    return sum;
}

double DataStreamDoubles()
{
    QByteArray bytes;
    bytes.reserve(DoubleCount * 8);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    QDataStream stream(&buffer);
    // QDataStream defaults to big-endian; little-endian matches the byte layout the memcpy
    // baseline copies on a little-endian host.
    stream.setByteOrder(QDataStream::LittleEndian);
    for (double d : Doubles())
        stream << d;
    buffer.seek(0);
    double sum = 0;
    for (int i = 0; i < DoubleCount; ++i) {
        double d;
        stream >> d;
        sum += d;
    }
    return sum;
}

double MemcpyDoubles()
{
    const std::vector<double>& values = Doubles();
    std::vector<char> bytes(values.size() * 8);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(bytes.data() + 8 * i, &values[i], 8);
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        double d;
        std::memcpy(&d, bytes.data() + 8 * i, 8);
        sum += d;
    }
    return sum;
}

qsizetype StreamerStrings()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    TBinaryStreamer streamer(&buffer);
    for (const QString& s : Strings())
        streamer.SetStreamString(s);
    buffer.seek(0);
    qsizetype total = 0;
    for (int i = 0; i < StringCount; ++i)
        total += streamer.GetStreamString().size();
    return total;
}

qsizetype DataStreamStrings()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    QDataStream stream(&buffer);
    stream.setByteOrder(QDataStream::LittleEndian);
    for (const QString& s : Strings())
        stream << s;
    buffer.seek(0);
    qsizetype total = 0;
    for (int i = 0; i < StringCount; ++i) {
        QString s;
        stream >> s;
        total += s.size();
    }
    return total;
}

template <class F>
double Seconds(F AFunction, int ARepeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ARepeats; ++i)
        benchmark::DoNotOptimize(AFunction());
    // Returns the mean per call; for example, 3 runs taking 0.3 s in total give 0.1 s.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / ARepeats;
}

void BM_StreamerDoubles(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamerDoubles());
    const double streamer = Seconds(StreamerDoubles, 3);
    // A ratio above 1 means the streamer is slower; for example, 30 ms over 20 ms gives 1.5.
    state.counters["vs_QDataStream"] = streamer / Seconds(DataStreamDoubles, 3);
    state.counters["vs_memcpy"] = streamer / Seconds(MemcpyDoubles, 3);
}
BENCHMARK(BM_StreamerDoubles)->Unit(benchmark::kMillisecond);

void BM_QDataStreamDoubles(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DataStreamDoubles());
}
BENCHMARK(BM_QDataStreamDoubles)->Unit(benchmark::kMillisecond);

void BM_MemcpyDoubles(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MemcpyDoubles());
}
BENCHMARK(BM_MemcpyDoubles)->Unit(benchmark::kMillisecond);

void BM_StreamerStrings(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamerStrings());
    // Both timings run after the state loop ends, so they add nothing to the reported iteration
    // time.
    state.counters["vs_QDataStream"] = Seconds(StreamerStrings, 3) / Seconds(DataStreamStrings, 3);
}
BENCHMARK(BM_StreamerStrings)->Unit(benchmark::kMillisecond);

void BM_QDataStreamStrings(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DataStreamStrings());
}
BENCHMARK(BM_QDataStreamStrings)->Unit(benchmark::kMillisecond);

} // namespace
