/*
 * Draws the per-frame result image in result_2d_. It darkens a caption band and writes texts into
 * it. In pose mode it also darkens the pixels whose points fall outside the search box, tints
 * those nearer than the box, and marks each found leg with its pixels, a crosshair and a box.
 * Shared byte tables do the saturated darkening. A SIMD routine handles 16 columns of a row pair
 * at a time, and the scalar loops finish the remaining columns with the same tests. Texts are
 * drawn before the leg pixels are painted, and the frame index goes last at the bottom.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "palletscan/pallet_locator.h"

namespace {

const cv::Scalar kCaptionColour(110, 231, 222);
const cv::Scalar kVerdictColour(0, 0, 255);
const cv::Scalar kCandidateCountColour(220, 11, 11);
const cv::Scalar kVehiclePoseColour(222, 111, 112);
const cv::Scalar kLegCentreColour(220, 11, 11);
const cv::Scalar kLegBoxColour(0, 220, 55);
const cv::Vec3b kLegPixel(2, 2, 255);

// Rows of the caption band at the top of the image, darkened so that the texts stand out.
constexpr int kCaptionRows = 70;
constexpr int kDarken = 40;
constexpr int kBorder = 2;  // columns and rows left alone at the image edges

void text(cv::Mat& image, const std::string& s, cv::Point at, double scale, const cv::Scalar& colour)
{
    // Thickness 2 with 8-connected strokes; `at` is the left end of the text's baseline.
    cv::putText(image, s, at, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 2, cv::LINE_8);
}

template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    char buffer[160];
    // snprintf stops at 159 characters and always terminates the buffer, so a longer result is cut
    // short rather than overrun.
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// darkened[v]: the byte v, kDarken darker, not below 0.
struct DarkenTable {
    uchar darkened[256];
    uchar caption[256];  // the caption band's: not below 1
    DarkenTable()
    {
        for (int v = 0; v < 256; ++v) {
            // saturate_cast clamps at 0: v = 25 gives 0 and v = 200 gives 160.
            darkened[v] = cv::saturate_cast<uchar>(v - kDarken);
            // Low bytes become 1 rather than 0: v = 25 gives 1, while v = 200 gives 160 as in the
            // plain table.
            caption[v] = v < kDarken ? 1 : static_cast<uchar>(v - kDarken);
        }
    }
};

const DarkenTable& darkenTable()
{
    // Built on the first call only; a function-local static is initialised once even when several
    // threads call at the same time.
    static const DarkenTable table;
    return table;
}

void darkenCaption(cv::Mat& image)
{
    const uchar* table = darkenTable().caption;
    const int rows = std::min(kCaptionRows, image.rows);
    // Works on raw bytes across the whole row, so every channel of every pixel goes through the
    // same table whatever the channel count.
    const int bytes = image.cols * static_cast<int>(image.elemSize());
    for (int r = 0; r < rows; ++r) {
        uchar* p = image.ptr<uchar>(r);
        for (int i = 0; i < bytes; ++i)
            p[i] = table[p[i]];
    }
}

void darken(cv::Vec3b& pixel, const uchar* table)
{
    pixel[0] = table[pixel[0]];
    pixel[1] = table[pixel[1]];
    pixel[2] = table[pixel[2]];
}

// The smallest float whose value is above 0.1: for a float z, 0.1 < z and !(z < 0.1) both
// mean z >= this.
float aboveTenth()
{
    // Starts at the float nearest 0.1, steps down while the lower neighbour still exceeds 0.1,
    // then steps up until the value exceeds 0.1. The result is the least such float whichever way
    // the first rounding went.
    float t = static_cast<float>(0.1);
    while (static_cast<double>(std::nextafter(t, 0.f)) > 0.1)
        t = std::nextafter(t, 0.f);
    while (!(static_cast<double>(t) > 0.1))
        t = std::nextafter(t, 1.f);
    return t;
}

// Bounds of the search box that the result image shows.
struct BoxLimits {
    float groundY, minX, maxX, minZ, maxZ, tenth;
};

#if CV_SIMD128
// The darkening of a row pair and the tint of both rows, 16 pixels at a time, from column
// `from` while a whole block fits before `to`: the same tests as the pixel loops (false for
// NaN), the same saturated darkening. The first column left to them.
int darkenAndTintBlocks(const cv::Vec3f* points, const cv::Vec3f* nextPoints, cv::Vec3b* pixels, cv::Vec3b* below,
                        int from, int to, const BoxLimits& box)
{
    const cv::v_float32x4 groundY = cv::v_setall_f32(box.groundY), minX = cv::v_setall_f32(box.minX);
    const cv::v_float32x4 maxX = cv::v_setall_f32(box.maxX), minZ = cv::v_setall_f32(box.minZ);
    const cv::v_float32x4 maxZ = cv::v_setall_f32(box.maxZ), tenth = cv::v_setall_f32(box.tenth);
    // Subtraction of v_uint8x16 saturates at 0, so it matches the darkening table.
    const cv::v_uint8x16 darken = cv::v_setall_u8(static_cast<uchar>(kDarken)), tinted = cv::v_setall_u8(100);
    // The packs saturate: an all-ones 32-bit lane becomes 0xFFFF and then 0xFF, and a zero lane
    // stays zero. Four float masks thus become one 16-byte mask in column order.
    const auto bytes = [](const cv::v_float32x4 (&m)[4]) {
        return cv::v_pack(cv::v_pack(cv::v_reinterpret_as_u32(m[0]), cv::v_reinterpret_as_u32(m[1])),
                          cv::v_pack(cv::v_reinterpret_as_u32(m[2]), cv::v_reinterpret_as_u32(m[3])));
    };
    int c = from;
    for (; c + 16 <= to; c += 16) {
        cv::v_float32x4 outside[4], near[4], nearBelow[4];
        for (int j = 0; j < 4; ++j) {
            cv::v_float32x4 x, y, z;
            // Each deinterleaving load reads four points, so j = 0…3 covers columns c to c+15.
            cv::v_load_deinterleave(&points[c + 4 * j][0], x, y, z);
            near[j] = (z >= tenth) & (z < minZ);
            // Every comparison with NaN is false, so a NaN point is neither outside nor near, the
            // same as in the scalar loop.
            outside[j] = (y > groundY) | (x < minX) | (x > maxX) | near[j] | (z > maxZ);
            cv::v_load_deinterleave(&nextPoints[c + 4 * j][0], x, y, z);
            nearBelow[j] = (z >= tenth) & (z < minZ);
        }
        const cv::v_uint8x16 dark = bytes(outside);
        const auto apply = [&](cv::Vec3b* row, const cv::v_uint8x16& tint) {
            cv::v_uint8x16 b, g, r;
            cv::v_load_deinterleave(&row[c][0], b, g, r);
            b = cv::v_select(dark, b - darken, b);
            // The tint select is taken over the darkened value, so a tinted pixel keeps green and
            // red at 100 even when it is outside the box; only its blue stays darkened.
            g = cv::v_select(tint, tinted, cv::v_select(dark, g - darken, g));
            r = cv::v_select(tint, tinted, cv::v_select(dark, r - darken, r));
            cv::v_store_interleave(&row[c][0], b, g, r);
        };
        apply(pixels, bytes(near));
        apply(below, bytes(nearBelow));
    }
    // The first column not done in blocks; the scalar loops start there.
    return c;
}
#endif

}  // namespace

void PalletLocator::generateResultImage()
{
    cv::Mat& image = result_2d_;
    // Only a non-empty 3-channel byte image is drawn on; anything else is left as it is.
    if (!image.data || image.dims == 0 || image.total() == 0 || image.type() != CV_8UC3)
        return;
    darkenCaption(image);
    // The frame index is read once here and only drawn at the very end.
    const unsigned int frameIndex = total_idx_.load();

    if (locate_hole_ != 0) {
        text(image, format("count: %d", static_cast<int>(candidates_.size())), {12, 30}, 0.6, kCandidateCountColour);
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            const Pallet_Pose& c = candidates_[i];
            text(image, format("(%.0f, %.0f, %.0f), %.1f", c.x, c.height, c.z, c.yaw),
                 {100, 30 + 22 * static_cast<int>(i)}, 0.6, kCaptionColour);
        }
        // With no candidates, the status number stands in the place of the list.
        if (candidates_.empty())
            text(image, std::to_string(status_), {80, 30}, 1.0, kCaptionColour);
    } else {
        text(image, status_ == 0 ? "OK" : "Fail", {12, 30}, 0.8, kVerdictColour);

        // The points of the frame, where there is one for the pixel.
        const bool havePoints = xyz_trans_.type() == CV_32FC3;
        // Only the overlap of the point frame and the image is scanned; without a 3-float point
        // frame both are 0 and every loop below is skipped.
        const int rows = havePoints ? std::min(xyz_trans_.rows, image.rows) : 0;
        const int cols = havePoints ? std::min(xyz_trans_.cols, image.cols) : 0;
        const float groundY = static_cast<float>(ground_y_), minZ = static_cast<float>(min_z_);
        const float maxZ = static_cast<float>(max_z_), minX = static_cast<float>(min_x_);
        const float maxX = static_cast<float>(max_x_);

        // Outside the search box: every other row, the pixel and the one below it darker.
        // Then nearer than the search box: tinted. A row is tinted once any darkening of it is
        // done, while its points are still in the cache; the conditions are evaluated whole,
        // without branches.
        const uchar* table = darkenTable().darkened;
        static const float kTenth = aboveTenth();
        const auto tint = [&](int r, int from) {
            const cv::Vec3f* points = xyz_trans_.ptr<cv::Vec3f>(r);
            cv::Vec3b* pixels = image.ptr<cv::Vec3b>(r);
            for (int c = from; c < cols - kBorder; ++c) {
                const float z = points[c][2];
                // Bitwise & evaluates both tests without a branch; a NaN z fails both.
                if ((z >= kTenth) & (z < minZ))
                    pixels[c][1] = pixels[c][2] = 100;
            }
        };
        // The pixels of each leg at the height of the leg marks, found on the even rows and
        // columns in the same pass and marked once the texts are drawn.
        const Pallet_Pose& pose = pose_;
        // Legs are searched only for a successful frame, and never more than four of them.
        const int legCount = status_ == 0 ? std::clamp(pose.leg_num, 0, 4) : 0;
        std::vector<std::vector<cv::Point>> legPixels(legCount);
        // The height of the leg marks depends on whether the pose has two legs.
        const double h = pose.leg_num == 2 ? ground_y_ - 55.0 : pose.height + 75.0;
        const float halfLeg = static_cast<float>(max_leg_ / 2);
        const auto findLegs = [&](int r) {
            const cv::Vec3f* points = xyz_trans_.ptr<cv::Vec3f>(r);
            // Only even columns from kBorder are examined, and findLegs is called only for the
            // even rows of the main loop.
            for (int c = kBorder; c < cols - kBorder; c += 2) {
                const cv::Vec3f& p = points[c];
                // Points with z below kTenth, which includes a z of 0, are skipped. A point goes
                // to every leg within 32 of its z and half of max_leg_ of its x, so overlapping
                // legs can share a pixel.
                if (p[2] < kTenth || !(std::abs(p[1] - h) < thickness_))
                    continue;
                for (int k = 0; k < legCount; ++k)
                    if (std::abs(p[2] - pose.legs[k][2]) < 32.f && std::abs(p[0] - pose.legs[k][0]) < halfLeg)
                        legPixels[k].emplace_back(c, r);
            }
        };

        // The rows above kBorder are tinted but never darkened.
        for (int r = 0; r < std::min(kBorder, rows); ++r)
            tint(r, kBorder);
        // Rows are handled in pairs: the test on row r's point darkens pixel rows r and r+1, while
        // the tint tests each row's own points.
        for (int r = kBorder; r < rows; r += 2) {
            const cv::Vec3f* points = xyz_trans_.ptr<cv::Vec3f>(r);
            cv::Vec3b* pixels = image.ptr<cv::Vec3b>(r);
            // `below` is null only on the last image row. When r is the last point row, the pixel
            // row under it is still darkened from r's point.
            cv::Vec3b* below = r + 1 < image.rows ? image.ptr<cv::Vec3b>(r + 1) : nullptr;
            int from = kBorder;
#if CV_SIMD128
            // The block routine reads the next point row, so it runs only when that row exists;
            // otherwise the scalar loop does the whole row.
            if (r + 1 < rows)
                from = darkenAndTintBlocks(points, xyz_trans_.ptr<cv::Vec3f>(r + 1), pixels, below, kBorder,
                                           cols - kBorder, {groundY, minX, maxX, minZ, maxZ, kTenth});
#endif
            for (int c = from; c < cols - kBorder; ++c) {
                const cv::Vec3f& p = points[c];
                const bool outside = (int(p[1] > groundY) | int(p[0] < minX) | int(p[0] > maxX) |
                                      (int(p[2] >= kTenth) & int(p[2] < minZ)) | int(p[2] > maxZ)) != 0;
                if (!outside)
                    continue;
                darken(pixels[c], table);
                if (below)
                    darken(below[c], table);
            }
            // Tinting runs after the darkening so that the tinted green and red end at 100, not
            // 100 less the darkening.
            tint(r, from);
            if (r + 1 < rows)
                tint(r + 1, from);
            if (legCount > 0)
                findLegs(r);
        }

        if (status_ == 0) {
            text(image, format("(%.0f, %.0f, %.0f), %.1f", pose.x, pose.height, pose.z, pose.yaw), {72, 30}, 0.8,
                 kCaptionColour);
            const float vehicleYaw = pose.yaw * 0.017453292f * 57.29578f;
            // The second line gives the pose in the frame offset by trans_: the first value is
            // trans_[2] less z, the second is x plus trans_[0].
            text(image, format("R: (%.0f, %.0f), %.1f", trans_[2] - pose.z, pose.x + trans_[0], vehicleYaw), {16, 64},
                 0.8, kVehiclePoseColour);

            // Painted after the texts, so leg pixels overwrite any text that lies over them.
            for (const std::vector<cv::Point>& pixels : legPixels)
                for (const cv::Point& p : pixels)
                    image.at<cv::Vec3b>(p) = kLegPixel;

            if (log_level_ != 0) {
                std::cout << "-------------------\n    Leg count: " << pose.leg_num << "\n";
                for (int k = 0; k < legCount; ++k)
                    std::cout << "    " << k << " -> " << "[" << pose.legs[k][0] << ", " << pose.legs[k][1] << ", "
                              << pose.legs[k][2] << "]\n";
                std::cout << "    [" << pose.x << ", " << pose.z << ", Yaw=" << pose.yaw << "]\n";
                std::cout << "    height: " << pose.height << "\n";
                std::cout << "------------------- " << std::endl;
            }

            // Each crosshair has arms of 6 px either side of the mean pixel, and a bounding box is
            // drawn only for a leg with pixels.
            for (const std::vector<cv::Point>& pixels : legPixels) {
                cv::Point2f mean(0.f, 0.f);
                for (const cv::Point& p : pixels)
                    mean += cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
                if (!pixels.empty())
                    mean *= 1.f / static_cast<float>(pixels.size());
                const cv::Point centre(cvRound(mean.x), cvRound(mean.y));
                cv::line(image, centre - cv::Point(6, 0), centre + cv::Point(6, 0), kLegCentreColour, 1, cv::LINE_8);
                cv::line(image, centre - cv::Point(0, 6), centre + cv::Point(0, 6), kLegCentreColour, 1, cv::LINE_8);
                if (!pixels.empty())
                    cv::rectangle(image, cv::boundingRect(pixels), kLegBoxColour, 1, cv::LINE_8);
            }
        } else {
            text(image, std::to_string(status_), {80, 30}, 0.8, kCaptionColour);
        }
    }

    // The frame index is drawn 20 px above the bottom edge, after everything else.
    text(image, std::to_string(frameIndex), {10, image.rows - 20}, 1.2, kCaptionColour);
}
