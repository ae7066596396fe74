/*
 * Tests calculateRect3D, which fits a rectangle to points in a plane with a given normal and
 * reports its centroid, centre, length, width, in-plane angle, four corners and axes. The helper
 * builds an evenly spaced grid of a known rectangle, turned and then placed. The corner check
 * accepts corners in any order, so only the axis-aligned test fixes the corner order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "brevane/rect3d.h"
#include "cloud_fixtures.h"

using namespace cloudops_test;

namespace {

// A filled rectangle of length x width points (spacing 0.1) centred on the origin of the xy
// plane, turned in that plane by turn degrees, then mapped by the pose.
std::shared_ptr<CloudRgb> rectangle(float length, float width, float turn, const Eigen::Affine3f& pose)
{
    auto cloud = std::make_shared<CloudRgb>();
    // The turn about z is applied first and the pose after it, so the turn happens in the
    // rectangle's own plane before it is moved or tilted.
    const Eigen::Affine3f place = pose * Eigen::AngleAxisf(turn * float(M_PI) / 180.f, Eigen::Vector3f::UnitZ());
    // Rounding the step count makes the grid reach both edges: a length of 4 gives 40 steps and 41
    // points from -2 to 2.
    const int nx = int(std::lround(length / 0.1f)), ny = int(std::lround(width / 0.1f));
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) {
            const Eigen::Vector3f p = place * Eigen::Vector3f(-length / 2 + 0.1f * float(i), -width / 2 + 0.1f * float(j), 0);
            cloud->push_back(rgbPoint(p.x(), p.y(), p.z()));
        }
    return cloud;
}

// The set of the four corners, each within tolerance of one of the expected ones.
void expectCorners(const brevane::Rect3D& rect, const std::vector<Eigen::Vector3f>& expected, float tolerance)
{
    for (const Eigen::Vector3f& e : expected) {
        bool found = false;
        // Only nearness is tested, so any corner order passes.
        for (const Eigen::Vector3f& c : rect.corners)
            found = found || (c - e).norm() < tolerance;
        EXPECT_TRUE(found) << "corner " << e.transpose() << " missing";
    }
}

}  // namespace

TEST(Rect3D, AxisAlignedRectangleInTheXyPlane)
{
    auto cloud = rectangle(4.f, 2.f, 0.f, Eigen::Affine3f(Eigen::Translation3f(1, 2, 3)));
    brevane::Rect3D rect;
    brevane::calculateRect3D(cloud, rect, 0, Eigen::Vector3f(0, 0, 1), nullptr);
    EXPECT_EQ(rect.angle, 0.f);
    EXPECT_NEAR(rect.length, 4.f, 1e-5f);
    EXPECT_NEAR(rect.width, 2.f, 1e-5f);
    EXPECT_TRUE(rect.centroid.isApprox(Eigen::Vector3f(1, 2, 3), 1e-5f));
    EXPECT_TRUE(rect.center.isApprox(Eigen::Vector3f(1, 2, 3), 1e-5f));
    // The corners run counter-clockwise from the +x, +y corner: centre (1, 2, 3) plus half sides
    // (2, 1) gives (3, 3, 3), then (-1, 3, 3), (-1, 1, 3) and (3, 1, 3).
    EXPECT_TRUE(rect.corners[0].isApprox(Eigen::Vector3f(3, 3, 3), 1e-5f));
    EXPECT_TRUE(rect.corners[1].isApprox(Eigen::Vector3f(-1, 3, 3), 1e-5f));
    EXPECT_TRUE(rect.corners[2].isApprox(Eigen::Vector3f(-1, 1, 3), 1e-5f));
    EXPECT_TRUE(rect.corners[3].isApprox(Eigen::Vector3f(3, 1, 3), 1e-5f));
    EXPECT_EQ(rect.xAxis, Eigen::Vector3f::UnitX());
    EXPECT_EQ(rect.yAxis, Eigen::Vector3f::UnitY());
    EXPECT_EQ(rect.zAxis, Eigen::Vector3f::UnitZ());
}

// The in-plane turn follows the minimum-area rectangle of the image library in use: the box
// must come out aligned with the rectangle's sides whatever its turn.
TEST(Rect3D, TurnedRectangleGivesItsSidesAndCorners)
{
    for (float turn : {30.f, -30.f, 60.f, 10.f}) {
        SCOPED_TRACE(turn);
        auto cloud = rectangle(4.f, 2.f, turn, Eigen::Affine3f::Identity());
        brevane::Rect3D rect;
        brevane::calculateRect3D(cloud, rect, 0, Eigen::Vector3f(0, 0, 1), nullptr);
        // In mode 0 the angle stays within 45 degrees either way, so for larger turns length and
        // width can trade places; only the larger and the smaller of the two are compared.
        EXPECT_GE(rect.angle, -45.f);
        EXPECT_LE(rect.angle, 45.f);
        const float longer = std::max(rect.length, rect.width), shorter = std::min(rect.length, rect.width);
        EXPECT_NEAR(longer, 4.f, 1e-3f);
        EXPECT_NEAR(shorter, 2.f, 1e-3f);
        const Eigen::Affine3f place(Eigen::AngleAxisf(turn * float(M_PI) / 180.f, Eigen::Vector3f::UnitZ()));
        expectCorners(rect, {place * Eigen::Vector3f(2, 1, 0), place * Eigen::Vector3f(-2, 1, 0),
                             place * Eigen::Vector3f(-2, -1, 0), place * Eigen::Vector3f(2, -1, 0)},
                      1e-3f);
        // The length runs along xAxis.
        const Eigen::Vector3f side = rect.corners[0] - rect.corners[1];
        // Corners 0 and 1 are joined by a side parallel to xAxis whose length is the reported
        // length.
        EXPECT_NEAR(std::fabs(side.normalized().dot(rect.xAxis)), 1.f, 1e-4f);
        EXPECT_NEAR(side.norm(), rect.length, 1e-3f);
    }
}

TEST(Rect3D, ModesOneAndOthers)
{
    // Taller than wide in the image: mode 1 turns the length onto the longer side.
    auto cloud = rectangle(2.f, 4.f, 0.f, Eigen::Affine3f::Identity());
    brevane::Rect3D rect;
    // The grid is 2 wide and 4 tall, so mode 1 reports length 4 with an angle of 90 degrees either
    // way.
    brevane::calculateRect3D(cloud, rect, 1, Eigen::Vector3f(0, 0, 1), nullptr);
    EXPECT_NEAR(rect.length, 4.f, 1e-4f);
    EXPECT_NEAR(rect.width, 2.f, 1e-4f);
    EXPECT_NEAR(std::fabs(rect.angle), 90.f, 1e-4f);

    auto turned = rectangle(4.f, 2.f, 30.f, Eigen::Affine3f::Identity());
    // Modes other than 0 and 1 apply no in-plane turn: even the 30-degree rectangle gets angle 0
    // and the plain x and y axes.
    for (int mode : {2, -1, 7}) {
        brevane::calculateRect3D(turned, rect, mode, Eigen::Vector3f(0, 0, 1), nullptr);
        EXPECT_EQ(rect.angle, 0.f);
        EXPECT_EQ(rect.xAxis, Eigen::Vector3f::UnitX());
        EXPECT_EQ(rect.yAxis, Eigen::Vector3f::UnitY());
    }
}

TEST(Rect3D, TiltedPlaneIsTurnedBackIntoTheCloudFrame)
{
    const Eigen::Vector3f normal = Eigen::Vector3f(0.3f, -0.4f, 0.866f).normalized();
    // The tilt turns z onto the normal, so the grid lies in the plane that normal describes, and
    // the translation puts its centre at (0.5, -1, 2).
    const Eigen::Quaternionf tilt = Eigen::Quaternionf::FromTwoVectors(Eigen::Vector3f::UnitZ(), normal);
    const Eigen::Affine3f pose = Eigen::Translation3f(0.5f, -1.f, 2.f) * tilt;
    auto cloud = rectangle(3.f, 1.f, 20.f, pose);
    // Only the selected points: a stray point outside the selection changes nothing.
    auto selection = std::make_shared<pcl::PointIndices>();
    for (int i = 0; i < int(cloud->size()); ++i)
        selection->indices.push_back(i);
    // This point is left out of the selection and must move neither the centroid nor the corners.
    cloud->push_back(rgbPoint(50, 50, 50));

    brevane::Rect3D rect;
    // The normal is passed at twice its length, and zAxis still comes out as the unit normal.
    brevane::calculateRect3D(cloud, rect, 0, normal * 2.f, selection);
    EXPECT_NEAR(std::max(rect.length, rect.width), 3.f, 1e-3f);
    EXPECT_NEAR(std::min(rect.length, rect.width), 1.f, 1e-3f);
    EXPECT_TRUE(rect.zAxis.isApprox(normal, 1e-4f));
    EXPECT_NEAR(rect.xAxis.norm(), 1.f, 1e-5f);
    EXPECT_NEAR(rect.xAxis.dot(rect.yAxis), 0.f, 1e-5f);
    EXPECT_NEAR(rect.xAxis.dot(normal), 0.f, 1e-4f);
    // The grid is symmetric about its centre, so the centroid is the translation.
    EXPECT_TRUE(rect.centroid.isApprox(Eigen::Vector3f(0.5f, -1.f, 2.f), 1e-4f));
    const Eigen::Affine3f place = pose * Eigen::AngleAxisf(20.f * float(M_PI) / 180.f, Eigen::Vector3f::UnitZ());
    expectCorners(rect, {place * Eigen::Vector3f(1.5f, 0.5f, 0), place * Eigen::Vector3f(-1.5f, 0.5f, 0),
                         place * Eigen::Vector3f(-1.5f, -0.5f, 0), place * Eigen::Vector3f(1.5f, -0.5f, 0)},
                  1e-3f);
}
