#include <gtest/gtest.h>

#include <map>
#include <string>

#include "device_manager.h"
#include "interface_varrik.h"
#include "last_error.h"
#include "log_test_util.h"
#include "qz_camera_api.h"

namespace {

constexpr const char* kNoErrorText = "Success, No Error Information";

TEST(SecondFamilyOpen, FailsWithATextThatSaysWhatFailed) {
  SQAPI::InterfaceVarrik iface;
  std::string ip = "192.0.2.3";
  std::string local = "192.0.2.1";
  int port = 8088;
  QZ_DEVICE_TYPE type = static_cast<QZ_DEVICE_TYPE>(5001);
  EXPECT_EQ(iface.OpenDevice(ip, port, type, local, false, 0), QZ_ERROR);
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_NE(iface.GetLastError(), kNoErrorText);
  EXPECT_NE(iface.GetLastError().find("Open error"), std::string::npos) << iface.GetLastError();
}

TEST(SecondFamilyOpen, ListedCameraLeavesTheFailureAsGlobalLastError) {
  testutil::TempDir dir;
  SqSetInfoOutput(0, false, dir.path().c_str(), 0);
  SqSetPtpEnable(false);
  auto& mgr = SQAPI::GetDeviceManager();
  mgr.SetInterfaceFactory({});  // the registry's own choice: the second-family interface for 5001
  SQAPI::DeviceInfo d;
  d.remoteip = "192.0.2.3";
  d.port = 8088;
  d.device_type = 5001;
  d.localip = "192.0.2.1";
  d.cameraid = "0123456789ABCDEF";
  d.handle = 7;
  mgr.SetDeviceList({{d.handle, d}});

  SqHandle handle = 0;
  QzDeviceInfo info;
  EXPECT_EQ(SqOpenDevice(1, "192.0.2.3:8088", &handle, &info), QZ_ERROR);
  const std::string err = SQAPI::GetGlobalLastError();
  EXPECT_NE(err, kNoErrorText);
  EXPECT_NE(err, "success, no error.");
  EXPECT_NE(err.find("Open error"), std::string::npos) << err;
}

}  // namespace
