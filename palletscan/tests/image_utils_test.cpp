/*
 * Tests the image helpers. These turn XYZ images into 8-bit depth and false-colour images, load
 * depth PGM files and text point files into CV_32FC3 XYZ images, and average points over pixel
 * lists, rectangles and mirrored pairs. They also build a Bezier approach trace and fill a
 * coloured PCL cloud from an XYZ image and a gray image. The loaders and the cloud builder report
 * on standard output, so the tests capture stdout and compare it exactly. Files go into a
 * ScratchDir, and expected values are either traced by hand or taken from an OpenCV reference such
 * as undistortPoints or a masked mean.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "palletscan/image_utils.h"
#include "scratch_dir.h"
#include "symmetric_average.h"
#include "xyz_gray_cloud.h"

namespace {

using qzpl_test::ScratchDir;
using qzpl_test::writeFile;

// A quiet NaN, used to check that not-a-number depths, centres and steps give defined results.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 1 by 1 XYZ image with x 1, y 2 and the given z, so that the depth conversion sees exactly one
// value.
cv::Mat singlePixel(float z)
{
    return cv::Mat(1, 1, CV_32FC3, cv::Scalar(1.f, 2.f, z));
}

// Depth levels and false colours of one pixel.
struct ImageDepthCase {
    const char* name;
    // metres selects input in metres, which is scaled to centimetre levels like millimetre input:
    // 1.234 m gives 123, truncated, just as 1234 mm would.
    bool metres;
    float z;
    int level;
    cv::Vec3b colour;  // blue, green, red
};

class DepthImages : public ::testing::TestWithParam<ImageDepthCase> {};

// The level is z in centimetres, truncated and capped at 255: 2549.9 mm gives 254 and 2550 gives
// 255. No depth, negative depth and NaN give 0. In the colour, blue is the level and green is 255
// minus it, but green is 0 when the level is 0, NaN gives blue 255, and red is always 2.
TEST_P(DepthImages, OneCentimetrePerLevel)
{
    const ImageDepthCase& c = GetParam();
    cv::Mat xyz = singlePixel(c.z);
    const cv::Mat depth = xyz2depth(xyz, c.metres);
    ASSERT_EQ(depth.type(), CV_8UC1);
    EXPECT_EQ(depth.at<uint8_t>(0, 0), c.level);
    const cv::Mat colour = xyz2colordepth(xyz, c.metres);
    ASSERT_EQ(colour.type(), CV_8UC3);
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DepthImages,
    ::testing::Values(ImageDepthCase{"mm_just_below_cap", false, 2549.9f, 254, {254, 1, 2}},
                      ImageDepthCase{"mm_at_cap", false, 2550.f, 255, {255, 0, 2}},
                      ImageDepthCase{"mm_one_metre", false, 1000.f, 100, {100, 155, 2}},
                      ImageDepthCase{"mm_no_depth", false, 0.f, 0, {0, 0, 2}},
                      ImageDepthCase{"mm_below_one_level", false, 9.9f, 0, {0, 0, 2}},
                      ImageDepthCase{"mm_negative", false, -500.f, 0, {0, 0, 2}},
                      ImageDepthCase{"mm_not_a_number", false, kNaN, 0, {255, 0, 2}},
                      ImageDepthCase{"m_truncated", true, 1.234f, 123, {123, 132, 2}},
                      ImageDepthCase{"m_saturated", true, 3.f, 255, {255, 0, 2}},
                      ImageDepthCase{"m_not_a_number", true, kNaN, 0, {255, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Any input other than CV_32FC3, including three-channel double, gives an all-zero depth image and
// an all-128 colour image of the input's size rather than failing.
TEST(DepthImages, OtherTypesGiveZeroAndGrayOfTheSameSize)
{
    for (int type : {CV_32FC1, CV_16UC1, CV_64FC3}) {
        cv::Mat input(4, 6, type, cv::Scalar::all(1000));
        const cv::Mat depth = xyz2depth(input, false);
        EXPECT_EQ(depth.size(), input.size());
        EXPECT_EQ(cv::countNonZero(depth), 0);
        const cv::Mat colour = xyz2colordepth(input, false);
        EXPECT_EQ(colour.size(), input.size());
        EXPECT_EQ(cv::norm(colour, cv::Mat(4, 6, CV_8UC3, cv::Scalar::all(128)), cv::NORM_INF), 0.);
    }
}

// A 16-bit depth PGM with a known pattern, and its intrinsics.
class PgmFile : public ::testing::Test {
protected:
    ScratchDir dir_;
    // These intrinsics describe a 64 by 40 image; every file this fixture writes is checked
    // against them.
    TalvaneIntrins intrinsics_{31.5f, 20.25f, 52.f, 48.5f, 64, 40};

    // Writes with cv::imwrite into the scratch directory and returns the path. A write failure
    // fails the test but still returns the path.
    std::string write(const cv::Mat& image, const char* name = "depth.pgm")
    {
        const std::string path = (dir_.path() / name).string();
        EXPECT_TRUE(cv::imwrite(path, image));
        return path;
    }
    // Writes raw bytes, for PGM headers that the image library would not produce itself.
    std::string writeText(const char* name, const std::string& bytes)
    {
        const std::string path = (dir_.path() / name).string();
        writeFile(path, bytes);
        return path;
    }
};

// Each pixel's x and y must equal the normalised coordinates from OpenCV's undistortPoints, with
// no distortion, times the depth, and z must equal the raw 16-bit depth. The tolerance grows with
// depth, about 8 mm near the largest random depth of 7999.
TEST_F(PgmFile, ProjectsLikeOpenCvsNormalisedCoordinates)
{
    cv::Mat depth(intrinsics_.height, intrinsics_.width, CV_16UC1);
    cv::randu(depth, 0, 8000);
    const cv::Mat xyz = loadPgmFile(write(depth), intrinsics_);
    ASSERT_EQ(xyz.type(), CV_32FC3);
    ASSERT_EQ(xyz.size(), depth.size());

    std::vector<cv::Point2f> pixels;
    for (int r = 0; r < depth.rows; ++r)
        for (int c = 0; c < depth.cols; ++c)
            pixels.emplace_back(static_cast<float>(c), static_cast<float>(r));
    const cv::Matx33d camera(intrinsics_.fx, 0, intrinsics_.cx, 0, intrinsics_.fy, intrinsics_.cy, 0, 0, 1);
    std::vector<cv::Point2f> rays;
    // With no distortion, the rays are simply ((c - cx) / fx, (r - cy) / fy) for each pixel.
    cv::undistortPoints(pixels, rays, camera, cv::noArray());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int r = static_cast<int>(pixels[i].y);
        const int c = static_cast<int>(pixels[i].x);
        const float d = depth.at<uint16_t>(r, c);
        const cv::Vec3f& p = xyz.at<cv::Vec3f>(r, c);
        ASSERT_NEAR(p[0], rays[i].x * d, 1e-3f * (1.f + d)) << "pixel " << c << ", " << r;
        ASSERT_NEAR(p[1], rays[i].y * d, 1e-3f * (1.f + d)) << "pixel " << c << ", " << r;
        ASSERT_EQ(p[2], d);
    }
}

// Each unusable file gives a zero CV_32FC3 image of the intrinsics' size, not an empty Mat, and
// prints exactly the expected line. A missing file is reported like an 8-bit one.
TEST_F(PgmFile, UnusableFilesGiveTheZeroImageAndSayWhy)
{
    const struct {
        const char* name;
        std::string path;
        const char* output;
    } cases[] = {
        {"8-bit", write(cv::Mat(intrinsics_.height, intrinsics_.width, CV_8UC1, cv::Scalar(7)), "gray.pgm"),
         "Invalid image type, return! 0\n"},
        {"missing", (dir_.path() / "none.pgm").string(), "Invalid image type, return! 0\n"},
        {"smaller", write(cv::Mat(intrinsics_.height - 1, intrinsics_.width, CV_16UC1, cv::Scalar(7)), "small.pgm"),
         "Image smaller than its intrinsics, return! [64 x 39]\n"},
        // Refused by its header, before the image library decodes it.
        {"declared 60000 x 60000", writeText("huge.pgm", "P5\n60000 60000\n65535\n" + std::string(64, '\0')),
         "Invalid image type, return! 0\n"},
        // 1 x 1,100,000 pixels: within the pixel bound, but a side longer than the image library decodes
        // (it throws): refused by its header too.
        {"declared 1 x 1100000", writeText("tall.pgm", std::string("P5\n1 1100000\n65535\n\0", 20)),
         "Invalid image type, return! 0\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        const cv::Mat xyz = loadPgmFile(c.path, intrinsics_);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(xyz.type(), CV_32FC3) << c.name;
        EXPECT_EQ(xyz.size(), cv::Size(intrinsics_.width, intrinsics_.height)) << c.name;
        // reshape(1) makes the three-channel image single-channel, so countNonZero accepts it and
        // counts every coordinate.
        EXPECT_EQ(cv::countNonZero(xyz.reshape(1)), 0) << c.name;
    }
}

// Intrinsics with a width or height of zero or below, or of 100000 by 100000, give an empty Mat
// instead of the zero image. The output is captured only to keep it quiet.
TEST_F(PgmFile, SizeNotPositiveOrTooLargeGivesAnEmptyImage)
{
    const std::string path = write(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7)));
    for (const cv::Size size : {cv::Size(0, 4), cv::Size(4, -1), cv::Size(100000, 100000)}) {
        TalvaneIntrins intrinsics = intrinsics_;
        intrinsics.width = size.width;
        intrinsics.height = size.height;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(loadPgmFile(path, intrinsics).empty()) << size;
        ::testing::internal::GetCapturedStdout();
    }
}

// width and height are what the loader prints, even when they make no image, such as -3 or 0 for
// an unreadable size. size is the image actually returned.
struct TextCase {
    const char* name;
    const char* text;
    int width;   // as printed
    int height;
    cv::Size size;
    std::vector<cv::Vec3f> pixels;  // row-major
};

class TextFile : public ::testing::TestWithParam<TextCase> {
protected:
    ScratchDir dir_;
};

// The text holds a leading word, the width, the height, and then x y z triples in metres, which
// are multiplied by 1000. An unreadable token becomes 0 and reading goes on with the next one, and
// values missing at the end become 0. An unreadable or negative size gives an empty image.
TEST_P(TextFile, MetresBecomeMillimetresAndMissingDataZero)
{
    const TextCase& c = GetParam();
    const std::string path = (dir_.path() / "points.txt").string();
    writeFile(path, c.text);
    ::testing::internal::CaptureStdout();
    const cv::Mat xyz = loadTextFile(path);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The loader prints the path, then w and h as read, each on its own line, before building the
    // image.
    EXPECT_EQ(out, "file:" + path + "\nw: " + std::to_string(c.width) + "\nh: " + std::to_string(c.height) + "\n");
    ASSERT_EQ(xyz.size(), c.size);
    ASSERT_EQ(xyz.total(), c.pixels.size());
    // An empty result's type is left unchecked; only a filled image must be CV_32FC3.
    if (!c.pixels.empty()) {
        ASSERT_EQ(xyz.type(), CV_32FC3);
    }
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(xyz.at<cv::Vec3f>(static_cast<int>(i))[k], c.pixels[i][k]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextFile,
    ::testing::Values(
        TextCase{"two_pixels", "xyz 2 1\n0.1 0.2 0.3\n1 1 1\n", 2, 1, {2, 1}, {{100, 200, 300}, {1000, 1000, 1000}}},
        TextCase{"short_data", "xyz 1 2 0.5 -0.25", 1, 2, {1, 2}, {{500, -250, 0}, {0, 0, 0}}},
        TextCase{"unreadable_token", "xyz 2 1 0.1 oops 0.3 1 2 3", 2, 1, {2, 1}, {{100, 0, 300}, {1000, 2000, 3000}}},
        TextCase{"header_only", "xyz 2 2", 2, 2, {2, 2}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        TextCase{"unreadable_size", "xyz two 1 1 1 1", 0, 1, {0, 0}, {}},
        TextCase{"negative_size", "xyz -3 2 1 1 1", -3, 2, {0, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Beyond the image bound (8,388,608 pixels) the image is empty and nothing of that size is allocated.
TEST(TextFileTooLarge, GivesAnEmptyImageAndSaysSo)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "points.txt").string();
    // 4096 by 2049 is 8,392,704 pixels, just over the bound of 8,388,608, which is 4096 by 2048.
    for (const cv::Size size : {cv::Size(100000, 100000), cv::Size(4096, 2049)}) {
        const std::string dims = std::to_string(size.width) + " " + std::to_string(size.height);
        writeFile(path, "xyz " + dims + " 1 2 3\n");
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(loadTextFile(path).empty()) << dims;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Image too large: " + std::to_string(size.width) + " x " + std::to_string(size.height)),
                  std::string::npos)
            << out;
    }
}

// A missing file still prints the path with w 0 and h 0, and gives an empty Mat.
TEST(TextFileMissing, GivesAnEmptyImage)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "none.txt").string();
    ::testing::internal::CaptureStdout();
    const cv::Mat xyz = loadTextFile(path);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "file:" + path + "\nw: 0\nh: 0\n");
    EXPECT_TRUE(xyz.empty());
}

// Both sides fit in an int, but their product is far beyond a 32-bit int. The loader must still
// report the image as too large and allocate nothing.
TEST(TextFileHuge, TooLargeToAllocateGivesAnEmptyImage)
{
    ScratchDir dir;
    const std::string path = (dir.path() / "huge.txt").string();
    writeFile(path, "xyz 2000000000 2000000000 1 1 1");
    ::testing::internal::CaptureStdout();
    const cv::Mat xyz = loadTextFile(path);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(xyz.empty());
    EXPECT_NE(out.find("Image too large: 2000000000 x 2000000000\n"), std::string::npos) << out;
}

// The list divides by every listed pixel, counting pixels without depth or outside the image as
// zero: (10, 20, 1000) over 2 gives (5, 10, 500), and over 4 gives (2.5, 5, 250). The rectangle is
// clipped to the image and averages only pixels with depth.
TEST(AveragePoint, ListCountsEveryPixelRectangleOnlyThoseWithDepth)
{
    cv::Mat xyz = cv::Mat::zeros(30, 30, CV_32FC3);
    xyz.at<cv::Vec3f>(3, 4) = {10.f, 20.f, 1000.f};
    const std::vector<cv::Point> pixels = {{4, 3}, {5, 3}};
    const cv::Point3f fromList = getAveragePoint(xyz, pixels);
    EXPECT_EQ(fromList, cv::Point3f(5.f, 10.f, 500.f));
    cv::Rect region(4, 3, 2, 1);
    EXPECT_EQ(getAveragePoint(xyz, region), cv::Point3f(10.f, 20.f, 1000.f));

    // A pixel outside the image still counts in the list, not in the rectangle.
    const std::vector<cv::Point> outside = {{4, 3}, {-1, 0}, {30, 2}, {2, 30}};
    EXPECT_EQ(getAveragePoint(xyz, outside), cv::Point3f(2.5f, 5.f, 250.f));
    cv::Rect beyond(-5, -5, 10, 10);
    EXPECT_EQ(getAveragePoint(xyz, beyond), cv::Point3f(10.f, 20.f, 1000.f));
}

// Zero whenever nothing counts: no pixel with depth, an empty list, a rectangle wholly outside the
// image, or an image that is not three-channel.
TEST(AveragePoint, NothingToAverageGivesZero)
{
    cv::Mat xyz = cv::Mat::zeros(10, 10, CV_32FC3);
    cv::Rect region(2, 2, 4, 4);
    EXPECT_EQ(getAveragePoint(xyz, region), cv::Point3f(0.f, 0.f, 0.f));
    EXPECT_EQ(getAveragePoint(xyz, std::vector<cv::Point>{}), cv::Point3f(0.f, 0.f, 0.f));
    cv::Rect away(20, 20, 5, 5);
    xyz.setTo(cv::Scalar(1.f, 1.f, 1.f));
    EXPECT_EQ(getAveragePoint(xyz, away), cv::Point3f(0.f, 0.f, 0.f));
    cv::Mat wrong(10, 10, CV_32FC1, cv::Scalar(5.f));
    EXPECT_EQ(getAveragePoint(wrong, region), cv::Point3f(0.f, 0.f, 0.f));
    EXPECT_EQ(getAveragePoint(wrong, std::vector<cv::Point>{{1, 1}}), cv::Point3f(0.f, 0.f, 0.f));
}

// The holes set z to 0 or to 0.000001, and the reference mask keeps only z > 0.000001, so the
// rectangle average must skip both kinds. Regions that cross the border are compared on their
// clipped part.
TEST(AveragePoint, RectangleMatchesOpenCvsMaskedMean)
{
    cv::RNG rng(7);
    cv::Mat xyz(60, 80, CV_32FC3);
    rng.fill(xyz, cv::RNG::UNIFORM, cv::Scalar(-500, -400, 300), cv::Scalar(500, 400, 3000));
    // Holes: no depth, or a depth too small to count.
    for (int i = 0; i < 1500; ++i) {
        cv::Vec3f& p = xyz.at<cv::Vec3f>(rng.uniform(0, 60), rng.uniform(0, 80));
        p[2] = i % 2 ? 0.f : 0.000001f;
    }
    const cv::Rect regions[] = {{0, 0, 80, 60}, {13, 7, 21, 30}, {70, 50, 30, 30}, {-10, 20, 25, 5}};
    for (cv::Rect region : regions) {
        const cv::Rect inside = region & cv::Rect(0, 0, 80, 60);
        std::vector<cv::Mat> channels;
        cv::split(xyz(inside), channels);
        const cv::Mat mask = channels[2] > 0.000001f;
        const cv::Scalar reference = cv::mean(xyz(inside), mask);
        const cv::Point3f mean = getAveragePoint(xyz, region);
        EXPECT_NEAR(mean.x, reference[0], 1e-2) << region;
        EXPECT_NEAR(mean.y, reference[1], 1e-2) << region;
        EXPECT_NEAR(mean.z, reference[2], 1e-2) << region;
    }
}

// From (0, 0, 0) to (0, 0, 300) with step 100, the trace has 4 points at z 0, 100, 200 and 300,
// the last exactly on the end.
TEST(BezierTrace, VerticalTraceLandsExactlyOnTheEnd)
{
    const std::vector<Eigen::Vector3f> trace = computeBezierTrace({0, 0, 0}, {0, 0, 300}, 100.f);
    ASSERT_EQ(trace.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(trace[i].x(), 0.f, 1e-4f);
        EXPECT_NEAR(trace[i].y(), 0.f, 1e-4f);
        EXPECT_NEAR(trace[i].z(), 100.f * i, 1e-3f);
    }
}

// A path more than 1200 long in z with step 10 needs over 100 points. The trace starts exactly at
// start, no move reaches 2 steps, and the end is within 2 steps of end.
TEST(BezierTrace, LeavesAndReachesAlongZAboutOneStepApart)
{
    const Eigen::Vector3f start(0, -50, 200), end(400, 100, 1400);
    const float step = 10.f;
    const std::vector<Eigen::Vector3f> trace = computeBezierTrace(start, end, step);
    ASSERT_GT(trace.size(), 100u);
    EXPECT_EQ(trace.front(), start);
    EXPECT_LT((trace.back() - end).norm(), 2.f * step);
    for (std::size_t i = 1; i < trace.size(); ++i)
        ASSERT_LT((trace[i] - trace[i - 1]).norm(), 2.f * step) << "point " << i;
    // The first and last moves run (nearly) along z.
    const Eigen::Vector3f first = (trace[1] - trace[0]).normalized();
    const Eigen::Vector3f last = (trace[trace.size() - 1] - trace[trace.size() - 2]).normalized();
    EXPECT_GT(first.z(), 0.99f);
    EXPECT_GT(last.z(), 0.99f);
}

// When start equals end the trace is that single point. A zero, negative, NaN or tiny step gives
// no points at all.
TEST(BezierTrace, DegenerateStepsEndAtOnce)
{
    const Eigen::Vector3f a(1, 2, 3), b(4, 5, 6);
    const std::vector<Eigen::Vector3f> same = computeBezierTrace(a, a, 10.f);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], a);
    for (float step : {0.f, -5.f, kNaN, 1e-9f})
        EXPECT_TRUE(computeBezierTrace(a, b, step).empty()) << step;
}

// x, y and z linear in the pixel position: a mean over mirrored pairs is the centre's value.
cv::Mat linearXyz(int rows, int cols)
{
    // z = 1000 + c + 2r, so column 50, row 40 has z 1130, the value the symmetric average must
    // return there.
    cv::Mat xyz(rows, cols, CV_32FC3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            xyz.at<cv::Vec3f>(r, c) = {static_cast<float>(c), static_cast<float>(r), 1000.f + c + 2.f * r};
    return xyz;
}

// For sizes 3, 5 and 7 around (50.3, 39.6), which rounds to pixel (50, 40), the mean stays at (50,
// 40, 1130) despite 400 random holes and no depth at the centre.
TEST(SymmetricAverage, MirroredPairsStayCentredAroundHoles)
{
    cv::Mat xyz = linearXyz(60, 80);
    cv::RNG rng(3);
    for (int i = 0; i < 400; ++i)
        xyz.at<cv::Vec3f>(rng.uniform(0, 60), rng.uniform(0, 80))[2] = 0.f;
    xyz.at<cv::Vec3f>(40, 50)[2] = 0.5f;  // the centre itself has no depth
    for (int n : {3, 5, 7}) {
        const cv::Point3f p = qzpl::getSymmetricAverage(xyz, {50.3f, 39.6f}, n);
        EXPECT_NEAR(p.x, 50.f, 1e-3f) << n;
        EXPECT_NEAR(p.y, 40.f, 1e-3f) << n;
        EXPECT_NEAR(p.z, 1130.f, 1e-2f) << n;
    }
    // Halves round to even; near the border only the offsets that fit on both sides count.
    const cv::Mat clean = linearXyz(60, 80);
    // 10.5 rounds to 10 and 21.5 to 22, their even neighbours.
    const cv::Point3f tie = qzpl::getSymmetricAverage(clean, {10.5f, 21.5f}, 5);
    EXPECT_NEAR(tie.x, 10.f, 1e-3f);
    EXPECT_NEAR(tie.y, 22.f, 1e-3f);
    // At column 0 and the last row, 59, of a 60-row image with size 7, the remaining offsets still
    // centre on (0, 59).
    const cv::Point3f edge = qzpl::getSymmetricAverage(clean, {0.f, 59.f}, 7);
    EXPECT_NEAR(edge.x, 0.f, 1e-3f);
    EXPECT_NEAR(edge.y, 59.f, 1e-3f);
}

// Zero when no pixel around has depth (z 0.9 fills the 12 by 12 block around (15, 16)), when the
// centre lies outside the image or is NaN, and when the image has one channel.
TEST(SymmetricAverage, NoDepthAroundGivesZero)
{
    cv::Mat xyz = linearXyz(40, 40);
    xyz(cv::Rect(10, 10, 12, 12)).setTo(cv::Scalar(5.f, 5.f, 0.9f));
    const cv::Point3f zero(0.f, 0.f, 0.f);
    EXPECT_EQ(qzpl::getSymmetricAverage(xyz, {15.f, 16.f}, 5), zero);
    EXPECT_EQ(qzpl::getSymmetricAverage(xyz, {-3.f, 16.f}, 5), zero);
    EXPECT_EQ(qzpl::getSymmetricAverage(xyz, {kNaN, 16.f}, 5), zero);
    EXPECT_EQ(qzpl::getSymmetricAverage(cv::Mat(40, 40, CV_32FC1, cv::Scalar(100.f)), {15.f, 16.f}, 5), zero);
}

// Margins 2 and 1 keep columns 2 to 5 and rows 1 to 4 of the 8 by 6 image, 16 pixels. Dropping the
// one at z 0.1 leaves 15 points. The cloud is cleared first and made unorganised, with height 1
// and width equal to its size.
TEST(XyzGrayToCloud, PointsWithDepthInsideTheMarginsInTheGrayImagesColours)
{
    cv::Mat xyz = linearXyz(6, 8);
    xyz.at<cv::Vec3f>(2, 3)[2] = 0.1f;  // too near to count
    cv::Mat gray1(6, 8, CV_8UC1);
    cv::Mat gray3(6, 8, CV_8UC3);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            gray1.at<uint8_t>(r, c) = static_cast<uint8_t>(10 * r + c);
            gray3.at<cv::Vec3b>(r, c) = {static_cast<uint8_t>(r), static_cast<uint8_t>(c), 200};
        }
    // A one-channel gray value is copied to r, g and b. A three-channel image is read as blue,
    // green, red, and alpha is 255 either way.
    for (const cv::Mat& gray : {gray1, gray3}) {
        pcl::PointCloud<pcl::PointXYZRGB> cloud;
        cloud.push_back(pcl::PointXYZRGB());  // cleared first
        ASSERT_EQ(qzpl::xyzGrayToCloud(xyz, gray, cloud, 2, 1), 0);
        EXPECT_EQ(cloud.size(), 4u * 4u - 1u);
        EXPECT_EQ(cloud.width, cloud.size());
        EXPECT_EQ(cloud.height, 1u);
        for (const pcl::PointXYZRGB& p : cloud) {
            const int c = static_cast<int>(p.x), r = static_cast<int>(p.y);
            EXPECT_TRUE(c >= 2 && c < 6 && r >= 1 && r < 5) << c << ", " << r;
            EXPECT_FALSE(c == 3 && r == 2);
            EXPECT_EQ(p.z, 1000.f + c + 2.f * r);
            EXPECT_EQ(p.a, 255);
            if (gray.channels() == 1) {
                EXPECT_EQ(p.r, 10 * r + c);
                EXPECT_EQ(p.g, p.r);
                EXPECT_EQ(p.b, p.r);
            } else {
                EXPECT_EQ(p.b, r);
                EXPECT_EQ(p.g, c);
                EXPECT_EQ(p.r, 200);
            }
        }
    }
}

// Mismatched inputs return -1, leave the cloud as it was with its one point, and print four lines:
// the xyz type, both sizes and the gray type. The numbers are OpenCV type codes, for example 21
// for CV_32FC3 and 24 for CV_8UC4.
TEST(XyzGrayToCloud, MismatchedImagesAreRefusedWithFourLines)
{
    const cv::Mat xyz = linearXyz(6, 8);
    const struct {
        const char* name;
        cv::Mat xyz;
        cv::Mat gray;
        const char* output;
    } cases[] = {
        {"xyz one channel", cv::Mat(6, 8, CV_32FC1), cv::Mat(6, 8, CV_8UC1),
         "Unsupported type!5 or mismatched size of types\n  xyz.size() = [8 x 6]\n  gray.size() = [8 x 6]\n"
         "  gray.type() = 0\n"},
        {"gray of another size", xyz, cv::Mat(5, 8, CV_8UC1),
         "Unsupported type!21 or mismatched size of types\n  xyz.size() = [8 x 6]\n  gray.size() = [8 x 5]\n"
         "  gray.type() = 0\n"},
        {"gray 16-bit", xyz, cv::Mat(6, 8, CV_16UC1),
         "Unsupported type!21 or mismatched size of types\n  xyz.size() = [8 x 6]\n  gray.size() = [8 x 6]\n"
         "  gray.type() = 2\n"},
        {"gray four channels", xyz, cv::Mat(6, 8, CV_8UC4),
         "Unsupported type!21 or mismatched size of types\n  xyz.size() = [8 x 6]\n  gray.size() = [8 x 6]\n"
         "  gray.type() = 24\n"},
    };
    for (const auto& c : cases) {
        pcl::PointCloud<pcl::PointXYZRGB> cloud;
        cloud.push_back(pcl::PointXYZRGB());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(qzpl::xyzGrayToCloud(c.xyz, c.gray, cloud, 2, 2), -1) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_EQ(cloud.size(), 1u) << c.name;
    }
}

}  // namespace
