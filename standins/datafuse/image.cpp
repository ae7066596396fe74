// Image utilities on caller-owned records.
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "call_log.h"
#include "datafuse.h"
#include "handle.h"

using standin::kBadArgument;
using standin::kFailed;

// Decodes into the caller's buffer: BGR for 3 channels, grey for 1; the record must describe the
// decoded image exactly (8-bit, rows and cols), otherwise nothing is written.
DATAFUSE_API int JpegToImage(char* jpeg, int size, QzMat* destination) {
  DATAFUSE_ENTER("JpegToImage", static_cast<const void*>(jpeg), size, destination);
  if (jpeg == nullptr || size <= 0 || destination == nullptr || destination->data == nullptr) return kBadArgument;
  if (destination->type != CV_8U || (destination->channels != 1 && destination->channels != 3)) return kBadArgument;
  cv::Mat decoded;
  try {
    const cv::Mat coded(1, size, CV_8UC1, jpeg);
    decoded = cv::imdecode(coded, destination->channels == 3 ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
  } catch (const cv::Exception&) {
    return kFailed;
  }
  if (decoded.empty()) return kFailed;
  if (decoded.rows != destination->rows || decoded.cols != destination->cols) return kFailed;
  std::memcpy(destination->data, decoded.data, decoded.total() * decoded.elemSize());
  return 0;
}

// Turns the image 90 degrees in place, clockwise when clockwise is true; rows and cols swap.
DATAFUSE_API int RotateImage(QzMat* image, bool clockwise) {
  DATAFUSE_ENTER("RotateImage", image, clockwise);
  if (image == nullptr) return kBadArgument;
  const cv::Mat m = standin::FromRecord(*image);
  if (m.empty()) return kBadArgument;
  cv::Mat turned;
  cv::rotate(m, turned, clockwise ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
  std::memcpy(image->data, turned.data, turned.total() * turned.elemSize());
  image->rows = turned.rows;
  image->cols = turned.cols;
  return 0;
}

// Writes the image to path in the format its extension names.
DATAFUSE_API int SaveImage(QzMat image, const char* path) {
  DATAFUSE_ENTER("SaveImage", image, path);
  if (path == nullptr || path[0] == '\0') return kBadArgument;
  const cv::Mat m = standin::FromRecord(image);
  if (m.empty()) return kBadArgument;
  try {
    return cv::imwrite(path, m) ? 0 : kFailed;
  } catch (const cv::Exception&) {
    return kFailed;
  }
}
