#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace cloudops_test {

// Runs each test of a fixture in a fresh folder of its own below the working directory, so the
// files a test finds afterwards are the ones it wrote.
class InScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::current_path() / "scratch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(pattern);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace cloudops_test
