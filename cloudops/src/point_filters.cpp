/*
 * Selects, extracts, thins, projects and outlier-filters PCL colour point clouds. A null selection
 * means every point, while a non-null one, even if empty, limits the work to its entries. Box and
 * outermost-point tests walk the candidates here, so an index outside the cloud throws
 * std::out_of_range. Downsampling, index extraction and plane projection hand the cloud to the
 * matching PCL filter. The radius and statistical filters are each configured once, then run
 * through keptPoints or keptIndices so that only finite points reach PCL.
 */
#include "brevane/point_filters.h"

#include <cmath>

#include <pcl/filters/extract_indices.h>
#include <pcl/filters/project_inliers.h>
#include <pcl/filters/radius_outlier_removal.h>
#include <pcl/filters/statistical_outlier_removal.h>
#include <pcl/filters/voxel_grid.h>
#include <pcl/sample_consensus/model_types.h>

#include "finite_points.h"

namespace brevane {

namespace {

// Calls f with every candidate: the selection's points, or every point in ascending order.
template <typename F>
void forEachCandidate(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, const std::shared_ptr<pcl::PointIndices>& selection,
                      F f)
{
    // A non-null selection is used even when empty, so it yields no candidates; repeated entries
    // are visited as often as they appear.
    if (selection)
        for (int index : selection->indices)
            f(index);
    else
        for (int i = 0; i < static_cast<int>(cloud.size()); ++i)
            f(i);
}

void configure(pcl::RadiusOutlierRemoval<pcl::PointXYZRGB>& filter, float radius, int minNeighbours)
{
    // PCL takes the radius as a double; the float widens exactly.
    filter.setRadiusSearch(static_cast<double>(radius));
    filter.setMinNeighborsInRadius(minNeighbours);
}

void configure(pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB>& filter, int k, float factor)
{
    filter.setMeanK(k);
    // A point is an outlier when its mean distance to its k neighbours exceeds the global mean by
    // more than factor standard deviations.
    filter.setStddevMulThresh(static_cast<double>(factor));
}

// The points a PCL filter keeps of the whole cloud or of the selection. The filter sees only
// the finite points: they are the only ones it can keep, or count as neighbours.
template <typename Filter>
pcl::PointCloud<pcl::PointXYZRGB> keptPoints(Filter& filter, const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                             const std::shared_ptr<pcl::PointIndices>& selection)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    const detail::FinitePoints<pcl::PointXYZRGB> finite(cloud);
    const std::shared_ptr<pcl::PointIndices> candidates = finite.selectionOf(selection);
    // Once the finite copy is empty, or none of the selected points survived, the filter is not
    // run: the result is an empty cloud that still carries the input's header.
    if (finite.copied() && (finite.cloud()->empty() || (candidates && candidates->indices.empty()))) {
        result.header = cloud->header;
        return result;
    }
    filter.setInputCloud(finite.cloud());
    // Without candidates the filter works on the whole finite cloud.
    if (candidates)
        filter.setIndices(candidates);
    filter.filter(result);
    return result;
}

// The point numbers a PCL filter keeps of the whole cloud or of the index list, of its finite
// points as above.
template <typename Filter>
void keptIndices(Filter& filter, const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                 const std::vector<int>& indices, std::vector<int>& output)
{
    output.clear();
    const detail::FinitePoints<pcl::PointXYZRGB> finite(cloud);
    std::vector<int> candidates;
    // Output stays empty when the indices cannot be placed in the finite cloud, or when no finite
    // point is left.
    if (!finite.positionsOf(indices, candidates) || (finite.copied() && finite.cloud()->empty()))
        return;
    filter.setInputCloud(finite.cloud());
    // An empty candidate list sets no indices, so the filter then takes the whole finite cloud.
    if (!candidates.empty())
        filter.setIndices(std::make_shared<pcl::Indices>(std::move(candidates)));
    filter.filter(output);
    // The filter numbers points in finite.cloud(); toCaller is applied to them before they are
    // returned.
    finite.toCaller(output);
}

const pcl::PointXYZRGB& checkedPoint(const pcl::PointCloud<pcl::PointXYZRGB>& cloud, int index)
{
    // at() throws std::out_of_range for an index past the end; a negative index becomes a huge
    // size_t and throws too.
    return cloud.at(static_cast<std::size_t>(index));
}

}  // namespace

std::vector<int> condFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                            const Eigen::Vector3f& minimum, const Eigen::Vector3f& maximum, bool outside,
                            const std::shared_ptr<pcl::PointIndices>& selection)
{
    std::vector<int> chosen;
    forEachCandidate(*cloud, selection, [&](int index) {
        const pcl::PointXYZRGB& p = checkedPoint(*cloud, index);
        // A coordinate that is not a number is neither below nor above.
        const bool out = p.x < minimum.x() || p.x > maximum.x() || p.y < minimum.y() || p.y > maximum.y() ||
                         p.z < minimum.z() || p.z > maximum.z();
        // With outside false the points inside the box are kept; with outside true those beyond
        // any face are kept.
        if (out == outside)
            chosen.push_back(index);
    });
    return chosen;
}

pcl::PointCloud<pcl::PointXYZRGB> downsampling(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                               float leafX, float leafY, float leafZ)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    // A leaf of zero, a negative leaf or NaN gives an empty cloud with no header.
    if (!(leafX > 0.f))
        return result;
    pcl::VoxelGrid<pcl::PointXYZRGB> grid;
    // Missing or non-positive Y and Z leaves fall back to X: (0.1, 0, -1) becomes a 0.1 cube.
    grid.setLeafSize(leafX, leafY > 0.f ? leafY : leafX, leafZ > 0.f ? leafZ : leafX);
    grid.setInputCloud(cloud);
    grid.filter(result);
    return result;
}

pcl::PointCloud<pcl::PointXYZRGB> extractPointCloud(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                    std::vector<pcl::PointIndices>& clusters)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    result.header = cloud->header;
    // Clusters are concatenated in order, and a point listed twice is copied twice.
    for (const pcl::PointIndices& cluster : clusters)
        for (int index : cluster.indices)
            result.push_back(checkedPoint(*cloud, index));
    return result;
}

pcl::PointCloud<pcl::PointXYZRGB> extractPointCloud(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                    const std::shared_ptr<pcl::PointIndices>& selection, bool negative)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    pcl::ExtractIndices<pcl::PointXYZRGB> extraction;
    // A null selection is every point, as everywhere in the library.
    if (selection)
        extraction.setIndices(selection);
    extraction.setInputCloud(cloud);
    // With negative set, the points outside the selection are kept instead.
    extraction.setNegative(negative);
    // The result is always unorganized, so removed points leave no NaN placeholders.
    extraction.setKeepOrganized(false);
    extraction.filter(result);
    return result;
}

int findOutermostPoint(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                       const Eigen::Vector3f& direction, const std::shared_ptr<pcl::PointIndices>& selection)
{
    // An empty cloud, or an empty selection, gives -1.
    if (cloud->empty())
        return -1;
    int best = -1;
    Eigen::Vector3f bestPoint;
    forEachCandidate(*cloud, selection, [&](int index) {
        const Eigen::Vector3f p = checkedPoint(*cloud, index).getVector3fMap();
        // Only a point strictly farther along direction replaces the best, so ties keep the first
        // one met. With direction (1,0,0) and x values 2, 5, 5, the first 5 wins. A zero direction
        // keeps the first candidate.
        if (best < 0 || (p - bestPoint).dot(direction) > 0.f) {
            best = index;
            bestPoint = p;
        }
    });
    return best;
}

pcl::PointCloud<pcl::PointXYZRGB> projectToPlane(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                 const pcl::ModelCoefficients& plane,
                                                 const std::shared_ptr<pcl::PointIndices>& selection)
{
    pcl::PointCloud<pcl::PointXYZRGB> result;
    // A plane needs exactly the four coefficients a, b, c, d; any other count gives an empty
    // cloud.
    if (plane.values.size() != 4)
        return result;
    auto unit = std::make_shared<pcl::ModelCoefficients>(plane);
    // The map views the first three coefficients of the copy, so normalizing it changes only the
    // copy, never the caller's plane.
    Eigen::Map<Eigen::Vector3f> normal(unit->values.data());
    // A zero normal cannot be normalized and is passed on as it stands.
    if (normal.norm() > 0.f)
        normal.normalize();

    pcl::ProjectInliers<pcl::PointXYZRGB> projection;
    projection.setModelType(pcl::SACMODEL_PLANE);
    projection.setModelCoefficients(unit);
    // Only the projected candidates are output, not the whole cloud with the candidates moved.
    projection.setCopyAllData(false);
    projection.setInputCloud(cloud);
    if (selection)
        projection.setIndices(selection);
    projection.filter(result);
    return result;
}

pcl::PointCloud<pcl::PointXYZRGB> radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                               float radius, int minNeighbours,
                                               const std::shared_ptr<pcl::PointIndices>& selection)
{
    pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> filter;
    configure(filter, radius, minNeighbours);
    return keptPoints(filter, cloud, selection);
}

void radiusFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, float radius, int minNeighbours,
                  std::vector<int>& output, std::vector<int> indices)
{
    pcl::RadiusOutlierRemoval<pcl::PointXYZRGB> filter;
    configure(filter, radius, minNeighbours);
    keptIndices(filter, cloud, indices, output);
}

pcl::PointCloud<pcl::PointXYZRGB> statisticalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud,
                                                    int k, float factor,
                                                    const std::shared_ptr<pcl::PointIndices>& selection)
{
    pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> filter;
    configure(filter, k, factor);
    return keptPoints(filter, cloud, selection);
}

void statisticalFilter(const std::shared_ptr<pcl::PointCloud<pcl::PointXYZRGB>>& cloud, int k, float factor,
                       std::vector<int>& output, std::vector<int> indices)
{
    pcl::StatisticalOutlierRemoval<pcl::PointXYZRGB> filter;
    configure(filter, k, factor);
    keptIndices(filter, cloud, indices, output);
}

}  // namespace brevane
