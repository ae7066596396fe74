// One detection pass: the window above the ground, the slice on the cutting line, the search
// tree on its own thread, the front projection, and the slice clusters handed to the searches.

#include "palletscan/point_set_locator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <pcl/common/centroid.h>
#include <pcl/common/common.h>
#include <pcl/common/io.h>

#include "brevane/segment_euclidean.h"
#include "elapsed_ms.h"
#include "log.h"
#include "mini_projector.h"
#include "render_marks.h"
#include "reused_image.h"
#include "save_cloud_pcd.h"
#include "serial_kdtree.h"
#include "tree_thread_hook.h"

namespace qzpl {

namespace {
// Called by detect just before the tree thread starts; atomic, so a test can set it while another
// thread detects.
std::atomic<TreeThreadHook> g_treeThreadHook{nullptr};
}

void setTreeThreadHook(TreeThreadHook hook)
{
    g_treeThreadHook.store(hook);
}

TreeThreadHook treeThreadHook()
{
    return g_treeThreadHook.load();
}

}  // namespace qzpl

namespace {

// Selection mask values.
constexpr std::uint8_t kInWindow = 1;
// A point next to a vertical depth step; it stays out of both clouds.
constexpr std::uint8_t kDepthEdge = 2;
// A window point near the cutting line in a column with at least two such points.
constexpr std::uint8_t kSlice = 3;

// Depth step to an upper or lower neighbour that marks an edge, mm.
constexpr float kEdgeStep = 50.f;

// Joins the tree thread when the detection leaves by any path, so that an exception never
// meets a joinable thread.
struct TreeThreadJoiner {
    // Holds a reference, so it must not outlive the thread object it joins.
    std::thread& thread;
    ~TreeThreadJoiner()
    {
        if (thread.joinable())
            thread.join();
    }
};

// pcl::RadiusOutlierRemoval's choice, point by point (its tree, its searches, its tests), on a
// tree whose queries stay on this thread: the filter's own tree enters an OpenMP region for
// each query. True for a point the filter keeps. A minimum below zero asks for nothing and keeps
// every point (the filter itself reads before its distances there, or drops every point).
std::vector<bool> radiusInliers(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, double radius,
                                int minNeighbours)
{
    if (minNeighbours < 0)
        return std::vector<bool>(cloud->size(), true);
    std::vector<bool> kept(cloud->size(), false);
    // A zero radius drops every point.
    if (radius == 0.0)
        return kept;
    const auto searcher = brevane::detail::makeSerialKdTree<pcl::PointXYZRGB>(false);
    searcher->setInputCloud(cloud);
    pcl::Indices neighbours;
    std::vector<float> distances;
    const int n = static_cast<int>(cloud->size());
    // Dense clouds test the distance to the k-th nearest point; other clouds test how many points
    // a radius search finds.
    if (cloud->is_dense) {
        // k counts the point itself; the distances come sorted.
        const int k = minNeighbours + 1;
        const double maxDistance = radius * radius;
        for (int i = 0; i < n; ++i) {
            const int found = searcher->nearestKSearch(i, k, neighbours, distances);
            // Example: minNeighbours 3 gives k 4, and the point is kept when four points are found
            // and the fourth squared distance is at most radius squared.
            kept[static_cast<std::size_t>(i)] = found == k && !(maxDistance < distances[static_cast<std::size_t>(k - 1)]);
        }
    } else {
        for (int i = 0; i < n; ++i)
            kept[static_cast<std::size_t>(i)] = searcher->radiusSearch(i, radius, neighbours, distances) > minNeighbours;
    }
    return kept;
}

pcl::PointXYZRGB windowPoint(const cv::Vec3f& v)
{
    pcl::PointXYZRGB p;
    p.x = v[0];
    p.y = v[1];
    p.z = v[2];
    p.r = 200;
    p.g = 200;
    // Blue encodes depth as z / 10 truncated: 1234 mm gives 123, and anything beyond 2550 mm is
    // capped at 255.
    p.b = v[2] > 2550.f ? 255 : static_cast<std::uint8_t>(static_cast<int>(v[2] / 10.f));
    p.a = 255;
    return p;
}

}  // namespace

void PointSetLocator::buildKdTreeThread(PointSetLocator* locator)
{
    try {
        // Runs on the tree thread. Any exception is stored in tree_error_, since one escaping a
        // thread would end the process; joinTreeThread rethrows it on the detecting thread.
        locator->kdtree_->setInputCloud(locator->cloud_);
    } catch (...) {
        locator->tree_error_ = std::current_exception();
    }
}

void PointSetLocator::joinTreeThread(std::thread& kd_thread)
{
    if (kd_thread.joinable())
        kd_thread.join();
    // The error is cleared before the rethrow, so a later join does not raise it again.
    if (tree_error_) {
        const std::exception_ptr error = tree_error_;
        tree_error_ = nullptr;
        std::rethrow_exception(error);
    }
}

std::size_t PointSetLocator::refineLeg(Eigen::Vector4f& leg, float slice_y, double radius)
{
    constexpr std::size_t kMinLegNeighbours = 20;
    pcl::PointXYZRGB query;
    query.getVector3fMap() = leg.head<3>();
    pcl::Indices neighbours;
    std::vector<float> distances;
    // Neighbours within radius of the leg are candidates. Only those within 40 mm of the slice
    // height and 20.1 mm of the leg's depth count toward the estimate, and each is painted red
    // with green and blue cut to a sixth.
    kdtree_->radiusSearch(query, radius, neighbours, distances, 0);
    double sumX = 0, sumZ = 0;
    std::size_t kept = 0;
    for (const auto index : neighbours) {
        pcl::PointXYZRGB& p = (*cloud_)[static_cast<std::size_t>(index)];
        if (!(std::fabs(p.y - slice_y) < 40.f && std::fabs(p.z - leg.z()) < 20.1f))
            continue;
        p.r = 205;
        p.g = static_cast<std::uint8_t>(p.g / 6);
        p.b = static_cast<std::uint8_t>(p.b / 6);
        sumX += p.x;
        sumZ += p.z;
        ++kept;
    }
    // The leg moves to the mean x and z only when at least 20 points were found and one passed the
    // band test; 25 found with 10 in the band averages those 10.
    if (neighbours.size() >= kMinLegNeighbours && kept > 0) {
        leg.x() = static_cast<float>(sumX / kept);
        leg.z() = static_cast<float>(sumZ / kept);
    }
    // Returns the raw neighbour count, not the number kept.
    return neighbours.size();
}

std::size_t PointSetLocator::windowCapacity() const
{
    // Upper bound on window points, with scan_step_ below 1 treated as 1. Rows start at height / 2
    // + 2, and columns skip a two-pixel margin. Height 480, width 640 and step 2 give (480 - 242)
    // / 2 + 1 = 120 rows and 636 / 2 + 1 = 319 columns, 38280 points.
    const int step = std::max(1, scan_step_);
    const int firstRow = height_ / 2 + 2;
    return static_cast<std::size_t>(std::max(0, (height_ - firstRow) / step + 1)) *
           static_cast<std::size_t>(std::max(0, (width_ - 4) / step + 1));
}

void PointSetLocator::takeWindowCloud()
{
    // The last window cloud's points are kept only while nothing else holds it (the last search
    // tree, a copy of this locator or a caller does): cleared, it is a new cloud that needs no
    // fresh memory, as the one made with the locator for its first detection.
    if (!cloud_ || cloud_.use_count() != 1) {
        // A cloud still shared is replaced, so its other holders keep their points.
        cloud_ = std::make_shared<Cloud>();
        return;
    }
    cloud_->clear();
    cloud_->header = pcl::PCLHeader();
    // Dense again, since only points that passed the finiteness test enter the window cloud.
    cloud_->is_dense = true;
    cloud_->sensor_origin_ = Eigen::Vector4f::Zero();
    cloud_->sensor_orientation_ = Eigen::Quaternionf::Identity();
}

void PointSetLocator::reuseProjector(int cols, int rows)
{
    // project() clears both images, so a projection of the same size that nothing else holds
    // (a copy of this locator shares it) serves the next detection as a new one would.
    const auto reusable = [cols, rows](const std::shared_ptr<MiniProjector>& p) {
        // Sole ownership of both images' pixels is required too, since project() writes them in
        // place.
        return p && p.use_count() == 1 && p->cols == cols && p->rows == rows && qzpl::ownsPixelsAlone(p->depth) &&
               qzpl::ownsPixelsAlone(p->points);
    };
    if (!reusable(projector_)) {
        // The spare made at construction is taken once when it fits, and is dropped either way.
        projector_ = reusable(spare_projector_) ? std::move(spare_projector_) : std::make_shared<MiniProjector>(cols, rows);
        spare_projector_.reset();
        return;
    }
    // A reused projector takes the field defaults of a new MiniProjector, so no earlier
    // detection's origin or grid carries over.
    const MiniProjector fresh(0, 0);
    projector_->origin_x = fresh.origin_x;
    projector_->origin_y = fresh.origin_y;
    projector_->depth_range = fresh.depth_range;
    projector_->grid = fresh.grid;
}

int PointSetLocator::filterByRadius(CloudPtr& cloud)
{
    const double radius = static_cast<float>(denoise_search_radius_) + 0.1f;
    // The minimum shrinks with the sampling: denoise_min_pts_ 40 at scan_step 2 gives 40 / 4 = 10.
    const int minNeighbours = denoise_min_pts_ / (scan_step_ * scan_step_);
    if (log_level_ > 0)
        qzpl::log(qzpl::kDebug, "denoise para: ", denoise_search_radius_, ", ", minNeighbours);
    const auto before = cloud->size();
    if (before == 0)
        return 0;
    const std::vector<bool> inliers = radiusInliers(cloud, radius, minNeighbours);
    pcl::Indices keptIndices;
    for (std::size_t i = 0; i < inliers.size(); ++i)
        if (inliers[i])
            keptIndices.push_back(static_cast<pcl::index_t>(i));
    auto kept = std::make_shared<Cloud>();
    pcl::copyPointCloud(*cloud, keptIndices, *kept);
    if (log_level_ > 0) {
        // Dropped points are coloured red in the input cloud for the saved debug file, before the
        // pointer moves to the filtered copy.
        for (std::size_t i = 0; i < inliers.size(); ++i) {
            if (inliers[i])
                continue;
            pcl::PointXYZRGB& p = (*cloud)[i];
            p.r = 255;
            p.g = 2;
            p.b = 2;
        }
        qzpl::log(qzpl::kWarning, "after statistic filter: ", before, " -> ", kept->size());
        qzpl::saveCloudPcd("line_filtered.pcd", *cloud);
    }
    const auto after = kept->size();
    cloud = std::move(kept);
    // Returns how many points were removed.
    return static_cast<int>(before) - static_cast<int>(after);
}

int PointSetLocator::detect()
{
    std::thread kdThread;
    // Cleared first, so an error left by an earlier run cannot be rethrown here.
    tree_error_ = nullptr;
    try {
        // Declared inside the try and after kdThread, so the tree thread is joined before a catch
        // handler logs and before kdThread is destroyed.
        const TreeThreadJoiner joiner{kdThread};
        return [&]() -> int {
            if (xyz_.empty()) {
                qzpl::log(qzpl::kInfo, "Invalid input xyz PALLET_ERROR_NODATA!");
                return -1;
            }
            if (ground_y_ < -300) {
                qzpl::log(qzpl::kWarning, "Cannot locate the ground! ground_y = ", ground_y_);
                return -4;
            }
            // The frame must be 32-bit xyz of width_ x height_, and scan_step_ at least 1, as the
            // loops step by it and divide by it.
            if (xyz_trans_.type() != CV_32FC3 || xyz_trans_.rows != height_ || xyz_trans_.cols != width_ ||
                scan_step_ < 1) {
                qzpl::log(qzpl::kError, "detect: no working frame of ", width_, " x ", height_, " or scan_step ",
                          scan_step_, " below 1");
                return -1;
            }
            // When total_idx_ is a multiple of 18, the version, ground and client are logged as
            // well.
            if (total_idx_ % 18 == 0)
                qzpl::log(qzpl::kInfo, "V: ", getVersion(), " Ground Y=", ground_y_, "; CLIENT=", x_client_);
            qzpl::log(qzpl::kInfo, "to detect. passed: ", qzpl::elapsedMs(start_time_), " @", 369);

            // Example: ground_y_ 800 with cutting_height_ 100 puts the slice at y 700.
            const float sliceY = static_cast<float>(ground_y_ - cutting_height_);
            pose_ = Pallet_Pose();
            candidates_.clear();
            takeWindowCloud();

            // Per-column selection: each range index owns one column of the mask and of
            // result_2d_.
            const int W = width_, H = height_, step = scan_step_;
            std::vector<std::uint8_t>& mask = window_mask_;
            // Zeroed on every detection, so marks from the last frame never carry over.
            mask.assign(static_cast<std::size_t>(W) * H, 0);
            // Marks go into result_2d_ only when logging is on and the image matches the frame.
            const bool markResult = log_level_ > 0 && result_2d_.type() == CV_8UC3 && result_2d_.rows == H &&
                                    result_2d_.cols == W;
            const double nearLimit = min_z_ - static_cast<double>(20.1f);
            const int firstRow = H / 2 + 2;
            // Column index i maps to pixel column i * step + 2, so parallel ranges write disjoint
            // mask columns and need no lock. Step 2 and width 640 give 318 columns, from 2 to 636.
            cv::parallel_for_(cv::Range(0, std::max(0, (W - 4) / step)), [&](const cv::Range& range) {
                std::vector<int> slice;
                for (int i = range.start; i < range.end; ++i) {
                    const int c = i * step + 2;
                    slice.clear();
                    for (int r = firstRow; r < H - 2; r += step) {
                        const cv::Vec3f& p = xyz_trans_.at<cv::Vec3f>(r, c);
                        const float x = p[0], y = p[1], z = p[2];
                        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                            continue;
                        // Kept only with y inside (ground_y_ - search_height_, ground_y_ +
                        // thickness_), z in [min_z_ - 20.1, max_z_] and x in [min_x_, max_x_].
                        if (y >= ground_y_ + thickness_ || y <= ground_y_ - search_height_ || z < nearLimit ||
                            z > max_z_ || x < min_x_ || x > max_x_)
                            continue;
                        const int index = r * W + c;
                        // Rows r - 1 and r + 1 exist, as r starts at H / 2 + 2 and stops before H
                        // - 2.
                        const float zUp = xyz_trans_.at<cv::Vec3f>(r - 1, c)[2];
                        const float zDown = xyz_trans_.at<cv::Vec3f>(r + 1, c)[2];
                        // A vertical neighbour deeper than min_z_ that differs by more than 50 mm
                        // makes this point an edge; shallower neighbours, such as empty ones at 0,
                        // are ignored.
                        if ((zUp > min_z_ && std::fabs(zUp - z) > kEdgeStep) ||
                            (zDown > min_z_ && std::fabs(zDown - z) > kEdgeStep)) {
                            mask[index] = kDepthEdge;
                            continue;
                        }
                        mask[index] = kInWindow;
                        // Within 1.01 thickness_ of the slice height, the point becomes a slice
                        // candidate of this column.
                        if (std::fabs(y - sliceY) <= 1.01 * thickness_) {
                            slice.push_back(index);
                            if (markResult) {
                                cv::Vec3b& px = result_2d_.at<cv::Vec3b>(r, c);
                                px[2] = 55;
                                px[1] = static_cast<std::uint8_t>(px[1] - 64);
                                px[0] = static_cast<std::uint8_t>(px[0] - 64);
                            }
                        }
                    }
                    // A column with fewer than two candidates leaves them marked as plain window
                    // points.
                    if (slice.size() < 2)
                        continue;
                    for (const int index : slice) {
                        mask[index] = kSlice;
                        if (markResult)
                            result_2d_.at<cv::Vec3b>(index / W, index % W)[2] = 255;
                    }
                }
            });

            // Cloud building. The selection marks rows from firstRow on, so only those rows are
            // read (the same rows whenever scan_step divides height / 4).
            auto slicePoints = std::make_shared<Cloud>();
            // Reserved to the bound, so the pushes below never reallocate.
            cloud_->reserve(windowCapacity());
            for (int r = firstRow; r < H - 2; r += step) {
                const cv::Vec3f* row = xyz_trans_.ptr<cv::Vec3f>(r);
                const std::uint8_t* maskRow = mask.data() + static_cast<std::size_t>(r) * W;
                // Only marked cells are taken, and each once; slice points go into both clouds.
                for (int c = 2; c < W - 2; c += step) {
                    if (maskRow[c] != kInWindow && maskRow[c] != kSlice)
                        continue;
                    const pcl::PointXYZRGB p = windowPoint(row[c]);
                    cloud_->push_back(p);
                    if (maskRow[c] == kSlice)
                        slicePoints->push_back(p);
                }
            }
            if (log_level_ != 0)
                qzpl::log(qzpl::kInfo, "filtered size = ", cloud_->size());

            // From here the tree thread reads cloud_, so until it is joined the projection only
            // reads it too.
            if (const qzpl::TreeThreadHook hook = qzpl::treeThreadHook())
                hook();
            // An empty window gets an empty tree: FLANN would only complain about it on the console.
            if (cloud_->empty())
                kdtree_ = std::make_shared<pcl::KdTreeFLANN<pcl::PointXYZRGB>>(true);
            else
                kdThread = std::thread(&PointSetLocator::buildKdTreeThread, this);

            // Front projection.
            if (locate_hole_ == 1) {
                // The pocket search's projection is 512 columns by search_height_ / grid_mm_ + 96
                // rows. With search_height_ 400 and grid_mm_ 5 that is 176 rows, centred half the
                // search height from the ground.
                reuseProjector(512, search_height_ / grid_mm_ + 96);
                projector_->origin_y = static_cast<float>(ground_y_) - static_cast<float>(search_height_ * 0.5);
            } else {
                reuseProjector(qzpl::kLegProjectionCols, qzpl::kLegProjectionRows);
                projector_->origin_y = static_cast<float>(ground_y_);
            }
            projector_->origin_x = 0.f;
            projector_->depth_range = 1000.f;
            projector_->project(cloud_);
            cv::Mat gray;
            // Depth scaled by 0.1 into 8 bits: 1234 mm becomes gray 123, and values over 2550
            // saturate at 255.
            projector_->depth.convertTo(gray, CV_8U, 0.1);
            // Written in place only where nothing else (a copy of this locator) holds its pixels.
            qzpl::prepareImage(front_image_, gray.rows, gray.cols, CV_8UC3);
            cv::cvtColor(gray, front_image_, cv::COLOR_GRAY2BGR);
            cv::Mat half;
            cv::resize(front_image_, half, cv::Size(front_image_.cols / 2, front_image_.rows / 2), 0, 0,
                       cv::INTER_LINEAR);
            // Rows 8 to 39 of the half-size image, as wide as result_local_, are copied into it.
            // The leg projection of 512 x 160 halves to 256 x 80.
            half(cv::Rect(0, 8, result_local_.cols, result_local_.rows)).copyTo(result_local_);

            if (locate_hole_ == 1) {
                qzpl::log(qzpl::kDebug, ">>> Multiply supported ");
                return searchByHole(kdThread);
            }

            // Only the leg searches use the filtered slice; the hole search has already returned.
            filterByRadius(slicePoints);

            brevane::SegmentEuclidean segmentation;
            segmentation.setInputCloud(slicePoints);
            segmentation.setParameter(24 / step, static_cast<int>(slicePoints->size()),
                                      static_cast<float>(space_dist_));
            const std::vector<pcl::PointIndices> clusters = segmentation.getClusters();
            checkpoint1_ms_ = static_cast<int>(qzpl::elapsedMs(start_time_));
            auto view = std::make_shared<Cloud>();
            if (log_level_ > 0) {
                view = segmentation.getRenderResult();
                qzpl::saveCloudPcd("seg_.pcd", *view);
            }

            // Leg candidates (x, y, z, width), ordered by x.
            std::vector<Eigen::Vector4f> legs;
            legs.reserve(clusters.size());
            for (const pcl::PointIndices& cluster : clusters) {
                Eigen::Vector4f centroid;
                pcl::compute3DCentroid(*slicePoints, cluster.indices, centroid);
                Eigen::Vector4f min, max;
                pcl::getMinMax3D(*slicePoints, cluster.indices, min, max);
                const float w = max.x() - min.x();
                if (log_level_ > 0)
                    std::cout << "leg len: " << w << ". clu: " << cluster.indices.size() << "\n";
                // A centroid more than 3 mm deeper than the nearest point is pulled halfway toward
                // it: centroid 1010 and min 1000 give 1005.
                float z = centroid.z();
                if (z - min.z() > 3.0f)
                    z = (z + min.z()) / 2;
                // Width must exceed min_leg_ and stay below 1.25 max_leg_; max_leg_ 100 allows
                // widths below 125.
                if (min_leg_ < w && w < 1.25 * max_leg_)
                    legs.emplace_back((min.x() + max.x()) / 2, sliceY, z, w);
            }
            // Stable, so legs at equal x keep the order of their clusters.
            std::stable_sort(legs.begin(), legs.end(),
                             [](const Eigen::Vector4f& a, const Eigen::Vector4f& b) { return a.x() < b.x(); });
            if (log_level_ != 0)
                qzpl::log(qzpl::kWarning, "line_cloud: ", slicePoints->size(), ", legs: ", legs.size());

            int r = 0;
            // The four-leg search runs first when quad_ is set. On failure the three-leg search
            // follows, and two_leg_ adds the two-leg search only when that one fails as well.
            if (quad_ != 0) {
                r = searchQuadLegs(legs, view);
                // Joined whatever r is, so a tree error is rethrown before any result is used.
                joinTreeThread(kdThread);
                if (log_level_ != 0)
                    std::cout << "quad detection result = " << r << "\n";
                if (r == 0) {
                    if (log_level_ > 0) {
                        // The first-to-last leg segment of the four-leg search, drawn once the
                        // tree thread no longer reads cloud_.
                        const int rgb[3] = {102, 102, 222};
                        qzpl::addSegmentToRender(cloud_, pose_.legs[0], pose_.legs[3], rgb, 3.0f);
                        qzpl::saveCloudPcd("filtered.pcd", *cloud_);
                    }
                    return 0;
                }
            }
            r = searchTriLegs(legs, view, kdThread);
            if (r != 0) {
                if (log_level_ > 0)
                    qzpl::saveCloudPcd("filtered.pcd", *cloud_);
                qzpl::log(qzpl::kWarning, "Tool few [Line] point or legs! only: ", slicePoints->size(),
                          ", clusters: ", clusters.size(), ", ", legs.size());
            }
            if (two_leg_ != 0 && r != 0)
                r = searchTwoLegs(legs, view);
            return r;
        }();
    } catch (const std::exception& e) {
        // Any exception, a rethrown tree error included, is logged, and detect returns -1.
        qzpl::log(qzpl::kError, "detect failed: ", e.what());
    } catch (...) {
        qzpl::log(qzpl::kError, "detect failed: unknown exception");
    }
    return -1;
}
