#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Geometry>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "brevane/export.h"

// Finds the poses of two depth cameras, a left and a right one, that look at one target from
// two sides: each side finds a flat reference area in its first cloud, fits a plane to it and
// locates the round marker bore behind it; run() then maps both cameras into one common frame,
// merges both clouds there and saves every stage as a PCD file in the working directory.
// Only the first cloud of each side takes part; further clouds are kept and counted.
class BREVANE_EXPORT DoubleCalibrate {
public:
    DoubleCalibrate();
    ~DoubleCalibrate();
    DoubleCalibrate(const DoubleCalibrate&) = delete;
    DoubleCalibrate& operator=(const DoubleCalibrate&) = delete;

    // Appends a copy of the cloud; safe to call from several threads at once.
    void pushLeft(const pcl::PointCloud<pcl::PointXYZRGB>& cloud);
    // Appends the cloud itself (shared, not copied; must not be null). Takes no lock: callers
    // serialise these calls, and do not change the cloud while run() reads it.
    void pushLeft(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud);
    void pushRight(const pcl::PointCloud<pcl::PointXYZRGB>& cloud);
    void pushRight(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud);

    // Calibrates both sides, d being the distance between the two sides' reference frames,
    // and writes the merged cloud "double_camera_coil.pcd". Needs at least two clouds a side.
    // True when both sides were found; the poses then map each camera's coordinates into the
    // common frame.
    bool run(float d);

    // Does nothing.
    void setCameraInverse();

    // The rigid camera-to-common-frame transforms after a successful run(). After a failed
    // run() a side that succeeded holds its marker frame in camera coordinates and a side
    // that failed keeps its previous value (the identity before any run).
    const Eigen::Affine3f& getLeftPose() const;
    const Eigen::Affine3f& getRightPose() const;

private:
    friend struct DoubleCalibrateTestAccess;

    // One side's marker frame, in camera coordinates, into pose; false (pose unchanged) when
    // the reference area or the marker cannot be found.
    bool optimateOneSide(bool left, Eigen::Affine3f& pose);

    // Three axes of length 80 at the origin of the cloud's frame; the pose is not used.
    void addCameraCloud(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, Eigen::Affine3f& pose);
    // The twelve edges of a w x h box whose top face lies at the centre's z and whose bottom
    // face lies d below it, sampled every 0.25.
    void addCube(std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>> cloud, pcl::PointXYZRGB centre, int w, int h,
                 int d);
    // A 1280 x 1024 cloud as "../log/cat/<date>/<time>-L.jpg" (red bytes as grey) and the
    // image cloud "-L.png" ("-R" for the right side); the day folder must exist. A cloud of
    // fewer points throws std::out_of_range before anything is written.
    void savePNG(pcl::PointCloud<pcl::PointXYZRGB>& cloud, bool left);

    Eigen::Affine3f leftPose;
    Eigen::Affine3f rightPose;
    std::vector<std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>> leftClouds;
    std::vector<std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>> rightClouds;
    std::mutex pushLock;  // guards the lists during the copying pushes
    bool planeTurned;     // the last one-side calibration turned its plane frame
};
