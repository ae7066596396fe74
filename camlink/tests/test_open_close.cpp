#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "device_manager.h"
#include "fake_interface.h"
#include "last_error.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

using SQAPI::DeviceInfo;
using testutil::FakeInterface;

// A fake device that opens with a chosen result and reports the list record as its own.
class OpenableFake : public FakeInterface {
 public:
  // opens counts OpenDevice calls across every fake the factory makes; opened starts false, so
  // GetDeviceInfo fails until an open succeeds.
  OpenableFake(int result, int* opens) : result_(result), opens_(opens) { opened = false; }
  QZ_STATE OpenDevice(std::string& ip, int& port, QZ_DEVICE_TYPE& type, std::string& local_ip, bool,
                      int privilege) override {
    ++*opens_;
    privilege_seen = privilege;
    // Only success and the load warning open the fake; any other result sets the last error and
    // leaves it unopened.
    if (result_ != QZ_SUCCESS && result_ != QZ_W_LOAD_DATAFUSELIB_ERROR) {
      SetLastError("fake open failed");
      return static_cast<QZ_STATE>(result_);
    }
    opened = true;
    info_.remoteip = ip;
    info_.port = port;
    info_.device_type = type;
    info_.localip = local_ip;
    // Derived the same way SetUp keys the list, so the handle handed out matches the listed entry.
    info_.handle = handle_for_ip(ip);
    info_.firmware_ver = "fw1";
    device_type_ = type;
    device_name_ = info_.GetDeviceName();
    return static_cast<QZ_STATE>(result_);
  }
  bool GetDeviceInfo(DeviceInfo& info) override {
    if (!opened) return false;
    info = info_;
    return true;
  }
  static uint64_t handle_for_ip(const std::string& ip) { return 0x100000 + static_cast<uint64_t>(ip.back()); }
  // Stays -1 until an open records the privilege it was given.
  int privilege_seen = -1;

 private:
  int result_;
  int* opens_;
  DeviceInfo info_;
};

class OpenCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the log output at dir_, where Log reads back qz_camera.log.
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
    SqSetPtpEnable(false);  // masters are created but never started: nothing goes on the wire
    auto& mgr = SQAPI::GetDeviceManager();
    // Each interface the manager asks for is a new OpenableFake sharing open_result_ and opens_;
    // last_ and last_type_ keep the latest one for the checks.
    mgr.SetInterfaceFactory([this](int type) {
      last_type_ = type;
      auto fake = std::make_shared<OpenableFake>(open_result_, &opens_);
      last_ = fake;
      return fake;
    });
    std::map<uint64_t, DeviceInfo> list;
    for (int i = 0; i < 3; ++i) {
      DeviceInfo d;
      d.remoteip = "192.0.2." + std::to_string(11 + i);
      d.port = 3956;
      d.device_type = i == 2 ? 1002 : 2003;
      d.localip = "192.0.2.1";
      d.serial_number = "SN" + std::to_string(i);
      d.cameraid = "0123456789ABCDE" + std::to_string(i);
      d.handle = OpenableFake::handle_for_ip(d.remoteip);
      list[d.handle] = d;
    }
    mgr.SetDeviceList(list);
  }
  std::string Log() const { return testutil::ReadFile(dir_.path() + "/qz_camera.log"); }

  testutil::TempDir dir_;
  int open_result_ = QZ_SUCCESS;
  int opens_ = 0;
  int last_type_ = 0;
  std::shared_ptr<OpenableFake> last_;
};

TEST_F(OpenCloseTest, OpensByIndexAddressSerialAndId) {
  // Mode 0 indexes the list from 0, so "1" picks .12. Mode 1 matches the address and keeps the
  // listed port. Mode 2 matches the serial. Mode 3 picks device 0 from the first eight and last
  // four characters of its id.
  const struct {
    QZ_OPEN_MODE mode;
    const char* param;
    const char* ip;
  } cases[] = {{0, "1", "192.0.2.12:3956"},
               {1, "192.0.2.11:9999", "192.0.2.11:3956"},  // the port of param is ignored
               {2, "SN1", "192.0.2.12:3956"},
               {3, "01234567CDE0", "192.0.2.11:3956"}};
  for (const auto& c : cases) {
    SqHandle handle = 0;
    QzDeviceInfo info;
    ASSERT_EQ(SqOpenDevice(c.mode, c.param, &handle, &info), QZ_SUCCESS) << c.param;
    EXPECT_STREQ(info.ip, c.ip) << c.param;
    EXPECT_EQ(handle, info.handle);
    EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
  }
}

TEST_F(OpenCloseTest, UnmatchedParamAndNullArguments) {
  SqHandle handle = 0;
  QzDeviceInfo info;
  // Index 3 is one past the three listed devices and -1 is below them; both fail and name the
  // parameter in the last error.
  for (const char* p : {"3", "-1"}) {
    EXPECT_EQ(SqOpenDevice(0, p, &handle, &info), QZ_E_INPUT_ILLEGAL);
    EXPECT_EQ(SQAPI::GetGlobalLastError(), std::string("Not Found Matched Device ") + p);
  }
  // Mode 7 lies outside the modes used above.
  EXPECT_EQ(SqOpenDevice(7, "x", &handle, &info), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SqOpenDevice(0, nullptr, &handle, &info), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "input param illegal");
  // The underscored variant answers a null parameter with QZ_ERROR rather than QZ_E_INPUT_ILLEGAL.
  EXPECT_EQ(SqOpenDevice_(nullptr, 0, &handle, &info), QZ_ERROR);
  // None of the refused calls reached a fake's OpenDevice.
  EXPECT_EQ(opens_, 0);
}

TEST_F(OpenCloseTest, AlreadyOpenDeviceIsNotOpenedAgain) {
  SqHandle h1 = 0, h2 = 0;
  QzDeviceInfo info;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &h1, &info), QZ_SUCCESS);
  // The second open finds the device already open and hands out the same handle without calling
  // OpenDevice again.
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &h2, &info), QZ_SUCCESS);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(opens_, 1);
  EXPECT_NE(Log().find("success, device has opened before"), std::string::npos);
  EXPECT_EQ(SqCloseDevice(h1), QZ_SUCCESS);
  // A second close still returns success and only logs that the handle is not found.
  EXPECT_EQ(SqCloseDevice(h1), QZ_SUCCESS);
  EXPECT_NE(Log().find(" not find this uniqueid:"), std::string::npos);
}

TEST_F(OpenCloseTest, WarningResultStillHandsOutTheHandle) {
  open_result_ = QZ_W_LOAD_DATAFUSELIB_ERROR;
  SqHandle handle = 0;
  QzDeviceInfo info;
  // info is zeroed, so the firmware check passes only if the open filled it in.
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(SqOpenDevice(1, "192.0.2.11", &handle, &info), QZ_W_LOAD_DATAFUSELIB_ERROR);
  EXPECT_EQ(handle, OpenableFake::handle_for_ip("192.0.2.11"));
  EXPECT_STREQ(info.firmware_ver, "fw1");
  // Despite the warning result, the device is in the table.
  EXPECT_EQ(SqStopStream(handle), QZ_SUCCESS);  // the handle is usable
  SqCloseDevice(handle);
}

TEST_F(OpenCloseTest, FailedOpenLeavesNothingAndRefusedTypeSaysWhy) {
  open_result_ = QZ_E_DEVICE_INIT_FAILED;
  SqHandle handle = 0;
  QzDeviceInfo info;
  EXPECT_EQ(SqOpenDevice(1, "192.0.2.11", &handle, &info), QZ_E_DEVICE_INIT_FAILED);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "fake open failed");
  EXPECT_NE(Log().find(" failed, ip:192.0.2.11, port:3956, type:2003 device version: ret: QZ_E_DEVICE_INIT_FAILED"),
            std::string::npos);
  // The failed open left no entry, so its handle is unknown.
  EXPECT_EQ(SqStopStream(OpenableFake::handle_for_ip("192.0.2.11")), QZ_E_DEVICE_NOT_FOUND);

  opens_ = 0;
  // Type 1002 is refused before any interface is opened, so opens_ stays 0.
  EXPECT_EQ(SqOpenDevice(2, "SN2", &handle, &info), QZ_ERROR);  // type 1002
  EXPECT_EQ(opens_, 0);
  EXPECT_EQ(SQAPI::GetGlobalLastError(), "device type 1002 not supported");
}

TEST_F(OpenCloseTest, PrivilegeReachesLaterOpens) {
  int one = 1;
  // Handle 0 with QzSetPrivilege sets the privilege that later opens pass to OpenDevice.
  SqSpecialControl(0, "QzSetPrivilege", &one);
  SqHandle handle = 0;
  QzDeviceInfo info;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.12", &handle, &info), QZ_SUCCESS);
  EXPECT_EQ(last_->privilege_seen, 1);
  SqCloseDevice(handle);
}

TEST_F(OpenCloseTest, LoopbackParamOpensTheLocalLoopDevice) {
  SqHandle handle = 0;
  QzDeviceInfo info;
  EXPECT_EQ(SqOpenDevice(2, "x127.0.0.10", &handle, &info), QZ_SUCCESS);
  EXPECT_EQ(last_type_, 1005);
  EXPECT_STREQ(info.ip, "127.0.0.1:9800");
  EXPECT_EQ(SQAPI::GetDeviceManager().PtpOf(""), nullptr);  // no master for the loop device
  SqCloseDevice(handle);
}

TEST_F(OpenCloseTest, PtpMasterStopsWithTheLastDeviceOfItsAddress) {
  auto& mgr = SQAPI::GetDeviceManager();
  SqHandle h1 = 0, h2 = 0;
  QzDeviceInfo info;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &h1, &info), QZ_SUCCESS);
  auto master = mgr.PtpOf("192.0.2.1");
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.12", &h2, &info), QZ_SUCCESS);
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), master);  // shared
  SqCloseDevice(h1);
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), master) << "the other camera still uses it";
  SqCloseDevice(h2);
  // Closing the last device on that address removes the master.
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), nullptr);
}

// Two closes of one handle at once: the one that takes the interface out of the table closes it; the
// other finds nothing. The camera on the same local address keeps its PTP master.
TEST_F(OpenCloseTest, ConcurrentClosesOfOneHandleCloseItOnceAndKeepTheOtherCamerasMaster) {
  auto& mgr = SQAPI::GetDeviceManager();
  SqHandle h1 = 0, h2 = 0;
  QzDeviceInfo info;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &h1, &info), QZ_SUCCESS);
  std::shared_ptr<OpenableFake> first = last_;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.12", &h2, &info), QZ_SUCCESS);
  auto master = mgr.PtpOf("192.0.2.1");
  ASSERT_NE(master, nullptr);

  // The first close is held inside the fake until ReleaseClose, and WaitInClose returns once it is
  // there, so the second close overlaps it.
  first->HoldClose();
  std::thread closer([&] { EXPECT_EQ(SqCloseDevice(h1), QZ_SUCCESS); });
  first->WaitInClose();
  EXPECT_EQ(SqCloseDevice(h1), QZ_SUCCESS);  // while the first close runs
  first->ReleaseClose();
  closer.join();
  // Only one of the two closes reached the interface.
  EXPECT_EQ(first->closes, 1);
  EXPECT_NE(Log().find(" not find this uniqueid:" + std::to_string(h1)), std::string::npos);
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), master) << "the other camera still uses it";
  // The double close left h2's interface open and usable.
  EXPECT_EQ(SqStopStream(h2), QZ_SUCCESS);
  SqCloseDevice(h2);
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), nullptr);
}

// An interface that is still in the table but closed is reopened in place: it stays one user of the
// master, so the master stops with its close.
TEST_F(OpenCloseTest, ReopenInPlaceStaysOnePtpUser) {
  auto& mgr = SQAPI::GetDeviceManager();
  SqHandle handle = 0;
  QzDeviceInfo info;
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &handle, &info), QZ_SUCCESS);
  // Marks the fake closed without a close call, so the next open finds it in the table but not
  // open.
  last_->opened = false;  // the interface closed itself
  ASSERT_EQ(SqOpenDevice(1, "192.0.2.11", &handle, &info), QZ_SUCCESS);
  // OpenDevice ran once for each SqOpenDevice call.
  EXPECT_EQ(opens_, 2);
  EXPECT_NE(Log().find("Find device, reopen it ok"), std::string::npos);
  ASSERT_NE(mgr.PtpOf("192.0.2.1"), nullptr);
  SqCloseDevice(handle);
  EXPECT_EQ(mgr.PtpOf("192.0.2.1"), nullptr);
}

TEST_F(OpenCloseTest, DeviceListArgumentsAndLoopSeries) {
  // list and count start with values no result would give, so the test can see both reset.
  QzDeviceInfo* list = reinterpret_cast<QzDeviceInfo*>(0x1);
  int count = 9;
  // The third argument 5 selects the loop series, which searches for nothing and returns an empty
  // list.
  EXPECT_EQ(SqGetDeviceList(&list, &count, 5), QZ_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_NE(Log().find("search local loop device, do noting in SqGetDeviceList"), std::string::npos);
  // A null list pointer is refused even with a valid count pointer.
  EXPECT_EQ(SqGetDeviceList(nullptr, &count), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("devlist or devnum is null, input param illegal"), std::string::npos);
}

TEST_F(OpenCloseTest, CameraIpArgumentChecks) {
  EXPECT_EQ(SqSetCameraIp(1, nullptr, nullptr, nullptr), QZ_E_INPUT_ILLEGAL);
  // An octet of 1000 makes the address invalid.
  EXPECT_EQ(SqSetCameraIp(1, "192.168.100.1000", nullptr, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find(" ip illegal when SqSetCameraIp"), std::string::npos);
  EXPECT_EQ(SqSetCameraIp(1, "192.0.2.50", "255.0.255.0", nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find("netmask not valid, input netmask:255.0.255.0 qz_ret: QZ_E_INPUT_ILLEGAL"), std::string::npos);
  // A string without dots is not taken as an address.
  EXPECT_EQ(SqSetCameraIp(1, "19216801", nullptr, nullptr), QZ_E_INPUT_ILLEGAL);
  // The gateway is checked as well; 300 is beyond the octet range.
  EXPECT_EQ(SqSetCameraIp(1, "192.0.2.50", "255.255.255.0", "300.1.1.1"), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find(" BroadCastForceIp failed, getway param illegal"), std::string::npos);
  // SqSetCameraProp refuses a null address.
  EXPECT_EQ(SqSetCameraProp(1, nullptr, nullptr, false), QZ_E_INPUT_ILLEGAL);
}

TEST_F(OpenCloseTest, OpenCameraOfFixedAddressTypeIsRefused) {
  auto fake = std::make_shared<FakeInterface>();
  // Puts an open interface at handle 42 directly, without SqOpenDevice.
  SQAPI::GetDeviceManager().AddOpenInterface(42, fake);
  // With type 1001, SqSetCameraIp refuses to set the address and returns QZ_ERROR.
  fake->set_type(1001);
  EXPECT_EQ(SqSetCameraIp(42, "192.0.2.50", nullptr, nullptr), QZ_ERROR);
  SqCloseDevice(42);
}

}  // namespace
