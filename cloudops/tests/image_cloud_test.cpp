/*
 * Checks the public image cloud readers and writers end to end through real files. Float XYZ
 * matrices and organised PCL clouds are saved as 16-bit three-channel PNGs and loaded back as
 * matrices, XYZ clouds or coloured clouds. The matrix writer stamps the first 19 bytes of pixel
 * data, so pixel checks start at the first pixel clear of the stamp, while the cloud writer writes
 * no stamp. Coloured loading takes colours from a same-named JPEG companion when its size fits,
 * and otherwise shades by depth. External tools and a second OpenCV reader confirm the files are
 * plain 48-bit PNGs.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "brevane/image_cloud.h"
#include "cloud_fixtures.h"
#include "test_support.h"

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;
using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;
using cloudops_test::runCommand;

using cloudops_test::kNaN;

namespace {

// Length of the stamp layout; with 6 bytes per pixel the stamp ends inside the fourth pixel.
constexpr std::size_t kStampBytes = 19;

// True when text follows the stamp layout "YYYY-mm-dd/HH-MM-SS" for as many characters as it has.
bool looksLikeStamp(const std::string& text)
{
    const std::string layout = "dddd-dd-dd/dd-dd-dd";
    if (text.size() > layout.size())
        return false;
    // A 'd' in the layout needs a digit and any other layout character must match exactly; a
    // shorter text passes if it fits the start of the layout, which truncated stamps need.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (layout[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != layout[i])
            return false;
    return true;
}

cv::Mat readRaw(const std::string& file)
{
    // IMREAD_UNCHANGED keeps 16-bit depth and three channels, so tests see the raw samples rather
    // than an 8-bit conversion.
    return cv::imread(file, cv::IMREAD_UNCHANGED);
}

std::string rawPrefix(const cv::Mat& image, std::size_t bytes)
{
    // Copies raw pixel bytes as characters; the caller must ask for no more bytes than the image
    // holds.
    return std::string(reinterpret_cast<const char*>(image.data), bytes);
}

// Pixel i of the buffer as (x, y, z) samples; x and y as signed numbers.
cv::Vec3i samples(const cv::Mat& image, int i)
{
    const cv::Vec3w s = image.at<cv::Vec3w>(i / image.cols, i % image.cols);
    // x and y are reinterpreted as int16, so a stored 65413 shows as -123; z stays unsigned.
    return cv::Vec3i(static_cast<std::int16_t>(s[0]), static_cast<std::int16_t>(s[1]), s[2]);
}

std::shared_ptr<CloudXyz> organised(int width, int height, const pcl::PointXYZ& fill)
{
    // Width and height are both set, so the writers see the cloud as organised.
    return std::make_shared<CloudXyz>(width, height, fill);
}

}  // namespace

TEST(ImageCloudMatrix, WritesA16BitRgbPngThatPeersReadBack)
{
    // A mean depth of 1000 picks tenths of a millimetre: -12.34 truncates to -123 (stored as
    // 65413), 5 becomes 50 and 1000 becomes 10000.
    const cv::Mat xyz(4, 4, CV_32FC3, cv::Vec3f(-12.34f, 5.f, 1000.f));
    ASSERT_EQ(brevane::saveImageCloud(xyz, "m.png"), 1);

    const cv::Mat image = readRaw("m.png");
    ASSERT_EQ(image.type(), CV_16UC3);
    ASSERT_EQ(image.size(), cv::Size(4, 4));
    EXPECT_TRUE(looksLikeStamp(rawPrefix(image, kStampBytes))) << rawPrefix(image, kStampBytes);
    // The stamp takes bytes 0 to 18, inside pixels 0 to 3, so pixels 4 to 15 carry samples.
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(image.at<cv::Vec3w>(i / 4, i % 4), cv::Vec3w(65413, 50, 10000)) << "pixel " << i;

    EXPECT_NE(runCommand("pngcheck -v m.png").find("48-bit RGB"), std::string::npos)
        << runCommand("pngcheck -v m.png");
    // A separate Python reader must see the same dtype, shape and sample set past the stamp.
    const std::string python = runCommand(
        "/usr/bin/python3 -c \"import cv2; im = cv2.imread('m.png', cv2.IMREAD_UNCHANGED); "
        "print(im.dtype, im.shape, sorted({tuple(int(v) for v in p) for p in im.reshape(-1, 3)[4:]}))\"");
    EXPECT_EQ(python, "uint16 (4, 4, 3) [(65413, 50, 10000)]\n");

    cv::Mat back;
    ASSERT_EQ(brevane::loadImageCloud("m.png", back, false), 0);
    ASSERT_EQ(back.type(), CV_32FC3);
    const cv::Vec3f p = back.at<cv::Vec3f>(3, 3);
    // Reading divides by the same scale, so truncation gives back -12.3 rather than -12.34.
    EXPECT_NEAR(p[0], -12.3f, 1e-4f);
    EXPECT_NEAR(p[1], 5.f, 1e-4f);
    EXPECT_NEAR(p[2], 1000.f, 1e-3f);
}

struct ScaleCase {
    const char* name;
    cv::Vec3f fill;
    cv::Vec3i sample;  // expected samples of every pixel after the stamp
    int clipped;       // per pixel
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class ImageCloudScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ImageCloudScale, MeanDepthChoosesTheScaleAndOverflowIsClipped)
{
    const ScaleCase& c = GetParam();
    const cv::Mat xyz(3, 3, CV_32FC3, c.fill);
    const std::string file = std::string(c.name) + ".png";
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(brevane::saveImageCloud(xyz, file), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // All 9 pixels clip the same channels, so the warning counts 9 × clipped samples; with no clip
    // nothing is printed.
    const std::string warning = "Warning: " + std::to_string(9 * c.clipped) +
                                " samples clipped to the 16-bit range in " + file + ".\n";
    EXPECT_EQ(out, c.clipped > 0 ? warning : "");

    const cv::Mat image = readRaw(file);
    // On a 3 x 3 matrix the stamp reaches into pixel 3, so pixels 4 to 8 are compared.
    for (int i = 4; i < 9; ++i)
        EXPECT_EQ(samples(image, i), c.sample) << "pixel " << i;
}

// A mean depth below 50 is taken as metres and scaled by 10000; 50 or more is taken as millimetres
// and scaled by 10. So 49.9 becomes 499000 and is held at 65535, while at exactly 50 z becomes 500
// and x 0.001 truncates to 0. With no valid depth the metre scale is used, and an all-NaN matrix
// gives zero samples and no clips.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCloudScale,
    ::testing::Values(
        // Metres: x 0.001 m is 10 tenths of a millimetre.
        ScaleCase{"Metres", {0.001f, -0.5f, 2.f}, {10, -5000, 20000}, 0},
        ScaleCase{"MeanJustBelow50", {0.001f, 0.f, 49.9f}, {10, 0, 65535}, 1},
        ScaleCase{"MeanExactly50", {0.001f, 0.f, 50.f}, {0, 0, 500}, 0},
        ScaleCase{"NoValidDepth", {0.001f, 0.f, 0.f}, {10, 0, 0}, 0},
        ScaleCase{"NaNOnly", {kNaN, kNaN, kNaN}, {0, 0, 0}, 0},
        // Millimetres beyond the 16-bit samples are held at their ends instead of wrapping.
        ScaleCase{"ClippedNotWrapped", {4000.f, -4000.f, 7000.f}, {32767, -32768, 65535}, 3},
        ScaleCase{"EdgesFit", {3276.7f, -3276.8f, 6553.5f}, {32767, -32768, 65535}, 0}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(ImageCloudMatrix, RoundTripBeyondTheStampAndNegatedY)
{
    // The fixed seed gives the same matrix on every run; depths of 100 to 6000 keep the mean above
    // 50, so the scale is 10.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xy(-3000.f, 3000.f), z(100.f, 6000.f);
    cv::Mat xyz(4, 5, CV_32FC3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            xyz.at<cv::Vec3f>(r, c) = cv::Vec3f(xy(rng), xy(rng), z(rng));
    ASSERT_EQ(brevane::saveImageCloud(xyz, "round.png"), 1);

    cv::Mat back, flipped;
    ASSERT_EQ(brevane::loadImageCloud("round.png", back, false), 0);
    ASSERT_EQ(brevane::loadImageCloud("round.png", flipped, true), 0);
    ASSERT_EQ(back.size(), xyz.size());
    // Pixels 0 to 3 hold the stamp and are skipped; a tolerance of 0.1 covers one truncation step
    // at scale 10.
    for (int i = 4; i < 20; ++i) {
        const cv::Vec3f want = xyz.at<cv::Vec3f>(i / 5, i % 5);
        const cv::Vec3f got = back.at<cv::Vec3f>(i / 5, i % 5);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 0.1f) << "pixel " << i << " channel " << k;
        // Loading with the flag set negates y exactly, so no tolerance is needed.
        EXPECT_EQ(flipped.at<cv::Vec3f>(i / 5, i % 5)[1], -got[1]);
    }
}

TEST(ImageCloudMatrix, SmallMatricesHoldOnlyTheStartOfTheStamp)
{
    for (const int cols : {1, 2, 3}) {
        const std::string file = "small" + std::to_string(cols) + ".png";
        // With 1 to 3 columns the matrix has 6, 12 or 18 bytes, fewer than 19, so only that many
        // stamp characters fit.
        ASSERT_EQ(brevane::saveImageCloud(cv::Mat(1, cols, CV_32FC3, cv::Vec3f(1, 2, 3)), file), 1);
        const cv::Mat image = readRaw(file);
        ASSERT_EQ(image.cols, cols);
        EXPECT_TRUE(looksLikeStamp(rawPrefix(image, std::size_t(cols) * 6)));
    }
}

TEST(ImageCloudMatrix, RefusalsAndOtherPixelTypes)
{
    ::testing::internal::CaptureStdout();
    // A single-channel float matrix is refused with a message and -1.
    EXPECT_EQ(brevane::saveImageCloud(cv::Mat(2, 2, CV_32FC1), "f.png"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid xyz image type!\n");

    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(7));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(brevane::loadImageCloud("missing.png", kept, false), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not a valid png file: missing.png\n");
    // A failed load leaves the output matrix unchanged.
    EXPECT_EQ(kept.at<std::uint8_t>(0, 0), 7);

    ASSERT_TRUE(cv::imwrite("narrow.png", cv::Mat(3, 1, CV_16UC3, cv::Scalar(1, 2, 3))));
    // This one-column picture is refused even though it has three 16-bit channels.
    EXPECT_EQ(brevane::loadImageCloud("narrow.png", kept, false), -1);

    // An 8-bit picture is read, but gives no coordinates.
    ASSERT_TRUE(cv::imwrite("eight.png", cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 2, 3))));
    // The read succeeds, but decoding accepts only CV_16UC3, so the output is replaced by an empty
    // matrix.
    EXPECT_EQ(brevane::loadImageCloud("eight.png", kept, false), 0);
    EXPECT_TRUE(kept.empty());
}

struct CloudName {
    const char* name;
    int result;
};

void PrintTo(const CloudName& c, std::ostream* os) { *os << c.name; }

class ImageCloudCloudWriter : public ::testing::TestWithParam<CloudName> {};

TEST_P(ImageCloudCloudWriter, NeedsAPngName)
{
    // The cloud writer accepts only names ending exactly in ".png" or ".PNG"; a refused name
    // returns -1 and creates no file.
    EXPECT_EQ(brevane::saveImageCloud(organised(3, 2, pcl::PointXYZ(1, 2, 3)), GetParam().name), GetParam().result);
    EXPECT_EQ(std::filesystem::exists(GetParam().name), GetParam().result == 1);
}

INSTANTIATE_TEST_SUITE_P(Names, ImageCloudCloudWriter,
                         ::testing::Values(CloudName{"c.png", 1}, CloudName{"c.PNG", 1},
                                           CloudName{"c.png.bak", -1}, CloudName{"png", -1},
                                           CloudName{"c.Png", -1}));

TEST(ImageCloudCloud, WriterHasNoStampAndChecksItsCloud)
{
    // Mean depth is (5 × 7000 + 1) / 6, about 5833, so the scale is 10.
    auto cloud = organised(3, 2, pcl::PointXYZ(-1.25f, 2.f, 7000.f));
    (*cloud)(0, 0) = pcl::PointXYZ(4000.f, 0.f, 1.f);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(brevane::saveImageCloud(cloud, "cloud.png"), 1);
    // Six clips: the x of pixel 0 (40000 held at 32767) and the z of the other five pixels (70000
    // held at 65535).
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: 6 samples clipped to the 16-bit range in cloud.png.\n");
    const cv::Mat image = readRaw("cloud.png");
    ASSERT_EQ(image.size(), cv::Size(3, 2));
    // Pixel 0 holds samples rather than a stamp; -1.25 scales to -12.5 and truncates to -12.
    EXPECT_EQ(samples(image, 0), cv::Vec3i(32767, 0, 10));
    EXPECT_EQ(samples(image, 5), cv::Vec3i(-12, 20, 65535));

    // A cloud with height 1 is refused with -1.
    EXPECT_EQ(brevane::saveImageCloud(organised(6, 1, pcl::PointXYZ()), "line.png"), -1);
    auto shortCloud = organised(3, 2, pcl::PointXYZ());
    shortCloud->points.resize(4);
    // The declared 3 × 2 needs 6 points but only 4 remain, and the writer throws
    // std::out_of_range.
    EXPECT_THROW(brevane::saveImageCloud(shortCloud, "short.png"), std::out_of_range);
}

TEST(ImageCloudCloud, XyzReaderTakesDepthUnsigned)
{
    auto cloud = organised(2, 2, pcl::PointXYZ(-100.f, 3000.f, 5000.f));
    // Depth 5000 is stored as 50000, above the int16 range, so the reader must take z as unsigned
    // to get 5000 back; x of -100 stays signed.
    ASSERT_EQ(brevane::saveImageCloud(cloud, "deep.png"), 1);
    CloudXyz back;
    ASSERT_EQ(brevane::loadImageCloud("deep.png", back), 0);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back.width, 2u);
    EXPECT_EQ(back.height, 2u);
    // Every point decoded from samples is finite, so the cloud is marked dense.
    EXPECT_TRUE(back.is_dense);
    EXPECT_NEAR(back[3].x, -100.f, 1e-3f);
    EXPECT_NEAR(back[3].y, 3000.f, 1e-3f);
    EXPECT_NEAR(back[3].z, 5000.f, 1e-3f);

    // Files that are not image clouds are refused and leave the cloud alone.
    ASSERT_TRUE(cv::imwrite("grey.png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(9))));
    // A missing file and an 8-bit grey picture give the same message and -1, and the earlier four
    // points stay.
    for (const char* name : {"missing.png", "grey.png"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(brevane::loadImageCloud(name, back), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Un-supported image cloud file: ") + name + "\n");
        EXPECT_EQ(back.size(), 4u);
    }
}

TEST(ImageCloudRgb, StampGoesToTheFrameId)
{
    // The matrix writer stamps its file, and the RGB loader copies those 19 bytes into frame_id.
    ASSERT_EQ(brevane::saveImageCloud(cv::Mat(3, 3, CV_32FC3, cv::Vec3f(1, 2, 300)), "stamped.png"), 1);
    CloudRgb cloud;
    ASSERT_EQ(brevane::loadImageCloud("stamped.png", cloud), 0);
    EXPECT_EQ(cloud.header.frame_id.size(), kStampBytes);
    EXPECT_TRUE(looksLikeStamp(cloud.header.frame_id));

    // Only the first byte is looked at: an x of 5.0 mm stores 50, the character '2'.
    ASSERT_EQ(brevane::saveImageCloud(organised(4, 2, pcl::PointXYZ(5.f, 0.f, 100.f)), "fake.png"), 1);
    ASSERT_EQ(brevane::loadImageCloud("fake.png", cloud), 0);
    EXPECT_EQ(cloud.header.frame_id.size(), kStampBytes);
    // frame_id still gets 19 bytes of pixel data, beginning with '2'.
    EXPECT_EQ(cloud.header.frame_id[0], '2');
}

TEST(ImageCloudRgb, RefusedNames)
{
    ASSERT_EQ(brevane::saveImageCloud(organised(2, 2, pcl::PointXYZ(1, 1, 1)), "ok.png"), 1);
    for (const char* name : {".png", "a.png", "ab.PNG"}) {
        // Each name gets a copy of a valid image cloud, so only the name decides: stems of zero to
        // two characters are refused. Unlike the XYZ reader, a refused RGB load empties the cloud
        // and resets its width.
        std::filesystem::copy_file("ok.png", name, std::filesystem::copy_options::overwrite_existing);
        CloudRgb cloud;
        cloud.push_back(pcl::PointXYZRGB());
        EXPECT_EQ(brevane::loadImageCloud(name, cloud), -1) << name;
        EXPECT_TRUE(cloud.empty());
        EXPECT_EQ(cloud.width, 0u);
    }
}

// A PNG declaring 65,535 x 65,535 pixels is refused by its header: -1 from every reader, no pixel buffer.
TEST(ImageCloudFiles, DeclaredSizeBeyondTheBoundIsRefusedUnread)
{
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xff\xff\0\0\xff\xff\x10\x02\0\0\0", 29);
    png += std::string(4, '\0') + std::string(64, '\0');
    {
        // The inner scope closes the stream, so the file is complete before it is read.
        std::ofstream("huge.png", std::ios::binary) << png;
    }
    cv::Mat xyz;
    EXPECT_EQ(brevane::loadImageCloud("huge.png", xyz, false), -1);
    CloudXyz plain;
    EXPECT_EQ(brevane::loadImageCloud("huge.png", plain), -1);
    CloudRgb rgb;
    EXPECT_EQ(brevane::loadImageCloud("huge.png", rgb), -1);
    EXPECT_TRUE(getColorCloud("huge.png")->empty());
    // 1 x 1,111,111 pixels: within the pixel bound, but a side longer than the image library decodes (it
    // throws); refused the same way.
    {
        std::ofstream("tall.png", std::ios::binary) << "P5\n1 1111111\n65535\n";
    }
    EXPECT_EQ(brevane::loadImageCloud("tall.png", xyz, false), -1);
    EXPECT_EQ(brevane::loadImageCloud("tall.png", plain), -1);
    EXPECT_EQ(brevane::loadImageCloud("tall.png", rgb), -1);
    EXPECT_TRUE(getColorCloud("tall.png")->empty());
}

namespace {

// An image cloud of 4 x 3 points whose depths step through the grey shading cases.
void writeDepthSteps(const std::string& file)
{
    // Depths 1000, 2550, 2551 and 4000 fall on both sides of 255 × 10 = 2550, where the grey rule
    // changes.
    auto cloud = organised(4, 3, pcl::PointXYZ(0.f, 0.f, 1000.f));
    (*cloud)(0, 2) = pcl::PointXYZ(0.f, 0.f, 2550.f);
    (*cloud)(1, 2) = pcl::PointXYZ(0.f, 0.f, 2551.f);
    (*cloud)(2, 2) = pcl::PointXYZ(-7.f, 8.f, 4000.f);
    ASSERT_EQ(brevane::saveImageCloud(cloud, file), 1);
}

}  // namespace

TEST(ImageCloudRgb, GreyFromDepthWithoutAFittingCompanion)
{
    // Grey is depth / 10 up to 255, so 1000 gives 100 and 2550 gives 255, while both 2551 and 4000
    // give 250. odd.jpg is 2 x 2, so it is ignored like a missing companion. cloud(c, r) takes the
    // column first.
    writeDepthSteps("depth.png");
    ASSERT_TRUE(cv::imwrite("odd.jpg", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3))));
    std::filesystem::copy_file("depth.png", "odd.png");
    for (const char* name : {"depth.png", "odd.png"}) {  // no companion; one of another size
        CloudRgb cloud;
        ASSERT_EQ(brevane::loadImageCloud(name, cloud), 0);
        ASSERT_EQ(cloud.size(), 12u);
        EXPECT_EQ(cloud.width, 4u);
        EXPECT_EQ(cloud.height, 3u);
        EXPECT_EQ(cloud(0, 0).r, 100);
        EXPECT_EQ(cloud(0, 2).g, 255);
        EXPECT_EQ(cloud(1, 2).b, 250);
        EXPECT_EQ(cloud(2, 2).r, 250);
        EXPECT_NEAR(cloud(2, 2).x, -7.f, 1e-4f);
        EXPECT_NEAR(cloud(2, 2).y, 8.f, 1e-4f);
        EXPECT_EQ(cloud(2, 2).a, 255);
    }
}

TEST(ImageCloudRgb, ColoursFromTheCompanionAsOpenCvReadsIt)
{
    writeDepthSteps("colour.png");
    cv::Mat picture(3, 4, CV_8UC3);
    cv::randu(picture, 0, 256);
    // JPEG is lossy, so expected colours come from OpenCV's own decoding of the companion rather
    // than from the random matrix.
    ASSERT_TRUE(cv::imwrite("colour.jpg", picture));
    writeDepthSteps("grey.png");
    ASSERT_TRUE(cv::imwrite("grey.jpg", cv::Mat(3, 4, CV_8UC1, cv::Scalar(77))));

    CloudRgb cloud;
    ASSERT_EQ(brevane::loadImageCloud("colour.png", cloud), 0);
    const cv::Mat colours = cv::imread("colour.jpg", cv::IMREAD_UNCHANGED);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const cv::Vec3b bgr = colours.at<cv::Vec3b>(r, c);
            // OpenCV gives BGR order and cloud(c, r) takes the column first, so both channels and
            // indices are swapped here.
            EXPECT_EQ(cv::Vec3b(cloud(c, r).b, cloud(c, r).g, cloud(c, r).r), bgr) << r << "," << c;
        }
    EXPECT_NEAR(cloud(2, 2).z, 4000.f, 1e-3f);

    ASSERT_EQ(brevane::loadImageCloud("grey.png", cloud), 0);
    const cv::Mat grey = cv::imread("grey.jpg", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(grey.channels(), 1);
    // A single-channel companion sets r, g and b to the same grey value.
    EXPECT_EQ(cloud(3, 1).r, grey.at<std::uint8_t>(1, 3));
    EXPECT_EQ(cloud(3, 1).g, cloud(3, 1).b);
}

TEST(GetColorCloud, ShadesFromTheGreyCompanionOrFallsBack)
{
    writeDepthSteps("shade.png");
    cv::Mat grey(3, 4, CV_8UC1);
    cv::randu(grey, 0, 256);
    ASSERT_TRUE(cv::imwrite("shade.jpg", grey));
    // The reference is decoded as grayscale, the way getColorCloud reads its companion.
    const cv::Mat reference = cv::imread("shade.jpg", cv::IMREAD_GRAYSCALE);

    ::testing::internal::CaptureStdout();
    auto cloud = getColorCloud("shade.png");
    // The printed flag is 0 when a companion was read, followed by its width and height.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "gray: 0. size: [4 x 3]\n");
    ASSERT_EQ(cloud->size(), 12u);
    // Points run in row-major order, so point i matches row i / 4, column i % 4 of the companion.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ((*cloud)[i].r, reference.at<std::uint8_t>(int(i / 4), int(i % 4))) << i;

    struct Fallback {
        const char* setUp;  // companion to write, if any
        const char* out;
    };
    // No companion, and one smaller than the cloud (read by point number, it would run out).
    for (const Fallback& f : {Fallback{nullptr, "gray: 1. size: [0 x 0]\n"},
                              Fallback{"small.jpg", "gray: 0. size: [2 x 2]\n"}}) {
        // Removed each round, so the no-companion case really has none.
        std::filesystem::remove("small.jpg");
        if (f.setUp) {
            ASSERT_TRUE(cv::imwrite(f.setUp, cv::Mat(2, 2, CV_8UC1, cv::Scalar(9))));
        }
        // Rewritten each round, so both cases load the same cloud.
        writeDepthSteps("small.png");
        ::testing::internal::CaptureStdout();
        cloud = getColorCloud("small.png");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), f.out);
        ASSERT_EQ(cloud->size(), 12u);
        // Both fallbacks shade every point a flat grey of 200 whatever its depth, unlike the
        // depth-based grey of loadImageCloud.
        for (const pcl::PointXYZRGB& p : *cloud)
            EXPECT_TRUE(p.r == 200 && p.g == 200 && p.b == 200);
    }

    // A name without ".png" has no companion and gives an empty cloud, without throwing.
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(cloud = getColorCloud("cloud.txt"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "gray: 1. size: [0 x 0]\n");
    EXPECT_TRUE(cloud->empty());
}

TEST(ImageCloudFiles, EndsWithAndSavePngCloud)
{
    struct Case {
        const char* name;
        const char* suffix;
        bool result;
    };
    // endsWith is case-sensitive; an empty suffix matches any name, and a name equal to the suffix
    // matches.
    for (const Case& c : {Case{"a.png", ".png", true}, Case{"a.PNG", ".png", false}, Case{"png", ".png", false},
                          Case{"", "", true}, Case{"abc", "", true}, Case{".png", ".png", true}})
        EXPECT_EQ(brevane::endsWith(c.name, c.suffix), c.result) << c.name << " / " << c.suffix;

    // An empty cloud writes no file.
    savePngCloud(CloudRgb(), "nothing.png");
    EXPECT_FALSE(std::filesystem::exists("nothing.png"));
}
