#pragma once

#include <memory>

#include <Eigen/Core>
#include <opencv2/core.hpp>
#include <pcl/PointIndices.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

namespace brevane {

// Draws a coloured cloud, or some of its points, as an image seen along a plane normal: the
// cloud is turned so that the normal becomes +z and every point lands on the cell of its
// scaled (x, y). The image is an 8-bit mask (255 where points fell, optionally closed) or a
// colour image over a background colour. An optional 32-bit index image holds per cell the
// index plus one of the last point drawn there. Scales are cells per unit of the cloud; the
// edge is a margin of cells on every side. Points with a coordinate that is not finite are
// left out of the bounds and the images.
//
// Copies of an object share its output cloud and the pixels of its index image.
class BREVANE_EXPORT ProjectToPlane {
public:
    ProjectToPlane();
    // Stores the three values as given.
    ProjectToPlane(float coordinateScale, int edge, float indexScale);
    ProjectToPlane(const ProjectToPlane& other);
    ProjectToPlane(ProjectToPlane&& other) noexcept;
    ProjectToPlane& operator=(const ProjectToPlane& other);
    ProjectToPlane& operator=(ProjectToPlane&& other) noexcept;
    ~ProjectToPlane();

    float getCoordinateScale() const;
    // Kept only when above 0.
    void setCoordinateScale(float scale);
    float getIndexScale() const;
    // Kept only when 0 or above; 0 makes no index image.
    void setIndexScale(float scale);
    int getEdge() const;
    // Kept only when 0 or above.
    void setEdge(int edge);
    // A closing of the mask with a cross of size x size; a size of 0 or below turns it off.
    // The iterations are kept only when above 0.
    void setMorphClose(int size, int iterations);
    // With on, a 3-channel image over the colour (blue, green, red), never closed.
    void setBackgroundColor(bool on, const cv::Scalar& colour);
    // A zero vector is ignored; any other is kept as its unit vector.
    void setPlaneNormal(const Eigen::Vector3f& normal);

    // The index image of the last project() (shared pixels); empty without an index scale.
    cv::Mat getIndex() const;
    // A copy of the turned cloud of the last project().
    pcl::PointCloud<pcl::PointXYZRGB> getOutputCloud() const;
    // Per-component bounds of the drawn points (colour bytes included) of the last project().
    void getMinMaxPt(pcl::PointXYZRGB& min, pcl::PointXYZRGB& max) const;

    // Replaces image by the drawing of the listed points (every point for a null pointer). A
    // set but empty list leaves image as it is. An index outside the cloud throws
    // std::out_of_range.
    void project(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, cv::Mat& image,
                 const std::shared_ptr<pcl::PointIndices>& indices);

private:
    void clear();

    pcl::PointXYZRGB minPt_;
    pcl::PointXYZRGB maxPt_;
    cv::Mat index_;
    std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> output_;
    float coordinateScale_;
    float indexScale_;
    int edge_;
    int closeSize_;
    int closeIterations_;
    bool background_;
    cv::Scalar backgroundColour_;
    Eigen::Vector3f planeNormal_;
};

}  // namespace brevane
