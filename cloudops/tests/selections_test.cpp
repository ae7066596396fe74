/*
 * Checks the brevane selections, mostly against PCL references. Box selections, axis-aligned and
 * oriented, with growth factors and optional clustering, are compared with CropBox. The colour and
 * coordinate filter is compared with ConditionalRemoval, and point bounds with getMinMax3D. The
 * normal angle-band filter is checked on hand-made normals. Edge cases are checked throughout:
 * coordinates that are not numbers, bounds included, selections that reorder or repeat indices,
 * and empty selections. A last test pins each overload's signature.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <pcl/common/common.h>
#include <pcl/filters/conditional_removal.h>
#include <pcl/filters/crop_box.h>

#include "brevane/normals.h"
#include "brevane/point_filters.h"
#include "brevane/selections.h"
#include "cloud_fixtures.h"
#include "selection_fixtures.h"

using namespace cloudops_test;

namespace {

// PCL's crop box over the points seen through toBox, bounds included.
std::vector<int> cropBox(const std::shared_ptr<CloudRgb>& cloud, const Eigen::Vector3f& lo, const Eigen::Vector3f& hi,
                         const Eigen::Affine3f& toBox = Eigen::Affine3f::Identity())
{
    // CropBox applies toBox to each point before testing it against min and max, so an inverse
    // pose gives an oriented box test.
    pcl::CropBox<pcl::PointXYZRGB> crop;
    // The fourth component is set to 1 as a homogeneous coordinate.
    crop.setMin(Eigen::Vector4f(lo.x(), lo.y(), lo.z(), 1));
    crop.setMax(Eigen::Vector4f(hi.x(), hi.y(), hi.z(), 1));
    crop.setTransform(toBox);
    crop.setInputCloud(cloud);
    pcl::Indices inside;
    // Returns the indices of the points inside, in ascending order.
    crop.filter(inside);
    return inside;
}

std::set<int> asSet(const std::vector<int>& v) { return std::set<int>(v.begin(), v.end()); }

// Builds a point whose coordinates and colour serve together as a lower or upper limit for
// condFilter.
pcl::PointXYZRGB bound(float x, float y, float z, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return rgbPoint(x, y, z, r, g, b);
}

}  // namespace

TEST(ApplyExpandAABB, GrownBoxMatchesPclCropBox)
{
    auto cloud = blobs(4000, 21);
    const Eigen::Vector3f min(2, 3, 0.5f), max(6, 5, 1.5f);
    struct Factors {
        float x, y, z;
    };
    // Three cases: no growth, growth on every axis, and a negative x factor that shrinks the box.
    for (const Factors& f : {Factors{0, 0, 0}, Factors{0.5f, 0.25f, 1}, Factors{-0.2f, 0, 0.1f}}) {
        // Growth is extent times factor, added on both sides; x extent 4 times 0.5 gives 2, so x
        // spans 0 to 8.
        const Eigen::Vector3f extent = max - min, grow(extent.x() * f.x, extent.y() * f.y, extent.z() * f.z);
        // With tolerance 0 no clustering is applied, so the result must equal the plain crop box.
        EXPECT_EQ(brevane::applyExpandAABB(cloud, min, max, 1, 0, 0.f, f.x, f.y, f.z, nullptr),
                  cropBox(cloud, min - grow, max + grow));
    }

    // 0 .. 2 grown by half on every side is -1 .. 3, bounds included; a coordinate that is not
    // a number passes; a selection keeps its order and repeats.
    auto edges = cloudOf({{3, 3, 3}, {3.01f, 0, 0}, {kNaN, 1, 1}, {-1, -1, -1}, {1, 1, 4}});
    const Eigen::Vector3f lo(0, 0, 0), hi(2, 2, 2);
    EXPECT_EQ(brevane::applyExpandAABB(edges, lo, hi, 1, 0, 0.f, 0.5f, 0.5f, 0.5f, nullptr),
              (std::vector<int>{0, 2, 3}));
    // Only selected points are tested, in selection order: 1 is outside, so 3, 0, 3 remain with
    // the repeat.
    EXPECT_EQ(brevane::applyExpandAABB(edges, lo, hi, 1, 0, 0.f, 0.5f, 0.5f, 0.5f, selectionOf({3, 1, 0, 3})),
              (std::vector<int>{3, 0, 3}));
    // An empty selection selects nothing, rather than the whole cloud.
    EXPECT_TRUE(brevane::applyExpandAABB(edges, lo, hi, 1, 0, 0.f, 0.5f, 0.5f, 0.5f, selectionOf({})).empty());
}

TEST(ApplyExpandAABB, ToleranceKeepsTheLargestCluster)
{
    std::vector<Eigen::Vector3f> points;
    // Five points 0.005 apart form one cluster of 5.
    for (int i = 0; i < 5; ++i)
        points.emplace_back(0.1f + 0.005f * static_cast<float>(i), 0.1f, 0.1f);  // 0 .. 4
    // Three points 0.005 apart, far from the first group, form a cluster of 3.
    for (int i = 0; i < 3; ++i)
        points.emplace_back(0.5f, 0.5f + 0.005f * static_cast<float>(i), 0.5f);  // 5 .. 7
    points.emplace_back(5, 5, 5);                                                  // outside the box
    auto cloud = cloudOf(points);
    const Eigen::Vector3f lo(0, 0, 0), hi(1, 1, 1);
    // Tolerance 0 keeps every point in the box, in index order, and drops only the point at
    // (5,5,5).
    EXPECT_EQ(brevane::applyExpandAABB(cloud, lo, hi, 1, 100, 0.f, 0, 0, 0, nullptr),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Tolerance 0.01 spans the 0.005 gaps, giving clusters of 5 and 3; the larger is kept. The
    // comparison uses a set because the order of points within a cluster is not pinned.
    EXPECT_EQ(asSet(brevane::applyExpandAABB(cloud, lo, hi, 1, 100, 0.01f, 0, 0, 0, nullptr)),
              (std::set<int>{0, 1, 2, 3, 4}));
    // Within the selection, points 5 to 7 are a cluster of 3 and point 0 stands alone, so the
    // three win.
    EXPECT_EQ(asSet(brevane::applyExpandAABB(cloud, lo, hi, 1, 100, 0.01f, 0, 0, 0, selectionOf({5, 6, 7, 0}))),
              (std::set<int>{5, 6, 7}));
    // A minimum cluster size of 6 exceeds the largest cluster of 5, so nothing is kept.
    EXPECT_TRUE(brevane::applyExpandAABB(cloud, lo, hi, 6, 100, 0.01f, 0, 0, 0, nullptr).empty());
    // A box with no candidate: empty with and without clustering.
    const Eigen::Vector3f far(10, 10, 10);
    // A box that holds no point gives an empty result, whether or not clustering is on.
    EXPECT_TRUE(brevane::applyExpandAABB(cloud, far, far * 2, 1, 100, 0.f, 0, 0, 0, nullptr).empty());
    EXPECT_TRUE(brevane::applyExpandAABB(cloud, far, far * 2, 1, 100, 0.01f, 0, 0, 0, nullptr).empty());
}

TEST(ApplyExpandOBB, OrientedBoxIsGrownInItsOwnFrame)
{
    // Half extents 1, 0.5 and 0.25 about the centre, turned 45 degrees about z.
    brevane::OBB box;
    box.minPoint = Eigen::Vector4f(-1, -0.5f, -0.25f, 1);
    box.maxPoint = Eigen::Vector4f(1, 0.5f, 0.25f, 1);
    box.center = Eigen::Vector4f(4, 5, 1, 1);
    box.rotation = Eigen::AngleAxisf(static_cast<float>(M_PI / 4), Eigen::Vector3f::UnitZ()).toRotationMatrix();

    // On the box's x axis: 1.0 from the centre is inside, 1.1 is not; grown by half, 1.9 is.
    const Eigen::Vector3f centre = box.center.head<3>(), axis = box.rotation.col(0);
    // Points on the box's own x axis at 1, 1.1, 1.9 and 2.1 from the centre.
    auto onAxis = cloudOf({centre + axis, centre + 1.1f * axis, centre + 1.9f * axis, centre + 2.1f * axis});
    EXPECT_EQ(brevane::applyExpandOBB(onAxis, box, 1, 0, 0.f, 0, 0, 0, nullptr), (std::vector<int>{0}));
    // The x extent of 2 times 0.5 grows each side by 1, to 2 from the centre: 1.9 is inside and
    // 2.1 is not.
    EXPECT_EQ(brevane::applyExpandOBB(onAxis, box, 1, 0, 0.f, 0.5f, 0, 0, nullptr), (std::vector<int>{0, 1, 2}));
    // Point 3 lies outside the grown box, so only the selected point 2 remains.
    EXPECT_EQ(brevane::applyExpandOBB(onAxis, box, 1, 0, 0.f, 0.5f, 0, 0, selectionOf({2, 3})), (std::vector<int>{2}));

    // Maps the box frame into the cloud; its inverse, given to CropBox, brings cloud points into
    // the box frame.
    Eigen::Affine3f toCloud = Eigen::Affine3f::Identity();
    toCloud.linear() = box.rotation;
    toCloud.translation() = centre;
    auto cloud = blobs(4000, 22);
    for (pcl::PointXYZRGB& p : cloud->points)
        p.getVector3fMap() = p.getVector3fMap() * 0.3f + Eigen::Vector3f(3, 4, 0.7f);
    // Growth is extent times factor: x extent 2 times 0.3 and z extent 0.5 times 0.2.
    const Eigen::Vector3f grow(2 * 0.3f, 0, 0.5f * 0.2f);
    EXPECT_EQ(brevane::applyExpandOBB(cloud, box, 1, 0, 0.f, 0.3f, 0, 0.2f, nullptr),
              cropBox(cloud, box.minPoint.head<3>() - grow, box.maxPoint.head<3>() + grow, toCloud.inverse()));
}

TEST(CondFilterColour, MatchesPclConditionalRemoval)
{
    auto cloud = blobs(3000, 23);
    // A fixed seed makes the random colours repeatable.
    std::mt19937 rng(5);
    for (pcl::PointXYZRGB& p : cloud->points) {
        p.r = static_cast<std::uint8_t>(rng());
        p.g = static_cast<std::uint8_t>(rng());
        p.b = static_cast<std::uint8_t>(rng());
    }
    const pcl::PointXYZRGB low = bound(1, 2, 0.2f, 20, 0, 100), high = bound(8, 9, 1.8f, 200, 180, 255);
    // The fixture supplies the coordinate comparisons; the loop below adds a lower and an upper
    // limit per colour channel.
    const auto condition = pclBoxCondition(low.getVector3fMap(), high.getVector3fMap());
    const std::uint8_t colourLows[] = {low.r, low.g, low.b}, colourHighs[] = {high.r, high.g, high.b};
    for (int channel = 0; channel < 3; ++channel) {
        // The channel name for PackedRGBComparison is the single letter r, g or b.
        const std::string component(1, "rgb"[channel]);
        condition->addComparison(std::make_shared<pcl::PackedRGBComparison<pcl::PointXYZRGB>>(
            component, pcl::ComparisonOps::GE, colourLows[channel]));
        condition->addComparison(std::make_shared<pcl::PackedRGBComparison<pcl::PointXYZRGB>>(
            component, pcl::ComparisonOps::LE, colourHighs[channel]));
    }
    // The argument true keeps removed indices, which is needed for getRemovedIndices below.
    pcl::ConditionalRemoval<pcl::PointXYZRGB> removal(true);
    removal.setCondition(condition);
    removal.setInputCloud(cloud);
    CloudRgb kept;
    removal.filter(kept);

    // With false the filter keeps points inside the limits; with true it keeps the rest.
    const CloudRgb inside = brevane::condFilter(cloud, low, high, false);
    const CloudRgb outside = brevane::condFilter(cloud, low, high, true);
    ASSERT_EQ(inside.size(), kept.size());
    // Guards against a trivial match in which both sides are almost empty.
    ASSERT_GT(inside.size(), 20u);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        EXPECT_EQ(inside[i].getVector3fMap(), kept[i].getVector3fMap());
        EXPECT_EQ(inside[i].rgba, kept[i].rgba);
    }
    // Inside and outside together must cover the cloud exactly.
    EXPECT_EQ(inside.size() + outside.size(), cloud->size());
    EXPECT_EQ(outside.size(), removal.getRemovedIndices()->size());
    EXPECT_EQ(inside.width, inside.size());
    EXPECT_EQ(inside.height, 1u);

    // The full colour range selects by coordinates alone; a coordinate that is not a number
    // passes; an empty result has no rows.
    auto edges = cloudOf({{0.5f, 0.5f, 0.5f}, {kNaN, 0.5f, 0.5f}, {2, 0, 0}});
    const pcl::PointXYZRGB all0 = bound(0, 0, 0, 0, 0, 0), all1 = bound(1, 1, 1, 255, 255, 255);
    // With colour 0 to 255 only coordinates matter; the point that is not a number passes, so 2
    // points are inside.
    EXPECT_EQ(brevane::condFilter(edges, all0, all1, false).size(), 2u);
    EXPECT_EQ(brevane::condFilter(edges, all0, all1, true)[0].x, 2.f);
    // A red lower limit of 11 excludes every point, since all of them have red 0.
    const CloudRgb none = brevane::condFilter(edges, bound(0, 0, 0, 11, 0, 0), all1, false);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.height, 0u);
    EXPECT_TRUE(none.is_dense);
}

TEST(NormalFilterIndices, AngleBandAboutTheDirection)
{
    auto normals = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    // Sine and cosine of 5 degrees, for a normal 5 degrees off z.
    const float s5 = std::sin(5.f * 3.14159265f / 180.f), c5 = std::cos(5.f * 3.14159265f / 180.f);
    normals->push_back(pcl::Normal(0, 0, 1));            // 0 degrees
    normals->push_back(pcl::Normal(s5, 0, c5));          // 5
    normals->push_back(pcl::Normal(0, 1, 0));            // 90
    normals->push_back(pcl::Normal(0, 0, -1));           // 180
    normals->push_back(pcl::Normal(kNaN, kNaN, kNaN));   // none
    // The direction has length 5, so the test checks that angles do not depend on its length.
    const Eigen::Vector3f up(0, 0, 5);
    EXPECT_EQ(brevane::normalFilter(normals, 0, 10, up, false, {}), (std::vector<int>{0, 1}));
    // The inverted band keeps 90 and 180 degrees; the normal that is not a number falls in neither
    // band.
    EXPECT_EQ(brevane::normalFilter(normals, 0, 10, up, true, {}), (std::vector<int>{2, 3}));
    // 180 degrees is out of the band, and 90 is kept as an included bound; the list keeps its
    // order and repeats.
    EXPECT_EQ(brevane::normalFilter(normals, 4, 90, up, false, {3, 2, 1, 2}), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(brevane::normalFilter(normals, 170, 180, up, false, {}), (std::vector<int>{3}));
    // A lower bound above the upper bound gives an empty result, even when inverted.
    EXPECT_TRUE(brevane::normalFilter(normals, 20, 10, up, false, {}).empty());
    EXPECT_TRUE(brevane::normalFilter(normals, 20, 10, up, true, {}).empty());

    // A unit normal along the direction whose product with itself rounds above 1 is still at
    // 0 degrees.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> component(-1.f, 1.f);
    Eigen::Vector3f v;
    // Searches for a unit vector whose dot product with itself rounds above 1, so the cosine goes
    // just past 1; the angle must still come out as 0.
    do
        v = Eigen::Vector3f(component(rng), component(rng), component(rng)).normalized();
    while (!(v.dot(v.normalized()) > 1.f));
    auto along = std::make_shared<pcl::PointCloud<pcl::Normal>>();
    along->push_back(pcl::Normal(v.x(), v.y(), v.z()));
    EXPECT_EQ(brevane::normalFilter(along, 0, 10, v, false, {}), (std::vector<int>{0}));
}

TEST(GetMinMaxPt, ComponentBoundsWithColourBytes)
{
    auto cloud = std::make_shared<CloudRgb>();
    // Colour bytes are bounded channel by channel as well: lo gets red 0 and blue 0, hi gets red
    // 255 and blue 255.
    cloud->push_back(rgbPoint(1, 5, 0, 255, 0, 0));
    cloud->push_back(rgbPoint(3, 2, 0, 0, 0, 255));
    pcl::PointXYZRGB lo, hi;
    brevane::getMinMaxPt(cloud, lo, hi, nullptr);
    EXPECT_EQ(lo.getVector3fMap(), Eigen::Vector3f(1, 2, 0));
    EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f(3, 5, 0));
    EXPECT_EQ(std::vector<int>({lo.r, lo.g, lo.b}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(std::vector<int>({hi.r, hi.g, hi.b}), std::vector<int>({255, 0, 255}));

    // Against PCL's bounds over a selection.
    auto blobCloud = blobs(2000, 24);
    // Half of a shuffled index list, so the selection is unordered.
    const std::vector<int> some = shuffled(2000, 9);
    const std::vector<int> half(some.begin(), some.begin() + 1000);
    Eigen::Vector4f pclMin, pclMax;
    pcl::getMinMax3D(*blobCloud, half, pclMin, pclMax);
    brevane::getMinMaxPt(blobCloud, lo, hi, selectionOf(half));
    EXPECT_EQ(lo.getVector3fMap(), pclMin.head<3>());
    EXPECT_EQ(hi.getVector3fMap(), pclMax.head<3>());

    // A coordinate that is not a number replaces nothing, unless it comes first; an empty
    // cloud or selection leaves the bounds alone.
    auto gaps = cloudOf({{kNaN, 1, 1}, {2, kNaN, 0}, {-1, 3, 2}});
    // Visited in the order 2, 1, 0: (-1,3,2) starts the bounds, 2 and 0 extend x and z, and the
    // coordinates that are not numbers change nothing.
    brevane::getMinMaxPt(gaps, lo, hi, selectionOf({2, 1, 0}));
    EXPECT_EQ(lo.getVector3fMap(), Eigen::Vector3f(-1, 1, 0));
    EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f(2, 3, 2));
    // Index 0 comes first, so its x that is not a number seeds both bounds and no later comparison
    // replaces it.
    brevane::getMinMaxPt(gaps, lo, hi, nullptr);
    EXPECT_TRUE(std::isnan(lo.x));
    EXPECT_EQ(lo.y, 1.f);
    const pcl::PointXYZRGB before = lo;
    brevane::getMinMaxPt(gaps, lo, hi, selectionOf({}));
    // Neither call may touch the bounds left by the call before.
    brevane::getMinMaxPt(std::make_shared<CloudRgb>(), lo, hi, nullptr);
    EXPECT_EQ(lo.y, before.y);
}

// The selections share names with the point filters and the normal filters; each overload
// keeps its own signature.
TEST(Selections, OverloadsKeepTheirOwnSignatures)
{
    using Cloud = std::shared_ptr<CloudRgb>;
    using NormalCloud = std::shared_ptr<pcl::PointCloud<pcl::Normal>>;
    using Selection = std::shared_ptr<pcl::PointIndices>;
    // Each assignment must resolve to an overload of exactly this type, so a change to any
    // signature stops the build.
    std::vector<int> (*boxIndices)(const Cloud&, const Eigen::Vector3f&, const Eigen::Vector3f&, bool,
                                   const Selection&) = brevane::condFilter;
    CloudRgb (*colourBox)(const Cloud&, const pcl::PointXYZRGB&, const pcl::PointXYZRGB&, bool) = brevane::condFilter;
    int (*belowAngle)(const Cloud&, const NormalCloud&, CloudRgb&, float, Eigen::Vector3f, bool) = brevane::normalFilter;
    CloudRgb (*bandPoints)(const Cloud&, const NormalCloud&, float, float, Eigen::Vector3f, bool) = brevane::normalFilter;
    std::vector<int> (*bandIndices)(const NormalCloud&, float, float, Eigen::Vector3f, bool, const std::vector<int>&) =
        brevane::normalFilter;
    void (*axisBounds)(const CloudRgb&, Eigen::Vector3f&, Eigen::Vector3f&, const std::vector<int>&) =
        brevane::getMinMax3D;
    void (*pointBounds)(const Cloud&, pcl::PointXYZRGB&, pcl::PointXYZRGB&, const Selection&) = brevane::getMinMaxPt;
    EXPECT_TRUE(boxIndices && colourBox && belowAngle && bandPoints && bandIndices && axisBounds && pointBounds);
}
