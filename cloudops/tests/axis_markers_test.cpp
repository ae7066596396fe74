/*
 * Fixes, by parameterised and plain tests, what the axis marker helpers do to a cloud. For each
 * length, add_axis must append a set number of points, at set offsets and in set colours, and
 * reshape an organised cloud. add_axis2 must place its three points by the columns of a rotated
 * and scaled pose, and add_cross must leave the cloud unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brevane/axis_markers.h"

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

namespace {

std::shared_ptr<Cloud> organisedCloud()
{
    // A 2 x 2 organised cloud of four default points, so each test can see whether the
    // organisation survives.
    auto cloud = std::make_shared<Cloud>(2, 2);
    return cloud;
}

// One parameter set: the call form, the axis length, and the offsets expected for the appended
// points.
struct AxisCase {
    const char* name;
    bool poseForm;
    float length;
    std::vector<float> steps;  // expected offsets along each axis, in order
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class AxisSteps : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisSteps, AppendsThreeColouredPointsPerStep)
{
    const AxisCase& c = GetParam();
    const Eigen::Vector3f origin(1.f, 2.f, 3.f);
    auto cloud = organisedCloud();
    if (c.poseForm) {
        const Eigen::Affine3f pose{Eigen::Translation3f(origin)};
        brevane::add_axis(cloud, pose, c.length);
    } else {
        brevane::add_axis(cloud, pcl::PointXYZ(origin.x(), origin.y(), origin.z()), c.length);
    }

    // Three points per step, one per axis, follow the four original points.
    ASSERT_EQ(cloud->size(), 4 + 3 * c.steps.size());
    // With no steps the cloud keeps its 2 x 2 shape.
    if (c.steps.empty()) {
        EXPECT_EQ(cloud->height, 2u);
        return;
    }
    // Once points are added the cloud becomes a single row.
    EXPECT_EQ(cloud->height, 1u);
    EXPECT_EQ(cloud->width, cloud->size());
    // Expected colour per axis, x then y then z, each with alpha 255.
    const std::uint8_t colours[3][3] = {{255, 1, 1}, {1, 255, 1}, {1, 1, 255}};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            const pcl::PointXYZRGB& p = (*cloud)[4 + 3 * i + axis];
            Eigen::Vector3f want = origin;
            want[axis] += c.steps[i];
            EXPECT_NEAR(p.x, want.x(), 1e-5f) << "step " << i << " axis " << axis;
            EXPECT_NEAR(p.y, want.y(), 1e-5f) << "step " << i << " axis " << axis;
            EXPECT_NEAR(p.z, want.z(), 1e-5f) << "step " << i << " axis " << axis;
            EXPECT_EQ(p.r, colours[axis][0]);
            EXPECT_EQ(p.g, colours[axis][1]);
            EXPECT_EQ(p.b, colours[axis][2]);
            EXPECT_EQ(p.a, 255);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, AxisSteps,
    ::testing::Values(AxisCase{"PoseTooShort", true, 0.05f, {}}, AxisCase{"PoseZero", true, 0.f, {}},
                      AxisCase{"PoseOneStep", true, 0.1f, {0.1f}},
                      AxisCase{"PoseUnit", true, 1.f, {0.1f, 0.5f, 0.9f}},
                      AxisCase{"PoseNegative", true, -1.f, {-0.1f, -0.5f, -0.9f}},
                      AxisCase{"PointAtFirstStep", false, 0.001f, {}},
                      AxisCase{"PointOneStep", false, 0.0011f, {0.001f}},
                      AxisCase{"PointUnit", false, 1.f, {0.001f, 0.401f, 0.801f}},
                      AxisCase{"PointNegative", false, -1.f, {-0.001f, -0.401f, -0.801f}}),
    [](const ::testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

TEST(AxisMarkers, PoseAxesFollowTheColumnsOfTheLinearPart)
{
    // Rotated by 90 degrees about z and scaled by 2: the x axis runs along +y with double steps.
    Eigen::Affine3f pose = Eigen::Translation3f(0.f, 0.f, 1.f) *
                           Eigen::AngleAxisf(float(M_PI / 2), Eigen::Vector3f::UnitZ()) * Eigen::Scaling(2.f);
    auto cloud = std::make_shared<Cloud>();
    brevane::add_axis2(cloud, pose, 0.1f);
    ASSERT_EQ(cloud->size(), 3u);
    // The x-axis point is the translation (0,0,1) plus the rotated, doubled step: 2 x 0.1 along +y
    // gives (0,0.2,1); the y axis gives x = -0.2, and the z axis gives z = 1 + 0.2.
    EXPECT_NEAR((*cloud)[0].x, 0.f, 1e-6f);
    EXPECT_NEAR((*cloud)[0].y, 0.2f, 1e-6f);
    EXPECT_NEAR((*cloud)[1].x, -0.2f, 1e-6f);
    EXPECT_NEAR((*cloud)[2].z, 1.2f, 1e-6f);

    const std::uint8_t colours[3][3] = {{225, 215, 10}, {81, 225, 81}, {81, 81, 225}};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ((*cloud)[axis].r, colours[axis][0]);
        EXPECT_EQ((*cloud)[axis].g, colours[axis][1]);
        EXPECT_EQ((*cloud)[axis].b, colours[axis][2]);
    }
}

TEST(AxisMarkers, AddCrossLeavesTheCloudAlone)
{
    auto cloud = organisedCloud();
    add_cross(cloud, Eigen::Vector3f(1.f, 2.f, 3.f));
    // Size and 2 x 2 shape are unchanged.
    EXPECT_EQ(cloud->size(), 4u);
    EXPECT_EQ(cloud->width, 2u);
    EXPECT_EQ(cloud->height, 2u);
}
