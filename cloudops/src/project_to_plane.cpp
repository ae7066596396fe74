/*
 * Renders a cloud as a top-down image of the plane. The cloud is turned so that the plane normal
 * points along +z, then each finite point is dropped into an x/y grid. That grid is a colour image
 * over a background or a white-on-black mask, plus an optional int image holding each cell's point
 * number plus one. project runs clear first, so the output cloud, the bounds and the index image
 * always come from the last call. The rotated cloud, the bounds and the index image stay readable
 * afterwards through the getters.
 */
#include "brevane/project_to_plane.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <pcl/common/point_tests.h>

#include "brevane/cloud_geometry.h"
#include "brevane/selections.h"

namespace brevane {

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// A cell count computed in float, as a non-negative int; sizes too large for an int are held
// at the largest one, which no image can have.
int toCount(float cells)
{
    // NaN and non-positive counts both give 0.
    if (!(cells > 0.f))
        return 0;
    return cells >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(cells);
}

// Rows (or columns) of an image that holds the range [lo, hi] at the scale, with the edge on
// both sides.
int extent(float lo, float hi, float scale, int edge)
{
    // With lo 0, hi 1.5, scale 2 and edge 1: ceil(3) - floor(0) + 2 = 5 cells.
    return toCount(std::ceil(scale * hi) - std::floor(scale * lo) + 2.f * static_cast<float>(edge));
}

// The cell of a coordinate, held below the image's end. Coordinates never lie below the
// minimum, so cells start at the edge.
int cell(float value, float lo, float scale, int edge, int size)
{
    const float c = std::floor((value - lo) * scale) + static_cast<float>(edge);
    // Continuing that example, the value 1.5 maps to floor(3) + 1 = 4, the last cell; anything
    // beyond is held there.
    return c < static_cast<float>(size - 1) ? static_cast<int>(c) : size - 1;
}

}  // namespace

// Defaults to scale 1, no edge and an index scale of 0, which means no index image is made.
ProjectToPlane::ProjectToPlane() : ProjectToPlane(1.f, 0, 0.f) {}

ProjectToPlane::ProjectToPlane(float coordinateScale, int edge, float indexScale)
    : output_(std::make_shared<Cloud>()),
      coordinateScale_(coordinateScale),
      indexScale_(indexScale),
      edge_(edge),
      closeSize_(0),
      closeIterations_(1),
      background_(false),
      backgroundColour_(79, 49, 0, 0),
      planeNormal_(0.f, 0.f, 1.f)
{
}

ProjectToPlane::ProjectToPlane(const ProjectToPlane& other) = default;
ProjectToPlane::ProjectToPlane(ProjectToPlane&& other) noexcept = default;
ProjectToPlane& ProjectToPlane::operator=(const ProjectToPlane& other) = default;
ProjectToPlane& ProjectToPlane::operator=(ProjectToPlane&& other) noexcept = default;
ProjectToPlane::~ProjectToPlane() = default;

float ProjectToPlane::getCoordinateScale() const { return coordinateScale_; }

void ProjectToPlane::setCoordinateScale(float scale)
{
    // A zero, negative or NaN scale is ignored.
    if (scale > 0.f)
        coordinateScale_ = scale;
}

float ProjectToPlane::getIndexScale() const { return indexScale_; }

void ProjectToPlane::setIndexScale(float scale)
{
    // Zero is accepted and turns the index image off.
    if (scale >= 0.f)
        indexScale_ = scale;
}

int ProjectToPlane::getEdge() const { return edge_; }

void ProjectToPlane::setEdge(int edge)
{
    if (edge >= 0)
        edge_ = edge;
}

void ProjectToPlane::setMorphClose(int size, int iterations)
{
    // The size is stored unchecked; closing runs only when it is at least 1. Non-positive
    // iteration counts keep the previous count.
    closeSize_ = size;
    if (iterations > 0)
        closeIterations_ = iterations;
}

void ProjectToPlane::setBackgroundColor(bool on, const cv::Scalar& colour)
{
    background_ = on;
    backgroundColour_ = colour;
}

void ProjectToPlane::setPlaneNormal(const Eigen::Vector3f& normal)
{
    if (normal.norm() > 0.f)
        planeNormal_ = normal.normalized();
}

// The returned cv::Mat shares its pixels with the stored index image.
cv::Mat ProjectToPlane::getIndex() const { return index_; }

pcl::PointCloud<pcl::PointXYZRGB> ProjectToPlane::getOutputCloud() const { return *output_; }

void ProjectToPlane::getMinMaxPt(pcl::PointXYZRGB& min, pcl::PointXYZRGB& max) const
{
    min = minPt_;
    max = maxPt_;
}

void ProjectToPlane::clear()
{
    output_->clear();
    output_->width = 0;
    output_->height = 0;
    for (pcl::PointXYZRGB* p : {&minPt_, &maxPt_}) {
        p->x = p->y = p->z = 0.f;
        p->r = p->g = p->b = 0;
    }
    index_ = cv::Mat();
}

void ProjectToPlane::project(const std::shared_ptr<Cloud>& cloud, cv::Mat& image,
                             const std::shared_ptr<pcl::PointIndices>& indices)
{
    // Cleared first, so an early return leaves an empty cloud, zero bounds and no index image.
    clear();
    // The image is left untouched in this case.
    if (indices && indices->indices.empty())
        return;

    // Turn the plane normal onto +z; the axis stays zero for a normal along z.
    const float n = std::clamp(planeNormal_.z(), -1.f, 1.f);
    // The angle between the normal and +z: a normal of (1,0,0) gives 90 degrees about the axis
    // (0,-1,0).
    const auto degrees = static_cast<float>(std::acos(n) * 180.0 / 3.141592653589793);
    Eigen::Vector3f axis(planeNormal_.y(), -planeNormal_.x(), 0.f);
    if (axis.squaredNorm() > 0.f)
        axis.normalize();
    // The whole cloud is rotated into output_, selected or not.
    rotatePointCloud(*cloud, *output_, axis, degrees, Eigen::Vector3f::Zero(), true, pcl::PointIndices());

    // Only points with finite coordinates have a cell; the others stay out of the bounds too.
    const std::size_t count = indices ? indices->indices.size() : output_->size();
    auto candidate = [&](std::size_t k) { return indices ? indices->indices[k] : static_cast<int>(k); };
    auto drawable = [&](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < output_->size() &&
               pcl::isFinite((*output_)[static_cast<std::size_t>(i)]);
    };
    auto finite = std::make_shared<pcl::PointIndices>();
    for (std::size_t k = 0; k < count; ++k)
        if (drawable(candidate(k)))
            finite->indices.push_back(candidate(k));
    // When no point qualifies, the bounds stay at zero from clear().
    if (!finite->indices.empty())
        brevane::getMinMaxPt(output_, minPt_, maxPt_, finite);

    const float s = coordinateScale_, t = indexScale_;
    const int e = edge_;
    // Rows span y and columns span x; with no finite point and no edge both are 0, giving an empty
    // image.
    const int rows = extent(minPt_.y, maxPt_.y, s, e), cols = extent(minPt_.x, maxPt_.x, s, e);
    // The colour image has three channels filled with the background colour; the mask has one
    // channel, all zero.
    image = background_ ? cv::Mat(rows, cols, CV_8UC3, backgroundColour_) : cv::Mat::zeros(rows, cols, CV_8UC1);
    if (t > 0.f)
        index_ = cv::Mat::zeros(extent(minPt_.y, maxPt_.y, t, e), extent(minPt_.x, maxPt_.x, t, e), CV_32SC1);

    for (std::size_t k = 0; k < count; ++k) {
        const int i = candidate(k);
        const pcl::PointXYZRGB& p = output_->at(static_cast<std::size_t>(i));
        if (!pcl::isFinite(p))
            continue;
        if (!image.empty()) {
            const int col = cell(p.x, minPt_.x, s, e, image.cols), row = cell(p.y, minPt_.y, s, e, image.rows);
            // OpenCV stores pixels in BGR order.
            if (background_)
                image.at<cv::Vec3b>(row, col) = cv::Vec3b(p.b, p.g, p.r);
            else
                image.at<std::uint8_t>(row, col) = 255;
        }
        if (!index_.empty()) {
            const int col = cell(p.x, minPt_.x, t, e, index_.cols), row = cell(p.y, minPt_.y, t, e, index_.rows);
            // One is added so that 0 marks an empty cell. Where several points share a cell, the
            // last one drawn wins.
            index_.at<int>(row, col) = i + 1;
        }
    }

    // Closing runs only on the mask, filling gaps between drawn points.
    if (!background_ && closeSize_ >= 1 && !image.empty()) {
        // The cross is closeSize_ cells wide and tall.
        const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(closeSize_, closeSize_));
        cv::morphologyEx(image, image, cv::MORPH_CLOSE, cross, cv::Point(-1, -1), closeIterations_,
                         cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    }
}

}  // namespace brevane
