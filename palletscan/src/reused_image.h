#pragma once

#include <opencv2/core.hpp>

namespace qzpl {

// True when the image's pixels are a whole buffer of its own that nothing else refers to: no
// caller's view from a getter, no copy of the locator, no wrapped outside memory. The count is
// read atomically, as other holders release theirs that way.
inline bool ownsPixelsAlone(const cv::Mat& image)
{
    return image.u && image.data == image.datastart && image.isContinuous() && CV_XADD(&image.u->refcount, 0) == 1;
}

inline bool reusableAs(const cv::Mat& image, int rows, int cols, int type)
{
    return ownsPixelsAlone(image) && image.rows == rows && image.cols == cols && image.type() == type;
}

// Makes the image rows x cols of the type for a new frame. Its buffer is kept when it is the
// image's alone and already of that size, so a frame of the working size costs no allocation;
// otherwise the spare is taken when it fits (and left empty), or a new buffer made, and other
// holders keep the old pixels. The contents are not set.
inline void prepareImage(cv::Mat& image, int rows, int cols, int type, cv::Mat* spare = nullptr)
{
    if (reusableAs(image, rows, cols, type))
        return;
    image.release();
    if (spare && reusableAs(*spare, rows, cols, type)) {
        image = *spare;
        spare->release();
        return;
    }
    image.create(rows, cols, type);
}

// A deep copy of source into target, into a reused buffer where there is one (as
// prepareImage); an empty source empties target.
inline void copyIntoOwn(const cv::Mat& source, cv::Mat& target, cv::Mat* spare = nullptr)
{
    if (source.empty() || source.dims != 2) {
        target = source.clone();
        return;
    }
    prepareImage(target, source.rows, source.cols, source.type(), spare);
    source.copyTo(target);
}

// A zeroed buffer of the size and type, every page of it touched.
inline cv::Mat touchedImage(int rows, int cols, int type)
{
    return cv::Mat::zeros(rows, cols, type);
}

}  // namespace qzpl
