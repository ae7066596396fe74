/*
 * Averages the 3D points of a CV_32FC3 xyz image over a rectangle or a pixel list, counting only
 * points whose z is above a tiny threshold; both return the zero point for any other image type.
 */
#include <opencv2/core.hpp>

#include "palletscan/image_utils.h"

namespace {

// A z at or below this, as in a zero-filled pixel, counts as no depth.
constexpr float kMinDepth = 0.000001f;

cv::Point3f mean(const cv::Point3d& sum, double count)
{
    if (count <= 0.)
        return {0.f, 0.f, 0.f};
    return {static_cast<float>(sum.x / count), static_cast<float>(sum.y / count), static_cast<float>(sum.z / count)};
}

}  // namespace

cv::Point3f getAveragePoint(cv::Mat& xyz, cv::Rect& region)
{
    if (xyz.type() != CV_32FC3)
        return {0.f, 0.f, 0.f};
    // The region is clipped to the image: (-5, -5, 10, 10) becomes (0, 0, 5, 5); no overlap leaves
    // count at 0, and mean then gives the zero point.
    const cv::Rect inside = region & cv::Rect(0, 0, xyz.cols, xyz.rows);
    cv::Point3d sum(0., 0., 0.);
    int count = 0;
    for (int r = inside.y; r < inside.y + inside.height; ++r) {
        const cv::Vec3f* row = xyz.ptr<cv::Vec3f>(r);
        for (int c = inside.x; c < inside.x + inside.width; ++c) {
            if (row[c][2] > kMinDepth) {
                sum += cv::Point3d(row[c][0], row[c][1], row[c][2]);
                ++count;
            }
        }
    }
    return mean(sum, count);
}

cv::Point3f getAveragePoint(cv::Mat& xyz, const std::vector<cv::Point>& pixels)
{
    if (xyz.type() != CV_32FC3)
        return {0.f, 0.f, 0.f};
    const cv::Rect image(0, 0, xyz.cols, xyz.rows);
    cv::Point3d sum(0., 0., 0.);
    for (const cv::Point& p : pixels) {
        if (!image.contains(p))
            continue;
        const cv::Vec3f& v = xyz.at<cv::Vec3f>(p.y, p.x);
        if (v[2] > kMinDepth)
            sum += cv::Point3d(v[0], v[1], v[2]);
    }
    return mean(sum, static_cast<double>(pixels.size()));
}
