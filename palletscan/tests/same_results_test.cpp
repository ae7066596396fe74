// Streams of frames through one locator each, as an application drives it: the status, the
// result record with its small image, the full result image and, with debug output on, every
// file the run writes are pinned by digest, frame by frame. The digests were taken from the
// locator that made fresh working images for every frame, so reused buffers must give the same
// bytes; a frame of another size, an empty frame and a resized frame in the streams make sure
// that nothing of an earlier frame shows through.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "palletscan/pallet_locator.h"
#include "palletscan/point_set_locator.h"
#include "palletscan/qzpl_api.h"
#include "point_set_locator_access.h"
#include "scene_generator.h"
#include "scratch_dir.h"

namespace {

constexpr unsigned int kFirstFrameIndex = 1000000001u;

struct Digest {
    std::uint64_t value = 14695981039346656037ull;  // FNV-1a 64
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }
    void add(const std::string& s)
    {
        const std::uint64_t n = s.size();
        add(&n, sizeof n);
        add(s.data(), s.size());
    }
};

qzpl_test::Imperfections sensor(unsigned seed)
{
    qzpl_test::Imperfections s;
    s.noise_sigma_mm = 2.f;
    s.missing_fraction = 0.02f;
    s.seed = seed;
    return s;
}

cv::Mat palletAt(float faceZ, float yawDeg, unsigned seed, bool deck = true)
{
    qzpl_test::PalletShape shape;
    shape.face_z = faceZ;
    shape.deck = deck;
    qzpl_test::Scene scene = qzpl_test::palletScene(shape);
    scene.yaw_deg = yawDeg;
    return qzpl_test::renderXyz(scene, {}, sensor(seed));
}

cv::Mat wallBehind(unsigned seed)
{
    qzpl_test::PalletShape shape;
    shape.face_z = 1800.f;
    qzpl_test::Scene scene = qzpl_test::palletScene(shape);
    scene.boxes.push_back({{-3000.f, -500.f, 2400.f}, {3000.f, 500.f, 2500.f}});
    return qzpl_test::renderXyz(scene, {}, sensor(seed));
}

// The leg frames of the streams: near, far, turned, without deck, before a wall, a smaller
// frame (padded to the working size), none at all, a frame scaled down to the working size.
std::vector<cv::Mat> legFrames()
{
    std::vector<cv::Mat> frames{palletAt(2000.f, 0.f, 1), palletAt(1200.f, 0.f, 2), palletAt(1500.f, 8.f, 3),
                                palletAt(2500.f, -5.f, 4), palletAt(2000.f, 0.f, 5, false), wallBehind(6)};
    cv::Mat small;
    cv::resize(palletAt(2000.f, 3.f, 7), small, cv::Size(320, 240), 0, 0, cv::INTER_NEAREST);
    frames.push_back(small);
    frames.emplace_back();
    qzpl_test::Camera big;
    big.width = 1280;
    big.height = 960;
    big.fx = big.fy = 1050.f;
    big.cx = 639.5f;
    big.cy = 479.5f;
    qzpl_test::PalletShape shape;
    shape.face_z = 1700.f;
    frames.push_back(qzpl_test::renderXyz(qzpl_test::palletScene(shape), big, sensor(8)));
    frames.push_back(palletAt(2000.f, 0.f, 1));
    return frames;
}

struct Stream {
    const char* name;
    const char* parameters;
    std::vector<cv::Mat> frames;
};

std::vector<Stream> streams()
{
    const std::vector<cv::Mat> legs = legFrames();
    std::vector<Stream> s;
    s.push_back({"legs", R"({"ground_y":500})", legs});
    s.push_back({"legs_debug", R"({"ground_y":500,"log_level":1})", legs});
    s.push_back({"rotated", R"({"ground_y":500,"R":[4,0,2]})", legs});
    s.push_back({"turned", R"({"ground_y":500,"orientation":2})", legs});
    s.push_back({"quarter_turn", R"({"ground_y":500,"orientation":1})", {legs[0], legs[1]}});
    s.push_back({"two_legs", R"({"ground_y":500,"two_leg":1})",
                 {qzpl_test::renderXyz(qzpl_test::twoLegScene(true), {}, sensor(9)), legs[0]}});
    s.push_back({"four_legs", R"({"ground_y":500,"quad":1,"log_level":1})",
                 {qzpl_test::renderXyz(qzpl_test::fourLegScene(true), {}, sensor(10)), legs[2]}});
    s.push_back({"pockets", R"({"ground_y":500,"locate_hole":1,"log_level":1})",
                 {qzpl_test::renderXyz(qzpl_test::pocketFaceScene(), {}, sensor(11)), legs[0],
                  qzpl_test::renderXyz(qzpl_test::pocketFaceScene(), {}, sensor(12))}});
    return s;
}

// Debug files coloured at random (the segmentation's clusters, the three-leg check cloud
// drawn over them, the pocket search's regions), different from run to run.
bool randomColours(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    return name == "seg_.pcd" || name == "check.pcd" || name == "result_im.jpg";
}

// The files the frame wrote into the working folder (the archive folder aside), by name, then
// removed.
void addFiles(Digest& digest, const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        digest.add(file.filename().string());
        if (!randomColours(file))
            digest.add(qzpl_test::readFile(file));
        std::filesystem::remove(file);
    }
}

std::uint64_t frameDigest(QzplHandle handle, const cv::Mat& frame, unsigned int frameIndex,
                          const std::filesystem::path& folder)
{
    PalletLocator::total_idx_ = frameIndex;
    QZPL_SetInputCloud(frame.empty() ? nullptr : frame.ptr<float>(), frame.cols, frame.rows, handle);
    auto pose = std::make_unique<QzPalletPose>();
    const int32_t status = QZPL_LocatePallet(pose.get(), handle);
    Digest digest;
    digest.add(&status, sizeof status);
    digest.add(pose.get(), sizeof *pose);
    QzPalletImage image{};
    const int32_t imageStatus = QZPL_GetResult2D(&image, handle);
    digest.add(&imageStatus, sizeof imageStatus);
    digest.add(&image.width, sizeof image.width);
    digest.add(&image.height, sizeof image.height);
    if (image.data && image.width > 0 && image.height > 0)
        digest.add(image.data, static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    addFiles(digest, folder);
    return digest.value;
}

struct Expected {
    const char* stream;
    std::vector<std::uint64_t> digests;
};

const Expected kExpected[] = {
    {"legs", {0x4af3c2441350c702ull, 0xcd8da987edd6cc85ull, 0x8f4e25e10b099978ull, 0x8886de14d3e45cf6ull, 0xc5a5bc23abfc0b4dull, 0xf56a08cbc4d3cbb7ull, 0x4ea3c998804636bbull, 0x428237730681939cull, 0x0b030d23e869058bull, 0x6f58e55a8bd26162ull}},
    {"legs_debug", {0xcdd354a0ea12ec23ull, 0x0f12ebe1079f29f1ull, 0x27534e8d50d286ddull, 0x76753263d1b65a81ull, 0x08c6bae1fafd57aaull, 0xdede612035629bcfull, 0x7bb5d5584e85683full, 0xe4982452c56570ccull, 0x35f7292c3cdf6aa4ull, 0x62a6b271bbfc5e43ull}},
    {"rotated", {0xd15444c6a176b1b6ull, 0x576218e0e64ea0d7ull, 0xea186b81a173bf6full, 0x3e645fa73a2c59c2ull, 0x9a8fcc8a8d7c140cull, 0x7946e9cc81d840c3ull, 0x0c1723a093a158f3ull, 0xdade39e28571b826ull, 0xcd0b8eb7384e926cull, 0x5312137edd5cade7ull}},
    {"turned", {0xb95efc3f7fc6199aull, 0xc861e95397a3e59dull, 0x9aac3934b3568e9cull, 0x845d90c748421384ull, 0x5114f6141cd9ccbdull, 0x7ac6bdb89b871476ull, 0x818888ed8c4b783bull, 0xb056fcc6a007fcc5ull, 0xa7203dcdf82acb74ull, 0xcd82c0733cafa2f6ull}},
    {"quarter_turn", {0x95b4ea5dbdbaa6e9ull, 0x268b7f15031d3aa2ull}},
    {"two_legs", {0x773b5a3373ee6d77ull, 0x85482a4285512b5cull}},
    {"four_legs", {0x2466978c0924d67bull, 0x784bc0ad06dbb3d8ull}},
    {"pockets", {0x17ba8da1de39ea31ull, 0x04040b98c84a0595ull, 0x18c76c9b5498a5a5ull}},
};

}  // namespace

TEST(SameResults, StreamsGiveThePinnedImagesPosesAndFiles)
{
    const qzpl_test::InScratchDir dir;
    std::string actual;
    bool same = true;
    for (const Stream& stream : streams()) {
        QzplHandle handle = QZPL_CreateLocator();
        QZPL_SetParameters(stream.parameters, nullptr, handle);
        const Expected* expected = nullptr;
        for (const Expected& e : kExpected)
            if (std::string(e.stream) == stream.name)
                expected = &e;
        actual += std::string("    {\"") + stream.name + "\", {";
        for (std::size_t i = 0; i < stream.frames.size(); ++i) {
            const std::uint64_t d =
                frameDigest(handle, stream.frames[i], kFirstFrameIndex + static_cast<unsigned int>(i), dir.path());
            char text[32];
            std::snprintf(text, sizeof text, "%s0x%016llxull", i == 0 ? "" : ", ", static_cast<unsigned long long>(d));
            actual += text;
            if (!expected || i >= expected->digests.size() || expected->digests[i] != d) {
                ADD_FAILURE() << stream.name << ", frame " << i << ": not the pinned result";
                same = false;
            }
        }
        actual += "}},\n";
        QZPL_DestroyLocator(&handle);
    }
    PalletLocator::total_idx_ = kFirstFrameIndex + 100;
    EXPECT_TRUE(same) << "digests of this build:\n" << actual;
}

namespace {

bool sameBytes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

std::vector<float> cloudCoordinates(const pcl::PointCloud<pcl::PointXYZRGB>& cloud)
{
    std::vector<float> xyz;
    for (const pcl::PointXYZRGB& p : cloud.points)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    return xyz;
}

void runFrame(PointSetLocator& locator, const cv::Mat& frame)
{
    PalletLocator::total_idx_ = kFirstFrameIndex;
    locator.setInput(frame);
    locator.run();
}

}  // namespace

// Working images are written again from frame to frame only where the locator holds them alone:
// a caller's view of the result image keeps its pixels, and a copy of the locator works on
// images (front image, window cloud) of its own.
TEST(SameResults, HeldViewsAndCopiesKeepTheirPixels)
{
    const qzpl_test::InScratchDir dir;
    const cv::Mat first = palletAt(2000.f, 0.f, 1), second = palletAt(1500.f, 8.f, 3);
    PointSetLocator original;
    original.updatePara(R"({"ground_y":500})");
    runFrame(original, first);
    const cv::Mat held = original.getResult2D();
    const cv::Mat firstResult = held.clone();
    const cv::Mat firstFront = PointSetLocatorAccess::frontImage(original).clone();
    const std::vector<float> firstCloud = cloudCoordinates(*PointSetLocatorAccess::cloud(original));

    PointSetLocator copy(original);
    runFrame(copy, second);
    EXPECT_TRUE(sameBytes(original.getResult2D(), firstResult));
    EXPECT_TRUE(sameBytes(PointSetLocatorAccess::frontImage(original), firstFront));
    EXPECT_FALSE(sameBytes(PointSetLocatorAccess::frontImage(copy), firstFront));
    EXPECT_EQ(cloudCoordinates(*PointSetLocatorAccess::cloud(original)), firstCloud);

    runFrame(original, second);
    EXPECT_TRUE(sameBytes(held, firstResult));
    EXPECT_FALSE(sameBytes(original.getResult2D(), firstResult));
    EXPECT_TRUE(sameBytes(original.getResult2D(), copy.getResult2D()));
    PalletLocator::total_idx_ = kFirstFrameIndex + 100;
}
