#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

namespace brevane {
namespace detail {

// Encodes coordinates into 16-bit samples: coordinate * scale truncated toward zero and held
// within the sample range (x and y signed, z unsigned); NaN gives 0. Counts what it clipped.
class SampleEncoder {
public:
    explicit SampleEncoder(float scale) : scale_(scale) {}
    std::uint16_t signedSample(float coordinate);
    std::uint16_t unsignedSample(float coordinate);
    std::size_t clipped() const { return clipped_; }

private:
    std::uint16_t encode(float coordinate, float low, float high);

    float scale_;
    std::size_t clipped_ = 0;
};

// Tells, on standard output and in the log, how many samples of a written file were clipped.
void reportClipped(std::size_t count, const std::string& filename);

// A CV_32FC3 matrix of x = signed sample * scale, y = signed sample * scale and
// z = unsigned sample * scale; empty unless the image is CV_16UC3.
cv::Mat decodeImageCloud(const cv::Mat& image, float scale);

// Copies the local time "%Y-%m-%d/%H-%M-%S" over the first bytes of the pixel buffer, as many
// of its 19 characters as the buffer holds.
void stampImage(cv::Mat& image);

// The stamp of an image whose first byte is '2' (at most 19 characters), otherwise empty.
std::string readStamp(const cv::Mat& image);

}  // namespace detail
}  // namespace brevane
