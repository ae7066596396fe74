// QZPL_LocatePallet on 640 x 480 synthetic frames, as a forklift application calls it once per
// camera frame: on one core (the process pinned to one CPU, OpenCV's loop on one worker) and
// on every core. Each frame (QZPL_SetInputCloud and QZPL_LocatePallet) is timed on its own;
// the counters give the median and the 95th percentile of those times. Runs in a scratch
// working folder, where the archive and the log go. Before the cases, the first frame of the
// process is timed once and printed.
#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "palletscan/qzpl_api.h"
#include "scene_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kParameters = R"({"ground_y":500})";

qzpl_test::Imperfections sensor(unsigned seed = 1)
{
    qzpl_test::Imperfections s;
    s.noise_sigma_mm = 2.f;
    s.missing_fraction = 0.02f;
    s.seed = seed;
    return s;
}

// The three-leg pallet with its deck, its front face at the given distance.
qzpl_test::Scene palletAt(float faceZ, float yawDeg = 0.f)
{
    qzpl_test::PalletShape shape;
    shape.face_z = faceZ;
    qzpl_test::Scene scene = qzpl_test::palletScene(shape);
    scene.yaw_deg = yawDeg;
    return scene;
}

// A case: one frame, or a stream of frames given in turn.
struct Case {
    std::string name;
    std::vector<cv::Mat> frames;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> made = [] {
        std::vector<Case> c;
        c.push_back({"three_legs", {qzpl_test::renderXyz(qzpl_test::threeLegScene(true), {}, sensor())}});
        c.push_back({"no_deck", {qzpl_test::renderXyz(qzpl_test::threeLegScene(false), {}, sensor())}});
        c.push_back({"three_legs_yaw8", {qzpl_test::renderXyz(palletAt(2000.f, 8.f), {}, sensor())}});
        for (const float d : {1200.f, 1500.f, 2000.f, 2500.f})
            c.push_back({"pallet_" + std::to_string(static_cast<int>(d)) + "mm",
                         {qzpl_test::renderXyz(palletAt(d), {}, sensor())}});
        // Driving up to the pallet: 3.0 m to 1.3 m in 50 mm steps, a little yaw, fresh noise.
        Case approach{"approach_3000_to_1300mm", {}};
        for (int i = 0; i <= 34; ++i)
            approach.frames.push_back(qzpl_test::renderXyz(palletAt(3000.f - 50.f * static_cast<float>(i),
                                                                    static_cast<float>(i % 7) - 3.f),
                                                           {}, sensor(static_cast<unsigned>(i + 1))));
        c.push_back(std::move(approach));
        // A wall 600 mm behind the pallet across the whole view, from the ground up: the leg
        // slice crosses it.
        qzpl_test::Scene wall = palletAt(1800.f);
        wall.boxes.push_back({{-3000.f, -500.f, 2400.f}, {3000.f, 500.f, 2500.f}});
        c.push_back({"wall_behind_legs", {qzpl_test::renderXyz(wall, {}, sensor())}});
        return c;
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

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process, ms: on one core the frame's time without the time other
// processes of a busy machine took from it.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct FrameTime {
    double wall_ms;
    double cpu_ms;
};

// The frame's times, the status in status.
FrameTime locateOnce(const cv::Mat& xyz, QzplHandle handle, int32_t& status)
{
    static QzPalletPose pose;
    const double cpu = processCpuMs();
    const Clock::time_point start = Clock::now();
    QZPL_SetInputCloud(xyz.ptr<float>(), xyz.cols, xyz.rows, handle);
    status = QZPL_LocatePallet(&pose, handle);
    benchmark::DoNotOptimize(status);
    return {msSince(start), processCpuMs() - cpu};
}

double percentile(std::vector<double> times, double p)
{
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    const std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1) + 0.5);
    return times[std::min(rank, times.size() - 1)];
}

void setCores(benchmark::State& state, bool oneCore)
{
    if (oneCore)
        cpus().one();
    cv::setNumThreads(oneCore ? 1 : cpus().count());
    state.SetLabel(oneCore ? "1 core" : "all cores");
}

// Wall-clock median and 95th percentile, and the same of the process's CPU time.
void report(benchmark::State& state, const std::vector<FrameTime>& times, const std::string& label)
{
    std::vector<double> wall, cpu;
    for (const FrameTime& t : times) {
        wall.push_back(t.wall_ms);
        cpu.push_back(t.cpu_ms);
    }
    state.counters["median_ms"] = percentile(wall, 0.5);
    state.counters["p95_ms"] = percentile(wall, 0.95);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.SetLabel(label);
}

// Arguments: case number, 1 for one core or 0 for every core. One warm locator; the frames of
// the case are given in turn, once before the timing starts.
void BM_LocatePallet(benchmark::State& state)
{
    const Case& c = cases()[static_cast<std::size_t>(state.range(0))];
    const bool oneCore = state.range(1) == 1;
    setCores(state, oneCore);
    QzplHandle handle = QZPL_CreateLocator();
    QZPL_SetParameters(kParameters, nullptr, handle);
    int32_t status = 0;
    for (const cv::Mat& frame : c.frames)
        locateOnce(frame, handle, status);
    std::vector<FrameTime> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const FrameTime t = locateOnce(c.frames[next], handle, status);
        state.SetIterationTime(t.wall_ms / 1000.0);
        times.push_back(t);
        next = (next + 1) % c.frames.size();
    }
    QZPL_DestroyLocator(&handle);
    cpus().every();
    report(state, times, c.name + (oneCore ? ", 1 core" : ", all cores") + ", status " + std::to_string(status));
}

// The first frame of a new locator in a process that has run others; the creation is not timed.
// Argument: 1 for one core or 0 for every core.
void BM_FirstFrameOfNewLocator(benchmark::State& state)
{
    const cv::Mat& frame = cases()[0].frames[0];
    const bool oneCore = state.range(0) == 1;
    setCores(state, oneCore);
    std::vector<FrameTime> times;
    int32_t status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QzplHandle handle = QZPL_CreateLocator();
        QZPL_SetParameters(kParameters, nullptr, handle);
        state.ResumeTiming();
        const FrameTime t = locateOnce(frame, handle, status);
        state.SetIterationTime(t.wall_ms / 1000.0);
        times.push_back(t);
        QZPL_DestroyLocator(&handle);
    }
    cpus().every();
    report(state, times, std::string("three_legs") + (oneCore ? ", 1 core" : ", all cores") + ", status " +
                             std::to_string(status));
}

void registerCases()
{
    // Every core first: once OpenCV's TBB pool has been limited to one thread, a later request
    // for more workers is ignored.
    for (const int oneCore : {0, 1}) {
        for (std::size_t i = 0; i < cases().size(); ++i)
            benchmark::RegisterBenchmark("BM_LocatePallet", BM_LocatePallet)
                ->Args({static_cast<int64_t>(i), oneCore})
                ->ArgNames({"case", "one_core"})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(cases()[i].frames.size() > 1 ? 140 : 100);
        benchmark::RegisterBenchmark("BM_FirstFrameOfNewLocator", BM_FirstFrameOfNewLocator)
            ->Args({oneCore})
            ->ArgNames({"one_core"})
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(30);
    }
}

// The creation and the first frame of the first locator of the process.
void timeProcessFirstFrame()
{
    const cv::Mat& frame = cases()[0].frames[0];
    const Clock::time_point start = Clock::now();
    QzplHandle handle = QZPL_CreateLocator();
    QZPL_SetParameters(kParameters, nullptr, handle);
    const double created = msSince(start);
    int32_t status = 0;
    const double first = locateOnce(frame, handle, status).wall_ms;
    const double second = locateOnce(frame, handle, status).wall_ms;
    QZPL_DestroyLocator(&handle);
    std::printf("process's first locator: creation %.2f ms, first frame %.2f ms, second frame %.2f ms\n", created,
                first, second);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "qzpl-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    cases();
    timeProcessFirstFrame();
    benchmark::Initialize(&argc, argv);
    registerCases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
