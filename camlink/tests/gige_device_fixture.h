// A DeviceGige whose control channel is aimed at a scripted camera of its own on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "device_gige.h"
#include "device_gige_test_access.h"
#include "gvcp_fake_peer.h"

namespace testutil {

class GigeDeviceTest : public ::testing::Test {
 protected:
  GigeDeviceTest() : device(0, 0) {}
  void SetUp() override {
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(SQAPI::DeviceGigeTestAccess::Connect(device, peer.ip(), GvcpFakePeer::kPort));
  }

  GvcpFakePeer peer;
  SQAPI::DeviceGige device;
};

inline int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace testutil
