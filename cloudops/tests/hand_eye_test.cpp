/*
 * Tests brevane::calibrateHandEye and sovleAXequalXB on synthetic poses that satisfy the hand-eye
 * equation exactly for a known camera pose kX. gripperPoses draws random base-frame poses, and
 * targetPoses derives the matching camera-frame target poses for each setup. Each result is
 * compared with kX and with OpenCV's Tsai-Lenz solution. The tests also parse the captured
 * standard output and the result file, which resultFiles finds in the scratch folder of
 * InScratchFolder, to check progress lines, residuals and refusals; a refusal gives the identity
 * and writes no file.
 */
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <pcl/io/pcd_io.h>

#include "brevane/hand_eye.h"
#include "scratch_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;
using Eigen::Affine3f;
using Eigen::Vector3f;
using Poses = std::vector<Affine3f>;

namespace {

Affine3f pose(float angle, const Vector3f& axis, const Vector3f& translation)
{
    // The axis is normalised so that AngleAxisf gets a unit axis; the rotation acts first and the
    // translation is added after it.
    Affine3f p = Affine3f::Identity();
    p.linear() = Eigen::AngleAxisf(angle, axis.normalized()).toRotationMatrix();
    p.translation() = translation;
    return p;
}

// The camera pose sought: in the gripper frame (eye in hand) or in the base frame (eye to hand).
const Affine3f kX = pose(0.6f, Vector3f(0.2f, -0.5f, 1.f), Vector3f(40.f, -25.f, 110.f));

// Gripper poses in the base frame, each turned about an axis of its own.
Poses gripperPoses(int count, unsigned seed)
{
    // Angles fall between 0.4 and 0.7 radians, so every pair of poses turns noticeably.
    // Translations span ±400 in x and y and 400 to 800 in z.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    Poses poses;
    for (int i = 0; i < count; ++i)
        poses.push_back(pose(0.4f + 0.3f * std::fabs(unit(rng)), Vector3f(unit(rng), unit(rng), unit(rng)),
                             Vector3f(400.f * unit(rng), 400.f * unit(rng), 600.f + 200.f * unit(rng))));
    return poses;
}

// Target poses in the camera frame that make the type's equation hold exactly for kX.
Poses targetPoses(const Poses& gripper, brevane::HandEyeType type)
{
    // Eye in hand: the target stands still in the base frame. Eye to hand: it is carried.
    const Affine3f fixed = pose(0.3f, Vector3f(1.f, 0.f, 0.2f), Vector3f(600.f, 100.f, -50.f));
    Poses targets;
    for (const Affine3f& p : gripper)
        targets.push_back(type == brevane::EyeInHand ? kX.inverse() * p.inverse() * fixed : kX.inverse() * p * fixed);
    return targets;
}

double rotationError(const Affine3f& a, const Affine3f& b)
{
    // Angle in radians of the relative rotation aᵀb, computed in double; it is zero only when the
    // two rotations match.
    return Eigen::AngleAxisd((a.linear().transpose() * b.linear()).cast<double>()).angle();
}

double translationError(const Affine3f& a, const Affine3f& b)
{
    // Euclidean distance between the two translations, in the units of the poses.
    return (a.translation() - b.translation()).cast<double>().norm();
}

cv::Mat cvRotation(const Affine3f& p)
{
    // Copies the rotation into a double cv::Mat, the form cv::calibrateHandEye takes.
    cv::Mat r(3, 3, CV_64F);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.at<double>(i, j) = p.linear()(i, j);
    return r;
}

cv::Mat cvTranslation(const Affine3f& p)
{
    return (cv::Mat_<double>(3, 1) << p.translation().x(), p.translation().y(), p.translation().z());
}

// OpenCV's Tsai-Lenz solution for the same poses.
Affine3f openCvHandEye(const Poses& gripper, const Poses& targets, brevane::HandEyeType type)
{
    std::vector<cv::Mat> rg, tg, rt, tt;
    for (std::size_t i = 0; i < gripper.size(); ++i) {
        // OpenCV takes the base in the gripper frame for a fixed camera.
        const Affine3f g = type == brevane::EyeInHand ? gripper[i] : Affine3f(gripper[i].inverse());
        rg.push_back(cvRotation(g));
        tg.push_back(cvTranslation(g));
        rt.push_back(cvRotation(targets[i]));
        tt.push_back(cvTranslation(targets[i]));
    }
    cv::Mat r, t;
    // Tsai-Lenz returns the camera in the gripper frame, or the fixed camera in the base when it
    // is given inverted gripper poses; the doubles are then copied back into a float pose.
    cv::calibrateHandEye(rg, tg, rt, tt, r, t, cv::CALIB_HAND_EYE_TSAI);
    Affine3f x = Affine3f::Identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            x.linear()(i, j) = float(r.at<double>(i, j));
        x.translation()(i) = float(t.at<double>(i));
    }
    return x;
}

std::vector<fs::path> resultFiles()
{
    std::vector<fs::path> found;
    // A result file is recognised only by its name: groups of digits joined by dashes, ending in
    // _H.txt, in the current folder, which is the test's scratch folder.
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d_H\.txt)")))
            found.push_back(entry.path());
    return found;
}

}  // namespace

// Each test runs in a scratch folder of its own, so resultFiles sees only the files that test
// wrote.
class HandEye : public cloudops_test::InScratchFolder {};

TEST_F(HandEye, ThreeEyeInHandPosesRecoverXLikeOpenCvAndWriteTheResultFile)
{
    Poses p = gripperPoses(3, 1);
    Poses q = targetPoses(p, brevane::EyeInHand);
    ::testing::internal::CaptureStdout();
    const Affine3f x = brevane::calibrateHandEye(p, q, brevane::EyeInHand);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_LT(rotationError(x, kX), 1e-3);
    EXPECT_LT(translationError(x, kX), 0.01);
    const Affine3f reference = openCvHandEye(p, q, brevane::EyeInHand);
    EXPECT_LT(rotationError(x, reference), 1e-3);
    EXPECT_LT(translationError(x, reference), 0.01);

    EXPECT_EQ(out.rfind("Start to calibrate with 3 point-pairs.\n", 0), 0u) << out;
    EXPECT_NE(out.find("\n1 - \nA: "), std::string::npos);
    EXPECT_NE(out.find("Size of A & B Matrix: 3\n"), std::string::npos);
    for (const char* line : {"\n0 Dist Error: ", "\n1 Dist Error: ", "\n2 Dist Error: "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("\n3 Dist Error: "), std::string::npos);

    const std::vector<fs::path> files = resultFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_NE(out.find("Calibration Finished. Saved at " + name + ".\nH: "), std::string::npos) << out;
    const std::string text = cloudops_test::readFile(files[0].string());
    const std::string header = "# Calibrated At " + name + "\n";
    // The file starts with a header naming the file itself, then holds four rows of four numbers
    // equal to x.matrix(), with no trailing newline.
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    std::istringstream rows(text.substr(header.size()));
    std::string row;
    int lines = 0;
    while (std::getline(rows, row)) {
        std::istringstream numbers(row);
        for (int c = 0; c < 4; ++c) {
            float value = 0.f;
            ASSERT_TRUE(numbers >> value) << row;
            // The tolerance grows with the value: 1e-3 absolute for rotation entries, relative for
            // translation entries near 100.
            EXPECT_NEAR(value, x.matrix()(lines, c), 1e-3f * std::max(1.f, std::fabs(value)));
        }
        ++lines;
    }
    EXPECT_EQ(lines, 4);
}

class HandEyeType : public HandEye, public ::testing::WithParamInterface<brevane::HandEyeType> {};

TEST_P(HandEyeType, RecoversXLikeOpenCvWithResidualsNearZero)
{
    // Six poses give 6·5/2 = 15 motion pairs, which the A & B size line and the residual count
    // below both expect.
    Poses p = gripperPoses(6, 7);
    Poses q = targetPoses(p, GetParam());
    ::testing::internal::CaptureStdout();
    const Affine3f x = brevane::calibrateHandEye(p, q, GetParam());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_LT(rotationError(x, kX), 1e-3);
    EXPECT_LT(translationError(x, kX), 0.01);
    const Affine3f reference = openCvHandEye(p, q, GetParam());
    EXPECT_LT(rotationError(x, reference), 1e-3);
    EXPECT_LT(translationError(x, reference), 0.01);
    EXPECT_NE(out.find("Size of A & B Matrix: 15\n"), std::string::npos);

    // Every residual line: a distance and three angle differences near zero (an angle may also
    // differ by a whole turn where two Euler triples wrap).
    const std::regex residual(R"((\d+) Dist Error: (\S+)\. Rotation Error: \s*(\S+)\n\s*(\S+)\n\s*(\S+)\n)");
    int count = 0;
    // Each match captures the pair number, the distance and three angle values, and the pair
    // numbers must run 0, 1, 2 and so on in order.
    for (std::sregex_iterator it(out.begin(), out.end(), residual), end; it != end; ++it, ++count) {
        EXPECT_EQ(std::stoi((*it)[1]), count);
        EXPECT_LT(std::stod((*it)[2]), 0.01);
        for (int k = 3; k <= 5; ++k) {
            const double e = std::fabs(std::stod((*it)[k]));
            // An angle that wrapped counts as zero: for e = 6.28318, min(e, |e − 2π|) is about
            // 0.00001.
            EXPECT_LT(std::min(e, std::fabs(e - 2 * M_PI)), 1e-3) << (*it)[0];
        }
    }
    EXPECT_EQ(count, 15);
    // Each calibration writes exactly one result file.
    EXPECT_EQ(resultFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Types, HandEyeType, ::testing::Values(brevane::EyeToHand, brevane::EyeInHand),
                         [](const ::testing::TestParamInfo<brevane::HandEyeType>& info) {
                             return std::string(info.param == brevane::EyeInHand ? "EyeInHand" : "EyeToHand");
                         });

TEST_F(HandEye, MotionsWithoutRotationAreLeftOutInsteadOfSpreadingNaN)
{
    // Pose 3 is pose 0 moved without turning: the pair (0, 3) is a pure translation.
    Poses p = gripperPoses(3, 1);
    // Adding pose 3 to three poses makes 4·3/2 = 6 pairs in the order (0,1), (0,2), (0,3) and so
    // on, so (0,3) is pair 2 and has no relative rotation.
    Affine3f moved = p[0];
    moved.translation() += Vector3f(50.f, -20.f, 10.f);
    p.push_back(moved);
    Poses q = targetPoses(p, brevane::EyeInHand);
    ::testing::internal::CaptureStdout();
    const Affine3f x = brevane::calibrateHandEye(p, q, brevane::EyeInHand);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A pure translation has no rotation axis; the result must still be finite and accurate, and
    // the printed line names pair 2.
    ASSERT_TRUE(x.matrix().allFinite()) << x.matrix();
    EXPECT_LT(rotationError(x, kX), 1e-3);
    EXPECT_LT(translationError(x, kX), 0.01);
    EXPECT_NE(out.find("Pair 2 does not rotate and is left out of the rotation.\n"), std::string::npos) << out;
    const std::vector<fs::path> files = resultFiles();
    ASSERT_EQ(files.size(), 1u);
    // The written matrix must contain no "nan" anywhere.
    EXPECT_EQ(cloudops_test::readFile(files[0].string()).find("nan"), std::string::npos);
}

TEST_F(HandEye, SolverWithExactlyUnturnedPairs)
{
    // Three turning pairs and one exact translation, then the translation alone.
    Poses a, b;
    for (const Affine3f& m : gripperPoses(3, 5)) {
        a.push_back(m);
        // b = kX⁻¹ a kX makes A X = X B hold exactly for each turning pair.
        b.push_back(kX.inverse() * m * kX);
    }
    Affine3f shift = Affine3f::Identity();
    shift.translation() = Vector3f(10.f, 0.f, 0.f);
    Affine3f shiftSeen = Affine3f::Identity();
    // For a pure translation, A X = X B reduces to R·tB = tA, so tB = Rᵀ·(10, 0, 0), the shift as
    // the camera sees it.
    shiftSeen.translation() = kX.linear().transpose() * shift.translation();
    a.push_back(shift);
    b.push_back(shiftSeen);

    ::testing::internal::CaptureStdout();
    // Here the pairs are the motions given, not combinations of poses, so the unturned fourth
    // motion is printed as pair 3.
    const Affine3f x = brevane::sovleAXequalXB(a, b);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Pair 3 does not rotate and is left out of the rotation.\n"), std::string::npos) << out;
    EXPECT_LT(rotationError(x, kX), 1e-3);
    EXPECT_LT(translationError(x, kX), 0.01);
    EXPECT_EQ(resultFiles().size(), 1u);

    Poses onlyA{shift}, onlyB{shiftSeen};
    ::testing::internal::CaptureStdout();
    // A lone unturned pair leaves nothing to solve the rotation from: the result is the identity,
    // two lines are printed, and the file count stays at the one written above.
    const Affine3f none = brevane::sovleAXequalXB(onlyA, onlyB);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(none.isApprox(Affine3f::Identity()));
    EXPECT_EQ(out, "Pair 0 does not rotate and is left out of the rotation.\n"
                   "No motion pair with a rotation to solve with. \n");
    EXPECT_EQ(resultFiles().size(), 1u) << "no file for an unsolved X";
}

// One refusal case: the pose counts for P and Q and the exact output expected.
struct Refusal {
    std::string name;
    int gripperPoses;
    int targetPoses;
    std::string line;
};

class HandEyeRefusal : public HandEye, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HandEyeRefusal, GivesTheIdentityAndNoFile)
{
    Poses p = gripperPoses(GetParam().gripperPoses, 2);
    // Q is built from its own gripper poses of the requested count, so only its length matters for
    // the refusal.
    Poses q = targetPoses(gripperPoses(GetParam().targetPoses, 2), brevane::EyeInHand);
    ::testing::internal::CaptureStdout();
    const Affine3f x = brevane::calibrateHandEye(p, q, brevane::EyeInHand);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), GetParam().line);
    EXPECT_TRUE(x.isApprox(Affine3f::Identity()));
    EXPECT_TRUE(resultFiles().empty());
}

// Fewer than 3 poses, or fewer Q poses than P poses, are refused before any solving.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandEyeRefusal,
    ::testing::Values(Refusal{"TwoPoses", 2, 2, "At lease 3 point-pairs.\n"},
                      Refusal{"ShortQ", 4, 3, "Q holds 3 poses, fewer than the 4 of P.\n"},
                      Refusal{"EmptyQ", 3, 0, "Q holds 0 poses, fewer than the 3 of P.\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(HandEye, ExtraTargetPosesAreIgnoredAndUnequalMotionListsRefused)
{
    Poses p = gripperPoses(4, 9);
    Poses q = targetPoses(p, brevane::EyeInHand);
    // An identity pose is appended to Q; since both results match, poses of Q beyond the count of
    // P play no part.
    Poses longer = q;
    longer.push_back(Affine3f::Identity());
    ::testing::internal::CaptureStdout();
    const Affine3f exact = brevane::calibrateHandEye(p, q, brevane::EyeInHand);
    const Affine3f extra = brevane::calibrateHandEye(p, longer, brevane::EyeInHand);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(extra.isApprox(exact));

    // sovleAXequalXB takes motions directly and answers lists of unequal length with the identity.
    Poses a = gripperPoses(3, 4), b = gripperPoses(2, 4);
    ::testing::internal::CaptureStdout();
    const Affine3f x = brevane::sovleAXequalXB(a, b);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "A and B must be same size. \n");
    EXPECT_TRUE(x.isApprox(Affine3f::Identity()));
}
