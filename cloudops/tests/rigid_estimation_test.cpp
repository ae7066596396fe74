/*
 * Checks rigid-motion estimation and eye-in-hand calibration against motions built in the test, so
 * the right answer is known in advance. The calibrateByPCL tests are run once for each of the
 * three estimate methods. They pair the eight box corners with the same corners moved by
 * knownMotion, and they also check that unequal point counts or an unknown method give the
 * identity. The eye-in-hand tests run in a fresh scratch folder and capture stdout. They check the
 * recovered camera pose, the printed messages, the colours of the match_.pcd cloud and that a
 * *_H.txt file exists.
 */
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>

#include "brevane/hand_eye.h"
#include "brevane/plane_fitting.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using Eigen::Affine3f;
using Eigen::Vector3f;

namespace {

// Eigen's translate and rotate each multiply on the right, so h = T·R and a point p maps to R·p +
// (12, -30, 85), with a 0.35 rad rotation about the normalised axis.
Affine3f knownMotion()
{
    Affine3f h = Affine3f::Identity();
    h.translate(Vector3f(12.f, -30.f, 85.f));
    h.rotate(Eigen::AngleAxisf(0.35f, Vector3f(0.2f, 1.f, -0.4f).normalized()));
    return h;
}

// Eight corners of a box that is not a cube.
std::vector<Vector3f> corners()
{
    // Gives 2 × 2 × 2 = 8 points with sides 100, 50 and 90, and z from 200 to 290.
    std::vector<Vector3f> points;
    for (float x : {-40.f, 60.f})
        for (float y : {-20.f, 30.f})
            for (float z : {200.f, 290.f})
                points.emplace_back(x, y, z);
    return points;
}

// Keeps the input order, so output i is the image of input i; both estimators receive the pairs by
// index.
std::vector<Vector3f> movedBy(const Affine3f& h, const std::vector<Vector3f>& points)
{
    std::vector<Vector3f> out;
    for (const Vector3f& p : points)
        out.push_back(h * p);
    return out;
}

// Searches only the current folder, which in the eye-in-hand fixture is that test's own scratch
// folder. regex_match needs the whole file name to end in "_H.txt".
bool hasResultFile()
{
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(.*_H\.txt)")))
            return true;
    return false;
}

}  // namespace

class CalibrateByPcl : public ::testing::TestWithParam<brevane::EstimateMethods> {};

TEST_P(CalibrateByPcl, EightPairedPointsGiveTheirRigidMotion)
{
    const std::vector<Vector3f> source = corners();
    ::testing::internal::CaptureStdout();
    // The corners are the first cloud and their moved copies the second, so the estimate should
    // equal knownMotion itself.
    const Affine3f h = brevane::calibrateByPCL(brevane::convert2PointCloud(source),
                                               brevane::convert2PointCloud(movedBy(knownMotion(), source)), GetParam());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // PCL's float Levenberg-Marquardt stops at its own tolerance, some hundredths of a unit off.
    const float tolerance = GetParam() == brevane::LM ? 0.1f : 1e-3f;
    // The rotation part must agree within 2e-3 for all three methods; only the translation bound
    // depends on the method.
    EXPECT_LT((h.linear() - knownMotion().linear()).cwiseAbs().maxCoeff(), 2e-3f) << h.matrix();
    EXPECT_LT((h.translation() - knownMotion().translation()).cwiseAbs().maxCoeff(), tolerance) << h.matrix();
    // rfind with position 0 returns 0 only when the output begins with this header.
    EXPECT_EQ(out.rfind("Estimated H: \n", 0), 0u) << out;
}

TEST_P(CalibrateByPcl, UnequalCountsGiveTheIdentity)
{
    std::vector<Vector3f> seven = corners();
    // Seven points against eight leaves no one-to-one pairing.
    seven.pop_back();
    ::testing::internal::CaptureStdout();
    const Affine3f h = brevane::calibrateByPCL(brevane::convert2PointCloud(seven),
                                               brevane::convert2PointCloud(corners()), GetParam());
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(h.isApprox(Affine3f::Identity()));
}

// The name generator turns the enum values into readable test-name suffixes such as "Lm".
INSTANTIATE_TEST_SUITE_P(Methods, CalibrateByPcl,
                         ::testing::Values(brevane::SVD, brevane::DualQuaternion, brevane::LM),
                         [](const ::testing::TestParamInfo<brevane::EstimateMethods>& info) {
                             return std::string(info.param == brevane::SVD              ? "Svd"
                                                : info.param == brevane::DualQuaternion ? "DualQuaternion"
                                                                                        : "Lm");
                         });

TEST(CalibrateByPclMethod, UnknownMethodGivesTheIdentity)
{
    ::testing::internal::CaptureStdout();
    const Affine3f h = brevane::calibrateByPCL(brevane::convert2PointCloud(corners()),
                                               brevane::convert2PointCloud(corners()),
                                               static_cast<brevane::EstimateMethods>(7));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown estimation method 7.\n");
    EXPECT_TRUE(h.isApprox(Affine3f::Identity()));
}

class CalibrateEyeInHand : public cloudops_test::InScratchFolder {
protected:
    // A marker fixed in the base frame, seen by a camera at the pose camera_ in the gripper
    // frame while the gripper stands at each of the poses.
    const Vector3f offset_{500.f, 120.f, -80.f};
    const Affine3f camera_ = knownMotion();
    std::vector<Affine3f> poses_;
    std::vector<Vector3f> marks_;

    // Appends to poses_ and marks_ without clearing them, so a second call would add to the
    // earlier ones. Each mark is the fixed base-frame offset taken into the camera frame: base = p
    // · camera_ · mark. For example, pose 0 is translation (300, 0, 400) with a 0.2 rad rotation
    // about (0, 1, 0).
    void makePoses(int count)
    {
        for (int i = 0; i < count; ++i) {
            Affine3f p = Affine3f::Identity();
            p.translate(Vector3f(300.f + 40.f * float(i), -50.f * float(i % 3), 400.f - 30.f * float(i)));
            p.rotate(Eigen::AngleAxisf(0.2f + 0.15f * float(i), Vector3f(float(i % 2), 1.f, float(i) * 0.3f).normalized()));
            poses_.push_back(p);
            marks_.push_back(camera_.inverse() * (p.inverse() * offset_));
        }
    }
};

TEST_F(CalibrateEyeInHand, EveryPoseReproducesTheMarkerAndTheMatchCloudIsWritten)
{
    makePoses(5);
    ::testing::internal::CaptureStdout();
    const Affine3f h = brevane::calibrateEyeInHand(marks_, poses_, offset_, brevane::SVD);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_LT((h.matrix() - camera_.matrix()).cwiseAbs().maxCoeff(), 1e-3f) << h.matrix();
    EXPECT_NE(out.find("Mark Pose: 500\n120\n-80\n"), std::string::npos) << out;
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(out.find("Estimated mark of " + std::to_string(i) + " (mm): [500.0, 120.0, -80.0] \n"),
                  std::string::npos)
            << out;
    // Five poses make 15 points in the match cloud, three per pose.
    EXPECT_NE(out.find("::[Save] PCD at [match_.pcd]. PTS [15]\n"), std::string::npos);
    EXPECT_NE(out.find("Calibration Finished. Saved at "), std::string::npos);
    EXPECT_TRUE(hasResultFile());

    pcl::PointCloud<pcl::PointXYZRGB> match;
    ASSERT_EQ(pcl::io::loadPCDFile("match_.pcd", match), 0);
    ASSERT_EQ(match.size(), 15u);
    for (std::size_t i = 0; i < match.size(); ++i) {
        const int kind = int(i % 3);  // mark, its target, the moved mark
        // Each point has one channel at 222 and the others at 2, and the channel shows the point's
        // kind.
        EXPECT_EQ(match[i].r, kind == 0 ? 222 : 2);
        EXPECT_EQ(match[i].g, kind == 1 ? 222 : 2);
        EXPECT_EQ(match[i].b, kind == 2 ? 222 : 2);
    }
    // The moved mark lies on its target.
    EXPECT_LT((match[2].getVector3fMap() - match[1].getVector3fMap()).norm(), 0.01f);
}

TEST_F(CalibrateEyeInHand, NoMarksWriteNoMatchCloudAndMissingPosesAreNotRead)
{
    ::testing::internal::CaptureStdout();
    // With no marks, the estimator gets nothing to pair and returns the identity.
    const Affine3f none = brevane::calibrateEyeInHand({}, {}, offset_, brevane::SVD);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(none.isApprox(Affine3f::Identity()));
    EXPECT_NE(out.find("::[Save] Empty Cloud for match_.pcd.\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists("match_.pcd"));

    // Four marks and three poses: the estimator refuses, and only three marks are checked.
    makePoses(4);
    // makePoses(4) makes four marks; removing one pose leaves three poses, so the marks outnumber
    // the poses.
    poses_.pop_back();
    ::testing::internal::CaptureStdout();
    const Affine3f refused = brevane::calibrateEyeInHand(marks_, poses_, offset_, brevane::SVD);
    const std::string partial = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(refused.isApprox(Affine3f::Identity()));
    EXPECT_NE(partial.find("Estimated mark of 2 "), std::string::npos);
    EXPECT_EQ(partial.find("Estimated mark of 3 "), std::string::npos);
    // Three checked marks times three points each give 9.
    EXPECT_NE(partial.find("PTS [9]"), std::string::npos) << partial;
}
