// A calculation of the generated hall cancelled at moments across its whole
// length (in the meshes, the islands and every part of the border lines)
// ends soon: the worker spends little processor time after the cancel. The
// worker's own processor clock is read, so that a busy machine does not
// count; the wait is for the worker to end, bounded only against a hang.
#include "calc/workplace/ContourRunner.h"

#include "bench/bench_hall.h"
#include "geometry/L_TriangleMesh.h"
#include "contour_test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>

using namespace wptest;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
#else
constexpr bool SanitizedBuild = false;
#endif

// The processor clock of the worker, taken when it starts on the first
// work area.
struct TCancelWorkerClock {
    std::atomic<bool> Known{false};
    clockid_t Id{};

    // The worker's processor time in seconds; false once the worker is gone.
    bool Read(double& ASeconds) const
    {
        timespec T{};
        if (!Known.load() || clock_gettime(Id, &T) != 0)
            return false;
        ASeconds = double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
        return true;
    }
};

class TCancelClockGenerator : public TContourGenerator {
public:
    TCancelClockGenerator(const TQIRModelElements& AModel, TCancelWorkerClock& AClock)
        : TContourGenerator(AModel), FClock(AClock)
    {
    }

protected:
    std::unique_ptr<TTriangleMesh> CreateAreaMesh(TAreaUnifier& AArea) override
    {
        if (!FClock.Known.load()) {
            pthread_getcpuclockid(pthread_self(), &FClock.Id);
            FClock.Known.store(true);
        }
        return TContourGenerator::CreateAreaMesh(AArea);
    }

private:
    TCancelWorkerClock& FClock;
};

// One test per moment of progress, so that they run side by side.
class ContourCancel : public ::testing::TestWithParam<double> {};

TEST_P(ContourCancel, HallWorkerEndsSoonAfterACancelAtAnyStep)
{
    EnsureCoreApp();
    benchhall::TScene& S = benchhall::Hall();
    // Far above the longest stretch between two polls: some 40 ms of
    // processor time, 200 ms under the address sanitizer (one clipping of
    // the islands step). Processor time of the worker, which a busy machine
    // does not add to: the most seen after a cancel under the address
    // sanitizer at a load of twice the cores was 3 ms.
    constexpr double Bound = SanitizedBuild ? 1.5 : 0.3;
    const double At = GetParam();
    TCancelWorkerClock Clock;
    TContourRunner R;
    int Completed = 0;
    R.OnComplete = [&](quint64, TContourGenerator&) { ++Completed; };
    R.OnFailed = [&](quint64, const QString& Msg) { ADD_FAILURE() << Msg.toStdString(); };
    auto G = std::make_unique<TCancelClockGenerator>(S.Model, Clock);
    G->Initialize(1.2, S.Settings);
    // Every step on the worker, whose clock is read: the helper threads of
    // the steps poll the same tests.
    G->SetThreads(1);
    R.Start(std::move(G));
    ASSERT_TRUE(ProcessUntil([&] { return R.Progress() >= At || R.Workers() == 0; }));
    double Start = 0;
    if (R.Workers() == 0 || !Clock.Read(Start)) {
        ADD_FAILURE() << "the calculation ended before the moment";
        return;
    }
    R.Cancel();
    double Last = Start;
    ASSERT_TRUE(ProcessUntil([&] {
        Clock.Read(Last);
        return R.Workers() == 0;
    }));
    EXPECT_LT(Last - Start, Bound);
    EXPECT_EQ(Completed, 0);
}

// Progress: outlines to 10, the work areas' meshes and contours to 50,
// islands to 75, border line pieces 77, doubles 92, joining 102 of 100.
INSTANTIATE_TEST_SUITE_P(Moments, ContourCancel, ::testing::Values(12.0, 30.0, 49.0, 55.0, 70.0, 76.0, 80.0, 90.0, 95.0),
                         [](const ::testing::TestParamInfo<double>& I) {
                             return "At" + std::to_string(int(I.param));
                         });

} // namespace
