/*
 * Checks brevane::removeOutlierByRad, which filters an XYZ cloud in place by radius neighbour
 * count, returns the same pointer, and prints a one-line summary of the sizes before and after.
 * Given a diagnostic path, it also writes an RGB PCD file and prints a save line. In that file the
 * kept points are grey (222, 222, 222) and the removed ones red (201, 20, 20). The helpers build
 * XYZ clouds from vectors or from the shared blob fixture, and they name scratch files in the
 * system temp directory.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>

#include "brevane/outlier_removal.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;

std::shared_ptr<CloudXyz> xyzCloudOf(const std::vector<Eigen::Vector3f>& points)
{
    auto cloud = std::make_shared<CloudXyz>();
    for (const Eigen::Vector3f& v : points)
        cloud->push_back(pcl::PointXYZ(v.x(), v.y(), v.z()));
    return cloud;
}

// Two tight blobs and some scattered points for the radius filter.
std::shared_ptr<CloudXyz> blobsXyz(int points, unsigned seed)
{
    auto cloud = std::make_shared<CloudXyz>();
    // copyPointCloud keeps only the coordinates when going from the RGB fixture to XYZ.
    pcl::copyPointCloud(*blobs(points, seed), *cloud);
    return cloud;
}

std::string scratchPath(const std::string& name)
{
    // The fixed prefix keeps these scratch files apart from other files in the temp directory.
    return (std::filesystem::temp_directory_path() / ("cloudops_simple_" + name)).string();
}

}  // namespace

TEST(RemoveOutlierByRad, FiltersInPlaceAndCountsWhatItRemoved)
{
    auto cloud = blobsXyz(2000, 5);
    const CloudXyz original = *cloud;
    // A diagnostic path that is empty or ends in upper case writes nothing.
    for (const std::string& path : {std::string(), scratchPath("upper.PCD")}) {
        auto copy = std::make_shared<CloudXyz>(original);
        testing::internal::CaptureStdout();
        const auto result = brevane::removeOutlierByRad(copy, 0.1f, 3, path);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The result is the very shared_ptr that was passed in, not a new cloud.
        EXPECT_EQ(result, copy);
        EXPECT_LT(copy->size(), original.size());
        EXPECT_GT(copy->size(), 0u);
        EXPECT_EQ(copy->height, 1u);
        // After filtering, the cloud is unorganized: a single row whose width is its size.
        EXPECT_EQ(copy->width, copy->size());
        char line[128];
        // The summary must match this format exactly, with 2000 as the input size and the removed
        // count derived from the kept count.
        std::snprintf(line, sizeof line, "Remove Size: 2000 - > %d. Noised points: %d\n", int(copy->size()),
                      int(2000 - copy->size()));
        EXPECT_EQ(printed, line);
        if (!path.empty()) {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST(RemoveOutlierByRad, WritesKeptGreyAndRemovedRed)
{
    // Three points close together and one far away; at least one neighbour each.
    auto cloud = xyzCloudOf({{0, 0, 0}, {0.05f, 0, 0}, {0, 0.05f, 0}, {5, 5, 5}});
    const std::string path = scratchPath("diagnostic.pcd");
    // Removing any stale file first makes the later load prove that this call wrote it.
    std::filesystem::remove(path);
    testing::internal::CaptureStdout();
    // With radius 0.1 and minimum 1, the three points at most about 0.07 apart keep each other and
    // the point at (5, 5, 5) goes.
    brevane::removeOutlierByRad(cloud, 0.1f, 1, path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remove Size: 4 - > 3. Noised points: 1\n::[Save] PCD at [" + path + "]. PTS [4]\n");
    CloudRgb saved;
    ASSERT_EQ(pcl::io::loadPCDFile(path, saved), 0);
    ASSERT_EQ(saved.size(), 4u);
    // Here the kept points come first in their input order, followed by the removed one.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[i].getVector3fMap(), (*cloud)[i].getVector3fMap());
        EXPECT_EQ(std::vector<int>({saved[i].r, saved[i].g, saved[i].b}), std::vector<int>({222, 222, 222}));
    }
    EXPECT_EQ(saved[3].getVector3fMap(), Eigen::Vector3f(5, 5, 5));
    EXPECT_EQ(std::vector<int>({saved[3].r, saved[3].g, saved[3].b}), std::vector<int>({201, 20, 20}));

    // A cloud that loses every point still leaves the removed points in the file.
    auto lonely = xyzCloudOf({{0, 0, 0}, {1, 0, 0}});
    testing::internal::CaptureStdout();
    brevane::removeOutlierByRad(lonely, 0.1f, 1, path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remove Size: 2 - > 0. Noised points: 2\n::[Save] PCD at [" + path + "]. PTS [2]\n");
    EXPECT_TRUE(lonely->empty());
    ASSERT_EQ(pcl::io::loadPCDFile(path, saved), 0);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].r, 201);

    // Nothing at all: announced, not written.
    std::filesystem::remove(path);
    testing::internal::CaptureStdout();
    // An empty input still prints the summary, then an empty-cloud message instead of a save, and
    // no file appears.
    brevane::removeOutlierByRad(std::make_shared<CloudXyz>(), 0.1f, 1, path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remove Size: 0 - > 0. Noised points: 0\n::[Save] Empty Cloud for " + path + ".\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}
