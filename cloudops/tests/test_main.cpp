#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "brevane/logger.h"
#include "test_support.h"

namespace {

// Runs the tests inside a fresh folder, so the files they write and the library's log folder
// stay out of the build tree.
class ScratchFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cloudops-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        ::setenv(cloudops_test::kChildFolder, folder_.c_str(), 1);
        // The first log line of the process also announces the file on standard output; get
        // it out of the way of the tests that read standard output.
        brevane::BrevaneLogger::log(1, 1, "cloudops tests");
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// The child process of a death test starts where the program was started; it works in the
// folder this names instead, where its parent reads what it left.
bool deathTestChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool child = deathTestChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const char* folder = std::getenv(cloudops_test::kChildFolder);
    if (child && folder)
        std::filesystem::current_path(folder);
    else
        ::testing::AddGlobalTestEnvironment(new ScratchFolder);
    return RUN_ALL_TESTS();
}
