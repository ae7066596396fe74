// IMU, MSOP and laser data of SQAPI::DeviceGige against the camera emulator: the IMU registers and the
// conversion of its samples, the MSOP datagrams and their stop, and laser scans with their
// acknowledgements, pieces and refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gige_emulator_fixture.h"
#include "log_capture.h"

namespace {

using namespace std::chrono_literals;
using Access = SQAPI::DeviceGigeTestAccess;
using testutil::EmulatedCamera;

// Records handed to a callback, kept in order.
template <typename Record>
class Collected {
 public:
  static void Take(Record* r, void* user) {
    auto* self = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->records_.push_back(*r);
    self->cv_.notify_all();
  }
  bool Wait(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return records_.size() >= n; });
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
  }
  Record last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.back();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Record> records_;
};

std::string AddressField(uint32_t address) {
  char where[32];
  std::snprintf(where, sizeof where, "\"address\": \"0x%08X\"", address);
  return where;
}

class GigeSideData : public ::testing::Test {
 protected:
  void Camera(const std::string& scenario) {
    camera = std::make_unique<EmulatedCamera>(scenario);
    ASSERT_TRUE(camera->ready()) << camera->output();
  }
  void Open() {
    device = std::make_unique<SQAPI::DeviceGige>(0, 0);
    int port = 3956;
    ASSERT_EQ(device->open(camera->ip(), port, "127.0.0.1"), QZ_SUCCESS);
    name = Access::Info(*device).GetDeviceName(false);
  }
  // A device that only sends laser scans: open as far as the laser path looks.
  void AimForLaser() {
    device = std::make_unique<SQAPI::DeviceGige>(0, 0);
    Access::Info(*device).remoteip = camera->ip();
    Access::SetOpened(*device, true);
    name = Access::Info(*device).GetDeviceName(false);
  }
  // Register writes of the camera as (address, value) texts, in order, for the addresses given.
  std::vector<std::string> WritesTo(const std::vector<uint32_t>& addresses) {
    std::vector<std::string> found;
    for (const std::string& e : camera->Events("register_written")) {
      for (uint32_t a : addresses) {
        if (e.find(AddressField(a)) == std::string::npos) continue;
        const size_t v = e.find("\"value\": ");
        char text[48];
        std::snprintf(text, sizeof text, "0x%08X=%lu", a, std::strtoul(e.c_str() + v + 9, nullptr, 10));
        found.push_back(text);
      }
    }
    return found;
  }
  std::vector<int> LaserLengths() {
    std::vector<int> lengths;
    for (const std::string& e : camera->Events("laser_received")) {
      const size_t at = e.find("\"length\": ");
      lengths.push_back(std::atoi(e.c_str() + at + 10));
    }
    return lengths;
  }

  testutil::LogCapture log;
  std::unique_ptr<EmulatedCamera> camera;
  std::unique_ptr<SQAPI::DeviceGige> device;
  std::string name;
};

// start_imu_stream(0, 4): the four registers in order; counts of 0x4000 give 9.8 m/s2 and 17.45 rad/s;
// with xyz_coordinate_ 1 the axes turn; a second start writes nothing; the stop disables the camera.
TEST_F(GigeSideData, ImuStreamIsArmedAndItsSamplesConverted) {
  Camera(R"({"side_data": {"imu": {"counts": [16384, 8192, 4096, 16384, 0, -16384]}}})");
  Open();
  Collected<QzImuData> imu;
  device->set_imu_callback(&Collected<QzImuData>::Take, &imu);
  ASSERT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
  const std::vector<uint32_t> imu_registers = {0x10003100, 0x10003234, 0x10003238, 0x10003230};
  const std::vector<std::string> writes = WritesTo(imu_registers);
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0], "0x10003100=0");
  EXPECT_EQ(writes[1].substr(0, 11), "0x10003234=");
  EXPECT_NE(writes[1], "0x10003234=0");
  EXPECT_EQ(writes[2], "0x10003238=1");
  EXPECT_EQ(writes[3], "0x10003230=2130706433");  // 127.0.0.1

  ASSERT_TRUE(imu.Wait(1, 3s));
  QzImuData r = imu.last();
  EXPECT_EQ(r.state, 0);
  EXPECT_FLOAT_EQ(r.acc_x, 9.8000002f);
  EXPECT_FLOAT_EQ(r.acc_y, 4.9000001f);
  EXPECT_FLOAT_EQ(r.gyro_x, 17.453293f);
  EXPECT_FLOAT_EQ(r.gyro_z, -17.453293f);
  const uint8_t zeros[12] = {0};
  EXPECT_EQ(std::memcmp(r.reserved, zeros, sizeof zeros), 0);
  EXPECT_EQ(r.raw[0], 0x40);
  EXPECT_EQ(r.raw[1], 0x00);
  EXPECT_GT(r.host_timestamp, 0u);

  device->set_xyz_coordinate(1);
  const size_t seen = imu.size();
  ASSERT_TRUE(imu.Wait(seen + 2, 3s));
  r = imu.last();
  EXPECT_FLOAT_EQ(r.acc_x, 2.45f);
  EXPECT_FLOAT_EQ(r.acc_y, -9.8000002f);
  EXPECT_FLOAT_EQ(r.acc_z, -4.9000001f);
  EXPECT_FLOAT_EQ(r.gyro_x, -17.453293f);
  EXPECT_FLOAT_EQ(r.gyro_y, -17.453293f);

  EXPECT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
  EXPECT_TRUE(log.Has('I', " has start_imu_stream before"));
  EXPECT_EQ(WritesTo(imu_registers).size(), 4u);
  EXPECT_TRUE(device->stop_imu());
  EXPECT_EQ(WritesTo({0x10003238}).back(), "0x10003238=0");
  EXPECT_FALSE(device->is_imu_started());
  EXPECT_TRUE(device->stop_imu());
  EXPECT_EQ(WritesTo({0x10003238}).size(), 2u);
}

// Datagrams of 55 and 57 bytes are dropped and logged; no callback runs.
TEST_F(GigeSideData, ImuDatagramsOfAnotherLengthAreDropped) {
  for (int length : {55, 57}) {
    SCOPED_TRACE(length);
    Camera(R"({"side_data": {"imu": {"length": )" + std::to_string(length) + "}}}");
    Open();
    Collected<QzImuData> imu;
    device->set_imu_callback(&Collected<QzImuData>::Take, &imu);
    ASSERT_EQ(device->start_imu_stream(0, 4), QZ_SUCCESS);
    EXPECT_TRUE(log.WaitCount('D', "deal_imu_data " + name + "imu packet data length not correct ,len is " +
                                      std::to_string(length), 3, 3s));
    EXPECT_EQ(imu.size(), 0u);
    device->close();
  }
}

// MSOP: 976 bytes reach the callback unchanged, the stop disables the camera and closes the receiver;
// without a callback every datagram is dropped with the repeat-limited line; 975 bytes drop silently.
// One test owns port 21001 for its whole run.
TEST_F(GigeSideData, MsopDatagramsReachTheCallbackUntilTheStop) {
  Camera("");
  Open();
  Collected<MsopData> msop;
  device->set_msop_callback(&Collected<MsopData>::Take, &msop);
  ASSERT_EQ(device->start_msop_stream(), QZ_SUCCESS);
  EXPECT_EQ(WritesTo({0x10007078, 0x10007074}), (std::vector<std::string>{"0x10007078=21001", "0x10007074=1"}));
  ASSERT_TRUE(msop.Wait(3, 3s));
  const MsopData d = msop.last();
  for (size_t i = 1; i < sizeof d.data; ++i) ASSERT_EQ(d.data[i], static_cast<uint8_t>(d.data[0] + i)) << i;
  EXPECT_TRUE(device->stop_msop());
  EXPECT_EQ(WritesTo({0x10007074}).back(), "0x10007074=0");
  EXPECT_EQ(camera->WaitEvents("msop_stopped", 1).size(), 1u);

  device->set_msop_callback(nullptr, nullptr);
  log.Mark();
  ASSERT_EQ(device->start_msop_stream(), QZ_SUCCESS);
  const std::string line = "deal_msop_data " + name + "deal_msop_data packet data error";
  EXPECT_TRUE(log.WaitCount('D', line, 3, 3s));
  EXPECT_EQ(log.Count('E', line), 1);
  device->close();

  Camera(R"({"side_data": {"msop": {"length": 975}}})");
  Open();
  Collected<MsopData> short_msop;
  device->set_msop_callback(&Collected<MsopData>::Take, &short_msop);
  log.Mark();
  ASSERT_EQ(device->start_msop_stream(), QZ_SUCCESS);
  EXPECT_FALSE(short_msop.Wait(1, 500ms));
  EXPECT_EQ(log.Count('D', "deal_msop_data"), 0);
  EXPECT_TRUE(device->stop_msop());
}

// Scans to an acknowledging camera: the count computed and written back, the refusals before any
// datagram.
TEST_F(GigeSideData, LaserScansAndTheirRefusals) {
  Camera("");
  AimForLaser();
  std::vector<float> ranges(5, 1.5f);
  QzLaser scan{};
  scan.angle_min = -1.0f;
  scan.angle_max = 1.0f;
  scan.angle_increment = 0.5f;
  scan.range_count = 0;
  scan.ranges = ranges.data();
  ASSERT_EQ(device->send_laser_info(&scan, sizeof scan), QZ_SUCCESS);
  EXPECT_EQ(scan.range_count, 5.0f);
  camera->WaitEvents("laser_received", 2);
  EXPECT_EQ(LaserLengths(), (std::vector<int>{48, 20}));

  struct Case {
    const char* what;
    float increment;
    float count;
    bool ranges;
  };
  const Case refused[] = {
      {"step 0", 0.0f, 0.0f, true},
      {"negative step", -0.5f, 5.0f, true},
      {"count above 16384", 0.5f, 16385.0f, true},
      {"count not a number", 0.5f, std::numeric_limits<float>::quiet_NaN(), true},
      {"count infinite", 0.5f, std::numeric_limits<float>::infinity(), true},
      {"no ranges", 0.5f, 5.0f, false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    QzLaser bad = scan;
    bad.angle_increment = c.increment;
    bad.range_count = c.count;
    if (!c.ranges) bad.ranges = nullptr;
    EXPECT_EQ(device->send_laser_info(&bad, sizeof bad), QZ_E_INPUT_ILLEGAL);
  }
  EXPECT_EQ(device->send_laser_info(nullptr, 0), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(LaserLengths().size(), 2u);

  Access::SetOpened(*device, false);
  EXPECT_EQ(device->send_laser_info(&scan, sizeof scan), QZ_E_DEVICE_NOT_CONNECTED);
}

// 1081 ranges whose single datagram goes unanswered: sent again as 1472, 1472 and 1380 bytes.
TEST_F(GigeSideData, UnansweredRangesAreSentAgainInPieces) {
  Camera(R"({"side_data": {"laser": {"single": "silent"}}})");
  AimForLaser();
  std::vector<float> ranges(1081, 2.0f);
  QzLaser scan{};
  scan.angle_increment = 0.25f;
  scan.range_count = 1081;
  scan.ranges = ranges.data();
  EXPECT_EQ(device->send_laser_info(&scan, sizeof scan), QZ_SUCCESS);
  camera->WaitEvents("laser_received", 5);
  EXPECT_EQ(LaserLengths(), (std::vector<int>{48, 4324, 1472, 1472, 1380}));
}

// Acknowledgements shorter than 16 bytes, or with a status, fail the scan at its head.
TEST_F(GigeSideData, BadAcknowledgementsFailTheScan) {
  for (const char* scenario : {R"({"side_data": {"laser": {"reply_bytes": 8}}})",
                               R"({"side_data": {"laser": {"status": 1}}})"}) {
    SCOPED_TRACE(scenario);
    Camera(scenario);
    AimForLaser();
    std::vector<float> ranges(4, 1.0f);
    QzLaser scan{};
    scan.angle_increment = 0.5f;
    scan.range_count = 4;
    scan.ranges = ranges.data();
    log.Mark();
    EXPECT_EQ(device->send_laser_info(&scan, sizeof scan), QZ_E_NETWORK_ERROR);
    EXPECT_TRUE(log.Has('D', "send_laser_info " + name + " send laser head response error")) << log.Since();
    EXPECT_EQ(LaserLengths(), std::vector<int>{48});
  }
}

}  // namespace
