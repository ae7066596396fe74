#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <pcl/filters/voxel_grid.h>
#include <pcl/io/pcd_io.h>

#include "brevane/axis_markers.h"
#include "brevane/double_calibrate.h"
#include "brevane/image_cloud.h"
#include "euler_angles.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

// Reaches the members that paint markers and save images, which no public operation calls.
struct DoubleCalibrateTestAccess {
    static void addCameraCloud(DoubleCalibrate& c, std::shared_ptr<CloudRgb> cloud, Eigen::Affine3f pose)
    {
        c.addCameraCloud(std::move(cloud), pose);
    }
    static void addCube(DoubleCalibrate& c, std::shared_ptr<CloudRgb> cloud, pcl::PointXYZRGB centre, int w, int h,
                        int d)
    {
        c.addCube(std::move(cloud), centre, w, h, d);
    }
    static void savePNG(DoubleCalibrate& c, CloudRgb& cloud, bool left) { c.savePNG(cloud, left); }
};

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBoreRadius = 38.1f;

pcl::PointXYZRGB colouredPoint(const Eigen::Vector3f& p, const std::uint8_t rgb[3])
{
    pcl::PointXYZRGB q(rgb[0], rgb[1], rgb[2]);
    q.getVector3fMap() = p;
    return q;
}

// The target: a plate of some thickness with a round through-bore of radius 38.1 whose axis is
// the common frame's x axis (pointing down, through the plate). The left camera looks down at
// the top face, the right one up at the bottom face, both looking forward (+z) from behind the
// bore, so each sees its face and the far half of the bore's wall beyond it.
//
// A side's plane frame has its x axis into the plate through its face, z forward, origin at the
// bore's centre on the face. A camera whose first axis dips by tilt in the frame's x-y plane
// sees the face's normal off its second axis, so the frame turns out rigid only when the
// calibration normalises the axes it builds.
struct Side {
    Eigen::Matrix3f frame;   // the plane frame's axes in the common frame
    Eigen::Vector3f centre;  // the bore's centre on the face, in the common frame
    bool cameraUpright;      // the face's normal has second and third camera components of one sign
};

Eigen::Affine3f cameraToCommon(const Side& side, float pitchDegrees, float tiltDegrees, float distance)
{
    const float phi = pitchDegrees * kPi / 180.f, alpha = tiltDegrees * kPi / 180.f;
    const float flip = side.cameraUpright ? -1.f : 1.f;
    const Eigen::Vector3f x(std::sin(alpha), flip * std::cos(alpha), 0.f);
    const Eigen::Vector3f across(std::cos(alpha), -flip * std::sin(alpha), 0.f);
    const Eigen::Vector3f z = std::cos(phi) * Eigen::Vector3f::UnitZ() + std::sin(phi) * across;
    Eigen::Matrix3f inFrame;
    inFrame << x, z.cross(x), z;
    Eigen::Affine3f pose = Eigen::Affine3f::Identity();
    pose.linear() = side.frame * inFrame;
    pose.translation() = side.centre - distance * (side.frame * z);
    return pose;
}

// The face (a square of side 300 without the bore) and the far half of the bore's wall down to
// 50 behind the face, sampled about every 0.8, in camera coordinates.
std::shared_ptr<CloudRgb> sideCloud(const Side& side, const Eigen::Affine3f& camera, const std::uint8_t rgb[3],
                                    bool withWall = true)
{
    const Eigen::Affine3f toCamera = camera.inverse();
    auto cloud = std::make_shared<CloudRgb>();
    auto add = [&](const Eigen::Vector3f& inFrame) {
        cloud->push_back(colouredPoint(toCamera * (side.centre + side.frame * inFrame), rgb));
    };
    for (float y = -150.f; y <= 150.f; y += 0.8f)
        for (float z = -150.f; z <= 150.f; z += 0.8f)
            if (y * y + z * z >= kBoreRadius * kBoreRadius)
                add(Eigen::Vector3f(0.f, y, z));
    if (withWall)
        for (float depth = 0.f; depth <= 50.f; depth += 0.8f)
            for (float a = 0.f; a <= kPi; a += 0.8f / kBoreRadius)
                add(Eigen::Vector3f(depth, kBoreRadius * std::cos(a), kBoreRadius * std::sin(a)));
    return cloud;
}

float rotationAngle(const Eigen::Matrix3f& a, const Eigen::Matrix3f& b)
{
    return Eigen::AngleAxisf(a.transpose() * b).angle();
}

bool isRigid(const Eigen::Affine3f& pose)
{
    const Eigen::Matrix3f r = pose.linear();
    return (r.transpose() * r - Eigen::Matrix3f::Identity()).cwiseAbs().maxCoeff() < 1e-5f &&
           std::fabs(r.determinant() - 1.f) < 1e-5f;
}

std::size_t voxelCount(const CloudRgb& cloud)
{
    pcl::VoxelGrid<pcl::PointXYZRGB> grid;
    grid.setLeafSize(2.f, 2.f, 2.f);
    grid.setInputCloud(std::make_shared<CloudRgb>(cloud));
    CloudRgb out;
    grid.filter(out);
    return out.size();
}

std::size_t pcdSize(const std::string& name)
{
    CloudRgb cloud;
    if (pcl::io::loadPCDFile(name, cloud) != 0)
        return 0;
    return cloud.size();
}

std::string runCaptured(DoubleCalibrate& calibration, float d, bool& ok)
{
    ::testing::internal::CaptureStdout();
    ok = calibration.run(d);
    return ::testing::internal::GetCapturedStdout();
}

// The face of the bore's top or bottom as the common frame has it with a plate d thick.
constexpr float kThickness = 100.f;
const Side kLeft{Eigen::Matrix3f::Identity(), Eigen::Vector3f(-kThickness / 2, 0.f, 0.f), true};
const Side kRight{Eigen::Vector3f(-1.f, -1.f, 1.f).asDiagonal(), Eigen::Vector3f(kThickness / 2, 0.f, 0.f), false};
const std::uint8_t kLeftColour[3] = {230, 100, 50};
const std::uint8_t kRightColour[3] = {40, 240, 60};

}  // namespace

class DoubleCalibrateRun : public cloudops_test::InScratchFolder {};

TEST_F(DoubleCalibrateRun, NeedsTwoCloudsOnEachSideAndWritesNothingWithout)
{
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {1, 2}};
    for (const auto& counts : cases) {
        DoubleCalibrate calibration;
        for (int i = 0; i < counts[0]; ++i)
            calibration.pushLeft(CloudRgb());
        for (int i = 0; i < counts[1]; ++i)
            calibration.pushRight(std::make_shared<CloudRgb>());
        bool ok = true;
        EXPECT_EQ(runCaptured(calibration, 0.f, ok), "两侧都需要至少两组数据！\n") << counts[0] << " " << counts[1];
        EXPECT_FALSE(ok);
    }
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(DoubleCalibrateRun, RecoversBothCameraPosesAndMergesBothCloudsInTheCommonFrame)
{
    const Eigen::Affine3f leftCamera = cameraToCommon(kLeft, 30.f, 5.f, 600.f);
    const Eigen::Affine3f rightCamera = cameraToCommon(kRight, 25.f, -4.f, 650.f);
    const auto left = sideCloud(kLeft, leftCamera, kLeftColour);
    const auto right = sideCloud(kRight, rightCamera, kRightColour);

    // Only the first cloud of a side counts; the second one is kept and counted.
    DoubleCalibrate calibration;
    calibration.pushLeft(left);
    calibration.pushLeft(*right);
    calibration.pushRight(*right);
    calibration.pushRight(left);
    bool ok = false;
    const std::string out = runCaptured(calibration, kThickness, ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_NE(out.find("  <<<<<< Left: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  <<<<<< Right: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("::[Save] PCD at [double_camera_coil.pcd]"), std::string::npos) << out;

    for (const auto& [pose, camera] : {std::make_pair(calibration.getLeftPose(), leftCamera),
                                       std::make_pair(calibration.getRightPose(), rightCamera)}) {
        EXPECT_TRUE(isRigid(pose)) << pose.matrix();
        EXPECT_LT(rotationAngle(pose.linear(), camera.linear()), 1e-3f) << pose.matrix() << "\n\n" << camera.matrix();
        EXPECT_LT((pose.translation() - camera.translation()).norm(), 0.5f)
            << pose.translation().transpose() << " vs " << camera.translation().transpose();
    }
    for (const char* name : {"left_aoi.pcd", "right_aoi.pcd", "left_r.pcd", "right_r.pcd", "left_s.pcd", "right_s.pcd"})
        EXPECT_GT(pcdSize(name), 660u) << name;

    // The merged file: the filtered left cloud with its red byte raised by 30 (230 wraps to 4),
    // its 285 axis points, then the right cloud likewise with the green byte, in the common
    // frame where the top face lies at x = -50 and the bottom face at x = 50.
    CloudRgb merged;
    ASSERT_EQ(pcl::io::loadPCDFile("double_camera_coil.pcd", merged), 0);
    const std::size_t leftCount = voxelCount(*left), rightCount = voxelCount(*right);
    ASSERT_EQ(merged.size(), leftCount + 285 + rightCount + 285);
    EXPECT_EQ(merged.height, 1u);
    struct Range {
        std::size_t begin, count;
        std::uint8_t r, g, b;
        float faceX;
    };
    const Range ranges[] = {{0, leftCount, 4, 100, 50, -kThickness / 2},
                            {leftCount + 285, rightCount, 40, 14, 60, kThickness / 2}};
    for (const Range& range : ranges) {
        std::size_t onFace = 0;
        for (std::size_t i = range.begin; i < range.begin + range.count; ++i) {
            const pcl::PointXYZRGB& p = merged[i];
            ASSERT_EQ(int(p.r), range.r) << i;
            ASSERT_EQ(int(p.g), range.g) << i;
            ASSERT_EQ(int(p.b), range.b) << i;
            const bool face = std::fabs(p.x - range.faceX) < 0.05f;
            const float offWall = std::fabs(std::hypot(p.y, p.z) - kBoreRadius);
            const bool wall = offWall < 0.5f && std::fabs(p.x) <= 50.5f;
            const bool rim = offWall < 2.5f && std::fabs(p.x - range.faceX) < 1.5f;  // cells mixing face and wall
            ASSERT_TRUE(face || wall || rim) << i << ": " << p;
            onFace += face;
        }
        EXPECT_GT(onFace, range.count / 2);
    }

    // A second run starts again from the same first clouds.
    const Eigen::Affine3f firstLeft = calibration.getLeftPose(), firstRight = calibration.getRightPose();
    ASSERT_TRUE(runCaptured(calibration, kThickness, ok).size() > 0 && ok);
    EXPECT_TRUE(calibration.getLeftPose().isApprox(firstLeft, 1e-6f));
    EXPECT_TRUE(calibration.getRightPose().isApprox(firstRight, 1e-6f));
}

namespace {

// A small scene the voxel filter keeps point for point (one point per 2-unit cell): count
// points of a gently sloping plane in front of the camera and, optionally, a flat marker patch
// of 240 points standing 16 to 38 behind it, whose normal is the camera's first axis.
std::shared_ptr<CloudRgb> countedScene(int count, bool withMarker)
{
    const std::uint8_t grey[3] = {90, 90, 90};
    auto cloud = std::make_shared<CloudRgb>();
    auto planeY = [](float z) { return 300.f + 0.1f * z; };
    for (int k = 0; k < count; ++k) {
        const float x = float(2 * (k % 26) + 1 - 26), z = float(2 * (k / 26) + 501);
        cloud->push_back(colouredPoint(Eigen::Vector3f(x, planeY(z), z), grey));
    }
    if (withMarker)
        for (int j = 5; j < 25; ++j)
            for (int off = 16; off <= 38; off += 2) {
                const float z = float(2 * j + 501);
                cloud->push_back(colouredPoint(Eigen::Vector3f(1.f, planeY(z) - float(off), z), grey));
            }
    return cloud;
}

struct SideCase {
    const char* name;
    int areaPoints;
    bool withMarker;
    bool leftOk;
};

}  // namespace

class DoubleCalibrateSide : public cloudops_test::InScratchFolder, public ::testing::WithParamInterface<SideCase> {};

// The left side needs more than 660 reference points and a marker; a side that fails keeps its
// pose, and the run reports both sides before it gives up.
TEST_P(DoubleCalibrateSide, FailsWithoutEnoughAreaOrWithoutAMarker)
{
    const SideCase& c = GetParam();
    DoubleCalibrate calibration;
    calibration.pushLeft(countedScene(c.areaPoints, c.withMarker));
    calibration.pushLeft(CloudRgb());
    calibration.pushRight(countedScene(700, true));
    calibration.pushRight(CloudRgb());
    bool ok = !c.leftOk;
    const std::string out = runCaptured(calibration, 0.f, ok);

    EXPECT_EQ(ok, c.leftOk) << out;
    const std::size_t leftLine = out.find(c.leftOk ? "  <<<<<< Left: 1\n" : "  <<<<<< Left: 0\n");
    const std::size_t rightLine = out.find("  <<<<<< Right: 1\n");
    ASSERT_NE(leftLine, std::string::npos) << out;
    ASSERT_NE(rightLine, std::string::npos) << out;
    EXPECT_LT(leftLine, rightLine);
    EXPECT_EQ(out.find("左侧标定失败!\n") != std::string::npos, !c.leftOk) << out;
    EXPECT_EQ(fs::exists("double_camera_coil.pcd"), c.leftOk);

    // The area file is written whatever its size, tinted 255, 20, 20.
    CloudRgb area;
    ASSERT_EQ(pcl::io::loadPCDFile("left_aoi.pcd", area), 0);
    EXPECT_EQ(area.size(), std::size_t(c.areaPoints));
    for (const pcl::PointXYZRGB& p : area)
        ASSERT_TRUE(p.r == 255 && p.g == 20 && p.b == 20) << p;
    EXPECT_EQ(fs::exists("left_r.pcd"), c.leftOk);
    EXPECT_EQ(fs::exists("left_s.pcd"), c.leftOk);
    if (!c.leftOk) {
        EXPECT_TRUE(calibration.getLeftPose().isApprox(Eigen::Affine3f::Identity()));
        // The right side's marker frame: on the plane (y = 300 + 0.1 z), at the patch's
        // centre across and one marker radius back from its face.
        const Eigen::Affine3f& right = calibration.getRightPose();
        EXPECT_TRUE(isRigid(right)) << right.matrix();
        EXPECT_NEAR(right.translation().x(), 1.f, 0.05f);
        EXPECT_NEAR(right.translation().y(), 300.f + 0.1f * right.translation().z(), 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleCalibrateSide,
                         ::testing::Values(SideCase{"AreaOf660", 660, true, false},
                                           SideCase{"AreaOf661", 661, true, true},
                                           SideCase{"NoMarker", 900, false, false}),
                         [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(DoubleCalibrateAngles, HalfTurnsAboutTheFirstAndThirdAxes)
{
    const Eigen::Matrix3f aboutX = brevane::detail::eulerDegToRotation(180.f, 0.f, 0.f);
    const Eigen::Matrix3f aboutZ = brevane::detail::eulerToRotation(0.f, 0.f, 3.1415927f);
    EXPECT_LT((aboutX - Eigen::Vector3f(1.f, -1.f, -1.f).asDiagonal().toDenseMatrix()).cwiseAbs().maxCoeff(), 1e-6f);
    EXPECT_LT((aboutZ - Eigen::Vector3f(-1.f, -1.f, 1.f).asDiagonal().toDenseMatrix()).cwiseAbs().maxCoeff(), 1e-6f);

    const Eigen::Matrix3f composed = (Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitZ()) *
                                      Eigen::AngleAxisf(-0.2f, Eigen::Vector3f::UnitY()) *
                                      Eigen::AngleAxisf(0.1f, Eigen::Vector3f::UnitX()))
                                         .toRotationMatrix();
    EXPECT_TRUE(brevane::detail::eulerToRotation(0.1f, -0.2f, 0.3f).isApprox(composed, 1e-6f));
}

TEST(DoubleCalibrateAngles, ASecondAngleBeyond45IsReExpressed)
{
    struct Case {
        float pitch;
        const char* printed;
        Eigen::Vector3f angles;
    };
    const Case cases[] = {
        {40.f, "e-angles 10.00, 40.00, 20.0\n", {10.f, 40.f, 20.f}},
        {50.f, "e-angles 10.00, 50.00, 20.0\nre-angles -170.00, 130.00, -160.0\n", {-170.f, 130.f, -160.f}},
    };
    for (const Case& c : cases) {
        const Eigen::Matrix3f r = brevane::detail::eulerDegToRotation(10.f, c.pitch, 20.f);
        ::testing::internal::CaptureStdout();
        const Eigen::Vector3f angles = brevane::detail::printEulerAngles(r);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_TRUE(angles.isApprox(c.angles, 1e-4f)) << angles.transpose();
    }
}

TEST(DoubleCalibrateMarkers, CubeEdgesLieOnTheBoxWithTopFaceAtTheCentre)
{
    struct Case {
        int w, h, d;
        float hw, hh;
    };
    // An odd width is halved by integer division.
    for (const Case c : {Case{4, 2, 1, 2.f, 1.f}, Case{5, 2, 1, 2.f, 1.f}, Case{6, 3, 2, 3.f, 1.f}}) {
        DoubleCalibrate calibration;
        auto cloud = std::make_shared<CloudRgb>();
        pcl::PointXYZRGB centre(std::uint8_t{9}, std::uint8_t{9}, std::uint8_t{9});  // its colour is not used
        centre.x = 0.f;
        centre.y = 0.f;
        centre.z = 10.f;
        DoubleCalibrateTestAccess::addCube(calibration, cloud, centre, c.w, c.h, c.d);

        const int vertical = int(c.d / 0.25f) + 1, alongX = int(2 * c.hw / 0.25f) + 1, alongY = int(2 * c.hh / 0.25f) + 1;
        ASSERT_EQ(cloud->size(), std::size_t(4 * vertical + 2 * (2 * alongX + 2 * alongY))) << c.w;
        EXPECT_EQ(cloud->width, cloud->size());
        EXPECT_EQ(cloud->height, 1u);
        // The first vertical edge runs down from (-hw, -hh, 10) to the bottom face.
        EXPECT_EQ((*cloud)[0].getVector3fMap(), Eigen::Vector3f(-c.hw, -c.hh, 10.f));
        EXPECT_EQ((*cloud)[std::size_t(vertical - 1)].getVector3fMap(), Eigen::Vector3f(-c.hw, -c.hh, 10.f - float(c.d)));
        for (const pcl::PointXYZRGB& p : *cloud) {
            ASSERT_TRUE(p.r == 222 && p.g == 211 && p.b == 0 && p.a == 255) << p;
            const int onBounds = (std::fabs(p.x) == c.hw) + (std::fabs(p.y) == c.hh) +
                                 (p.z == 10.f || p.z == 10.f - float(c.d));
            ASSERT_GE(onBounds, 2) << p;  // every point lies on an edge of the box
            ASSERT_TRUE(std::fabs(p.x) <= c.hw && std::fabs(p.y) <= c.hh && p.z <= 10.f && p.z >= 10.f - float(c.d)) << p;
        }
    }
}

TEST(DoubleCalibrateMarkers, CameraAxesIgnoreThePose)
{
    DoubleCalibrate calibration;
    auto expected = std::make_shared<CloudRgb>();
    brevane::add_axis(expected, pcl::PointXYZ(0.f, 0.f, 0.f), 80.f);
    Eigen::Affine3f moved = Eigen::Affine3f::Identity();
    moved.translate(Eigen::Vector3f(5.f, 6.f, 7.f)).rotate(Eigen::AngleAxisf(1.f, Eigen::Vector3f::UnitY()));
    for (const Eigen::Affine3f& pose : {Eigen::Affine3f(Eigen::Affine3f::Identity()), moved}) {
        auto cloud = std::make_shared<CloudRgb>();
        DoubleCalibrateTestAccess::addCameraCloud(calibration, cloud, pose);
        ASSERT_EQ(cloud->size(), expected->size());
        for (std::size_t i = 0; i < cloud->size(); ++i) {
            ASSERT_EQ((*cloud)[i].getVector3fMap(), (*expected)[i].getVector3fMap()) << i;
            ASSERT_EQ((*cloud)[i].rgba, (*expected)[i].rgba) << i;
        }
    }
}

namespace {

std::string today(std::time_t at)
{
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A 1280 x 1024 cloud whose red byte is a gentle gradient and whose depth grows by row.
CloudRgb frameCloud()
{
    CloudRgb cloud;
    for (int r = 0; r < 1024; ++r)
        for (int c = 0; c < 1280; ++c) {
            pcl::PointXYZRGB p(std::uint8_t(c / 5), std::uint8_t{0}, std::uint8_t{0});
            p.x = float(c) - 640.f;
            p.y = float(r) - 512.f;
            p.z = 1000.f + float(r);
            cloud.push_back(p);
        }
    return cloud;
}

}  // namespace

// Works one folder below a scratch folder of its own, so "../log" is the test's alone.
class DoubleCalibrateImages : public cloudops_test::InScratchFolder {
protected:
    void SetUp() override
    {
        InScratchFolder::SetUp();
        fs::create_directory("work");
        fs::current_path("work");
    }
};

TEST_F(DoubleCalibrateImages, SavesTheRedBytesAsGreyAndTheFrameAsImageCloud)
{
    // The day folder under ../log/cat must exist; make today's and tomorrow's.
    const std::time_t now = std::time(nullptr);
    for (std::time_t day : {now, now + 24 * 3600})
        fs::create_directories(fs::path("../log/cat") / today(day));
    DoubleCalibrate calibration;
    CloudRgb cloud = frameCloud();
    for (bool left : {true, false}) {
        ::testing::internal::CaptureStdout();
        DoubleCalibrateTestAccess::savePNG(calibration, cloud, left);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string lead = "--- cat try to save image: ";
        ASSERT_EQ(out.rfind(lead, 0), 0u) << out;
        ASSERT_EQ(out.back(), '\n');
        const std::string jpg = out.substr(lead.size(), out.size() - lead.size() - 1);
        ASSERT_EQ(jpg.rfind("../log/cat/", 0), 0u) << jpg;
        ASSERT_EQ(jpg.substr(jpg.size() - 6), left ? "-L.jpg" : "-R.jpg") << jpg;

        const cv::Mat grey = cv::imread(jpg, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(grey.type(), CV_8UC1) << jpg;
        ASSERT_EQ(grey.rows, 1024);
        ASSERT_EQ(grey.cols, 1280);
        double worst = 0;
        for (int r = 0; r < 1024; r += 7)
            for (int c = 0; c < 1280; c += 3)
                worst = std::max(worst, std::fabs(double(grey.at<std::uint8_t>(r, c)) - double(cloud[std::size_t(r * 1280 + c)].r)));
        EXPECT_LE(worst, 4.0);  // JPEG at its default quality

        pcl::PointCloud<pcl::PointXYZ> frame;
        ASSERT_EQ(brevane::loadImageCloud(jpg.substr(0, jpg.size() - 4) + ".png", frame), 0);
        ASSERT_EQ(frame.width, 1280u);
        ASSERT_EQ(frame.height, 1024u);
        for (std::size_t i = 0; i < frame.size(); i += 997)
            ASSERT_LT((frame[i].getVector3fMap() - cloud[i].getVector3fMap()).norm(), 0.2f) << i;
    }
}

TEST_F(DoubleCalibrateImages, ASmallCloudThrowsAndAMissingFolderWritesNothing)
{
    DoubleCalibrate calibration;
    CloudRgb small = frameCloud();
    small.resize(1280 * 1024 - 1);
    EXPECT_THROW(DoubleCalibrateTestAccess::savePNG(calibration, small, true), std::out_of_range);

    CloudRgb cloud = frameCloud();
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(DoubleCalibrateTestAccess::savePNG(calibration, cloud, false));
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists("../log"));
}
