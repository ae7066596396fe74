/*
 * Exercises the RANSAC-style extractors from sac_extraction on small clouds built with the
 * fixtures rgbPoint and cloudOf. The plane and line fits are checked for coefficient layout,
 * inlier counts, respect for an index selection and repeatable results. Empty inputs must clear
 * both outputs. extractNegativeIndices is checked in its two forms: the complement of a removed
 * index set, and the complement of every cluster but a chosen one.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "brevane/sac_extraction.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

TEST(ExtractPlane, PointsOfThePlaneZIsOneAreAllInliers)
{
    auto cloud = std::make_shared<CloudRgb>();
    // The grid is 20 × 15 = 300 points on z = 1, with x from -2 to 3.7 and y from 1 to 3.8.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j)
            cloud->push_back(rgbPoint(i * 0.3f - 2, j * 0.2f + 1, 1));
    pcl::PointIndices inliers;
    pcl::ModelCoefficients c;
    brevane::extractPlane(cloud, 0.01f, 0, inliers, c, nullptr);
    ASSERT_EQ(c.values.size(), 4u);
    // The coefficients are (a, b, c, d) of ax + by + cz + d = 0, so z = 1 needs |c| = 1, d = -c
    // and a = 0, whatever the sign.
    EXPECT_NEAR(std::fabs(c.values[2]), 1.f, 1e-5f);
    EXPECT_NEAR(c.values[3], -c.values[2], 1e-5f);
    EXPECT_NEAR(c.values[0], 0.f, 1e-5f);
    EXPECT_EQ(inliers.indices.size(), cloud->size());

    // The fit is repeatable and keeps to the selection.
    auto some = std::make_shared<pcl::PointIndices>();
    // All five chosen indices lie in 0..299 on the plane, so with a selection only those five come
    // back.
    some->indices = {4, 40, 90, 150, 299};
    pcl::PointIndices again;
    brevane::extractPlane(cloud, 0.01f, 200, again, c, some);
    EXPECT_EQ(again.indices.size(), 5u);

    // Nothing to fit: both outputs empty.
    brevane::extractPlane(std::make_shared<CloudRgb>(), 0.01f, 50, inliers, c, nullptr);
    EXPECT_TRUE(inliers.indices.empty());
    EXPECT_TRUE(c.values.empty());
    some->indices.clear();
    brevane::extractPlane(cloud, 0.01f, 50, inliers, c, some);
    EXPECT_TRUE(inliers.indices.empty());
    EXPECT_TRUE(c.values.empty());
}

TEST(ExtractLine, FindsTheLineAmongScatteredPointsRepeatably)
{
    auto cloud = std::make_shared<CloudRgb>();
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> scatter(-5.f, 5.f), noise(-0.005f, 0.005f);
    const Eigen::Vector3f start(1, 2, 3), direction = Eigen::Vector3f(1, 1, 0.5f).normalized();
    // The line has 200 points 0.02 apart with noise up to ±0.005 per axis. Every fourth step adds
    // a scattered point, 50 in all, for 250 points.
    for (int i = 0; i < 200; ++i) {
        const Eigen::Vector3f p = start + direction * (i * 0.02f) + Eigen::Vector3f(noise(rng), noise(rng), noise(rng));
        cloud->push_back(rgbPoint(p.x(), p.y(), p.z()));
        if (i % 4 == 0)
            cloud->push_back(rgbPoint(scatter(rng), scatter(rng), scatter(rng)));
    }
    pcl::PointIndices inliers, again;
    pcl::ModelCoefficients c, c2;
    brevane::extractLine(cloud, 0.02f, -5, inliers, c, nullptr);
    ASSERT_EQ(c.values.size(), 6u);
    // Coefficients 3 to 5 are the direction; taking the absolute cosine accepts either sign.
    EXPECT_NEAR(std::fabs(Eigen::Vector3f(c.values[3], c.values[4], c.values[5]).normalized().dot(direction)), 1.f,
                1e-4f);
    EXPECT_GE(inliers.indices.size(), 200u);
    // The 200 line points must all be inliers; up to three scattered points may fall within 0.02
    // of the line by chance.
    EXPECT_LE(inliers.indices.size(), 203u);
    // A second run on the same cloud must give the same indices and coefficients, value for value.
    brevane::extractLine(cloud, 0.02f, -5, again, c2, nullptr);
    EXPECT_EQ(inliers.indices, again.indices);
    EXPECT_EQ(c.values, c2.values);
}

TEST(ExtractNegativeIndices, ComplementOfARemovedSetOrOfOtherClusters)
{
    auto five = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    auto removed = std::make_shared<pcl::PointIndices>();
    removed->indices = {3, 1};
    // The removed list is unsorted, yet the complement comes back ascending.
    EXPECT_EQ(brevane::extractNegativeIndices(five, removed, nullptr), (std::vector<int>{0, 2, 4}));
    auto subset = std::make_shared<pcl::PointIndices>();
    subset->indices = {4, 3, 0};
    EXPECT_EQ(brevane::extractNegativeIndices(five, removed, subset), (std::vector<int>{0, 4}));
    // The subset is sorted in place, so the call changes the caller's indices.
    EXPECT_EQ(subset->indices, (std::vector<int>{0, 3, 4}));
    subset->indices = {4, 4, 0};
    // A repeated subset entry appears only once in the result.
    EXPECT_EQ(brevane::extractNegativeIndices(five, removed, subset), (std::vector<int>{0, 4}));

    EXPECT_EQ(brevane::extractNegativeIndices(five, std::make_shared<pcl::PointIndices>(), nullptr),
              (std::vector<int>{0, 1, 2, 3, 4}));
    // Six entries for five points, with 0 listed twice, make the result empty.
    removed->indices = {0, 1, 2, 3, 4, 0};  // more entries than points
    EXPECT_TRUE(brevane::extractNegativeIndices(five, removed, nullptr).empty());
    EXPECT_TRUE(brevane::extractNegativeIndices(five, nullptr, nullptr).empty());

    auto six = cloudOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    std::vector<pcl::PointIndices> clusters(3);
    clusters[0].indices = {1, 2};
    clusters[1].indices = {3};
    clusters[2].indices = {4};
    // Cluster 1 is kept and clusters 0 and 2 are removed: {1, 2, 4} leaves {0, 3, 5}.
    EXPECT_EQ(brevane::extractNegativeIndices(six, clusters, 1, nullptr), (std::vector<int>{0, 3, 5}));
    // Index 9 names no cluster, so every cluster is removed and only {0, 5} remain.
    EXPECT_EQ(brevane::extractNegativeIndices(six, clusters, 9, nullptr), (std::vector<int>{0, 5}));
    subset->indices = {5, 3, 2};
    // Of the subset {2, 3, 5}, point 2 is in removed cluster 0, which leaves {3, 5}.
    EXPECT_EQ(brevane::extractNegativeIndices(six, clusters, 1, subset), (std::vector<int>{3, 5}));
}
