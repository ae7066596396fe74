/*
 * Checks brevane::estimateNormals against PCL's NormalEstimation run with the same neighbour
 * search, viewpoint and index selection, and checks both forms of brevane::normalFilter. The count
 * form writes the matching points to an output cloud and takes an angle limit around a direction.
 * The cloud form takes a band from a lower to an upper angle. In both forms the boolean argument
 * selects the points outside the test instead of inside, and a point with a NaN normal is never
 * selected either way.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>
#include <pcl/features/normal_3d.h>
#include <pcl/search/kdtree.h>

#include "brevane/normals.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

// Builds the reference result with a fresh kd-tree each call, so nothing is shared between the
// compared runs.
pcl::PointCloud<pcl::Normal> pclNormals(const std::shared_ptr<CloudRgb>& cloud, int k, double radius,
                                        const pcl::PointXYZ& viewpoint, const std::shared_ptr<pcl::PointIndices>& selection)
{
    pcl::NormalEstimation<pcl::PointXYZRGB, pcl::Normal> estimation;
    estimation.setInputCloud(cloud);
    estimation.setSearchMethod(std::make_shared<pcl::search::KdTree<pcl::PointXYZRGB>>());
    estimation.setViewPoint(viewpoint.x, viewpoint.y, viewpoint.z);
    // Only a non-null selection restricts the output, and PCL then returns one normal per entry of
    // the list, duplicates included.
    if (selection)
        estimation.setIndices(selection);
    // A positive k picks k-nearest search and anything else falls back to the radius, matching the
    // rule the tested function is expected to follow.
    k > 0 ? estimation.setKSearch(k) : estimation.setRadiusSearch(radius);
    pcl::PointCloud<pcl::Normal> normals;
    estimation.compute(normals);
    return normals;
}

void expectSameNormals(const pcl::PointCloud<pcl::Normal>& a, const pcl::PointCloud<pcl::Normal>& b)
{
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // PCL leaves a NaN normal where it cannot fit a plane; there only non-finiteness is
        // required of the other result.
        if (!std::isfinite(b[i].normal_x)) {
            EXPECT_FALSE(std::isfinite(a[i].normal_x));
            continue;
        }
        // isApprox is relative to the vectors' lengths, so for unit normals 1e-3 is roughly an
        // absolute tolerance; curvature is not compared.
        EXPECT_TRUE(a[i].getNormalVector3fMap().isApprox(b[i].getNormalVector3fMap(), 1e-3f)) << i;
    }
}

}  // namespace

// k wins over the radius; the radius is used when k is 0; neither gives no normals.
TEST(EstimateNormals, MatchPclForKAndRadiusSearchesAndSelections)
{
    auto cloud = blobs(800, 5);
    const pcl::PointXYZ viewpoint(5, 5, -10);
    auto some = std::make_shared<pcl::PointIndices>();
    // Unsorted and with index 3 twice, so order and duplicates must be kept as PCL keeps them.
    some->indices = {9, 3, 500, 3};
    // k = 10 with a radius of 0.5 must equal PCL's pure k-search, showing that the radius is
    // ignored.
    expectSameNormals(brevane::estimateNormals(cloud, 10, 0.5f, nullptr, nullptr, viewpoint),
                      pclNormals(cloud, 10, 0, viewpoint, nullptr));
    expectSameNormals(brevane::estimateNormals(cloud, 0, 0.5f, nullptr, nullptr, viewpoint),
                      pclNormals(cloud, 0, 0.5, viewpoint, nullptr));
    expectSameNormals(brevane::estimateNormals(cloud, 8, 0.f, some, nullptr, viewpoint),
                      pclNormals(cloud, 8, 0, viewpoint, some));
    EXPECT_TRUE(brevane::estimateNormals(cloud, 0, 0.f, nullptr, nullptr, viewpoint).empty());
    // A negative k with a NaN radius counts as giving neither setting.
    EXPECT_TRUE(brevane::estimateNormals(cloud, -3, kNaN, nullptr, nullptr, viewpoint).empty());

    // Normals face the viewpoint; a surface supplies the neighbours.
    auto plane = std::make_shared<CloudRgb>();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            plane->push_back(rgbPoint(i * 0.1f, j * 0.1f, 1));
    auto corner = std::make_shared<CloudRgb>();
    corner->push_back(rgbPoint(0.45f, 0.45f, 1));
    // The single query point borrows its neighbours from the plane at z = 1; with the viewpoint at
    // the origin, below the plane, the normal must point down.
    const auto below = brevane::estimateNormals(corner, 5, 0.f, nullptr, plane, pcl::PointXYZ(0, 0, 0));
    ASSERT_EQ(below.size(), 1u);
    EXPECT_NEAR(below[0].normal_z, -1.f, 1e-5f);
    // The same plane seen from z = 5 must give normals pointing up.
    EXPECT_NEAR(brevane::estimateNormals(plane, 5, 0.f, nullptr, nullptr, pcl::PointXYZ(0, 0, 5))[17].normal_z, 1.f,
                1e-5f);
}

TEST(NormalFilter, AngleLimitAndBand)
{
    auto cloud = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    auto normals = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    // With s = sqrt(0.5), (0, s, s) is a unit vector at 45 degrees to the z axis.
    const float s = std::sqrt(0.5f);
    normals->push_back(pcl::Normal(0, 0, 1));
    normals->push_back(pcl::Normal(1, 0, 0));
    normals->push_back(pcl::Normal(0, s, s));   // 45 degrees
    normals->push_back(pcl::Normal(0, 0, -1));  // 180 degrees: no sign folding
    normals->push_back(pcl::Normal(kNaN, kNaN, kNaN));

    CloudRgb output;
    // The direction (0, 0, 2) is not unit length; within 10 degrees of it only point 0 qualifies.
    EXPECT_EQ(brevane::normalFilter(cloud, normals, output, 10.f, Eigen::Vector3f(0, 0, 2), false), 1);
    EXPECT_EQ(output[0].x, 0.f);
    EXPECT_EQ(output.height, 1u);
    // Inverted, points 1, 2 and 3 are outside the limit, and point 4 with its NaN normal is
    // dropped.
    EXPECT_EQ(brevane::normalFilter(cloud, normals, output, 10.f, Eigen::Vector3f(0, 0, 2), true), 3);
    EXPECT_EQ(output[0].x, 1.f);
    EXPECT_EQ(output[2].x, 3.f);  // the point with the NaN normal passes neither test

    // The band from 40 to 90 degrees holds point 1 at 90 and point 2 at 45.
    EXPECT_EQ(brevane::normalFilter(cloud, normals, 40.f, 90.f, Eigen::Vector3f(0, 0, 1), false).size(), 2u);
    // Inverted, the band keeps point 0 at 0 degrees and point 3 at 180 degrees.
    EXPECT_EQ(brevane::normalFilter(cloud, normals, 40.f, 90.f, Eigen::Vector3f(0, 0, 1), true).size(), 2u);
    // A lower bound above the upper bound selects nothing, even inverted.
    EXPECT_TRUE(brevane::normalFilter(cloud, normals, 20.f, 10.f, Eigen::Vector3f(0, 0, 1), true).empty());

    // A normal parallel to the direction is within every limit even when the cosine rounds
    // beyond 1.
    auto tilted = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    const Eigen::Vector3f d = Eigen::Vector3f(0.3f, -0.7f, 0.2f).normalized();
    tilted->push_back(pcl::Normal(d.x(), d.y(), d.z()));
    // Scaling the direction by 1, 3 and 0.1 must not change the result, so its length does not
    // matter.
    for (float scale : {1.f, 3.f, 0.1f}) {
        EXPECT_EQ(brevane::normalFilter(cloud, tilted, output, 0.01f, d * scale, false), 1);
        EXPECT_EQ(brevane::normalFilter(cloud, tilted, 0.f, 0.f, d * scale, false).size(), 1u);
    }

    auto more = std::make_shared<pcl::PointCloud<pcl::Normal>>(*normals);
    more->push_back(pcl::Normal(0, 0, 1));
    // Six normals for five points must throw std::out_of_range.
    EXPECT_THROW(brevane::normalFilter(cloud, more, output, 10.f, Eigen::Vector3f(0, 0, 1), false), std::out_of_range);
}
