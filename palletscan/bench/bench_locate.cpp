// QZPL_LocatePallet on 640 x 480 synthetic frames, as a forklift application calls it once per
// camera frame: on one core (the process pinned to one CPU, OpenCV's loop on one worker) and
// on every core. Runs in a scratch working folder, where the archive and the log go.
#include <sched.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "palletscan/qzpl_api.h"
#include "scene_generator.h"

namespace {

struct Frame {
    const char* name;
    cv::Mat xyz;
};

const std::vector<Frame>& frames()
{
    static const std::vector<Frame> made = [] {
        qzpl_test::Imperfections sensor;
        sensor.noise_sigma_mm = 2.f;
        sensor.missing_fraction = 0.02f;
        std::vector<Frame> f;
        f.push_back({"three_legs", qzpl_test::renderXyz(qzpl_test::threeLegScene(true), {}, sensor)});
        f.push_back({"no_deck", qzpl_test::renderXyz(qzpl_test::threeLegScene(false), {}, sensor)});
        qzpl_test::Scene turned = qzpl_test::threeLegScene(true);
        turned.yaw_deg = 8.f;
        f.push_back({"three_legs_yaw8", qzpl_test::renderXyz(turned, {}, sensor)});
        return f;
    }();
    return made;
}

// Restricts the process to the first CPU it may use, or gives it back all of them.
class CpuSet {
public:
    CpuSet() { sched_getaffinity(0, sizeof all_, &all_); }
    void one()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &set);
                break;
            }
        sched_setaffinity(0, sizeof set, &set);
    }
    void every() { sched_setaffinity(0, sizeof all_, &all_); }
    int count() const { return CPU_COUNT(&all_); }

private:
    cpu_set_t all_;
};

CpuSet& cpus()
{
    static CpuSet set;
    return set;
}

// Arguments: frame number, 1 for one core or 0 for every core.
void BM_LocatePallet(benchmark::State& state)
{
    const Frame& frame = frames()[static_cast<std::size_t>(state.range(0))];
    const bool oneCore = state.range(1) == 1;
    if (oneCore)
        cpus().one();
    cv::setNumThreads(oneCore ? 1 : cpus().count());
    QzplHandle handle = QZPL_CreateLocator();
    QZPL_SetParameters(R"({"ground_y":500})", nullptr, handle);
    static QzPalletPose pose;
    int32_t status = 0;
    for (auto _ : state) {
        QZPL_SetInputCloud(frame.xyz.ptr<float>(), frame.xyz.cols, frame.xyz.rows, handle);
        status = QZPL_LocatePallet(&pose, handle);
        benchmark::DoNotOptimize(status);
    }
    QZPL_DestroyLocator(&handle);
    cpus().every();
    state.SetLabel(std::string(frame.name) + (oneCore ? ", 1 core" : ", all cores") + ", status " +
                   std::to_string(status));
}

}  // namespace

// Every core first: once OpenCV's TBB pool has been limited to one thread, a later request for
// more workers is ignored.
BENCHMARK(BM_LocatePallet)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->ArgNames({"frame", "one_core"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "qzpl-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    frames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
