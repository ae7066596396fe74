/*
 * Selects point indices by box membership and by normal angle, filters a cloud by coordinate and
 * colour ranges, and finds per-channel bounds. The axis-aligned and oriented box selections share
 * one template. It grows the box by a fraction of its size, tests each candidate in the box's
 * frame and can narrow the hits to one Euclidean cluster. The oriented version supplies a frame
 * that moves a point relative to the box centre and rotates it by the transposed box rotation.
 * Candidates are a given index list or the whole cloud, and unclustered results keep candidate
 * order.
 */
#include "brevane/selections.h"

#include <algorithm>
#include <cmath>

#include "brevane/euclidean_cluster.h"

namespace brevane {

namespace {

using Cloud = pcl::PointCloud<pcl::PointXYZRGB>;

// Candidates whose coordinates in the box's frame lie in the grown range [lo, hi], then the
// largest cluster of them when the tolerance asks for one. frame maps a point into the box's
// frame.
template <typename Frame>
std::vector<int> selectInGrownBox(const std::shared_ptr<Cloud>& cloud, const Eigen::Vector3f& min,
                                  const Eigen::Vector3f& max, const Eigen::Vector3f& expand, int minClusterSize,
                                  int maxClusterSize, float tolerance, const std::shared_ptr<pcl::PointIndices>& indices,
                                  Frame frame)
{
    // Growth per axis is the box's extent times that axis's factor, applied on both sides: min
    // (0,0,0), max (2,4,1) and expand (0.5,0,0) give lo (-1,0,0) and hi (3,4,1); a negative factor
    // shrinks the box.
    const Eigen::Vector3f grow = (max - min).cwiseProduct(expand);
    const Eigen::Vector3f lo = min - grow, hi = max + grow;
    std::vector<int> selected;
    auto test = [&](int index) {
        // Indices go through operator[] unchecked, so each must lie inside the cloud.
        const Eigen::Vector3f d = frame((*cloud)[static_cast<std::size_t>(index)].getVector3fMap());
        // A coordinate that is not a number is neither below nor above.
        if (!(d.x() < lo.x() || d.y() < lo.y() || d.z() < lo.z() || d.x() > hi.x() || d.y() > hi.y() ||
              d.z() > hi.z()))
            selected.push_back(index);
    };
    // A given index list, even an empty one, replaces the whole cloud as the candidate set; only a
    // null pointer means every point.
    if (indices)
        for (int index : indices->indices)
            test(index);
    else
        for (int i = 0; i < static_cast<int>(cloud->size()); ++i)
            test(i);

    // A tolerance of zero, below zero or not a number skips clustering and returns the box hits as
    // they are; an empty hit list also returns before the clusterer is called.
    if (!(tolerance > 0.f) || selected.empty())
        return selected;
    std::vector<pcl::PointIndices> clusters;
    // Clustering runs over the box hits only, passed as its index list, with the caller's size
    // bounds.
    parallel_euclideanCluster(cloud, clusters, tolerance, minClusterSize, maxClusterSize, selected);
    // Only the first reported cluster is returned; no cluster gives an empty list, not the box
    // hits.
    return clusters.empty() ? std::vector<int>() : clusters.front().indices;
}

// The angle in radians between a normal and a unit direction. A product just outside [-1, 1]
// by rounding is held at the end, so a normal parallel to the direction has an angle; a
// normal that is not a number has none.
float angleTo(const pcl::Normal& n, const Eigen::Vector3f& direction)
{
    // The normal is used at its stored length, so only a unit normal gives a true cosine; the
    // direction is made unit by the caller.
    const float cosine = n.getNormalVector3fMap().dot(direction);
    return std::acos(std::isnan(cosine) ? cosine : std::clamp(cosine, -1.f, 1.f));
}

}  // namespace

std::vector<int> applyExpandAABB(const std::shared_ptr<Cloud>& cloud, const Eigen::Vector3f& min,
                                 const Eigen::Vector3f& max, int minClusterSize, int maxClusterSize, float tolerance,
                                 float expandX, float expandY, float expandZ,
                                 const std::shared_ptr<pcl::PointIndices>& indices)
{
    // Identity frame: the box is tested in cloud coordinates.
    return selectInGrownBox(cloud, min, max, Eigen::Vector3f(expandX, expandY, expandZ), minClusterSize,
                            maxClusterSize, tolerance, indices, [](const Eigen::Vector3f& p) { return p; });
}

std::vector<int> applyExpandOBB(const std::shared_ptr<Cloud>& cloud, const OBB& box, int minClusterSize,
                                int maxClusterSize, float tolerance, float expandX, float expandY, float expandZ,
                                const std::shared_ptr<pcl::PointIndices>& indices)
{
    const Eigen::Vector3f centre = box.center.head<3>();
    // A rotation's transpose is its inverse, so this takes cloud offsets onto the box axes, and
    // minPoint and maxPoint are read as corners around the centre in that frame.
    const Eigen::Matrix3f toBox = box.rotation.transpose();
    // The lambda holds centre and toBox by reference, and both outlive the call.
    return selectInGrownBox(cloud, box.minPoint.head<3>(), box.maxPoint.head<3>(),
                            Eigen::Vector3f(expandX, expandY, expandZ), minClusterSize, maxClusterSize, tolerance,
                            indices, [&](const Eigen::Vector3f& p) -> Eigen::Vector3f { return toBox * (p - centre); });
}

Cloud condFilter(const std::shared_ptr<Cloud>& cloud, const pcl::PointXYZRGB& low, const pcl::PointXYZRGB& high,
                 bool outside)
{
    Cloud result;
    for (const pcl::PointXYZRGB& p : cloud->points) {
        // Coordinates use the negated out-of-range form, so a NaN coordinate counts as inside;
        // colour channels are compared directly, and every bound is inclusive.
        const bool in = !(p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y || p.z < low.z ||
                          p.z > high.z) &&
                        low.r <= p.r && p.r <= high.r && low.g <= p.g && p.g <= high.g && low.b <= p.b &&
                        p.b <= high.b;
        // With outside false the points in range are kept, with outside true the rest; kept points
        // are copied in cloud order.
        if (in != outside)
            result.push_back(p);
    }
    return result;
}

std::vector<int> normalFilter(const std::shared_ptr<pcl::PointCloud<pcl::Normal>>& normals, float minAngle,
                              float maxAngle, Eigen::Vector3f direction, bool outside, const std::vector<int>& indices)
{
    std::vector<int> kept;
    // A reversed range yields nothing in either mode.
    if (minAngle > maxAngle)
        return kept;
    // Degrees to radians: 90 becomes about 1.5708.
    const auto lowRad = static_cast<float>(minAngle * 3.141592653589793 / 180.0);
    const auto highRad = static_cast<float>(maxAngle * 3.141592653589793 / 180.0);
    // A zero direction is left as it is, so every dot product is 0 and every finite normal has an
    // angle of 90 degrees.
    if (direction.squaredNorm() > 0.f)
        direction.normalize();
    auto test = [&](int index) {
        const float a = angleTo((*normals)[static_cast<std::size_t>(index)], direction);
        // An angle that is not a number fails both comparisons.
        if (outside ? (a < lowRad || a > highRad) : (lowRad <= a && a <= highRad))
            kept.push_back(index);
    };
    // Unlike the box selections, an empty index list here means every normal; indices refer to the
    // normals cloud and are not bounds-checked.
    if (indices.empty())
        for (int i = 0; i < static_cast<int>(normals->size()); ++i)
            test(i);
    else
        for (int index : indices)
            test(index);
    return kept;
}

void getMinMaxPt(const std::shared_ptr<Cloud>& cloud, pcl::PointXYZRGB& min, pcl::PointXYZRGB& max,
                 const std::shared_ptr<pcl::PointIndices>& indices)
{
    // On an empty cloud or an empty selection, min and max keep whatever the caller passed in.
    if (cloud->empty() || (indices && indices->indices.empty()))
        return;
    const std::size_t count = indices ? indices->indices.size() : cloud->size();
    auto candidate = [&](std::size_t k) -> const pcl::PointXYZRGB& {
        return (*cloud)[indices ? static_cast<std::size_t>(indices->indices[k]) : k];
    };
    // Seeding both bounds from the first candidate starts them at a real point, so the loop begins
    // at the second.
    min = max = candidate(0);
    for (std::size_t k = 1; k < count; ++k) {
        const pcl::PointXYZRGB& p = candidate(k);
        // A coordinate that is not a number compares false and replaces nothing.
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.z < min.z) min.z = p.z;
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
        if (p.z > max.z) max.z = p.z;
        // Colour channels are bounded apart from the coordinates, so min and max need not carry
        // the colour of any one point.
        min.r = std::min(min.r, p.r);
        min.g = std::min(min.g, p.g);
        min.b = std::min(min.b, p.b);
        max.r = std::max(max.r, p.r);
        max.g = std::max(max.g, p.g);
        max.b = std::max(max.b, p.b);
    }
}

}  // namespace brevane
