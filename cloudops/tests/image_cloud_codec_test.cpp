/*
 * Tests the internal encoding helpers: stamping text into the first bytes of a 16-bit
 * three-channel matrix, turning float coordinates into 16-bit samples with SampleEncoder, and
 * decoding such matrices back to float XYZ. The encoder keeps a clip count across calls, so each
 * case builds a fresh one.
 */
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "image_cloud_codec.h"

using brevane::detail::SampleEncoder;

TEST(ImageCloudCodec, StampNeverRunsPastTheBuffer)
{
    // Matrices of 1 to 4 pixels over a larger guarded buffer: only their own bytes change.
    for (int pixels = 1; pixels <= 4; ++pixels) {
        unsigned char buffer[64];
        std::memset(buffer, 0xAA, sizeof buffer);
        cv::Mat image(1, pixels, CV_16UC3, buffer);
        brevane::detail::stampImage(image);
        const std::size_t own = std::size_t(pixels) * 6;
        // Each CV_16UC3 pixel holds 6 bytes, so the stamp fills 6, 12 or 18 bytes, then 19 of the
        // 24 bytes for 4 pixels; the rest of the buffer must keep 0xAA.
        const std::size_t stamped = std::min<std::size_t>(own, 19);
        EXPECT_EQ(buffer[0], '2') << pixels;
        for (std::size_t i = 0; i < stamped; ++i)
            EXPECT_NE(buffer[i], 0xAA) << "byte " << i << " of " << pixels << " pixels";
        for (std::size_t i = stamped; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " of " << pixels << " pixels";
        EXPECT_EQ(brevane::detail::readStamp(image).size(), stamped);
    }
}

TEST(ImageCloudCodec, SamplesAreTruncatedAndHeldInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float coordinate;
        std::uint16_t xy;  // signed sample as stored
        std::uint16_t z;
        int clipped;       // of the two encodings
    };
    // At scale 10 values truncate toward zero: -12.34 gives -123, stored as 65413, and gives 0
    // with one clip as unsigned. 3276.8 gives 32768, which is clipped only as signed. NaN gives 0
    // in both with no clip.
    for (const Case& c : {Case{-12.34f, 65413, 0, 1}, Case{-0.05f, 0, 0, 0}, Case{3276.7f, 32767, 32767, 0},
                          Case{3276.8f, 32767, 32768, 1}, Case{7000.f, 32767, 65535, 2}, Case{-inf, 32768, 0, 2},
                          Case{inf, 32767, 65535, 2}, Case{nan, 0, 0, 0}}) {
        SampleEncoder encoder(10.f);
        EXPECT_EQ(encoder.signedSample(c.coordinate), c.xy) << c.coordinate;
        EXPECT_EQ(encoder.unsignedSample(c.coordinate), c.z) << c.coordinate;
        EXPECT_EQ(encoder.clipped(), std::size_t(c.clipped)) << c.coordinate;
    }
}

TEST(ImageCloudCodec, DecodeNeedsThreeUnsigned16BitChannels)
{
    // At scale 0.1, 65413 reads as -123 and gives -12.3, while the third channel stays unsigned,
    // so 50000 gives 5000.
    cv::Mat image(1, 2, CV_16UC3, cv::Scalar(65413, 50, 50000));
    const cv::Mat xyz = brevane::detail::decodeImageCloud(image, 0.1f);
    ASSERT_EQ(xyz.type(), CV_32FC3);
    EXPECT_NEAR(xyz.at<cv::Vec3f>(0, 1)[0], -12.3f, 1e-5f);
    EXPECT_NEAR(xyz.at<cv::Vec3f>(0, 1)[2], 5000.f, 1e-3f);
    EXPECT_TRUE(brevane::detail::decodeImageCloud(cv::Mat(2, 2, CV_16SC3), 0.1f).empty());
    EXPECT_TRUE(brevane::detail::decodeImageCloud(cv::Mat(2, 2, CV_8UC3), 0.1f).empty());
}
