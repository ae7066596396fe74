// The XYZ point files: the writer's layouts, kept points and number format, checked line by line and
// read back with PCL's readers; and SaveXYZ's refusals on a scripted device object, none of which
// touches the file system.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <pcl/io/pcd_io.h>
#include <pcl/io/ply_io.h>
#include <pcl/point_types.h>

#include "fake_device_gige.h"
#include "gige_interface_probe.h"
#include "interface_gige_test_access.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "xyz/point_files.h"

namespace {

namespace fs = std::filesystem;
using SQAPI::PointFileKind;

// Reads the whole file in binary mode and splits it on LF, so a CR would stay inside a line and be
// caught below.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // start reaches the text's size only if the text is empty or its last byte is '\n'.
  EXPECT_EQ(start, text.size()) << "the file ends with a line end";
  EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
  return lines;
}

// Two rows of three points: one without depth, one with z 0, a NaN z, and three kept points.
const float kNan = std::numeric_limits<float>::quiet_NaN();
// Only points with a finite, non-zero z are written: here the third point of row 0 and the last
// two of row 1.
const std::vector<float> kFrame = {
    0, 0, 0,  5, 3, 0,  0, 0, 0.5f,  // row 0
    1, 2, kNan,  1234.5f, 0.0001234567f, 1234567.0f,  -1.5f, 2.25f, -1e-6f,  // row 1
};
// Numbers keep six significant digits, switching to exponent form as the default stream format
// does. For example, 1234567 becomes 1.23457e+06 and 0.0001234567 becomes 0.000123457.
const std::vector<std::string> kPointLines = {"0 0 0.5", "1234.5 0.000123457 1.23457e+06", "-1.5 2.25 -1e-06"};

class PointFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& file, PointFileKind kind, const std::vector<float>& xyz) {
    const std::string path = dir.path() + "/" + file;
    // Starts at 99 so each call must set it; the point count is the float count divided by 3.
    size_t kept = 99;
    EXPECT_TRUE(SQAPI::WritePointFile(path, kind, xyz.data(), xyz.size() / 3, kept));
    kept_ = kept;
    return path;
  }
  testutil::TempDir dir;
  size_t kept_ = 0;
};

// The extension is matched without regard to case; anything other than txt, ply or pcd, including
// an empty one, is kNone.
TEST_F(PointFiles, ExtensionsNameTheKindInAnyCase) {
  const std::pair<const char*, PointFileKind> cases[] = {
      {".txt", PointFileKind::kTxt}, {".PLY", PointFileKind::kPly}, {".Pcd", PointFileKind::kPcd},
      {".1/f", PointFileKind::kNone}, {".plyx", PointFileKind::kNone}, {".", PointFileKind::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(SQAPI::PointFileKindOf(c.first), c.second) << c.first;
}

TEST_F(PointFiles, PlyHasItsEightHeaderLinesAndTheKeptPointsThatPclReads) {
  const std::string path = Write("o.PLY", PointFileKind::kPly, kFrame);
  EXPECT_EQ(kept_, 3u);
  std::vector<std::string> expected = {"ply",
                                       "format ascii 1.0",
                                       "comment PCL generated",
                                       "element vertex 3",
                                       "property float x",
                                       "property float y",
                                       "property float z",
                                       "end_header"};
  expected.insert(expected.end(), kPointLines.begin(), kPointLines.end());
  EXPECT_EQ(Lines(path), expected);
  pcl::PointCloud<pcl::PointXYZ> cloud;
  ASSERT_EQ(pcl::io::loadPLYFile(path, cloud), 0);
  ASSERT_EQ(cloud.size(), 3u);
  // The file holds 1.23457e+06, so PCL reads back 1234570, not the 1234567 in the frame.
  EXPECT_FLOAT_EQ(cloud[1].z, 1234570.0f);
}

// WIDTH and POINTS both equal the kept count (3), with HEIGHT 1.
TEST_F(PointFiles, PcdStatesTheCountAsWidthAndPointsAndPclReadsIt) {
  const std::string path = Write("o.pcd", PointFileKind::kPcd, kFrame);
  std::vector<std::string> expected = {"# .PCD v0.7 - Point Cloud Data file format",
                                       "VERSION 0.7",
                                       "FIELDS x y z",
                                       "SIZE 4 4 4",
                                       "TYPE F F F",
                                       "COUNT 1 1 1",
                                       "WIDTH 3",
                                       "HEIGHT 1",
                                       "VIEWPOINT 0 0 0 1 0 0 0",
                                       "POINTS 3",
                                       "DATA ascii"};
  expected.insert(expected.end(), kPointLines.begin(), kPointLines.end());
  EXPECT_EQ(Lines(path), expected);
  pcl::PointCloud<pcl::PointXYZ> cloud;
  ASSERT_EQ(pcl::io::loadPCDFile(path, cloud), 0);
  EXPECT_EQ(cloud.size(), 3u);
  EXPECT_EQ(cloud.height, 1u);
}

TEST_F(PointFiles, TextHoldsThePointLinesAloneAndAFrameWithoutDepthGivesEmptyFiles) {
  EXPECT_EQ(Lines(Write("o.txt", PointFileKind::kTxt, kFrame)), kPointLines);
  // Four points, all zero: none is kept, yet each kind still writes its header.
  const std::vector<float> empty(3 * 4, 0.0f);
  EXPECT_TRUE(Lines(Write("e.txt", PointFileKind::kTxt, empty)).empty());
  EXPECT_EQ(kept_, 0u);
  EXPECT_EQ(Lines(Write("e.ply", PointFileKind::kPly, empty))[3], "element vertex 0");
  const std::vector<std::string> pcd = Lines(Write("e.pcd", PointFileKind::kPcd, empty));
  ASSERT_EQ(pcd.size(), 11u);
  EXPECT_EQ(pcd[6], "WIDTH 0");
  EXPECT_EQ(pcd[9], "POINTS 0");
}

TEST_F(PointFiles, AFileThatCannotBeOpenedIsAFailure) {
  size_t kept = 0;
  // The parent directory does not exist, so opening fails and the call answers false.
  EXPECT_FALSE(SQAPI::WritePointFile(dir.path() + "/missing/o.ply", PointFileKind::kPly, kFrame.data(), 6, kept));
}

// SaveXYZ's checks in order, each a refusal that leaves the file system as it was.
TEST(SaveXyz, RefusalsComeInOrderAndWriteNothing) {
  testutil::TempDir dir;
  testutil::LogCapture log;
  testutil::FakeDeviceFactory factory;
  // The fake answers the filter memory read with an empty JSON object.
  factory.script = [](testutil::FakeDeviceGige& f) { f.memory[SQAPI::reg::FILTER_MEM_ADDR] = "{}"; };
  testutil::InterfaceGigeProbe iface(factory.Make());
  const std::string ply = dir.path() + "/o.ply";

  // Before any open the interface has no device.
  EXPECT_EQ(iface.SaveXYZ(ply, 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(log.Count('E', "SaveXYZ  device is NULL"), 1);
  const QZ_STATE opened = iface.OpenAt("192.0.2.10");
  // The open succeeds or only warns that the data-fusion library could not be loaded; both leave
  // the device usable.
  ASSERT_TRUE(opened == QZ_SUCCESS || opened == QZ_W_LOAD_DATAFUSELIB_ERROR);
  const std::string name = iface.device_name();
  log.Mark();
  // An opened device still refuses until a frame has been fetched.
  EXPECT_EQ(iface.SaveXYZ(ply, 0), QZ_E_FUNCTION_CALL_LOGIC_ERROR);
  EXPECT_EQ(log.Count('E', "SaveXYZ " + name + " call QZ_CMD_GET_NEW_FRAME before this function"), 1);

  SQAPI::InterfaceGigeTestAccess::SetFrameFetched(iface, true);
  // While the reconnect callback reports false, SaveXYZ answers QZ_E_RECONNECTING; true brings it
  // back.
  iface.reconnect_func(false);
  EXPECT_EQ(iface.SaveXYZ(ply, 0), QZ_E_RECONNECTING);
  iface.reconnect_func(true);
  // Data type 3 is refused, while 0 and 8 get past this check.
  EXPECT_EQ(iface.SaveXYZ(ply, 3), QZ_E_NOT_SUPPORT);
  EXPECT_EQ(log.Count('E', "SaveXYZ " + name + " not support this datatype"), 1);
  // A name without an extension gives no point file kind.
  EXPECT_EQ(iface.SaveXYZ(dir.path() + "/noext", 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(log.Count('E', "SaveXYZ " + name + " Error Filename "), 1);
  // The fake holds no depth image, so the points cannot be made.
  EXPECT_EQ(iface.SaveXYZ(ply, 8), QZ_ERROR);
  EXPECT_EQ(log.Count('E', "SaveXYZ " + name + " GetXYZ failed"), 1);
  EXPECT_EQ(iface.SaveXYZ(ply, 0), QZ_ERROR);
  // The second GetXYZ failure in a row logs nothing new.
  EXPECT_EQ(log.Count('E', "SaveXYZ " + name + " GetXYZ failed"), 1) << "once per run of failures";
  // No refusal created a file.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
