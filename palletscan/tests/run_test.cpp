// One run of the locator: the search lines, the status it leaves, the frame index, the local
// result image and the rate report.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "palletscan/point_set_locator.h"
#include "test_support.h"

using qzpl_test::countLogged;
using qzpl_test::logDump;

namespace {

// The values of the "change to new search line: " lines, in the order logged.
std::vector<int> changedLines()
{
    std::vector<int> lines;
    const std::string prefix = "change to new search line: ";
    for (const qzpl_test::LogEntry& e : qzpl_test::loggedLines())
        if (e.level == qzpl::kWarning && e.text.rfind(prefix, 0) == 0)
            lines.push_back(std::stoi(e.text.substr(prefix.size())));
    return lines;
}

class Run : public ::testing::Test {
protected:
    qzpl_test::InScratchDir dir_;
};

}  // namespace

// Without a frame every line fails, so every line of the list is tried.
TEST_F(Run, SearchLines)
{
    struct Case {
        const char* name;
        const char* parameters;
        int multi;  // the "Multi search times: " value, 0 for no such line
        std::vector<int> changed;
    };
    const Case cases[] = {
        {"defaults: scan range below the cutting height", "{}", 0, {}},
        {"two steps", R"({"ground_y":-100,"cutting_height":55,"scan_range":120})", 5, {-155, -45, -210, 10}},
        {"scan range 110", R"({"ground_y":-100,"scan_range":110})", 5, {-155, -45, -210, 10}},
        {"ten cutting heights stop at nine steps", R"({"ground_y":0,"cutting_height":10,"scan_range":100})", 19,
         {-10, 10, -20, 20, -30, 30, -40, 40, -50, 50, -60, 60, -70, 70, -80, 80, -90, 90}},
        {"negative scan range below the cutting height", R"({"scan_range":-120})", 0, {}},
        {"cutting height 0 repeats the line", R"({"cutting_height":0,"scan_range":0})", 19, {}},
    };
    for (const Case& c : cases) {
        PointSetLocator locator;
        locator.updatePara(c.parameters);
        const int ground = locator.getGroundY();
        qzpl_test::clearLog();
        locator.run();
        EXPECT_EQ(countLogged(qzpl::kCritical, "Multi search times: "), c.multi ? 1 : 0) << c.name;
        if (c.multi) {
            EXPECT_EQ(countLogged(qzpl::kCritical, "Multi search times: " + std::to_string(c.multi)), 1) << c.name;
        }
        EXPECT_EQ(changedLines(), c.changed) << c.name;
        // One detection per line.
        EXPECT_EQ(countLogged(qzpl::kInfo, "Invalid input xyz PALLET_ERROR_NODATA!"), c.multi ? c.multi : 1) << c.name;
        EXPECT_EQ(locator.getGroundY(), ground) << c.name;
        EXPECT_EQ(locator.getAlgResult(), -1) << c.name;
    }
}

TEST_F(Run, FailedRunMarksTheLocalImageAndCountsTheFrame)
{
    PointSetLocator locator;
    const unsigned int before = PalletLocator::total_idx_;
    qzpl_test::clearLog();
    locator.run();
    EXPECT_EQ(PalletLocator::total_idx_, before + 1);
    EXPECT_EQ(countLogged(qzpl::kInfo, ">>> start to detect. dlevel=0"), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kDebug, "Not Found! RET=-1. Time: "), 1) << logDump();
    EXPECT_EQ(countLogged(qzpl::kInfo, "final total run: (ms) "), 1) << logDump();
    const std::regex notFound("Not Found! RET=-1\\. Time: [0-9.e-]+ IDX: " + std::to_string(before));
    bool matched = false;
    for (const qzpl_test::LogEntry& e : qzpl_test::loggedLines())
        matched = matched || std::regex_match(e.text, notFound);
    EXPECT_TRUE(matched) << logDump();

    // "Failed: err=-1" in the top rows of the local image, nothing below them.
    const cv::Mat local = locator.getResultLocal();
    ASSERT_EQ(local.size(), cv::Size(256, 32));
    const cv::Mat textRows = local(cv::Rect(0, 0, 256, 16)).reshape(1);
    EXPECT_GT(cv::countNonZero(textRows != 0), 0);
    EXPECT_EQ(cv::countNonZero(local(cv::Rect(0, 16, 256, 16)).reshape(1) != 0), 0);
}

TEST_F(Run, BadGroundLine)
{
    PointSetLocator locator;
    locator.setInput(cv::Mat(480, 640, CV_32FC3, cv::Scalar(0, 0, 2000)));
    locator.updatePara(R"({"ground_y":-301})");
    qzpl_test::clearLog();
    locator.run();
    EXPECT_EQ(locator.getAlgResult(), -4);
    EXPECT_EQ(countLogged(qzpl::kWarning, "Cannot locate the ground! ground_y = -301"), 1) << logDump();
}

// The rate is reported on frame indices that are multiples of 60, from the second such index on.
TEST_F(Run, RateReport)
{
    PointSetLocator locator;
    while (PalletLocator::total_idx_ % 60 != 0)
        locator.run();
    qzpl_test::clearLog();
    for (int i = 0; i < 121; ++i)
        locator.run();
    EXPECT_EQ(countLogged(qzpl::kDebug, "Delta=60; time: "), 2) << logDump();
}
