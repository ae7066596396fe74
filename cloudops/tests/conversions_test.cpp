/*
 * Exercises brevane's conversions between OpenCV images, raw millimetre arrays and PCL clouds,
 * along with its normal estimation and cloud colouring. Most tests build a tiny input whose
 * expected output can be worked by hand, such as a 5 x 5 grid whose pixels encode their own row
 * and column. The normal tests instead compare against PCL's own estimator. Tests also check what
 * happens to the output cloud on refused or empty input, and which header fields survive.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <pcl/common/io.h>
#include <pcl/features/normal_3d.h>

#include "brevane/conversions.h"

using CloudXyz = pcl::PointCloud<pcl::PointXYZ>;
using CloudRgb = pcl::PointCloud<pcl::PointXYZRGB>;

namespace {

// Lower and upper bounds per axis, the third pair being z, wide enough that no grid point is
// filtered out.
const float kOpenRange[6] = {-1e9f, 1e9f, -1e9f, 1e9f, -1e9f, 1e9f};

// A 5 x 5 xyz image whose pixel (r, c) is (c, r, 100 + 10 r + c).
cv::Mat gridImage()
{
    cv::Mat xyz(5, 5, CV_32FC3);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            xyz.at<cv::Vec3f>(r, c) = cv::Vec3f(float(c), float(r), 100.f + 10.f * r + c);
    return xyz;
}

}  // namespace

struct StepCase {
    int step;
    int points;
};

// Lets gtest name a parameter by its step in failure output.
void PrintTo(const StepCase& c, std::ostream* os) { *os << "step " << c.step; }

class ConvertXyzSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ConvertXyzSteps, ReadsOnlyInsideTheBorder)
{
    CloudRgb cloud;
    // A leftover point: the size checks below show that the conversion replaces the cloud's
    // contents rather than appending to them.
    cloud.push_back(pcl::PointXYZRGB());
    // Step 1 keeps rows and columns 1 to 3, nine points. Step 2 keeps only the centre (2, 2). Step
    // 3 leaves no index i with 3 <= i < 2, so zero points.
    EXPECT_EQ(brevane::convertXyzToCloud(gridImage(), kOpenRange, cloud, GetParam().step), GetParam().points);
    ASSERT_EQ(cloud.size(), std::size_t(GetParam().points));
    EXPECT_EQ(cloud.height, GetParam().points > 0 ? 1u : 0u);
    for (const pcl::PointXYZRGB& p : cloud) {
        EXPECT_GE(p.x, GetParam().step);
        EXPECT_LT(p.x, 5 - GetParam().step);
        EXPECT_GE(p.y, GetParam().step);
        EXPECT_LT(p.y, 5 - GetParam().step);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ConvertXyzSteps,
                         ::testing::Values(StepCase{1, 9}, StepCase{2, 1}, StepCase{3, 0}));

TEST(ConvertXyzToCloud, RefusesWrongTypeAndStepWithoutTouchingTheCloud)
{
    CloudRgb cloud;
    cloud.push_back(pcl::PointXYZRGB(std::uint8_t(1), 2, 3));
    // A single-channel float image is refused with -1, like a step of 0.
    EXPECT_EQ(brevane::convertXyzToCloud(cv::Mat(5, 5, CV_32FC1, cv::Scalar(1)), kOpenRange, cloud, 1), -1);
    // A step of 0 would never end; it is refused like a wrong image.
    EXPECT_EQ(brevane::convertXyzToCloud(gridImage(), kOpenRange, cloud, 0), -1);
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_EQ(cloud[0].r, 1);
}

TEST(ConvertXyzToCloud, StrictRangeAndColours)
{
    cv::Mat xyz(3, 5, CV_32FC3, cv::Vec3f(0.f, 0.f, 0.f));
    xyz.at<cv::Vec3f>(1, 1) = cv::Vec3f(0.f, 0.f, 1234.f);
    xyz.at<cv::Vec3f>(1, 2) = cv::Vec3f(0.f, 0.f, 3000.f);
    xyz.at<cv::Vec3f>(1, 3) = cv::Vec3f(0.f, 0.f, 500.f);  // on the lower bound: left out
    const float range[6] = {-1.f, 1.f, -1.f, 1.f, 500.f, 3001.f};
    CloudRgb cloud;
    // Both bounds are strict, so only 1234 and 3000 pass, in row order. 1234 gives green 123 and
    // 3000 saturates at 255.
    ASSERT_EQ(brevane::convertXyzToCloud(xyz, range, cloud, 1), 2);
    EXPECT_EQ(cloud[0].g, 123);
    EXPECT_EQ(cloud[1].g, 255);
    for (const pcl::PointXYZRGB& p : cloud) {
        EXPECT_EQ(p.r, 200);
        EXPECT_EQ(p.b, 200);
        EXPECT_EQ(p.a, 255);
        EXPECT_EQ(p.data[3], 1.f);
    }
    const float upper[6] = {-1.f, 1.f, -1.f, 1.f, 0.f, 3000.f};  // 3000 on the upper bound
    // With bounds 0 and 3000, the zeros and 3000 fall out, leaving 1234 and 500. cloud[1] being
    // 500 shows the second call overwrote the first call's points.
    ASSERT_EQ(brevane::convertXyzToCloud(xyz, upper, cloud, 1), 2);
    EXPECT_EQ(cloud[1].z, 500.f);
}

TEST(MmData2Cloud, MillimetreTripletsBecomeMetres)
{
    // Two points given as x, y, z triplets in millimetres; each value is divided by 1000, so 3
    // becomes 0.003.
    float data[6] = {1000.f, -2000.f, 500.f, 1.f, 2.f, 3.f};
    const auto cloud = brevane::mmdata2cloud(data, 2, 1);
    ASSERT_EQ(cloud->size(), 2u);
    EXPECT_EQ(cloud->width, 2u);
    EXPECT_EQ(cloud->height, 1u);
    EXPECT_TRUE(cloud->is_dense);
    EXPECT_FLOAT_EQ((*cloud)[0].x, 1.f);
    EXPECT_FLOAT_EQ((*cloud)[0].y, -2.f);
    EXPECT_FLOAT_EQ((*cloud)[0].z, 0.5f);
    EXPECT_FLOAT_EQ((*cloud)[1].z, 0.003f);
}

TEST(Cloud2DepthVis, SubsampledGreyPictureSaturates)
{
    auto cloud = std::make_shared<CloudXyz>(640, 480);
    (*cloud)(4, 2).z = 3.0f;  // column 4, row 2: picture (1, 2)
    (*cloud)(6, 2).z = 1.5f;
    (*cloud)(8, 2).z = -1.f;
    (*cloud)(10, 2).z = std::numeric_limits<float>::quiet_NaN();
    // Step 2 maps 640 x 480 to 320 x 240, and picture pixel (r, c) samples cloud column 2c, row
    // 2r.
    const cv::Mat picture = brevane::cloud2depthVis(cloud, 2);
    ASSERT_EQ(picture.rows, 240);
    ASSERT_EQ(picture.cols, 320);
    ASSERT_EQ(picture.type(), CV_8UC3);
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 2), cv::Vec3b(255, 255, 255));  // 300 held at 255
    // The grey level is depth times 100, so 1.5 gives 150.
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 3), cv::Vec3b(150, 150, 150));
    // Negative and NaN depths both give black.
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 4), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 5), cv::Vec3b(0, 0, 0));
}

TEST(Cloud2DepthVis, EmptyPictureAndShortCloud)
{
    auto line = std::make_shared<CloudXyz>(1000, 1);
    // 1 / 2 rounds to zero rows, so the picture is empty.
    EXPECT_TRUE(brevane::cloud2depthVis(line, 2).empty());
    // A step of 0 would divide by zero.
    EXPECT_TRUE(brevane::cloud2depthVis(std::make_shared<CloudXyz>(4, 4), 0).empty());

    auto shortCloud = std::make_shared<CloudXyz>(4, 4);
    shortCloud->points.resize(10);
    // Width and height claim 16 points but only 10 exist, and reading past the tenth throws.
    EXPECT_THROW(brevane::cloud2depthVis(shortCloud, 1), std::out_of_range);
}

namespace {

// A bumpy surface, organised 30 x 30, seen from the given sensor origin.
std::shared_ptr<CloudXyz> surface(float originZ)
{
    auto cloud = std::make_shared<CloudXyz>(30, 30);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) {
            const float x = c * 0.02f, y = r * 0.02f;
            (*cloud)(c, r) = pcl::PointXYZ(x, y, 0.1f * std::sin(5 * x) * std::cos(4 * y));
        }
    cloud->sensor_origin_ = Eigen::Vector4f(0.3f, 0.3f, originZ, 0.f);
    return cloud;
}

// PCL's single-threaded estimator with the same set-up, as the reference.
pcl::PointCloud<pcl::Normal> reference(const std::shared_ptr<CloudXyz>& cloud, float radius, int k)
{
    pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> estimator;
    estimator.setInputCloud(cloud);
    // PCL flips each normal to face this viewpoint, here the sensor origin.
    estimator.setViewPoint(cloud->sensor_origin_[0], cloud->sensor_origin_[1], cloud->sensor_origin_[2]);
    if (k > 0)
        estimator.setKSearch(k);
    else
        estimator.setRadiusSearch(radius);
    pcl::PointCloud<pcl::Normal> normals;
    estimator.compute(normals);
    return normals;
}

void expectSameNormals(const pcl::PointCloud<pcl::Normal>& got, const pcl::PointCloud<pcl::Normal>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i].normal_x, want[i].normal_x, 1e-4f) << i;
        ASSERT_NEAR(got[i].normal_y, want[i].normal_y, 1e-4f) << i;
        ASSERT_NEAR(got[i].normal_z, want[i].normal_z, 1e-4f) << i;
        ASSERT_NEAR(got[i].curvature, want[i].curvature, 1e-4f) << i;
    }
}

}  // namespace

TEST(ComputeNormals, MatchesPclAndFacesTheSensor)
{
    for (const float originZ : {2.f, -2.f}) {
        const auto cloud = surface(originZ);
        // k >= 3 ignores the radius.
        const auto byK = brevane::computeNormals(cloud, 0.001f, 10);
        expectSameNormals(*byK, reference(cloud, 0.f, 10));
        // Index 465 is row 15, column 15, near the middle. Its normal's z has the sign of originZ,
        // so it faces the sensor from above or below.
        EXPECT_GT((*byK)[465].normal_z * originZ, 0.f);
        // k = 2 is below 3, so the 0.05 radius is used, matching PCL's radius search.
        expectSameNormals(*brevane::computeNormals(cloud, 0.05f, 2), reference(cloud, 0.05f, 0));
    }
    // Neither a radius nor enough neighbours gives an empty cloud.
    EXPECT_TRUE(brevane::computeNormals(surface(2.f), 0.f, 0)->empty());
}

TEST(ComputeNormals, ColouredOverloadGivesTheSameNormals)
{
    const auto xyz = surface(2.f);
    auto rgb = std::make_shared<CloudRgb>();
    pcl::copyPointCloud(*xyz, *rgb);
    expectSameNormals(*brevane::computeNormals(rgb, 0.f, 8), *brevane::computeNormals(xyz, 0.f, 8));
}

TEST(GiveCloudColor, PaintsLowBytesAndKeepsTheFrame)
{
    auto cloud = std::make_shared<CloudXyz>(3, 2);
    (*cloud)(2, 1) = pcl::PointXYZ(1.f, 2.f, 3.f);
    cloud->header.frame_id = "cam";
    cloud->is_dense = false;
    cloud->sensor_origin_ = Eigen::Vector4f(1.f, 2.f, 3.f, 0.f);
    // Only the low byte of each colour value is kept: 300 becomes 44 and -1 becomes 255.
    const auto coloured = brevane::giveCloudColor(cloud, 300, 0, -1);
    ASSERT_EQ(coloured->size(), 6u);
    EXPECT_EQ(coloured->width, 3u);
    EXPECT_EQ(coloured->height, 2u);
    // Layout, density flag, header and sensor origin all carry over from the input.
    EXPECT_FALSE(coloured->is_dense);
    EXPECT_EQ(coloured->header.frame_id, "cam");
    EXPECT_EQ(coloured->sensor_origin_, cloud->sensor_origin_);
    const pcl::PointXYZRGB& p = (*coloured)(2, 1);
    EXPECT_EQ(p.x, 1.f);
    EXPECT_EQ(p.z, 3.f);
    EXPECT_EQ(p.r, 44);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(p.a, 255);
}
