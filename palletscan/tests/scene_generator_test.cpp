/*
 * Checks the synthetic renderer against the geometry it is given: pixels land on the leg, deck and
 * ground surfaces they aim at, yaw and shift move the face about the pivot, the installation
 * rotation maps every point back onto a box or the ground, and noise and dropped pixels follow
 * their settings and seed. It also checks that the standard scenes build the expected boxes.
 * pixelOf projects a chosen surface point so that each check reads the pixel whose ray points at
 * it.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "scene_generator.h"

using namespace qzpl_test;

namespace {

// Pixel of a camera-frame point.
cv::Point pixelOf(const Camera& camera, const Eigen::Vector3f& p)
{
    // Rounds the pinhole projection, so the ray can be up to half a pixel off, which is why depths
    // get a few millimetres of slack; z must not be zero. Example with the default camera: (0,
    // 445, 2000) gives u = 319.5, rounded to 320, and v = 525 · 445 / 2000 + 239.5 = 356.3,
    // rounded to 356.
    return cv::Point(static_cast<int>(std::lround(camera.fx * p.x() / p.z() + camera.cx)),
                     static_cast<int>(std::lround(camera.fy * p.y() / p.z() + camera.cy)));
}

}  // namespace

TEST(SceneGenerator, PointsLieOnTheSurfacesTheyHit)
{
    const Camera camera;
    const cv::Mat xyz = renderXyz(threeLegScene(), camera);
    ASSERT_EQ(xyz.size(), cv::Size(640, 480));
    ASSERT_EQ(xyz.type(), CV_32FC3);
    // The middle leg's front face, the deck board's front face and the ground in front.
    for (const Eigen::Vector3f& target : {Eigen::Vector3f(0, 445, 2000), Eigen::Vector3f(-175, 365, 2000),
                                         Eigen::Vector3f(0, 500, 1500)}) {
        const cv::Vec3f p = xyz.at<cv::Vec3f>(pixelOf(camera, target));
        EXPECT_NEAR(p[2], target.z(), 8.f) << target.transpose();
        EXPECT_NEAR(p[1], target.y(), 3.f) << target.transpose();
    }
    // Through a pocket, under the deck, the ray reaches the ground behind the face.
    const cv::Vec3f pocket = xyz.at<cv::Vec3f>(pixelOf(camera, {-175, 445, 2000}));
    // The ground hit uses t = 500 / ray.y, so y is 500 up to rounding. The ray passes under the
    // deck between the legs at -350 and 0 and meets the ground near z = 2000 · 500 / 445 ≈ 2247,
    // beyond the 150 mm leg depth.
    EXPECT_FLOAT_EQ(pocket[1], 500.f);
    EXPECT_GT(pocket[2], 2150.f);
    // Above the horizon nothing is hit.
    EXPECT_EQ(xyz.at<cv::Vec3f>(10, 320), cv::Vec3f(0, 0, 0));
}

TEST(SceneGenerator, YawTurnsTheFaceAboutThePivot)
{
    Scene scene = threeLegScene();
    scene.yaw_deg = 10.f;
    scene.shift = Eigen::Vector3f(40.f, 0.f, 100.f);
    const Eigen::Vector3f right = scene.toWorld({350, 445, 2000});
    // Relative to the pivot (0, 500, 2000) the point is (350, -55, 0); the turn adds 350 · sin 10°
    // to its z and the shift adds 100.
    EXPECT_NEAR(right.z(), 2100.f + 350.f * std::sin(10.f * M_PI / 180.f), 1e-3);
    const Camera camera;
    const cv::Mat xyz = renderXyz(scene, camera);
    const cv::Vec3f p = xyz.at<cv::Vec3f>(pixelOf(camera, right));
    EXPECT_NEAR(p[2], right.z(), 8.f);
    EXPECT_NEAR(p[0], right.x(), 4.f);
}

TEST(SceneGenerator, InstallationRotationIsUndoneByTheLocatorsRotation)
{
    Scene scene = threeLegScene();
    // A turn of 0.2 rad about x. With no yaw or shift, the pallet frame equals the scene frame, so
    // the boxes can be tested directly against the rotated points.
    scene.working_from_camera = Eigen::AngleAxisf(0.2f, Eigen::Vector3f::UnitX()).toRotationMatrix();
    const cv::Mat xyz = renderXyz(scene);
    int checked = 0;
    for (int r = 0; r < xyz.rows; r += 7)
        for (int c = 0; c < xyz.cols; c += 7) {
            const cv::Vec3f v = xyz.at<cv::Vec3f>(r, c);
            // Unmeasured pixels are (0, 0, 0), while every hit has a positive z along its ray.
            if (v[2] <= 0.5f)
                continue;
            const Eigen::Vector3f w = scene.working_from_camera * Eigen::Vector3f(v[0], v[1], v[2]);
            // Every point lies on the ground or on a box.
            bool onBox = false;
            for (const Box& b : scene.boxes)
                onBox |= (w.array() >= b.min.array() - 0.5f).all() && (w.array() <= b.max.array() + 0.5f).all();
            EXPECT_TRUE(onBox || std::fabs(w.y() - 500.f) < 0.5f) << w.transpose();
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

TEST(SceneGenerator, IntrinsicsNoiseAndMissingPoints)
{
    Camera camera;
    camera.width = 320;
    camera.height = 240;
    camera.fx = camera.fy = 262.5f;
    camera.cx = 159.5f;
    camera.cy = 119.5f;
    Imperfections imperfections;
    imperfections.noise_sigma_mm = 3.f;
    imperfections.missing_fraction = 0.25f;
    imperfections.missing_as_nan = true;
    const cv::Mat a = renderXyz(threeLegScene(), camera, imperfections);
    const cv::Mat b = renderXyz(threeLegScene(), camera, imperfections);
    const cv::Mat clean = renderXyz(threeLegScene(), camera);
    ASSERT_EQ(a.size(), cv::Size(320, 240));
    int measured = 0, nan = 0;
    double sum = 0, sum2 = 0;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            const cv::Vec3f p = a.at<cv::Vec3f>(r, c), q = b.at<cv::Vec3f>(r, c), e = clean.at<cv::Vec3f>(r, c);
            if (std::isnan(p[2])) {
                EXPECT_TRUE(std::isnan(q[2]));  // the same seed drops the same pixels
                ++nan;
                continue;
            }
            EXPECT_EQ(p, q);
            if (e[2] > 0.5f) {
                ++measured;
                // The renderer adds noise / |ray| to t and the point is ray · t, so the range
                // grows by exactly the noise draw. The mean difference should therefore be near 0
                // and its RMS near sigma = 3.
                const double d = cv::norm(p) - cv::norm(e);
                sum += d;
                sum2 += d * d;
            }
        }
    // Pixels are dropped only among hit pixels, and the clean render hits the same pixels, so this
    // share estimates missing_fraction.
    const double share = static_cast<double>(nan) / (nan + measured);
    EXPECT_NEAR(share, 0.25, 0.02);
    EXPECT_NEAR(sum / measured, 0.0, 0.2);
    EXPECT_NEAR(std::sqrt(sum2 / measured), 3.0, 0.2);
}

TEST(SceneGenerator, StandardScenes)
{
    EXPECT_EQ(threeLegScene().boxes.size(), 4u);
    EXPECT_EQ(threeLegScene(false).boxes.size(), 3u);
    EXPECT_EQ(twoLegScene().boxes.size(), 3u);
    const Scene four = fourLegScene();
    ASSERT_EQ(four.boxes.size(), 5u);
    EXPECT_FLOAT_EQ(four.boxes[0].max.x() - four.boxes[0].min.x(), 80.f);
    // The fourth box is the 80 mm leg centred at 450, so its min x is 450 − 40 = 410; the deck is
    // the fifth box.
    EXPECT_FLOAT_EQ(four.boxes[3].min.x(), 410.f);
    // A face with two pockets: the board above them and three blocks.
    const Scene pockets = pocketFaceScene();
    ASSERT_EQ(pockets.boxes.size(), 4u);
    // The edges −600, −425, −175, 175, 425, 600 pair up into three blocks. The board is pushed
    // first, so index 2 is the middle block.
    EXPECT_FLOAT_EQ(pockets.boxes[2].min.x(), -175.f);
    EXPECT_FLOAT_EQ(pockets.boxes[2].max.x(), 175.f);
    const cv::Mat xyz = renderXyz(pockets);
    const Camera camera;
    // Through the pocket at x = 300 the ground behind the face is seen.
    const cv::Vec3f through = xyz.at<cv::Vec3f>(pixelOf(camera, {300, 450, 2000}));
    EXPECT_GT(through[2], 2150.f);
    const cv::Vec3f face = xyz.at<cv::Vec3f>(pixelOf(camera, {0, 450, 2000}));
    EXPECT_NEAR(face[2], 2000.f, 1.f);
    // A frame of no pixels.
    Camera none;
    none.width = none.height = 0;
    EXPECT_TRUE(renderXyz(threeLegScene(), none).empty());
}
