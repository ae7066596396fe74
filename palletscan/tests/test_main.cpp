#include <mutex>

#include <gtest/gtest.h>
#ifdef QZ_TSAN_BUILD
#include <opencv2/core.hpp>
#endif

#include "log.h"
#include "test_support.h"

namespace qzpl_test {

namespace {

std::mutex g_mutex;  // guards g_lines
std::vector<LogEntry> g_lines;

void tap(int level, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({level, text});
}

// Runs the tests inside a fresh folder (no settings files, the log file out of the build tree)
// and records every line the library logs.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        writeFile("logconfig.json", R"({"filename": "palletscan-unit.log"})");
        qzpl::setLogTap(tap);
        // The first line of the process also names the log file on standard output; get it
        // out of the way of the tests that read standard output.
        qzpl::logLine(qzpl::kInfo, "palletscan tests");
    }
    void TearDown() override
    {
        qzpl::setLogTap(nullptr);
        std::filesystem::current_path(previous_);
    }

private:
    ScratchDir dir_{"qzpl-unit"};
    std::filesystem::path previous_;
};

// Every test starts with an empty record.
class ClearLog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { clearLog(); }
};

}  // namespace

const std::vector<LogEntry>& loggedLines()
{
    return g_lines;
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

int countLogged(int level, const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int n = 0;
    for (const LogEntry& line : g_lines)
        n += line.level == level && line.text.rfind(prefix, 0) == 0;
    return n;
}

std::string logDump()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string out;
    for (const LogEntry& line : g_lines)
        out += "  [" + std::to_string(line.level) + "] " + line.text + "\n";
    return out;
}

}  // namespace qzpl_test

#ifdef QZ_TSAN_BUILD
// ThreadSanitizer sees only instrumented code. OpenNI2 (loaded with PCL's I/O library) unlocks
// a mutex it never locked while it loads, GDAL (behind OpenCV's image reader) takes two of its
// mutexes in either order on one thread, and OpenCV's parallel loops run on an uninstrumented
// thread pool whose joins it cannot see: the first two are suppressed, the loops run sequentially.
// The hook must be visible for the runtime to find it in the executable.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libOpenNI2.so\n"
           "mutex:libOpenNI2.so\n"
           "deadlock:libgdal.so\n";
}
#endif

int main(int argc, char** argv)
{
#ifdef QZ_TSAN_BUILD
    cv::setNumThreads(0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qzpl_test::Environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new qzpl_test::ClearLog);
    return RUN_ALL_TESTS();
}
