// The GigE interface's pure pieces: the intrinsics conversions and the order of version texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capability/dotted_version.h"
#include "geometry/intrinsics.h"

namespace {

using SQAPI::IntrinsicsArray;
using SQAPI::QzIntrinsicParameters;

struct ModelCase {
  const char* name;
  // A value of -1 leaves every coefficient at zero.
  int index;  // the only non-zero coefficient
  float value;
  int model;
  int count;
};

class IntrinsicModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(IntrinsicModel, ChosenFromTheCoefficients) {
  IntrinsicsArray in;
  in.fx = 500.0f;
  in.fy = 501.0f;
  in.cx = 320.0f;
  in.cy = 240.0f;
  if (GetParam().index >= 0) in.k[GetParam().index] = GetParam().value;
  QzIntrinsicParameters out;
  // The width is set beforehand, to show the conversion leaves it untouched.
  out.width = 640;
  SQAPI::IntrinsicToParameters(in, out);
  EXPECT_EQ(out.distortion_model, GetParam().model);
  EXPECT_EQ(out.coefficient_count, GetParam().count);
  EXPECT_EQ(out.coefficients, in.k);
  EXPECT_EQ(out.width, 640) << "width and height are the caller's";
  // K is the 3x3 camera matrix in row order: fx, 0, cx; 0, fy, cy; 0, 0, 1.
  const float k[9] = {500.0f, 0, 320.0f, 0, 501.0f, 240.0f, 0, 0, 1.0f};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.K[i], k[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntrinsicModel,
                         ::testing::Values(ModelCase{"NoDistortion", -1, 0, 5, 5},
                                           ModelCase{"K4AtTheLimit", 4, 100000.0f, 5, 5},
                                           ModelCase{"K4AboveTheLimitIsFisheye", 4, 100001.0f, 15, 4},
                                           ModelCase{"OnlyK13", 13, 0.5f, 14, 14},
                                           ModelCase{"OnlyK5", 5, -0.1f, 14, 14}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

TEST(IntrinsicFromMats, CopiesTheMatrixAndAtMostFourteenCoefficients) {
  double matrix[9] = {510, 0, 321, 0, 511, 241, 0, 0, 1};
  double distortion[20];
  for (int i = 0; i < 20; ++i) distortion[i] = i + 1;
  QzMat m{};
  m.rows = m.cols = 3;
  m.type = 6;
  m.data = matrix;
  QzMat d{};
  d.rows = 1;
  d.cols = 20;
  d.type = 6;
  d.data = distortion;
  IntrinsicsArray out;
  // The preset 99 shows that the first coefficient is overwritten.
  out.k[0] = 99;
  SQAPI::IntrinsicFromMats(m, d, out);
  EXPECT_EQ(out.fx, 510.0f);
  EXPECT_EQ(out.fy, 511.0f);
  EXPECT_EQ(out.cx, 321.0f);
  EXPECT_EQ(out.cy, 241.0f);
  // Only 14 of the 20 distortion values are copied, each narrowed to float.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out.k[i], static_cast<float>(i + 1)) << i;

  QzMat empty{};
  empty.rows = 1;
  empty.cols = 5;
  SQAPI::IntrinsicFromMats(m, empty, out);
  // The earlier values 1..14 come out as zero, so the coefficients are cleared before any copy.
  for (float k : out.k) EXPECT_EQ(k, 0.0f) << "a record without data copies nothing";
}

TEST(ReadJsonFloats, TakesEveryValueAndStopsAtANonNumber) {
  // The preset 7 shows that each call replaces the vector's contents instead of appending to them.
  std::vector<float> out = {7.0f};
  const nlohmann::json doc = nlohmann::json::parse(R"({"a": [1, 2.5, 3], "o": {"x": 4}, "v": 5,
                                                      "b": [1, true, 2]})");
  SQAPI::ReadJsonFloats(out, doc, "a");
  EXPECT_EQ(out, (std::vector<float>{1.0f, 2.5f, 3.0f}));
  SQAPI::ReadJsonFloats(out, doc, "o");
  // An object gives its member values, and a single number gives one value.
  EXPECT_EQ(out, (std::vector<float>{4.0f}));
  SQAPI::ReadJsonFloats(out, doc, "v");
  EXPECT_EQ(out, (std::vector<float>{5.0f}));
  try {
    SQAPI::ReadJsonFloats(out, doc, "b");
    FAIL() << "a boolean is not a number";
  } catch (const nlohmann::json::type_error& e) {
    EXPECT_NE(std::string(e.what()).find("type must be number, but is boolean"), std::string::npos) << e.what();
  }
  // The values read before the boolean stay, so the vector is filled as it goes.
  EXPECT_EQ(out, (std::vector<float>{1.0f}));
}

struct VersionCase {
  const char* a;
  const char* b;
  int order;
};

TEST(DottedVersion, ComparesNumbersAndIgnoresTheTail) {
  const VersionCase cases[] = {
      {"1.2.9", "1.2.11", -1},   {"1.2.11", "1.2.11", 0}, {"1.2.12", "1.2.11", 1},
      {"1.10.0", "1.2.11", 1},   {"1.2", "1.2.0", 0},     {"1.2.12_beta", "1.2.11", 1},
      {"1.2.11_beta", "1.2.11", 0}, {"", "1.2.11", -1},   {"stand-in 1.3.0", "1.2.11", -1},
      {"V1.3", "1.2.11", 1},
  };
  for (const VersionCase& c : cases) {
    const int order = SQAPI::CompareDottedVersion(c.a, c.b);
    // Only the sign of the comparison is checked, not its size.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
  }
}

}  // namespace
