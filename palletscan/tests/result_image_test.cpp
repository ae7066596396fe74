// The result image drawn after each detection, checked pixel by pixel where no text lies.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "palletscan/pallet_locator.h"

namespace {

// A locator whose drawing inputs are set by hand.
class Drawing final : public PalletLocator {
public:
    void run() override {}
    using PalletLocator::candidates_;
    using PalletLocator::generateResultImage;
    using PalletLocator::ground_y_;
    using PalletLocator::locate_hole_;
    using PalletLocator::pose_;
    using PalletLocator::result_2d_;
    using PalletLocator::status_;
    using PalletLocator::xyz_trans_;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 640 x 480 frame of points inside the search box (2000 mm ahead, above the ground) on a
// uniform grey image.
class ResultImage : public ::testing::Test {
protected:
    ResultImage()
    {
        d_.xyz_trans_ = cv::Mat(480, 640, CV_32FC3, cv::Scalar(0, -200, 2000));
        d_.result_2d_ = cv::Mat(480, 640, CV_8UC3, cv::Scalar(120, 120, 120));
        d_.status_ = -2;
    }
    void point(int r, int c, float x, float y, float z) { d_.xyz_trans_.at<cv::Vec3f>(r, c) = cv::Vec3f(x, y, z); }
    cv::Vec3b pixel(int r, int c) const { return d_.result_2d_.at<cv::Vec3b>(r, c); }

    Drawing d_;
};

TEST_F(ResultImage, CaptionBandIsDarkened)
{
    d_.result_2d_.at<cv::Vec3b>(60, 600) = cv::Vec3b(30, 40, 41);
    d_.generateResultImage();
    EXPECT_EQ(pixel(60, 600), cv::Vec3b(1, 0, 1));
    EXPECT_EQ(pixel(69, 500), cv::Vec3b(80, 80, 80));
    EXPECT_EQ(pixel(70, 500), cv::Vec3b(120, 120, 120));
}

// Points outside the box darken their pixel and the one below it, on every second row; points
// nearer than min_z are tinted on every row; NaN points are left alone.
TEST_F(ResultImage, OutOfBoxShadingAndNearTint)
{
    const struct {
        const char* name;
        cv::Vec3f p;
    } outside[] = {
        {"below the ground", {0, -100 + 1.f, 2000}},  // ground_y -100
        {"left of min_x", {-981, -200, 2000}},
        {"right of max_x", {981, -200, 2000}},
        {"beyond max_z", {0, -200, 3201}},
    };
    int c = 100;
    for (const auto& o : outside) {
        point(200, c, o.p[0], o.p[1], o.p[2]);
        point(201, c + 1, o.p[0], o.p[1], o.p[2]);  // an odd row's own point is not looked at
        c += 10;
    }
    point(300, 100, kNaN, kNaN, kNaN);
    point(300, 110, 0, -200, 1199);  // nearer than min_z: shaded and tinted
    point(301, 110, 0, -200, 1199);  // odd row: tinted only
    point(300, 120, 0, -200, 0.05f);  // no measurement
    // The first and last shaded columns, within 16-pixel blocks and in the row's tail, and the
    // border columns beside them, never shaded.
    for (const int col : {1, 2, 17, 18, 625, 626, 637, 638})
        for (const int row : {400, 402})
            point(row, col, 0, -200, row == 400 ? 3201.f : 1199.f);
    d_.generateResultImage();

    for (const int col : {2, 17, 18, 625, 626, 637}) {
        EXPECT_EQ(pixel(400, col), cv::Vec3b(80, 80, 80)) << col;
        EXPECT_EQ(pixel(401, col), cv::Vec3b(80, 80, 80)) << col;
        EXPECT_EQ(pixel(402, col), cv::Vec3b(80, 100, 100)) << col;
        EXPECT_EQ(pixel(403, col), cv::Vec3b(80, 80, 80)) << col;
    }
    for (const int col : {1, 638})
        for (const int row : {400, 401, 402, 403})
            EXPECT_EQ(pixel(row, col), cv::Vec3b(120, 120, 120)) << row << ", " << col;

    c = 100;
    for (const auto& o : outside) {
        EXPECT_EQ(pixel(200, c), cv::Vec3b(80, 80, 80)) << o.name;
        EXPECT_EQ(pixel(201, c), cv::Vec3b(80, 80, 80)) << o.name;
        EXPECT_EQ(pixel(201, c + 1), cv::Vec3b(120, 120, 120)) << o.name;
        c += 10;
    }
    EXPECT_EQ(pixel(300, 100), cv::Vec3b(120, 120, 120));
    EXPECT_EQ(pixel(300, 110), cv::Vec3b(80, 100, 100));
    EXPECT_EQ(pixel(301, 110), cv::Vec3b(80, 100, 100));
    EXPECT_EQ(pixel(302, 110), cv::Vec3b(120, 120, 120));
    EXPECT_EQ(pixel(300, 120), cv::Vec3b(120, 120, 120));
}

TEST_F(ResultImage, LegPixelsAreMarkedAndBoxed)
{
    d_.status_ = 0;
    d_.pose_.height = -300.f;  // leg marks at y = -225, within thickness 15
    d_.pose_.leg_num = 3;
    const float legX[3] = {-350, 0, 350};
    for (int k = 0; k < 3; ++k) {
        d_.pose_.legs[k][0] = legX[k];
        d_.pose_.legs[k][2] = 2000.f;
    }
    // A 20 x 20 block of points of the middle leg at rows 300..319, columns 300..319.
    for (int r = 300; r < 320; ++r)
        for (int c = 300; c < 320; ++c)
            point(r, c, 10.f, -225.f, 2010.f);
    point(330, 330, 10.f, -225.f, 2040.f);   // 40 mm behind the leg: not a leg pixel
    point(332, 332, 10.f, -210.f, 2000.f);   // 15 mm off the mark height: not a leg pixel
    point(334, 334, 100.f, -225.f, 2000.f);  // 90 mm beside it (max_leg 170 / 2 = 85): not one
    d_.generateResultImage();

    const cv::Vec3b leg(2, 2, 255), box(0, 220, 55), grey(120, 120, 120);
    EXPECT_EQ(pixel(302, 302), leg);
    EXPECT_EQ(pixel(303, 302), grey);  // odd rows and columns are not visited
    EXPECT_EQ(pixel(300, 310), box);   // the box around the marked pixels, 300..318
    EXPECT_EQ(pixel(318, 304), box);
    EXPECT_EQ(pixel(309, 309), cv::Vec3b(220, 11, 11));  // the cross at their mean, (309, 309)
    EXPECT_EQ(pixel(330, 330), grey);
    EXPECT_EQ(pixel(332, 332), grey);
    EXPECT_EQ(pixel(334, 334), grey);
}

TEST_F(ResultImage, EmptyImageIsLeftAlone)
{
    d_.result_2d_.release();
    d_.generateResultImage();
    EXPECT_TRUE(d_.result_2d_.empty());
}

TEST_F(ResultImage, PocketModeListsTheCandidates)
{
    d_.locate_hole_ = 1;
    d_.status_ = 0;
    PalletLocator::Pallet_Pose c;
    c.x = 12;
    d_.candidates_ = {c, c};
    const cv::Mat before = d_.result_2d_.clone();
    d_.generateResultImage();
    // The second candidate's line at y = 52, to the right of x = 100; below the caption band
    // (and above the frame index) nothing changes: no leg-mode shading.
    const cv::Mat line = d_.result_2d_(cv::Rect(100, 40, 200, 14));
    EXPECT_GT(cv::countNonZero(line.reshape(1) != 80), 0);
    EXPECT_EQ(cv::countNonZero(d_.result_2d_(cv::Rect(0, 70, 640, 330)).reshape(1) !=
                               before(cv::Rect(0, 70, 640, 330)).reshape(1)),
              0);
}

}  // namespace
