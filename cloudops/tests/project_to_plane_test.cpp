/*
 * Tests ProjectToPlane, which turns a cloud so that the plane normal lies along z and draws each
 * finite point into a grid of cells at the coordinate scale, with an edge of empty cells around
 * it. The grid becomes an 8-bit mask or, once a background colour is set, a blue-first colour
 * image. At a nonzero index scale it also builds an integer image holding one plus the index of
 * the point in each cell. Setters configure the object before project, and getIndex, getMinMaxPt
 * and getOutputCloud read what the last project left behind.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "brevane/project_to_plane.h"
#include "cloud_fixtures.h"
#include "selection_fixtures.h"

using namespace cloudops_test;

namespace {

// The cells of an 8-bit mask that are set, as (row, column).
std::vector<cv::Point> setCells(const cv::Mat& mask)
{
    std::vector<cv::Point> cells;
    // The row goes into x and the column into y, the reverse of OpenCV's usual meaning, so the
    // tests read cells back as at(x, y).
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.cols; ++c)
            if (mask.at<std::uint8_t>(r, c))
                cells.emplace_back(r, c);
    return cells;
}

std::shared_ptr<CloudRgb> twoPoints()
{
    auto cloud = std::make_shared<CloudRgb>();
    cloud->push_back(rgbPoint(0, 0, 1, 200, 100, 50));
    // At scale 10 the second point sits 9.5 cells along x and 2.5 cells along y from the first,
    // which gives a mask of 10 columns and 3 rows.
    cloud->push_back(rgbPoint(0.95f, 0.25f, 2, 1, 2, 3));
    return cloud;
}

}  // namespace

TEST(ProjectToPlaneImage, MaskSizeAndCellsFollowScaleAndEdge)
{
    struct Case {
        int edge;
        int rows, cols;
        std::vector<cv::Point> cells;  // (row, column)
    };
    // Each unit of edge adds two rows and two columns and shifts every cell by one: edge 2 turns 3
    // x 10 into 7 x 14 and moves cell (2, 9) to (4, 11).
    const Case cases[] = {
        {0, 3, 10, {{0, 0}, {2, 9}}},
        {2, 7, 14, {{2, 2}, {4, 11}}},
    };
    for (const Case& c : cases) {
        // The arguments are coordinate scale, edge and index scale; an index scale of 0 makes no
        // index image.
        brevane::ProjectToPlane projection(10.f, c.edge, 0.f);
        cv::Mat image;
        projection.project(twoPoints(), image, nullptr);
        EXPECT_EQ(image.type(), CV_8UC1);
        EXPECT_EQ(image.rows, c.rows);
        EXPECT_EQ(image.cols, c.cols);
        EXPECT_EQ(setCells(image), c.cells) << "edge " << c.edge;
        EXPECT_EQ(image.at<std::uint8_t>(c.cells[0].x, c.cells[0].y), 255);
        EXPECT_TRUE(projection.getIndex().empty());

        pcl::PointXYZRGB lo, hi;
        projection.getMinMaxPt(lo, hi);
        EXPECT_EQ(lo.getVector3fMap(), Eigen::Vector3f(0, 0, 1));
        EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f(0.95f, 0.25f, 2));
        // Bounds are taken field by field: the low point has the coordinates of the first point
        // but the red value 1 of the second.
        EXPECT_EQ(int(lo.r), 1);
        EXPECT_EQ(int(hi.r), 200);
        EXPECT_EQ(projection.getOutputCloud().size(), 2u);
    }
}

TEST(ProjectToPlaneImage, IndexImageBackgroundAndClosing)
{
    brevane::ProjectToPlane projection;
    projection.setCoordinateScale(10);
    cv::Mat image;
    projection.project(twoPoints(), image, nullptr);
    EXPECT_TRUE(projection.getIndex().empty());
    projection.setIndexScale(10);
    projection.project(twoPoints(), image, nullptr);
    // Each cell holds one plus the index of its point, so 0 marks an empty cell and point 0 reads
    // 1.
    cv::Mat index = projection.getIndex();
    ASSERT_EQ(index.type(), CV_32SC1);
    ASSERT_EQ(index.size(), cv::Size(10, 3));
    EXPECT_EQ(index.at<int>(0, 0), 1);
    EXPECT_EQ(index.at<int>(2, 9), 2);
    EXPECT_EQ(cv::countNonZero(index), 2);
    // At a coarser index scale both fall into one cell: the later point wins.
    projection.setIndexScale(1);
    projection.project(twoPoints(), image, selectionOf({1, 0}));
    // At index scale 1 the whole 0.95 by 0.25 extent fits in one cell; the value 1 names point 0,
    // the later entry of the selection {1, 0}, not the higher cloud index.
    ASSERT_EQ(projection.getIndex().size(), cv::Size(1, 1));
    EXPECT_EQ(projection.getIndex().at<int>(0, 0), 1);

    // Colour over the background, blue first; never closed.
    projection.setBackgroundColor(true, cv::Scalar(79, 49, 0, 0));
    projection.setMorphClose(5, 3);
    projection.project(twoPoints(), image, nullptr);
    ASSERT_EQ(image.type(), CV_8UC3);
    // Point 0 with red 200, green 100 and blue 50 is stored as (50, 100, 200).
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(50, 100, 200));
    EXPECT_EQ(image.at<cv::Vec3b>(2, 9), cv::Vec3b(3, 2, 1));
    // Cell (1, 5) has no point and keeps the background even with closing set.
    EXPECT_EQ(image.at<cv::Vec3b>(1, 5), cv::Vec3b(79, 49, 0));

    // A mask is closed with a cross, as OpenCV closes it: the hole in a block fills.
    auto block = std::make_shared<CloudRgb>();
    for (float x : {0.f, 0.1f, 0.2f})
        for (float y : {0.f, 0.1f, 0.2f})
            if (x != 0.1f || y != 0.1f)
                block->push_back(rgbPoint(x, y, 0));
    // Edge 1 puts the eight block cells in rows and columns 1 to 3 and leaves the hole at (2, 2).
    brevane::ProjectToPlane mask(10.f, 1, 0.f);
    cv::Mat open;
    mask.project(block, open, nullptr);
    mask.setMorphClose(3, 1);
    cv::Mat closed;
    mask.project(block, closed, nullptr);
    cv::Mat reference;
    // The reference is OpenCV's closing with a 3 x 3 cross, one iteration and a constant border,
    // which the mask made after setMorphClose(3, 1) must equal cell for cell.
    cv::morphologyEx(open, reference, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT);
    EXPECT_EQ(cv::countNonZero(closed != reference), 0);
    EXPECT_EQ(cv::countNonZero(open), 8);
    EXPECT_EQ(open.at<std::uint8_t>(2, 2), 0);
    EXPECT_EQ(closed.at<std::uint8_t>(2, 2), 255);
    // A size and iteration count of zero switch closing off and give back the unclosed mask.
    mask.setMorphClose(0, 0);
    mask.project(block, closed, nullptr);
    EXPECT_EQ(cv::countNonZero(closed != open), 0);
}

TEST(ProjectToPlaneImage, SettersKeepValidValuesOnly)
{
    brevane::ProjectToPlane projection;
    EXPECT_EQ(projection.getCoordinateScale(), 1.f);
    EXPECT_EQ(projection.getIndexScale(), 0.f);
    EXPECT_EQ(projection.getEdge(), 0);
    projection.setCoordinateScale(4);
    // Zero and negative coordinate scales are ignored, so 4 stays. The index scale accepts 0,
    // which turns the index image off, but refuses a negative value, and a negative edge is
    // ignored too.
    projection.setCoordinateScale(0);
    projection.setCoordinateScale(-1);
    EXPECT_EQ(projection.getCoordinateScale(), 4.f);
    projection.setIndexScale(2);
    projection.setIndexScale(-0.5f);
    EXPECT_EQ(projection.getIndexScale(), 2.f);
    projection.setIndexScale(0);
    EXPECT_EQ(projection.getIndexScale(), 0.f);
    projection.setEdge(3);
    projection.setEdge(-3);
    EXPECT_EQ(projection.getEdge(), 3);
    // The constructor stores its values without a test.
    EXPECT_EQ(brevane::ProjectToPlane(-2.f, -1, -3.f).getEdge(), -1);
}

TEST(ProjectToPlaneImage, EmptyInputs)
{
    brevane::ProjectToPlane projection(10.f, 3, 10.f);
    cv::Mat image;
    projection.project(twoPoints(), image, nullptr);
    ASSERT_FALSE(projection.getIndex().empty());

    // No points: bounds 0 and an image of the edges alone.
    projection.project(std::make_shared<CloudRgb>(), image, nullptr);
    // With no points the bounds are zero and the image is the edge alone: 3 cells on each side
    // make 6 x 6.
    EXPECT_EQ(image.size(), cv::Size(6, 6));
    EXPECT_EQ(cv::countNonZero(image), 0);
    pcl::PointXYZRGB lo, hi;
    projection.getMinMaxPt(lo, hi);
    EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f::Zero());
    EXPECT_EQ(int(lo.a), 255);
    projection.setEdge(0);
    projection.project(std::make_shared<CloudRgb>(), image, nullptr);
    // Without an edge and without points there is no cell, so the image is empty.
    EXPECT_TRUE(image.empty());

    // A set but empty selection leaves the image alone and the object cleared.
    projection.project(twoPoints(), image, nullptr);
    // Copying a cv::Mat header shares its buffer, so comparing data pointers checks that project
    // neither reallocated nor released the image.
    const cv::Mat before = image;
    projection.project(twoPoints(), image, selectionOf({}));
    EXPECT_EQ(image.data, before.data);
    EXPECT_EQ(image.size(), cv::Size(10, 3));
    EXPECT_TRUE(projection.getIndex().empty());
    EXPECT_TRUE(projection.getOutputCloud().empty());
    projection.getMinMaxPt(lo, hi);
    EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f::Zero());

    // Index 2 is past the two points, and -1 is refused as well.
    EXPECT_THROW(projection.project(twoPoints(), image, selectionOf({0, 2})), std::out_of_range);
    EXPECT_THROW(projection.project(twoPoints(), image, selectionOf({-1})), std::out_of_range);
}

// Points that are not finite have no cell and stay out of the bounds; an image without
// pixels gets nothing drawn into it.
TEST(ProjectToPlaneImage, NonFinitePointsAndImagesWithoutPixelsAreNeverWritten)
{
    const float inf = std::numeric_limits<float>::infinity();
    auto cloud = std::make_shared<CloudRgb>();
    cloud->push_back(rgbPoint(kNaN, 5, 5));
    cloud->push_back(rgbPoint(0, 0, 1));
    cloud->push_back(rgbPoint(-inf, 0, 1));
    cloud->push_back(rgbPoint(0.95f, 0.25f, kNaN));
    cloud->push_back(rgbPoint(0.95f, 0.25f, 1));
    cloud->is_dense = false;
    brevane::ProjectToPlane projection(10.f, 0, 10.f);
    cv::Mat image;
    // Points 0, 2 and 3 each have a NaN or infinite coordinate and get no cell; point 4 lands at
    // (2, 9), and the index image stores 4 + 1 = 5 there.
    projection.project(cloud, image, nullptr);
    EXPECT_EQ(image.size(), cv::Size(10, 3));
    EXPECT_EQ(setCells(image), (std::vector<cv::Point>{{0, 0}, {2, 9}}));
    EXPECT_EQ(projection.getIndex().at<int>(2, 9), 5);
    pcl::PointXYZRGB lo, hi;
    projection.getMinMaxPt(lo, hi);
    EXPECT_EQ(lo.getVector3fMap(), Eigen::Vector3f(0, 0, 1));
    // Point 3 shares x and y with point 4, but its NaN z is left out, so the high z stays 1.
    EXPECT_EQ(hi.getVector3fMap(), Eigen::Vector3f(0.95f, 0.25f, 1));
    projection.project(cloud, image, selectionOf({0, 2, 3}));
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(projection.getIndex().empty());

    // Every y at a whole cell and no edge: no rows, so nothing is drawn.
    auto flat = cloudOf({{0, 1, 0}, {0.5f, 1, 0}, {0.9f, 1, 0}});
    projection.setMorphClose(3, 1);
    projection.project(flat, image, nullptr);
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(projection.getIndex().empty());
    // Neither the closing nor a background colour creates pixels where the grid has none.
    projection.setBackgroundColor(true, cv::Scalar(1, 2, 3));
    projection.project(flat, image, nullptr);
    EXPECT_TRUE(image.empty());
}

TEST(ProjectToPlaneImage, ThePlaneNormalIsTurnedOntoZ)
{
    auto cloud = cloudOf({{1, 0, 0}, {0, 2, 3}});
    brevane::ProjectToPlane projection;
    cv::Mat image;
    // Only the direction of (5, 0, 0) counts, so point (1, 0, 0) ends on the z axis at distance 1.
    projection.setPlaneNormal(Eigen::Vector3f(5, 0, 0));
    projection.project(cloud, image, nullptr);
    CloudRgb turned = projection.getOutputCloud();
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_TRUE(turned[0].getVector3fMap().isApprox(Eigen::Vector3f(0, 0, 1), 1e-6f));
    EXPECT_EQ(turned[0].r, 10);

    // Opposite to z: the half turn about the zero axis negates every point.
    projection.setPlaneNormal(Eigen::Vector3f(0, 0, -1));
    // The zero normal set afterwards still leaves the (0, 0, -1) result, under which (0, 2, 3)
    // comes out as (0, -2, -3).
    projection.setPlaneNormal(Eigen::Vector3f::Zero());
    projection.project(cloud, image, nullptr);
    turned = projection.getOutputCloud();
    EXPECT_TRUE(turned[1].getVector3fMap().isApprox(Eigen::Vector3f(0, -2, -3), 1e-6f));

    // Copies share the output cloud.
    brevane::ProjectToPlane copy(projection);
    projection.setPlaneNormal(Eigen::Vector3f(0, 0, 1));
    projection.project(cloud, image, selectionOf({1}));
    EXPECT_EQ(copy.getOutputCloud()[1].getVector3fMap(), Eigen::Vector3f(0, 2, 3));
}
