#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "brevane/logger.h"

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

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ScratchFolder);
    return RUN_ALL_TESTS();
}
