#include "image_header.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace brevane {
namespace detail {

namespace {

// The first bytes of a file: a PNG's IHDR and a PNM header (comments included) lie within them.
constexpr std::size_t kHeadBytes = 512;
// A JPEG's frame header is searched for through at most this many marker segments.
constexpr int kJpegSegments = 256;

std::uint32_t be16(const unsigned char* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) { return (be16(p) << 16) | be16(p + 2); }

bool pngSize(const std::vector<unsigned char>& h, std::uint64_t& width, std::uint64_t& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (h.size() < 24 || !std::equal(kSignature, kSignature + 8, h.begin()) ||
        !std::equal(h.begin() + 12, h.begin() + 16, "IHDR"))
        return false;
    width = be32(&h[16]);
    height = be32(&h[20]);
    return true;
}

// The size of the first start-of-frame segment (SOF0-SOF15 but DHT, JPG and DAC), walking the marker
// segments of the file from its start.
bool jpegSize(std::istream& in, const std::vector<unsigned char>& h, std::uint64_t& width, std::uint64_t& height)
{
    if (h.size() < 4 || h[0] != 0xFF || h[1] != 0xD8)
        return false;
    std::streamoff at = 2;
    for (int segment = 0; segment < kJpegSegments; ++segment) {
        unsigned char m[9];
        in.clear();
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(m), 4) || m[0] != 0xFF)
            return false;
        if (m[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const unsigned char marker = m[1];
        const std::uint32_t length = be16(&m[2]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!in.read(reinterpret_cast<char*>(m + 4), 5))
                return false;
            height = be16(&m[5]);
            width = be16(&m[7]);
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return false;
        at += 2 + static_cast<std::streamoff>(length);
    }
    return false;
}

// "P1" to "P6", then width and height as decimal numbers, comments ('#' to the end of the line) between.
bool pnmSize(const std::vector<unsigned char>& h, std::uint64_t& width, std::uint64_t& height)
{
    if (h.size() < 3 || h[0] != 'P' || h[1] < '1' || h[1] > '6')
        return false;
    std::size_t at = 2;
    std::uint64_t values[2] = {0, 0};
    for (std::uint64_t& value : values) {
        while (at < h.size() && (std::isspace(h[at]) || h[at] == '#')) {
            if (h[at] == '#')
                while (at < h.size() && h[at] != '\n')
                    ++at;
            else
                ++at;
        }
        if (at >= h.size() || !std::isdigit(h[at]))
            return false;
        for (; at < h.size() && std::isdigit(h[at]); ++at) {
            value = value * 10 + static_cast<std::uint64_t>(h[at] - '0');
            if (value > (std::uint64_t(1) << 32))
                return false;
        }
    }
    width = values[0];
    height = values[1];
    return true;
}

}  // namespace

bool readDeclaredSize(const std::string& filename, std::uint64_t& width, std::uint64_t& height)
{
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> head(kHeadBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return pngSize(head, width, height) || pnmSize(head, width, height) || jpegSize(in, head, width, height);
}

bool declaredSizeFits(const std::string& filename)
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    return readDeclaredSize(filename, width, height) && width > 0 && height > 0 && width <= kMaxImageSide &&
           height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

}  // namespace detail
}  // namespace brevane
