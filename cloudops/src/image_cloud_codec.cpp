/*
 * Converts image-cloud coordinates to 16-bit three-channel samples and back, and stamps the pixel
 * buffer with the local time. SampleEncoder turns coordinates into samples and counts those it
 * clips, and reportClipped then announces that count. decodeImageCloud reads x and y back as
 * signed and z as unsigned. stampImage writes the time over the first pixel bytes, and readStamp
 * takes it back when the first byte is '2'.
 */
#include "image_cloud_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "brevane/logger.h"

namespace brevane {
namespace detail {

namespace {
constexpr std::size_t kStampLength = 19;  // "%Y-%m-%d/%H-%M-%S"
}

std::uint16_t SampleEncoder::encode(float coordinate, float low, float high)
{
    // This truncates rather than rounds: with scale 10, 12.39 gives 123 and -12.39 gives -123.
    const float product = std::trunc(coordinate * scale_);
    if (std::isnan(product))
        return 0;
    if (product < low || product > high) {
        ++clipped_;
        // An out-of-range product takes the nearer bound; for example, a z of -5 becomes 0 and
        // 70000 becomes 65535. Going through int32 lets a negative signed sample wrap to its
        // 16-bit pattern, so -1 is stored as 65535.
        return static_cast<std::uint16_t>(static_cast<std::int32_t>(product < low ? low : high));
    }
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(product));
}

std::uint16_t SampleEncoder::signedSample(float coordinate)
{
    return encode(coordinate, -32768.f, 32767.f);
}

std::uint16_t SampleEncoder::unsignedSample(float coordinate)
{
    return encode(coordinate, 0.f, 65535.f);
}

void reportClipped(std::size_t count, const std::string& filename)
{
    if (count == 0)
        return;
    const std::string line =
        "Warning: " + std::to_string(count) + " samples clipped to the 16-bit range in " + filename + ".";
    std::printf("%s\n", line.c_str());
    BrevaneLogger::log(1, 2, line);
}

cv::Mat decodeImageCloud(const cv::Mat& image, float scale)
{
    if (image.type() != CV_16UC3)
        return cv::Mat();
    cv::Mat xyz(image.rows, image.cols, CV_32FC3);
    for (int r = 0; r < image.rows; ++r) {
        const cv::Vec3w* in = image.ptr<cv::Vec3w>(r);
        cv::Vec3f* out = xyz.ptr<cv::Vec3f>(r);
        for (int c = 0; c < image.cols; ++c) {
            // The stored bits are read back as int16, so a sample of 65535 decodes as -1 times
            // scale.
            out[c][0] = static_cast<float>(static_cast<std::int16_t>(in[c][0])) * scale;
            out[c][1] = static_cast<float>(static_cast<std::int16_t>(in[c][1])) * scale;
            out[c][2] = static_cast<float>(in[c][2]) * scale;
        }
    }
    return xyz;
}

void stampImage(cv::Mat& image)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d/%H-%M-%S", &local);
    // A matrix of fewer than four pixels holds only the start of the stamp.
    const std::size_t bytes = image.total() * image.elemSize();
    std::memcpy(image.data, stamp, std::min({std::strlen(stamp), kStampLength, bytes}));
}

std::string readStamp(const cv::Mat& image)
{
    const std::size_t bytes = image.total() * image.elemSize();
    // Only a leading '2' counts as a stamp, matching the first digit of a year that stampImage
    // writes.
    if (bytes == 0 || image.data[0] != '2')
        return std::string();
    return std::string(reinterpret_cast<const char*>(image.data), std::min(kStampLength, bytes));
}

}  // namespace detail
}  // namespace brevane
