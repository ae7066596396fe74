#pragma once

#include <cstdint>
#include <string>

namespace brevane {
namespace detail {

// The most pixels an image file read by the libraries may declare: no camera image comes near it, and
// the decoded image, its float copy and a cloud of it stay within a few hundred MB.
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 23;
// The longest side the image library decodes: it refuses (throws) past it.
constexpr std::uint64_t kMaxImageSide = std::uint64_t(1) << 20;

// The width and height a PNG, JPEG or PNM (P1-P6) file declares in its header, read before anything is
// decoded. False when the file is missing, of another format or its header is cut short.
bool readDeclaredSize(const std::string& filename, std::uint64_t& width, std::uint64_t& height);

// True when the file's header declares a size of at least one and at most kMaxImagePixels pixels, each
// side at most kMaxImageSide.
bool declaredSizeFits(const std::string& filename);

}  // namespace detail
}  // namespace brevane
