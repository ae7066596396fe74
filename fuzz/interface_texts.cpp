// The texts an open reads from the camera's memory: the parameter and function capability texts and
// the filter text, through an interface opened on a scripted device. The input holds the texts one
// after another, each ended by a zero byte (a missing one stays empty).
#include <cstdint>
#include <string>
#include <vector>

#include "fake_device_gige.h"
#include "fuzz_support.h"
#include "gige_registers.h"
#include "interface_gige.h"
#include "intrinsics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  std::vector<std::string> texts(4);
  size_t field = 0;
  for (size_t i = 0; i < size && field < texts.size(); ++i) {
    if (data[i] == 0) {
      ++field;
    } else {
      texts[field].push_back(static_cast<char>(data[i]));
    }
  }
  testutil::FakeDeviceFactory factory;
  factory.script = [&](testutil::FakeDeviceGige& fake) {
    fake.memory[SQAPI::reg::CAPABILITY_ADDR] = texts[0];
    fake.memory[SQAPI::reg::FUNC_CAPABILITY_ADDR] = texts[1];
    fake.memory[SQAPI::reg::FILTER_MEM_ADDR] = texts[2];
    fake.memory[SQAPI::reg::CAMERA_CALIB_ORI_PARAM_REG] = texts[3];
  };
  SQAPI::InterfaceGige camera(factory.Make());
  int port = 3956;
  QZ_DEVICE_TYPE type = 0;
  std::string local = "127.0.0.1";
  std::string ip = "192.0.2.10";
  camera.OpenDevice(ip, port, type, local, false, 0);
  // A few reads of what the texts set.
  QzIntValueInfo i;
  QzFloatValueInfo f;
  bool b = false;
  for (int id : {1001, 1090, 1091, 1501, 1751, 3104}) {
    camera.GetIntValue(id, &i, true);
    camera.GetFloatValue(id, &f, true);
    camera.GetBoolValue(id, &b, true);
  }
  // The calibration text of the intrinsics.
  SQAPI::IntrinsicsArray tof, rgb;
  float imu[12] = {0};
  SQAPI::ApplyCalibrationText(texts[3], tof, rgb, imu);
  return 0;
}
