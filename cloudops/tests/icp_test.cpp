/*
 * Tests brevane::runICP on clouds moved by a known small rigid motion. The returned 4x4 transform
 * must match that motion, or, when the target is noisy and the source carries far outliers, the
 * least-squares fit of the true pairs. A non-empty path makes runICP write the fitted source and
 * the target into one coloured PCD file, an empty path writes nothing, and an unwritable path only
 * adds a log line. Each test runs in a scratch folder from InScratchFolder, so folderEmpty and the
 * log search see only that test's files.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <pcl/common/transforms.h>
#include <pcl/io/pcd_io.h>

#include "brevane/icp.h"
#include "scratch_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;
using Cloud = pcl::PointCloud<pcl::PointXYZ>;

namespace {

// Scattered points in a 1000-unit box: neighbours lie farther apart than the test's motions.
std::shared_ptr<Cloud> scattered(int count, unsigned seed)
{
    auto cloud = std::make_shared<Cloud>();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-500.f, 500.f);
    for (int i = 0; i < count; ++i)
        cloud->push_back(pcl::PointXYZ(coord(rng), coord(rng), coord(rng)));
    return cloud;
}

// A turn of 2 degrees about an oblique axis and a move of (10, 0, 0).
Eigen::Matrix4f smallMotion()
{
    // translate followed by rotate gives T·R, so points turn about the origin first and then move
    // by (10, 0, 0).
    Eigen::Affine3f t = Eigen::Affine3f::Identity();
    t.translate(Eigen::Vector3f(10.f, 0.f, 0.f));
    t.rotate(Eigen::AngleAxisf(2.f * float(M_PI) / 180.f, Eigen::Vector3f(0.3f, -0.4f, 1.f).normalized()));
    return t.matrix();
}

std::shared_ptr<Cloud> moved(const Cloud& cloud, const Eigen::Matrix4f& t)
{
    auto out = std::make_shared<Cloud>();
    pcl::transformPointCloud(cloud, *out, t);
    return out;
}

}  // namespace

class Icp : public cloudops_test::InScratchFolder {
protected:
    // True when the scratch folder has no entries at all.
    static bool folderEmpty() { return fs::is_empty(fs::current_path()); }
};

TEST_F(Icp, RecoversAKnownMotionAndWritesBothCloudsInTheirColours)
{
    const auto source = scattered(500, 1);
    const Eigen::Matrix4f motion = smallMotion();
    const auto target = moved(*source, motion);

    // The target is an exact moved copy of the source, so the result should equal the motion to
    // within 1e-3.
    const Eigen::Matrix4f result = brevane::runICP(source, target, 1e-12f, "fit.pcd");
    EXPECT_TRUE(result.isApprox(motion, 1e-3f)) << result;
    // isApprox is relative to the matrix norm, which the translation entries dominate; the
    // max-entry check also holds each rotation entry to 1e-3.
    EXPECT_LT((result - motion).cwiseAbs().maxCoeff(), 1e-3f) << result;

    pcl::PointCloud<pcl::PointXYZRGB> written;
    ASSERT_EQ(pcl::io::loadPCDFile("fit.pcd", written), 0);
    // The file holds the source points first, in red (255, 0, 0), then the target points in green
    // (0, 255, 0), all in one unorganised row.
    ASSERT_EQ(written.size(), 2 * source->size());
    EXPECT_EQ(written.height, 1u);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const bool isSource = i < source->size();
        const pcl::PointXYZRGB& p = written[i];
        ASSERT_EQ(p.r, isSource ? 255 : 0) << i;
        ASSERT_EQ(p.g, isSource ? 0 : 255) << i;
        ASSERT_EQ(p.b, 0) << i;
        // The source moved by the result onto its target point, the target as it was.
        const Eigen::Vector3f want = (*target)[isSource ? i : i - source->size()].getVector3fMap();
        ASSERT_LT((p.getVector3fMap() - want).norm(), 0.01f) << i;
    }
}

TEST_F(Icp, AgreesWithTheRigidFitOfTheTruePairsAndIgnoresFarPoints)
{
    // A noisy target, and source points far from everything that must not pull the fit.
    const auto source = scattered(400, 2);
    const Eigen::Matrix4f motion = smallMotion();
    const auto target = moved(*source, motion);
    // Gaussian noise with a sigma of 0.5 on each coordinate stays far below the spacing of the
    // scattered points, so nearest neighbours remain the true pairs.
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.f, 0.5f);
    for (pcl::PointXYZ& p : target->points) {
        p.x += noise(rng);
        p.y += noise(rng);
        p.z += noise(rng);
    }
    // The least-squares rigid motion of the true pairs, in double.
    Eigen::Matrix3Xd from(3, source->size()), to(3, source->size());
    for (std::size_t i = 0; i < source->size(); ++i) {
        from.col(Eigen::Index(i)) = (*source)[i].getVector3fMap().cast<double>();
        to.col(Eigen::Index(i)) = (*target)[i].getVector3fMap().cast<double>();
    }
    // umeyama with scaling off gives the rigid motion that minimises the squared distances of the
    // pairs, and ICP on the noisy data should land on it.
    const Eigen::Matrix4f reference = Eigen::umeyama(from, to, false).cast<float>();

    auto withFar = std::make_shared<Cloud>(*source);
    // 30 points from x = 3000 to 3290 at (−3000, 2000), thousands of units from any target point;
    // the result must still match the fit made without them.
    for (int i = 0; i < 30; ++i)
        withFar->push_back(pcl::PointXYZ(3000.f + 10.f * float(i), -3000.f, 2000.f));

    const Eigen::Matrix4f result = brevane::runICP(withFar, target, 1e-12f, "");
    EXPECT_LT((result - reference).cwiseAbs().maxCoeff(), 1e-3f) << result << "\n\n" << reference;
    EXPECT_TRUE(folderEmpty()) << "an empty path writes no file";
}

TEST_F(Icp, EmptyCloudsGiveTheIdentity)
{
    const auto cloud = scattered(50, 3);
    const auto empty = std::make_shared<Cloud>();
    // An empty cloud on either side gives exactly the identity.
    EXPECT_EQ(brevane::runICP(empty, cloud, 1e-6f, ""), Eigen::Matrix4f::Identity());
    EXPECT_EQ(brevane::runICP(cloud, empty, 1e-6f, ""), Eigen::Matrix4f::Identity());
}

// A result file that cannot be written is lost with one line in the log; the transform still
// comes back. The call runs in a child process, whose log reaches the folder when it exits.
TEST_F(Icp, AnUnwritableFileIsLostWithOneLogLine)
{
    // Under the threadsafe style the child is a fresh run of the test binary that inherits the
    // environment, which is how kChildFolder reaches it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto source = scattered(300, 4);
    const Eigen::Matrix4f motion = smallMotion();
    const auto target = moved(*source, motion);
    const std::string folder = fs::current_path().string();
    const char* was = std::getenv(cloudops_test::kChildFolder);
    const std::string previous = was ? was : "";
    ::setenv(cloudops_test::kChildFolder, folder.c_str(), 1);
    // The child exits with 0 only if the transform came back right despite the failed write.
    EXPECT_EXIT(
        {
            const Eigen::Matrix4f result = brevane::runICP(source, target, 1e-12f, "no-such-folder/fit.pcd");
            std::exit((result - motion).cwiseAbs().maxCoeff() < 1e-3f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::setenv(cloudops_test::kChildFolder, previous.c_str(), 1);

    std::string log, files;
    // Every .log file anywhere under the folder is gathered, and files lists every path for the
    // failure message.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::current_path())) {
        files += entry.path().string() + "\n";
        if (entry.path().extension() == ".log")
            log += cloudops_test::readFile(entry.path().string());
    }
    const std::string line = "runICP: cannot write no-such-folder/fit.pcd";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log << files;
    // The line must appear exactly once and carry the [error] level.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("[error] " + line), std::string::npos) << log;
    // runICP must not create the missing folder.
    EXPECT_FALSE(fs::exists("no-such-folder"));
}
