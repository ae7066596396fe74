/*
 * Checks the geometry helpers against PCL and against hand-built cases. These cover centroid and
 * bounds, cloud resolution, oriented bounding boxes from points and a facing direction, box
 * membership with a margin, mapping into a box frame and back, and rotating points and clouds.
 * Dense and sparse clouds, index selections, duplicates, in-place calls and serial against
 * parallel runs are exercised where a helper takes them.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <pcl/common/centroid.h>
#include <pcl/common/common.h>

#include "brevane/cloud_geometry.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

TEST(CloudGeometry, CentroidAndBoundsMatchPclAndSkipNonFinitePointsOfSparseClouds)
{
    auto cloud = blobs(500, 1);
    // Index 7 appears twice, so a duplicated index must be weighted as PCL weights it.
    const std::vector<int> some = {3, 7, 7, 100, 499};
    for (bool dense : {true, false}) {
        SCOPED_TRACE(dense);
        // The second pass spoils point 7 and marks the cloud sparse, so both sides must skip it.
        if (!dense)
            (*cloud)[7].y = kNaN;
        cloud->is_dense = dense;
        // An empty index list means the whole cloud and is checked against PCL's overloads without
        // indices.
        for (const std::vector<int>& indices : {std::vector<int>{}, some}) {
            Eigen::Vector4f reference;
            indices.empty() ? pcl::compute3DCentroid(*cloud, reference)
                            : pcl::compute3DCentroid(*cloud, indices, reference);
            const Eigen::Vector3f centroid = brevane::computeCentroid(*cloud, indices);
            EXPECT_TRUE(centroid.isApprox(reference.head<3>()));
            // Catches a NaN leaking in from the spoiled point.
            EXPECT_TRUE(centroid.allFinite());

            Eigen::Vector3f min, max;
            brevane::getMinMax3D(*cloud, min, max, indices);
            Eigen::Vector4f lower, upper;
            if (!indices.empty())
                pcl::getMinMax3D(*cloud, indices, lower, upper);
            else
                pcl::getMinMax3D(*cloud, lower, upper);
            EXPECT_EQ(min, lower.head<3>());
            EXPECT_EQ(max, upper.head<3>());
        }
    }

    // Nothing to count: the bounds stay at the largest float.
    Eigen::Vector3f min, max;
    brevane::getMinMax3D(CloudRgb(), min, max, {});
    EXPECT_EQ(min, Eigen::Vector3f::Constant(std::numeric_limits<float>::max()));
    EXPECT_EQ(max, Eigen::Vector3f::Constant(-std::numeric_limits<float>::max()));
}

TEST(CloudGeometry, ResolutionIsTheMeanNearestDistanceOfUsablePoints)
{
    EXPECT_EQ(brevane::computeCloudResolution(std::make_shared<CloudRgb>()), 0.f);
    EXPECT_EQ(brevane::computeCloudResolution(cloudOf({{1, 1, 1}})), 0.f);
    // Two coincident points: each nearest distance is 0.
    EXPECT_EQ(brevane::computeCloudResolution(cloudOf({{0, 0, 0}, {0, 0, 0}})), 0.f);
    // Each of the two points has the other at distance 2.
    EXPECT_FLOAT_EQ(brevane::computeCloudResolution(cloudOf({{1, 0, 0}, {3, 0, 0}})), 2.f);
    // The origin is no query but is a neighbour; a lone finite point has no neighbour.
    EXPECT_FLOAT_EQ(brevane::computeCloudResolution(cloudOf({{0, 0, 0}, {0, 0, 2}, {0, 0, 5}})), 2.5f);
    auto sparse = cloudOf({{1, 1, 1}, {kNaN, 0, 0}});
    sparse->is_dense = false;
    // Only one finite point, so no distance exists and the result is 0.
    EXPECT_EQ(brevane::computeCloudResolution(sparse), 0.f);

    // Brute force, and one thread against all of them.
    auto cloud = blobs(2000, 2);
    double sum = 0.;
    for (const auto& p : cloud->points) {
        float best = std::numeric_limits<float>::max();
        for (const auto& q : cloud->points)
            if (&p != &q)
                best = std::min(best, (p.getVector3fMap() - q.getVector3fMap()).norm());
        sum += best;
    }
    const auto runs = serialAndParallel([&] { return brevane::computeCloudResolution(cloud); });
    // A tolerance against the brute-force mean, but exact equality between the one-thread and
    // all-thread runs.
    EXPECT_NEAR(runs.first, sum / 2000., 1e-5);
    EXPECT_EQ(runs.first, runs.second);
}

// The five points of a 4 x 2 rectangle with a point 1 above its centre.
TEST(OrientedBox, BoxAroundARectangleAndAPointAbove)
{
    auto cloud = cloudOf({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {2, 1, 1}});
    // The second argument takes 0 and 7 and must not change the box.
    for (int unused : {0, 7}) {
        const brevane::OBB box = brevane::getOBB(cloud, unused, nullptr, Eigen::Vector3f(0, 0, 1));
        // maxPoint and minPoint are half-extents around the centre: 4 x 2 x 1 halves to 2, 1 and
        // 0.5, and the centre is the box middle (2,1,0.5).
        EXPECT_TRUE(box.maxPoint.isApprox(Eigen::Vector4f(2, 1, 0.5f, 1), 1e-5f)) << box.maxPoint.transpose();
        EXPECT_TRUE(box.minPoint.isApprox(Eigen::Vector4f(-2, -1, -0.5f, 1), 1e-5f));
        EXPECT_TRUE(box.center.isApprox(Eigen::Vector4f(2, 1, 0.5f, 1), 1e-5f)) << box.center.transpose();
        EXPECT_TRUE(box.rotation.isIdentity(1e-5f));
    }

    // Along -z the box is the same, with the reflection -I as its frame.
    const brevane::OBB flipped = brevane::getOBB(cloud, 0, nullptr, Eigen::Vector3f(0, 0, -1));
    EXPECT_TRUE(flipped.maxPoint.isApprox(Eigen::Vector4f(2, 1, 0.5f, 1), 1e-5f));
    EXPECT_TRUE(flipped.center.isApprox(Eigen::Vector4f(2, 1, 0.5f, 1), 1e-5f));
    // A determinant of -1 confirms a reflection rather than a rotation.
    EXPECT_NEAR(flipped.rotation.determinant(), -1.f, 1e-5f);
    // Margin 0 keeps points on the faces, and all five points lie on faces.
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, flipped, {}, 0.f), (std::vector<int>{0, 1, 2, 3, 4}));

    // A selection boxes its points only.
    auto three = std::make_shared<pcl::PointIndices>();
    three->indices = {0, 1, 4};
    const brevane::OBB part = brevane::getOBB(cloud, 0, three, Eigen::Vector3f(0, 0, 1));
    EXPECT_NEAR(part.maxPoint.z(), 0.5f, 1e-5f);
    EXPECT_LT(part.maxPoint.head<2>().prod(), 2.f);  // a smaller rectangle than 4 x 2
}

// The box's x axis runs along the longer side of the minimum-area rectangle whatever the
// rectangle's turn (OpenCV 4.5.1 changed how minAreaRect reports the angle), with an angle
// in [-90, 90); the box is tight.
class TurnedRectangle : public ::testing::TestWithParam<float> {};

TEST_P(TurnedRectangle, BoxFollowsTheLongerSide)
{
    const float turn = GetParam() * float(M_PI) / 180.f;
    const Eigen::Matrix3f r = Eigen::AngleAxisf(turn, Eigen::Vector3f::UnitZ()).toRotationMatrix();
    const Eigen::Vector3f offset(5, -3, 2);
    std::vector<Eigen::Vector3f> points;
    // Ten points on a 5 x 2 grid with half-extents 2 and 1, plus one point 1 above the middle, all
    // turned and moved.
    for (float x : {-2.f, -1.f, 0.f, 1.f, 2.f})
        for (float y : {-1.f, 1.f})
            points.push_back(r * Eigen::Vector3f(x, y, 0) + offset);
    points.push_back(r * Eigen::Vector3f(0, 0, 1) + offset);
    auto cloud = cloudOf(points);

    const brevane::OBB box = brevane::getOBB(cloud, 0, nullptr, Eigen::Vector3f(0, 0, 1));
    // The box is tight on these points: half-extents 2, 1 and 0.5.
    EXPECT_NEAR(box.maxPoint.x(), 2.f, 1e-4f);
    EXPECT_NEAR(box.maxPoint.y(), 1.f, 1e-4f);
    EXPECT_NEAR(box.maxPoint.z(), 0.5f, 1e-4f);
    EXPECT_TRUE(box.center.head<3>().isApprox(offset + Eigen::Vector3f(0, 0, 0.5f), 1e-4f));
    const Eigen::Vector3f xAxis = box.rotation.col(0);
    // Only the line of the axis is checked, since its sign may flip: at a turn of 150 the longer
    // side points at 150 or -30 degrees, and only -30 lies in [-90, 90).
    EXPECT_NEAR(std::fabs(xAxis.dot(r.col(0))), 1.f, 1e-5f);
    const float degrees = std::atan2(xAxis.y(), xAxis.x()) * 180.f / float(M_PI);
    EXPECT_GE(degrees, -90.f - 1e-3f);
    EXPECT_LT(degrees, 90.f);
    // A margin of 1e-4 absorbs rounding for the points on the faces.
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, box, {}, 1e-4f).size(), points.size());
}

INSTANTIATE_TEST_SUITE_P(Degrees, TurnedRectangle, ::testing::Values(0.f, 10.f, 30.f, 60.f, 89.f, 100.f, 150.f, -30.f));

TEST(OrientedBox, MembershipByFacesAndMargin)
{
    brevane::OBB box;
    box.minPoint << -1, -1, -1, 1;
    box.maxPoint << 1, 1, 1, 1;
    box.center << 10, 0, 0, 1;
    // Half-extent 1 around (10,0,0), turned 90 degrees about z.
    box.rotation = Eigen::AngleAxisf(float(M_PI) / 2, Eigen::Vector3f::UnitZ()).toRotationMatrix();
    // A non-finite coordinate spoils every box coordinate (each is a dot product): inside.
    auto cloud = cloudOf({{11, 0, 0}, {11.5f, 0, 0}, {10, 0, 0.5f}, {10, 0, kNaN}, {13, 0, 0}});
    // (11,0,0) is 1 from the centre and lies on a face; (11.5,0,0) is 0.5 out; (13,0,0) is 2 out
    // and stays out at margin 0.5.
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, box, {}, 0.f), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, box, {}, 0.5f), (std::vector<int>{0, 1, 2, 3}));
    // A margin of -0.6 shrinks each half-extent to 0.4, which drops both z = 0.5 and the face
    // point and leaves only the NaN point.
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, box, {}, -0.6f), (std::vector<int>{3}));
    // A given index list is tested in its own order, duplicates kept.
    EXPECT_EQ(brevane::getIndicesFromOBB(cloud, box, {2, 0, 2}, 0.f), (std::vector<int>{2, 0, 2}));
    // Indices outside the cloud, too large or negative, throw std::out_of_range.
    EXPECT_THROW(brevane::getIndicesFromOBB(cloud, box, {0, 5}, 0.f), std::out_of_range);
    EXPECT_THROW(brevane::getIndicesFromOBB(cloud, box, {-1}, 0.f), std::out_of_range);
    std::shared_ptr<const CloudRgb> constant = cloud;
    // A const cloud gives the same answer.
    EXPECT_EQ(brevane::getIndicesFromOBB(constant, box, {}, 0.5f), (std::vector<int>{0, 1, 2, 3}));
}

TEST(OrientedBox, MappingIntoTheBoxAndBackRestoresThePoints)
{
    auto cloud = blobs(300, 3);
    // Organised as 30 x 10 so the test sees whether the mapping keeps width and height.
    cloud->width = 30;
    cloud->height = 10;
    // The facing direction need not be unit length.
    const brevane::OBB box = brevane::getOBB(cloud, 0, nullptr, Eigen::Vector3f(1, 2, 3));
    CloudRgb inBox, back;
    brevane::mapToObbCoordinateSystem(*cloud, inBox, box, false, nullptr);
    EXPECT_EQ(inBox.width, 30u);
    EXPECT_EQ(inBox.height, 10u);
    for (const auto& p : inBox.points)
        EXPECT_TRUE((p.getVector3fMap().array() <= box.maxPoint.head<3>().array() + 1e-4f).all());
    brevane::mapToObbCoordinateSystem(inBox, back, box, true, nullptr);
    for (std::size_t i = 0; i < cloud->size(); ++i) {
        // The inverse mapping restores the coordinates and leaves colour untouched.
        EXPECT_TRUE(back[i].getVector3fMap().isApprox((*cloud)[i].getVector3fMap(), 1e-4f));
        EXPECT_EQ(back[i].rgba, (*cloud)[i].rgba);
    }

    auto some = std::make_shared<pcl::PointIndices>();
    some->indices = {5, 2};
    brevane::mapToObbCoordinateSystem(*cloud, back, box, false, some);
    ASSERT_EQ(back.size(), 2u);
    // A selection gives one row of the selected points in selection order.
    EXPECT_EQ(back.height, 1u);
    EXPECT_TRUE(back[0].getVector3fMap().isApprox(inBox[5].getVector3fMap(), 1e-5f));
    // In place with a selection: the points are read before the output shrinks.
    CloudRgb same = *cloud;
    brevane::mapToObbCoordinateSystem(same, same, box, false, some);
    ASSERT_EQ(same.size(), 2u);
    // The in-place call must still map point 2 of the original cloud into the second slot.
    EXPECT_TRUE(same[1].getVector3fMap().isApprox(inBox[2].getVector3fMap(), 1e-5f));
}

TEST(Rotation, PointsAndCloudsTurnAboutAnAxis)
{
    // Point (1,0,0) turned 90 degrees about z lands on (0,1,0) with its colour kept.
    const pcl::PointXYZRGB turned = brevane::rotatePoint(rgbPoint(1, 0, 0, 1, 2, 3), Eigen::Vector3f::UnitZ(), 90.f);
    EXPECT_TRUE(turned.getVector3fMap().isApprox(Eigen::Vector3f(0, 1, 0), 1e-6f));
    EXPECT_EQ(turned.r, 1);
    EXPECT_EQ(turned.b, 3);
    Eigen::Vector3f v(0, 1, 0);
    // Input and output may be the same vector; -90 degrees about x takes +y to -z.
    brevane::rotatePoint(v, v, Eigen::Vector3f::UnitX(), -90.f);
    EXPECT_TRUE(v.isApprox(Eigen::Vector3f(0, 0, -1), 1e-6f));

    auto cloud = blobs(12, 4);
    cloud->width = 4;
    cloud->height = 3;
    CloudRgb whole, part, bare;
    brevane::rotatePointCloud(*cloud, whole, Eigen::Vector3f::UnitZ(), 90.f, Eigen::Vector3f(1, 0, 0), true, {});
    EXPECT_EQ(whole.width, 4u);
    EXPECT_EQ(whole.height, 3u);
    const auto& p = (*cloud)[5];
    // The vector argument is added after rotating about the origin: (x, y, z) turned 90 degrees
    // about z is (-y, x, z), plus (1,0,0).
    EXPECT_TRUE(whole[5].getVector3fMap().isApprox(Eigen::Vector3f(1 - p.y, p.x, p.z), 1e-5f));
    EXPECT_EQ(whole[5].rgba, p.rgba);

    pcl::PointIndices three;
    three.indices = {1, 7, 3};
    brevane::rotatePointCloud(*cloud, part, Eigen::Vector3f::UnitZ(), 90.f, Eigen::Vector3f::Zero(), true, three);
    EXPECT_EQ(part.width, 3u);
    // A selection gives one row in selection order, so part[1] comes from cloud point 7.
    EXPECT_EQ(part.height, 1u);
    EXPECT_EQ(part[1].rgba, (*cloud)[7].rgba);
    brevane::rotatePointCloud(*cloud, bare, Eigen::Vector3f::UnitZ(), 90.f, Eigen::Vector3f::Zero(), false, three);
    // With the colour flag false the colour is zero while the coordinates still match.
    EXPECT_EQ(bare[1].r, 0);
    EXPECT_TRUE(bare[1].getVector3fMap().isApprox(part[1].getVector3fMap()));

    CloudRgb same = *cloud;
    brevane::rotatePointCloud(same, same, Eigen::Vector3f::UnitZ(), 90.f, Eigen::Vector3f(1, 0, 0), true, {});
    // Rotating in place gives the same points as rotating into a separate cloud.
    EXPECT_TRUE(same[5].getVector3fMap().isApprox(whole[5].getVector3fMap()));
}
