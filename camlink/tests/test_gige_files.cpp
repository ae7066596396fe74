// SQAPI::DeviceGige's files and firmware against the camera emulator's file channel (TCP 9900) and
// update protocol (UDP 8889): archives listed by zipinfo, downloads compared with md5sum, hostile map
// archives made by Python's zipfile, the JSON texts too long for device memory, and the update
// messages of device type 4002 byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device_gige.h"
#include "gige_files_fixture.h"
#include "gige_registers.h"
#include "log_capture.h"
#include "md5sum_ref.h"
#include "qz_camera_features.h"
#include "w5_update.h"

namespace {

namespace fs = std::filesystem;
using testutil::EventField;
using testutil::EventsWith;
using testutil::OpenedCamera;
using testutil::WriteBytes;

// Returns the command's standard output only; standard error is not read. A failed popen gives an
// empty string, and the exit status is not used, so callers compare the text alone.
std::string Output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  // fread returns 0 at end of stream, which ends the loop.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// High nibble first, lower case: bytes 0x0A 0x1B give "0a1b".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Each test runs in its own folder. A file written under a relative name is later handed to the
// camera as dir() plus that name, so both refer to the same place.
class GigeFiles : public testutil::WorkingFolderTest {};

// ---- the update protocol of type 4002 ---------------------------------------------------------

TEST(W5UpdateMessages, FirmwareTextParamVersionBlocksAndLimit) {
  size_t digits = 0;
  // Spaces, newlines and non-hex characters are skipped. The lone final "2" becomes 0x20, and
  // digits counts the 5 hex digits read.
  const std::vector<uint8_t> fw = SQAPI::w5update::FirmwareBytes("0A 1b\nzz2", digits);
  EXPECT_EQ(fw, (std::vector<uint8_t>{0x0A, 0x1B, 0x20}));
  EXPECT_EQ(digits, 5u);
  // Three bytes fill no whole block, so no block message is built and the bytes go in the
  // remainder message.
  const auto m = SQAPI::w5update::BuildMessages(fw, false, SQAPI::w5update::kFirmwareVersion);
  EXPECT_EQ(Hex(m.start), "efeffe0200000003003000000045");
  EXPECT_TRUE(m.blocks.empty());
  EXPECT_EQ(Hex(m.remainder), "00000a1b20");
  EXPECT_EQ(Hex(m.end), "efeffe04");

  // 1920 bytes give two whole blocks plus a remainder message. The first two bytes set the version
  // that ParamVersion reads back.
  std::vector<uint8_t> param(1920, 0xFF);
  param[0] = 0x01;
  param[1] = 0x85;
  EXPECT_EQ(SQAPI::w5update::ParamVersion(param), 0xFF85);
  const auto p = SQAPI::w5update::BuildMessages(param, true, 0xFF85);
  ASSERT_EQ(p.blocks.size(), 2u);
  EXPECT_EQ(Hex(p.blocks[1].substr(0, 3)), "0001ff");
  EXPECT_EQ(Hex(p.remainder), "0002");
  EXPECT_EQ(Hex(p.end), "efeffe08");
  EXPECT_EQ(SQAPI::w5update::Checksum(std::vector<uint8_t>(258, 0xFF)), 255);  // one end-around carry
  // big.bin below is built one byte longer than this limit.
  EXPECT_EQ(SQAPI::w5update::kMaxDataBytes, 62914559u);
  // Only a lower-case last extension counts: "x.y.hex" is accepted, while "a.BIN" and "a.hex.old"
  // are not.
  for (const char* name : {"a.bin", "a.zip", "a.bit", "x.y.hex"}) EXPECT_TRUE(SQAPI::w5update::NameAccepted(name));
  for (const char* name : {"a.BIN", "a.txt", "bin", "a.hex.old"}) EXPECT_FALSE(SQAPI::w5update::NameAccepted(name));
}

TEST_F(GigeFiles, W5FirmwareGoesOverTheUpdateProtocol) {
  // model_code 30 gives the type that uses the update protocol on UDP 8889.
  OpenedCamera c(R"({"identity": {"model_code": 30}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  WriteBytes("fw.hex", "0A 1b\nzz2");
  EXPECT_EQ(c.device.firmwareupgrade("fw.hex"), QZ_SUCCESS);
  EXPECT_TRUE(log.Has('W', " upgrade success"));
  // The messages the camera saw must match, byte for byte, those BuildMessages produced for the
  // same text above.
  const auto start = EventsWith(c.camera, "update_message", {"\"stage\": \"start\""});
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(EventField(start[0], "hex"), "efeffe0200000003003000000045");
  EXPECT_TRUE(EventsWith(c.camera, "update_message", {"\"stage\": \"data\""}).empty());
  const auto remain = EventsWith(c.camera, "update_message", {"\"stage\": \"remain\""});
  ASSERT_EQ(remain.size(), 1u);
  EXPECT_EQ(EventField(remain[0], "hex"), "00000a1b20");
  const auto end = EventsWith(c.camera, "update_message", {"\"stage\": \"end\""});
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(EventField(end[0], "hex"), "efeffe04");
  EXPECT_EQ(EventsWith(c.camera, "update_finished", {"\"accepted\": true"}).size(), 1u);
}

TEST_F(GigeFiles, W5ParameterFilesAndRefusals) {
  OpenedCamera c(R"({"identity": {"model_code": 30}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  // Byte 0 must be 0x01. The next case changes it to 0x02 and is refused as not a parameter file.
  std::string param(1920, '\x11');
  param[0] = '\x01';
  param[1] = '\x85';
  WriteBytes("p.bin", param);
  EXPECT_EQ(c.device.upload_files({"p.bin"}, 2), QZ_SUCCESS);
  const auto start = EventsWith(c.camera, "update_message", {"\"stage\": \"start\""});
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NE(start[0].find("\"version\": 65413"), std::string::npos) << start[0];  // 0xFF85
  EXPECT_EQ(EventsWith(c.camera, "update_message", {"\"stage\": \"data\", \"index\": 0"}).size(), 1u);
  EXPECT_EQ(EventsWith(c.camera, "update_message", {"\"stage\": \"data\", \"index\": 1"}).size(), 1u);
  EXPECT_EQ(EventField(EventsWith(c.camera, "update_message", {"\"stage\": \"remain\""}).at(0), "hex"), "0002");
  EXPECT_EQ(EventField(EventsWith(c.camera, "update_message", {"\"stage\": \"end\""}).at(0), "hex"), "efeffe08");
  EXPECT_EQ(EventsWith(c.camera, "update_finished", {"\"accepted\": true"}).size(), 1u);

  testutil::LogCapture log;
  // Snapshot of the message count. None of the three refusals below may add to it.
  const size_t sent = c.camera.Events("update_message").size();
  param[0] = '\x02';
  WriteBytes("q.bin", param);
  EXPECT_EQ(c.device.upload_files({"q.bin"}, 2), QZ_E_FILE_INVALID);
  EXPECT_TRUE(log.Has('E', " not param file, file_name:"));
  WriteBytes("p.txt", "\x01");
  EXPECT_EQ(c.device.upload_files({"p.txt"}, 2), QZ_E_FILE_INVALID);
  EXPECT_TRUE(log.Has('E', " file format illegal, file_name:"));
  {
    // One byte more than the 16-bit block index can number.
    std::ofstream big("big.bin", std::ios::binary);
    big.put('\x01');
    big.seekp(62914560 - 1);
    big.put('\0');
  }
  EXPECT_EQ(c.device.upload_files({"big.bin"}, 2), QZ_E_FILE_INVALID);
  EXPECT_EQ(c.camera.Events("update_message").size(), sent);  // nothing sent for any of them
  // Kind 0 is not offered on this type.
  EXPECT_EQ(c.device.upload_files({"p.bin"}, 0), QZ_W_NOT_SUPPORT);

  OpenedCamera refusing(R"({"identity": {"model_code": 30}, "update": {"refuse": {"start": 1}}})");
  ASSERT_TRUE(refusing.opened);
  // A refused start stops the transfer before any data message.
  EXPECT_EQ(refusing.device.upload_files({"p.bin"}, 2), QZ_E_NETWORK_ERROR);
  EXPECT_TRUE(log.Has('E', " recv start response code failed, start_rspcode:1"));
  EXPECT_TRUE(EventsWith(refusing.camera, "update_message", {"\"stage\": \"data\""}).empty());
  OpenedCamera silent(R"({"identity": {"model_code": 30}, "update": {"silent": ["data"]}})");
  ASSERT_TRUE(silent.opened);
  // The camera stays silent after the first data message. The call fails without sending it again,
  // which is why exactly one data message is seen.
  EXPECT_EQ(silent.device.upload_files({"p.bin"}, 2), QZ_E_NETWORK_ERROR);
  EXPECT_TRUE(log.Has('E', " recv mid failed, pck_index:0"));
  EXPECT_EQ(EventsWith(silent.camera, "update_message", {"\"stage\": \"data\""}).size(), 1u);  // nothing resent
}

// Kinds 3 and 35 on type 4002: the first file's text becomes the calibration text of camera 0 or 1.
TEST_F(GigeFiles, W5CalibrationKindsWriteTheCalibrationTexts) {
  OpenedCamera c(R"({"identity": {"model_code": 30}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  WriteBytes("calib0.json", R"({"camera":0})");
  WriteBytes("calib1.json", R"({"camera":1})");
  // Kind 3 with two files writes only the first file's text, and kind 35 writes to the second
  // address. That makes two memory writes in all.
  EXPECT_EQ(c.device.upload_files({"calib0.json", "calib1.json"}, 3), QZ_SUCCESS);
  EXPECT_EQ(c.device.upload_files({"calib1.json"}, 35), QZ_SUCCESS);
  const auto writes = EventsWith(c.camera, "memory_written", {"tof_rgb_intr_json_mem_addr"});
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].find("\"address\": \"0x1002E1F0\""), std::string::npos) << writes[0];
  // The written bytes are the file's text unchanged.
  EXPECT_EQ(EventField(writes[0], "data_hex"), "7b2263616d657261223a307d");
  EXPECT_NE(writes[1].find("\"address\": \"0x1002EDF0\""), std::string::npos) << writes[1];
  // A missing file fails before the file channel is opened.
  EXPECT_EQ(c.device.upload_files({"missing.json"}, 3), QZ_ERROR);
  EXPECT_TRUE(c.camera.Events("file_connection").empty());
}

// ---- uploads --------------------------------------------------------------------------------

TEST_F(GigeFiles, UploadKindsArchivesAndFileByFile) {
  const std::string store = dir() + "/store";
  fs::create_directory(store);
  // Uploads are kept in store. The fault refuses the first kind-7 upload once with code 3.
  OpenedCamera c(R"({"files": {"store_dir": ")" + store +
                 R"(", "faults": [{"type": 7, "action": "error_code", "code": 3, "times": 1}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  for (const char* f : {"z1.json", "z2.json", "z3.json"}) WriteBytes(f, std::string("zone ") + f);
  // Kind 4 packs the three files, in the order given, into one archive sent as a single upload.
  EXPECT_EQ(c.device.upload_files({"z1.json", "z2.json", "z3.json"}, 4), QZ_SUCCESS);
  const auto uploads = EventsWith(c.camera, "file_uploaded", {"\"file_type\": 4"});
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(Output("zipinfo -1 '" + EventField(uploads[0], "stored") + "'"), "z1.json\nz2.json\nz3.json\n");
  EXPECT_EQ(Output("zipinfo -1 data/obstracle.zip"), "z1.json\nz2.json\nz3.json\n");  // the archive stays
  // After the archive goes, register 0x10000060 is written with 1 once.
  EXPECT_EQ(EventsWith(c.camera, "register_written", {"\"address\": \"0x10000060\"", "\"value\": 1,"}).size(), 1u);
  int in_data = 0;
  // Counts regular files in data. Only the finished archive may be there.
  for (const auto& e : fs::directory_iterator("data")) in_data += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(in_data, 1);  // no half-made archive beside it

  testutil::LogCapture log;
  const size_t connections = c.camera.Events("file_connection").size();
  WriteBytes("map.txt", "m");
  EXPECT_EQ(c.device.upload_files({"map.txt"}, 11), QZ_E_INPUT_ILLEGAL);
  EXPECT_TRUE(log.Has('E', " only support upload map file that prefex .bin"));
  // An empty list is refused before any connection, as is the .txt map; the connection count stays
  // unchanged.
  EXPECT_EQ(c.device.upload_files({}, 7), QZ_E_FILE_INVALID);
  EXPECT_EQ(c.camera.Events("file_connection").size(), connections);

  // Both files go, the first refused: its failure is the answer.
  EXPECT_EQ(c.device.upload_files({"z1.json", "z2.json"}, 7), QZ_E_DEVICE_ERROR);
  EXPECT_EQ(c.camera.WaitEvents("file_connection", connections + 2).size(), connections + 2);
  const auto sevens = EventsWith(c.camera, "file_uploaded", {"\"file_type\": 7"});
  ASSERT_EQ(sevens.size(), 1u);
  EXPECT_EQ(testutil::Md5sumOfFile(EventField(sevens[0], "stored")), testutil::Md5sumOfFile("z2.json"));
  EXPECT_TRUE(log.Has('E', " tcp file transmission receive rsp msg not match, file_type:7"));

  testutil::WriteBytes("fw.bin", "firmware");
  // Firmware goes over the file channel as type 5, and the camera restarts afterwards.
  EXPECT_EQ(c.device.firmwareupgrade("fw.bin"), QZ_SUCCESS);
  EXPECT_EQ(EventsWith(c.camera, "file_uploaded", {"\"file_type\": 5"}).size(), 1u);
  EXPECT_EQ(c.camera.WaitEvents("device_restart", 1).size(), 1u);
  EXPECT_EQ(c.device.upload_tcp_file("missing.bin", 14, 0), QZ_E_FILE_INVALID);
  // Never opened, so both calls are refused before any file is read.
  SQAPI::DeviceGige closed(0, 0);
  EXPECT_EQ(closed.firmwareupgrade("fw.bin"), QZ_E_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(closed.upload_files({"fw.bin"}, 7), QZ_E_DEVICE_NOT_CONNECTED);
}

// Firmware older than the file channel: -7, and nothing reaches port 9900.
TEST_F(GigeFiles, OldFirmwareHasNoFileChannel) {
  OpenedCamera c(R"({"profile": "old_firmware"})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  WriteBytes("fw.bin", "firmware");
  EXPECT_EQ(c.device.firmwareupgrade("fw.bin"), QZ_E_DEVICE_NEED_UPDATE);
  EXPECT_TRUE(log.Has('E', " please upgrade device firmware version after 20230608 by x64 sdk"));
  EXPECT_EQ(c.device.upload_files({"fw.bin"}, 7), QZ_E_DEVICE_NEED_UPDATE);
  EXPECT_TRUE(c.camera.Events("file_connection").empty());
}

// ---- downloads ------------------------------------------------------------------------------

TEST_F(GigeFiles, DownloadsByFeatureId) {
  // 300000 bytes, more than one read of the channel, compared whole by digest after download.
  WriteBytes("camera_log.zip", std::string("PK\x03\x04", 4) + std::string(300000, 'L'));
  Output("cd '" + dir() + "' && python3 -c \"import zipfile; z = zipfile.ZipFile('map.zip', 'w'); "
         "z.writestr('grid.yaml', 'resolution: 0.05'); z.writestr('sub/cells.bin', 'cells'); z.close()\"");
  // Types 7 and 12 serve files, and 15 serves two bytes with a wrong digest. Type 13 and any other
  // are not offered.
  OpenedCamera c(R"({"files": {"downloads": {"7": {"file": ")" + dir() + R"(/camera_log.zip"}, "12": {"file": ")" +
                 dir() + R"(/map.zip"}, "15": {"hex": "0102"}}, "faults": [{"type": 15, "action": "wrong_md5"}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  const std::string where = dir() + "/out";
  fs::create_directories(where + "/maps");

  // ".zip" is appended to a name without it. A name already ending in .zip, as in the next call,
  // gets nothing added.
  EXPECT_EQ(c.device.download_file((where + "/log").c_str(), QZ_STRING_DEVICE_LOG_NAME, 0), QZ_SUCCESS);
  EXPECT_EQ(testutil::Md5sumOfFile(where + "/log.zip"), testutil::Md5sumOfFile("camera_log.zip"));
  EXPECT_EQ(c.camera.WaitEvents("file_downloaded", 1).size(), 1u);
  EXPECT_EQ(EventsWith(c.camera, "file_downloaded", {"\"file_type\": 7"}).size(), 1u);
  EXPECT_EQ(c.device.download_file((where + "/again.zip").c_str(), QZ_STRING_DEVICE_LOG_NAME, 0), QZ_SUCCESS);
  EXPECT_TRUE(fs::exists(where + "/again.zip"));
  EXPECT_FALSE(fs::exists(where + "/again.zip.zip"));

  const size_t connections = c.camera.Events("file_connection").size();
  // An unsupported type and a null path are both refused before connecting, so the connection
  // count is unchanged.
  EXPECT_EQ(c.device.download_file((where + "/x").c_str(), 4104, 0), QZ_E_FILE_INVALID);
  EXPECT_TRUE(log.Has('E', " not support file_type:4104 error when download_file"));
  EXPECT_EQ(c.device.download_file(nullptr, QZ_STRING_DEVICE_LOG_NAME, 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(c.camera.Events("file_connection").size(), connections);

  // The map is saved as m.bin and its archive is unpacked beside it, including the subfolder.
  EXPECT_EQ(c.device.download_file((where + "/maps/m").c_str(), QZ_STRING_LOCATION_MAP_FILE, 0), QZ_SUCCESS);
  EXPECT_TRUE(fs::exists(where + "/maps/m.bin"));
  EXPECT_EQ(testutil::ReadFile(where + "/maps/grid.yaml"), "resolution: 0.05");
  EXPECT_EQ(testutil::ReadFile(where + "/maps/sub/cells.bin"), "cells");

  // A wrong digest: -17 and nothing left under the name.
  EXPECT_EQ(c.device.download_file((where + "/params").c_str(), 15, 0), QZ_E_CRC_CHECK_FAILED);
  EXPECT_TRUE(log.Has('E', " tcp file transmission md5sum error, file_type:15"));
  EXPECT_FALSE(fs::exists(where + "/params.bin"));
  // A file the camera does not have.
  EXPECT_EQ(c.device.download_file((where + "/built").c_str(), QZ_STRING_BUILD_MAP_FILE, 0), QZ_E_DEVICE_ERROR);
}

TEST_F(GigeFiles, WrongDigestAndCloseMidTransferLeaveNoFile) {
  WriteBytes("camera_log.zip", std::string(200000, 'L'));
  // Sent in 50000-byte chunks. The first download gets a wrong digest, the second is cut after
  // 120000 of the 200000 bytes, and the third goes through.
  OpenedCamera c(R"({"files": {"chunk": 50000, "downloads": {"7": {"file": ")" + dir() + R"(/camera_log.zip"}},
                 "faults": [{"type": 7, "action": "wrong_md5", "times": 1},
                            {"type": 7, "action": "close", "stage": "data", "after_bytes": 120000, "times": 1}]}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  EXPECT_EQ(c.device.download_file((dir() + "/log").c_str(), QZ_STRING_DEVICE_LOG_NAME, 0), QZ_E_CRC_CHECK_FAILED);
  EXPECT_TRUE(log.Has('E', " tcp file transmission md5sum error, file_type:7"));
  // Neither failure may leave a partial file under the final name.
  EXPECT_FALSE(fs::exists(dir() + "/log.zip"));
  EXPECT_EQ(c.device.download_file((dir() + "/log").c_str(), QZ_STRING_DEVICE_LOG_NAME, 0), QZ_E_NETWORK_ERROR);
  EXPECT_FALSE(fs::exists(dir() + "/log.zip"));
  EXPECT_EQ(c.device.download_file((dir() + "/log").c_str(), QZ_STRING_DEVICE_LOG_NAME, 0), QZ_SUCCESS);
  EXPECT_EQ(testutil::Md5sumOfFile(dir() + "/log.zip"), testutil::Md5sumOfFile("camera_log.zip"));
}

// A map archive whose entries point outside its folder writes only what stays inside.
TEST_F(GigeFiles, HostileMapArchiveWritesNothingOutsideItsFolder) {
  // Five entries: a parent-relative path, one that climbs out through a subfolder, an absolute
  // path, a symbolic link to /tmp, and one ordinary file.
  Output("cd '" + dir() + "' && python3 -c \"import zipfile, stat\n"
         "z = zipfile.ZipFile('evil.zip', 'w')\n"
         "z.writestr('../evil.txt', 'x')\n"
         "z.writestr('sub/../../evil2.txt', 'x')\n"
         "z.writestr(zipfile.ZipInfo('/tmp/camlink_abs_evil.txt'), 'x')\n"
         "link = zipfile.ZipInfo('link')\n"
         "link.create_system = 3\n"
         "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
         "z.writestr(link, '/tmp')\n"
         "z.writestr('grid.yaml', 'ok')\n"
         "z.close()\"");
  ASSERT_TRUE(fs::exists(dir() + "/evil.zip"));
  OpenedCamera c(R"({"files": {"downloads": {"12": {"file": ")" + dir() + R"(/evil.zip"}}}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  testutil::LogCapture log;
  const std::string maps = dir() + "/out/maps";
  fs::create_directories(maps);
  EXPECT_EQ(c.device.download_file((maps + "/m").c_str(), QZ_STRING_LOCATION_MAP_FILE, 0), QZ_SUCCESS);
  std::vector<std::string> inside;
  for (const auto& e : fs::recursive_directory_iterator(dir() + "/out")) inside.push_back(e.path().string());
  std::sort(inside.begin(), inside.end());
  // Only the folder, the extracted grid.yaml and the downloaded m.bin may exist under out.
  EXPECT_EQ(inside, (std::vector<std::string>{maps, maps + "/grid.yaml", maps + "/m.bin"}));
  EXPECT_FALSE(fs::exists(dir() + "/evil.txt"));
  EXPECT_FALSE(fs::exists(dir() + "/evil2.txt"));
  EXPECT_FALSE(fs::exists(dir() + "/out/evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/camlink_abs_evil.txt"));
  // One error line for each of the four refused entries; grid.yaml is the only one written.
  EXPECT_EQ(log.Count('E', " zip_extract refused entry outside the folder:"), 4);
}

// ---- the JSON texts -------------------------------------------------------------------------

TEST_F(GigeFiles, LongTextsGoOverTheFileChannel) {
  // Type 22 serves a 4000-character text, too long for one memory read.
  OpenedCamera c(R"({"files": {"texts": {"22": {"text": ")" + std::string(4000, 'c') + R"("}}}})");
  ASSERT_TRUE(c.opened) << c.camera.output();
  // The 6 characters before and the 2 after the f run make 8, so 1465 f's give 1473 bytes.
  std::string filter = "{\"a\":\"" + std::string(1473 - 8, 'f') + "\"}";
  ASSERT_EQ(filter.size(), 1473u);
  // At 1473 bytes the text goes over the file channel as type 20. At 1472, next, it is a single
  // memory write and no further upload.
  EXPECT_TRUE(c.device.operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, filter, false));
  EXPECT_EQ(EventsWith(c.camera, "file_uploaded", {"\"file_type\": 20", "\"length\": 1473,"}).size(), 1u);
  std::string shorter = filter.substr(0, 1472);
  const size_t writes = c.camera.Events("memory_written").size();
  EXPECT_TRUE(c.device.operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, shorter, false));
  const auto written = c.camera.Events("memory_written");
  ASSERT_EQ(written.size(), writes + 1);
  EXPECT_NE(written.back().find("\"length\": 1472,"), std::string::npos) << written.back();
  EXPECT_EQ(EventsWith(c.camera, "file_uploaded").size(), 1u);
  std::string back;
  EXPECT_TRUE(c.device.operate_file_from_devmem(SQAPI::reg::FILTER_MEM_ADDR, back, true));
  EXPECT_EQ(back, shorter);

  std::string capability;
  // The memory read is refused once, after which the text is downloaded as type 22.
  EXPECT_TRUE(c.device.operate_file_from_devmem(SQAPI::reg::CAPABILITY_ADDR, capability, true));
  EXPECT_EQ(capability.size(), 4000u);
  EXPECT_EQ(c.camera.Events("read_refused").size(), 1u);
  EXPECT_EQ(c.camera.WaitEvents("file_downloaded", 1).size(), 1u);
  EXPECT_EQ(EventsWith(c.camera, "file_downloaded", {"\"file_type\": 22"}).size(), 1u);
  // The download goes through tmp.json in the working folder, which holds the text afterwards and
  // is the only file left.
  EXPECT_EQ(testutil::ReadFile("tmp.json"), capability);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"tmp.json"}));
}

TEST_F(GigeFiles, TwoDevicesReadTheirOwnTextsAtOnce) {
  // Given as files: a text this long does not fit on a command line.
  const auto scenario = [&](char c) {
    const std::string path = dir() + "/scenario_" + c + ".json";
    // The text is written to a file the camera is then given, with 512-byte chunks, so each
    // 200000-character transfer takes many reads.
    WriteBytes(path, R"({"files": {"chunk": 512, "texts": {"22": {"text": ")" + std::string(200000, c) + R"("}}}})");
    return path;
  };
  OpenedCamera a(scenario('a'));
  OpenedCamera b(scenario('b'));
  ASSERT_TRUE(a.opened && b.opened);
  std::string text_a, text_b;
  bool ok_a = false, ok_b = false;
  // Both reads run at once over separate cameras, and each must return only its own text.
  std::thread ta([&] { ok_a = a.device.operate_file_from_devmem(SQAPI::reg::CAPABILITY_ADDR, text_a, true); });
  std::thread tb([&] { ok_b = b.device.operate_file_from_devmem(SQAPI::reg::CAPABILITY_ADDR, text_b, true); });
  ta.join();
  tb.join();
  EXPECT_TRUE(ok_a && ok_b);
  EXPECT_EQ(text_a, std::string(200000, 'a'));
  EXPECT_EQ(text_b, std::string(200000, 'b'));
  const std::string left = testutil::ReadFile("tmp.json");
  // Both transfers use the same tmp.json in the working folder, yet the file holds one whole text,
  // never a mix.
  EXPECT_TRUE(left == text_a || left == text_b);  // a whole text, whichever finished last
}

}  // namespace
