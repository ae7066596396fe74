// A DeviceGige opened against an emulated camera of a given scenario, in a working folder of the test's
// own (the file transfers leave "./data/" and "./tmp.json" there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device_gige.h"
#include "gige_emulator_fixture.h"
#include "log_test_util.h"

namespace testutil {

// Events of one kind that hold every given text.
inline std::vector<std::string> EventsWith(const EmulatedCamera& camera, const std::string& name,
                                           const std::vector<std::string>& texts = {}) {
  return camera.Events(name, [&](const std::string& e) {
    for (const std::string& t : texts) {
      if (e.find(t) == std::string::npos) return false;
    }
    return true;
  });
}

// The text of a string field of an event ("name": "value").
inline std::string EventField(const std::string& event, const std::string& name) {
  const std::string key = "\"" + name + "\": \"";
  const size_t at = event.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  return event.substr(start, event.find('"', start) - start);
}

// An emulated camera and a device object opened on it from a local loopback address of its own.
struct OpenedCamera {
  explicit OpenedCamera(const std::string& scenario) : camera(scenario), device(0, 0) {
    local = FreeLoopbackAddress();
    if (!camera.ready()) return;
    int port = kGvcpPort;
    opened = device.open(camera.ip(), port, local) == QZ_SUCCESS;
  }
  EmulatedCamera camera;
  SQAPI::DeviceGige device;
  std::string local;
  bool opened = false;
};

// Runs each test in a fresh working folder.
class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }
  const std::string& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

}  // namespace testutil
