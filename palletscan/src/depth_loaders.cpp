#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "image_header.h"
#include "palletscan/image_utils.h"

namespace {

// The leading number of a token, 0 when it has none.
template <typename T>
T leadingNumber(const std::string& token)
{
    T value{};
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    return error == std::errc() ? value : T{};
}

// The next whitespace-separated token, empty at the end of the stream.
std::string nextToken(std::istream& in)
{
    std::string token;
    in >> token;
    return token;
}

// An all-zero xyz image, or an empty one when the size is not positive, beyond the image bound or
// cannot be allocated.
cv::Mat zeroXyz(int width, int height)
{
    if (width <= 0 || height <= 0 ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > brevane::detail::kMaxImagePixels)
        return {};
    try {
        return cv::Mat::zeros(height, width, CV_32FC3);
    } catch (const std::exception&) {  // cv::Exception or std::bad_alloc
        return {};
    }
}

}  // namespace

cv::Mat loadPgmFile(const std::string& path, const TalvaneIntrins& intrinsics)
{
    cv::Mat xyz = zeroXyz(intrinsics.width, intrinsics.height);
    if (xyz.empty()) {
        std::cout << "Invalid image size, return! " << intrinsics.width << " x " << intrinsics.height << std::endl;
        return xyz;
    }
    // The file's own size is checked before it is decoded; a file the decoder refuses reads as none.
    cv::Mat depth;
    if (brevane::detail::declaredSizeFits(path)) {
        try {
            depth = cv::imread(path, cv::IMREAD_UNCHANGED);
        } catch (const cv::Exception& e) {
            std::cout << "Image not decoded, return! " << e.what() << std::endl;
        }
    }
    if (depth.type() != CV_16UC1) {
        std::cout << "Invalid image type, return! " << depth.type() << std::endl;
        return xyz;
    }
    // The file is read by the intrinsics' size, row-major over its own pixels.
    const int64_t count = static_cast<int64_t>(intrinsics.width) * intrinsics.height;
    if (static_cast<int64_t>(depth.total()) < count) {
        std::cout << "Image smaller than its intrinsics, return! " << depth.size() << std::endl;
        return xyz;
    }
    if (!depth.isContinuous())
        depth = depth.clone();
    const uint16_t* values = depth.ptr<uint16_t>();
    cv::Vec3f* out = xyz.ptr<cv::Vec3f>();
    for (int64_t i = 0; i < count; ++i) {
        const float column = static_cast<float>(i % intrinsics.width);
        const float row = static_cast<float>(i / intrinsics.width);
        const float d = values[i];
        out[i] = cv::Vec3f((column - intrinsics.cx) * d / intrinsics.fx, (row - intrinsics.cy) * d / intrinsics.fy, d);
    }
    return xyz;
}

cv::Mat loadTextFile(const std::string& path)
{
    std::cout << "file:" << path << std::endl;
    std::ifstream in(path);
    int width = 0;
    int height = 0;
    if (in) {
        nextToken(in);
        width = leadingNumber<int>(nextToken(in));
        height = leadingNumber<int>(nextToken(in));
    }
    std::cout << "w: " << width << std::endl;
    std::cout << "h: " << height << std::endl;
    cv::Mat xyz = zeroXyz(width, height);
    if (xyz.empty()) {
        if (width > 0 && height > 0)
            std::cout << "Image too large: " << width << " x " << height << std::endl;
        return xyz;
    }
    cv::Vec3f* out = xyz.ptr<cv::Vec3f>();
    const int64_t count = static_cast<int64_t>(width) * height;
    // Pixels past the end of the data stay zero.
    for (int64_t i = 0; i < count && in; ++i) {
        double v[3];
        for (double& value : v)
            value = leadingNumber<double>(nextToken(in));
        out[i] = cv::Vec3f(static_cast<float>(v[0] * 1000.), static_cast<float>(v[1] * 1000.),
                           static_cast<float>(v[2] * 1000.));
    }
    return xyz;
}
