// The image-geometry refresh of SQAPI::InterfaceGige against the emulated camera: sizes, intrinsics,
// buffers, size records and ray tables after an open and after UpdateParams; with the processing
// library, the set-up calls in the stand-in's call log and its failures. Run with the full processing
// library on the library path, with the one lacking GetIntrinsicGeneric and without a library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/ray_table.h"
#include "gige_emulator_fixture.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"

namespace {

using nlohmann::json;
using SQAPI::InterfaceGigeTestAccess;
using testutil::EmulatedCamera;
using testutil::InterfaceGigeProbe;

constexpr const char* kFirmware = "1.4.0.0_240315";
// The emulator's TOF intrinsics and its raw image information.
const float kTofIntrinsics[18] = {520.0f, 521.0f, 320.5f, 240.5f, -0.12f, 0.03f, 0.001f, -0.002f, 0.0f};

std::string Scenario(json extra = json::object()) {
  json s = extra;
  s["identity"]["firmware"] = kFirmware;
  return s.dump();
}

// The ray table FillRayTable gives for the intrinsics record at width x height.
std::vector<float> ExpectedTable(const SQAPI::IntrinsicsArray& record, int width, int height) {
  SQAPI::IntrinsicsArray copy = record;
  SQAPI::QzIntrinsicParameters p;
  SQAPI::IntrinsicToParameters(copy, p);
  p.width = width;
  p.height = height;
  std::vector<float> rays(3 * static_cast<size_t>(width) * height, 0.0f);
  EXPECT_EQ(SQAPI::FillRayTable(rays.data(), p), SQAPI::RayTableFill::kFilled);
  return rays;
}

SQAPI::IntrinsicsArray TofRecord() {
  SQAPI::IntrinsicsArray r;
  std::memcpy(&r, kTofIntrinsics, sizeof r);
  return r;
}

// The first n floats of a table (the tables may be longer than the image needs).
std::vector<float> Head(const std::vector<float>& table, size_t n) {
  return std::vector<float>(table.begin(), table.begin() + std::min(n, table.size()));
}

class GigeGeometry : public ::testing::Test {
 protected:
  void StartAndOpen(const std::string& scenario, QZ_STATE expected = testutil::OpenAnswer()) {
    camera = std::make_unique<EmulatedCamera>(scenario);
    ASSERT_TRUE(camera->ready()) << camera->output();
    ASSERT_EQ(iface.Open(*camera), expected) << iface.GetLastError() << "\n" << log.Since();
  }
  void SetRecord(int id, int value) {
    std::lock_guard<std::mutex> lock(int_mutex());
    int_map()[id].cur_value = value;
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  struct Probe : InterfaceGigeProbe {
    using InterfaceGigeProbe::int_capability_;
    using InterfaceGigeProbe::int_capability_mutex_;
  } iface;
  std::map<int, QzIntValueInfo>& int_map() { return iface.int_capability_; }
  std::mutex& int_mutex() { return iface.int_capability_mutex_; }
};

// The cases by processing-library variant: with a library that has every name or with none, with the
// full library, with the one lacking GetIntrinsicGeneric, with none.
using testutil::LibraryVariant;
using GigeGeometryGeneric = testutil::OnlyWith<GigeGeometry, LibraryVariant::kFull, LibraryVariant::kNone>;
using GigeGeometryFull = testutil::OnlyWith<GigeGeometry, LibraryVariant::kFull>;
using GigeGeometryNoGeneric = testutil::OnlyWith<GigeGeometry, LibraryVariant::kNoGeneric>;
using GigeGeometryNoLibrary = testutil::OnlyWith<GigeGeometry, LibraryVariant::kNone>;

TEST_F(GigeGeometryGeneric, AnOpenRebuildsSizesRecordsBuffersAndRayTablesFromTheCamera) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario()));
  const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  EXPECT_TRUE(log.Has('W', " get current image size from device success, tof_width:640 tof_height:480"));
  EXPECT_EQ(g.depth_width, 640);
  EXPECT_EQ(g.depth_height, 480);
  EXPECT_EQ(g.rgb_width, 1280);
  EXPECT_EQ(g.rgb_rows, 960);
  EXPECT_TRUE(g.size_changed);
  for (const auto& record : {std::make_pair(1021, 640), {1022, 480}, {1041, 1280}, {1042, 960}, {1512, 640},
                             {1513, 480}}) {
    EXPECT_EQ(iface.Int(record.first).cur_value, record.second) << record.first;
  }
  // Raw 3-D intrinsics from the raw image information (entries 2-10 and 34-42).
  EXPECT_FLOAT_EQ(g.raw_tof_intr.fx, 520.0f);
  EXPECT_FLOAT_EQ(g.raw_tof_intr.cy, 240.5f);
  EXPECT_FLOAT_EQ(g.raw_tof_intr.k[0], -0.12f);
  EXPECT_FLOAT_EQ(g.tof_intr.fx, 520.0f);
  EXPECT_FLOAT_EQ(g.tof_extr[9], 25.0f);
  EXPECT_EQ(InterfaceGigeTestAccess::DepthBufferPixels(iface), 640u * 480u);
  const size_t l3 = 3 * 640 * 480;
  EXPECT_EQ(g.ray_table_length, static_cast<int>(l3));
  EXPECT_EQ(g.xyz_capacity, l3);
  const std::vector<float> expected = ExpectedTable(TofRecord(), 640, 480);
  EXPECT_EQ(Head(g.ray_table, l3), expected);
  EXPECT_EQ(Head(g.raw_ray_table, l3), expected) << "raw 640 x 480 with the same intrinsics";
  EXPECT_EQ(log.Count('E', "undistort"), 0);
}

// The camera announces sizes, but the size read fails: the sizes come from the records and the
// size-change flag stays clear, yet the tables are made large enough, also when the sizes grow.
TEST_F(GigeGeometryGeneric, TablesGrowWithTheSizesWhenTheSizeReadFails) {
  const json faults = {{"faults", {{{"action", "status"}, {"command", "READMEM"}, {"address", 0x1002BFF0}}}}};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario(faults)));
  EXPECT_TRUE(log.Has('E', " get current image size from device failed"));
  SetRecord(1021, 640);
  SetRecord(1022, 480);
  EXPECT_EQ(iface.UpdateParams(true, 0), QZ_SUCCESS);
  InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  EXPECT_FALSE(g.size_changed);
  ASSERT_EQ(g.depth_width, 640);
  ASSERT_EQ(g.depth_height, 480);
  EXPECT_EQ(Head(g.ray_table, 3 * 640 * 480), ExpectedTable(TofRecord(), 640, 480));
  EXPECT_GE(g.raw_ray_table.size(), 3u * 640 * 480);

  SetRecord(1021, 1280);
  SetRecord(1022, 1024);
  EXPECT_EQ(iface.UpdateParams(true, 0), QZ_SUCCESS);
  g = InterfaceGigeTestAccess::Read(iface);
  EXPECT_FALSE(g.size_changed);
  const size_t l3 = 3u * 1280 * 1024;
  ASSERT_GE(g.ray_table.size(), l3);
  EXPECT_EQ(g.ray_table_length, static_cast<int>(l3));
  EXPECT_GE(g.raw_ray_table.size(), l3);
  EXPECT_GE(g.xyz_capacity, l3);
  EXPECT_GE(InterfaceGigeTestAccess::DepthBufferPixels(iface), 1280u * 1024u);
  EXPECT_EQ(Head(g.ray_table, l3), ExpectedTable(TofRecord(), 1280, 1024));
  EXPECT_EQ(Head(g.raw_ray_table, l3), ExpectedTable(TofRecord(), 1280, 1024));
}

// Mode 1 and 4 read the obstacle IO result at the refresh; a fault on that register shows each read.
TEST_F(GigeGeometryGeneric, TheRefreshReadsTheObstacleResultOnlyInObstacleModes) {
  for (const int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    const json s = {{"features", {{"1065", mode}}},
                    {"faults", {{{"action", "status"}, {"command", "READREG"}, {"address", 0x1000701C}}}}};
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario(s)));
    const size_t reads = camera->Events("fault").size();
    EXPECT_EQ(reads, mode == 1 ? 1u : 0u);
    iface.Close();
  }
}

// The stand-in's call log for the calls made while it is set; forced answers likewise.
class CallLog {
 public:
  explicit CallLog(const std::string& answers = "") {
    setenv("DATAFUSE_STANDIN_CALL_LOG", path().c_str(), 1);
    if (!answers.empty()) setenv("DATAFUSE_STANDIN_ANSWER", answers.c_str(), 1);
  }
  ~CallLog() {
    unsetenv("DATAFUSE_STANDIN_CALL_LOG");
    unsetenv("DATAFUSE_STANDIN_ANSWER");
  }
  std::vector<std::string> Calls(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& line : testutil::Lines(testutil::ReadFile(path()))) {
      if (line.rfind(name + "(", 0) == 0) found.push_back(line);
    }
    return found;
  }
  std::string All() const { return testutil::ReadFile(path()); }
  // Whether a call of name holds the arguments text.
  bool Has(const std::string& name, const std::string& arguments) const {
    for (const std::string& call : Calls(name)) {
      if (call.find(arguments) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string path() const { return dir_.path() + "/calls.log"; }
  testutil::TempDir dir_;
};

// A library without GetIntrinsicGeneric: the set-up answers 25 with its report, the camera stays open;
// the open itself answers 25 (the camera's 1070 leaves the 3-D ROI and binning to the host).
TEST_F(GigeGeometryNoGeneric, WithoutTheGenericIntrinsicsTheSetUpAnswers25) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"3106", 0}, {"1070", 0x2}, {"1025", 1}}}}),
                                       QZ_W_LOAD_DATAFUSELIB_ERROR));
  InterfaceGigeTestAccess::SetMask(iface, 0x102);
  EXPECT_EQ(iface.update_deviceinfo(), QZ_W_LOAD_DATAFUSELIB_ERROR);
  // Reported by the open; the refresh's repeat of it is held back by the rate limit.
  EXPECT_EQ(log.Count('E', "update_image_process_info " + iface.device_name() +
                               "{ QZ_W_LOAD_DATAFUSELIB_ERROR} load function GetIntrinsicGeneric from DataFuse failed"),
            1)
      << log.Since();
  EXPECT_TRUE(iface.IsOpened());
  // The tables are built all the same, from the 3-D record as the failed set-up left it (whose size
  // may differ from the processed size the library gave); the raw one from the raw information.
  const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  const int width = g.tof_parameters.width, height = g.tof_parameters.height;
  EXPECT_EQ(g.ray_table_length, 3 * g.depth_width * g.depth_height);
  ASSERT_GE(g.ray_table.size(), 3u * width * height);
  EXPECT_EQ(Head(g.ray_table, 3u * width * height), ExpectedTable(g.tof_intr, width, height));
  EXPECT_EQ(Head(g.raw_ray_table, 3u * 640 * 480), ExpectedTable(TofRecord(), 640, 480));
}

struct SetUpCase {
  const char* name;
  int mask;
  json features;
  std::vector<std::pair<std::string, std::string>> calls;  // entry point, a part of its arguments
  const char* warning;
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

class GigeGeometrySetUp : public GigeGeometryFull, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(GigeGeometrySetUp, CallsTheLibraryWithTheFlagsOfMaskAndModes) {
  json features = GetParam().features;
  features["3106"] = 0;
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", features}})));
  InterfaceGigeTestAccess::SetMask(iface, GetParam().mask);
  log.Mark();
  CallLog calls;
  EXPECT_EQ(iface.UpdateParams(true, 0), QZ_SUCCESS) << log.Since();
  for (const auto& call : GetParam().calls) {
    EXPECT_TRUE(calls.Has(call.first, call.second)) << call.first << " ..." << call.second << "\n" << calls.All();
  }
  if (GetParam().warning) {
    EXPECT_TRUE(log.Has('W', GetParam().warning)) << log.Since();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, GigeGeometrySetUp,
    ::testing::Values(
        SetUpCase{"Binning", 0x102,
                  {{"1070", 0x2}, {"1025", 1}, {"1062", 40}, {"1023", 0}, {"1024", 0}, {"100", 640}, {"101", 480}},
                  {{"InitRoiAndBinning", ", 0, 0.4, 0.5, 0, 0, 640, 480)"},
                   {"GetImageSize", ", 0, 0x"},
                   {"GetImageSize", ", 1)"}},
                  " update tof image size from DataFuse[320,240]"},
        SetUpCase{"DepthOntoColour", 0x40,
                  {{"1070", 0x40}, {"1077", 2}},
                  {{"GetImageSize", ", 8)"}, {"GetExtrinsicParameters", ", 8)"}},
                  " update rgb image size from DataFuse["},
        SetUpCase{"ColourOntoDepth", 0x108,
                  {{"1070", 0x8}, {"1077", 3}},
                  {{"GetImageSize", ", 4)"}, {"GetExtrinsicParameters", ", 4)"}},
                  " update tof image size from DataFuse["}),
    [](const ::testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.name); });

TEST_F(GigeGeometryFull, AFailedProcessedSizeFailsTheRefreshAndTheTablesAreStillBuilt) {
  const json features = {{"3106", 0}, {"1070", 0x2}, {"1025", 1}};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", features}})));
  InterfaceGigeTestAccess::SetMask(iface, 0x102);
  log.Mark();
  CallLog calls("GetImageSize=-3");
  EXPECT_EQ(iface.update_deviceinfo(), QZ_E_IMAGE_SIZE_ERROR);
  const std::string name = iface.device_name();
  EXPECT_TRUE(log.Has('E', name + "{ QZ_E_IMAGE_SIZE_ERROR} GetImageSize of tof failed")) << log.Since();
  EXPECT_TRUE(log.Has('E', name + " update_image_process_size failed"));
  const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  const size_t l3 = 3u * g.depth_width * g.depth_height;
  ASSERT_GT(l3, 0u);
  EXPECT_EQ(Head(g.ray_table, l3), ExpectedTable(g.tof_intr, g.depth_width, g.depth_height));
}

// A failing set-up step writes one error line per run of failures and, at the next success, one
// with the count; with 3106 set the set-up answers 0 at once and calls nothing.
TEST_F(GigeGeometryFull, SetUpFailuresAreReportedOncePerRunAndTheDepthCalibrationSkipsTheSetUp) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"3106", 0}, {"1070", 0x2}, {"1025", 1}}}})));
  InterfaceGigeTestAccess::SetMask(iface, 0x102);
  log.Mark();
  {
    CallLog calls("InitRoiAndBinning=-1");
    EXPECT_EQ(iface.UpdateParams(true, 0), QZ_E_PROCESS_IMAGE_FAILED);
    EXPECT_EQ(iface.UpdateParams(false, 0), QZ_E_PROCESS_IMAGE_FAILED);
  }
  EXPECT_EQ(log.Count('D', "update_image_process_info InitRoiAndBinning"), 2);
  EXPECT_EQ(log.Count('E', "update_image_process_info InitRoiAndBinning"), 1);
  EXPECT_EQ(iface.UpdateParams(false, 0), QZ_SUCCESS);
  EXPECT_EQ(log.Count('E', "update_image_process_info InitRoiAndBinning 2"), 1) << log.Since();

  iface.Close();
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"3106", 1}, {"1070", 0x2}, {"1025", 1}}}})));
  InterfaceGigeTestAccess::SetMask(iface, 0x102);
  CallLog calls;
  EXPECT_EQ(iface.UpdateParams(true, 0), QZ_SUCCESS);
  EXPECT_EQ(calls.All(), "");
  const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  EXPECT_EQ(g.depth_width, g.sizes.tof_width);
  EXPECT_EQ(g.depth_height, g.sizes.tof_height);
}

// Calibration texts the raw intrinsics cannot come from leave them as the raw information gave them,
// with one error line; a valid text sets them.
TEST_F(GigeGeometryFull, TheCalibrationTextSetsTheRawIntrinsicsOnlyWhenItIsSound) {
  struct Case {
    const char* name;
    std::string text;
    bool sound;
  };
  const json good = {{"Intrs",
                      {{"Intr_TOF", {510, 0, 321, 0, 511, 241, 0, 0, 1}},
                       {"distCoeffs_TOF", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6}},
                       {"Intr_imu", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}}};
  const std::vector<Case> cases = {
      {"not JSON", "{not json", false},
      {"Intrs not an object", R"({"Intrs": 5})", false},
      {"a text in the matrix", R"({"Intrs": {"Intr_TOF": [510, 0, "a", 0, 511, 241, 0, 0, 1]}})", false},
      {"sound", good.dump(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json s = {{"features", {{"3106", 0}, {"1070", 0x2}, {"1025", 1}}},
                    {"memory", {{"CAMERA_CALIB_ORI_PARAM_REG", {{"text", c.text}}}}}};
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario(s)));
    InterfaceGigeTestAccess::SetMask(iface, 0x102);
    log.Mark();
    iface.UpdateParams(true, 0);
    const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
    EXPECT_EQ(log.Count('E', " calib_json is illegal, raw intrinsics unchanged"), c.sound ? 0 : 1);
    if (c.sound) {
      EXPECT_FLOAT_EQ(g.raw_tof_intr.fx, 510.0f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.cx, 321.0f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.fy, 511.0f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.cy, 241.0f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.k[13], 1.4f) << "at most 14 coefficients";
      EXPECT_FLOAT_EQ(g.imu_extr[11], 12.0f);
    } else {
      EXPECT_FLOAT_EQ(g.raw_tof_intr.fx, 520.0f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.cy, 240.5f);
      EXPECT_FLOAT_EQ(g.raw_tof_intr.k[0], -0.12f);
      EXPECT_FLOAT_EQ(g.imu_extr[11], 0.0f);
    }
    iface.Close();
  }
}

TEST_F(GigeGeometryNoLibrary, WithoutTheLibraryAHostStepIsRefusedWithMinus25) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(Scenario({{"features", {{"3106", 0}, {"1025", 1}}}})));
  InterfaceGigeTestAccess::SetMask(iface, 0x102);
  log.Mark();
  EXPECT_EQ(iface.UpdateParams(true, 0), QZ_E_LOAD_DATAFUSELIB_ERROR);
  EXPECT_TRUE(log.Has('E', " update_image_process_size failed"));
  const InterfaceGigeTestAccess::Geometry g = InterfaceGigeTestAccess::Read(iface);
  EXPECT_EQ(Head(g.ray_table, 3u * g.depth_width * g.depth_height),
            ExpectedTable(g.tof_intr, g.depth_width, g.depth_height));
}

}  // namespace
