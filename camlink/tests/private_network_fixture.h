// The fixture base of the tests that run against emulated cameras on a private test network: the test
// process enters a network namespace of its own once per suite, each test makes its camera namespace
// (TestNetwork) and starts the emulator in it. Base is ::testing::Test or a TestWithParam<>.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_network.h"

namespace testutil {

template <typename Base = ::testing::Test>
class PrivateNetworkTest : public Base {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    // Before the SDK starts any thread: every socket it opens stays in this namespace.
    ASSERT_TRUE(EnterPrivateNetwork(error)) << error;
  }
  // Ends the emulators before their namespace goes.
  void TearDown() override {
    emulators_.clear();
    net_.reset();
  }

  // The host at host_ip/24, the camera namespace at camera_ip/24. Call it under ASSERT_NO_FATAL_FAILURE.
  void MakeNetwork(const std::string& host_ip, const std::string& camera_ip) {
    net_ = std::make_unique<TestNetwork>(NetworkSide{host_ip, 24, ""}, NetworkSide{camera_ip, 24, ""});
    ASSERT_TRUE(net_->ok()) << net_->error();
  }
  // One more address on the camera's end.
  void AddCameraAddress(const std::string& ip) {
    ASSERT_TRUE(Shell(net_->InCamera("ip addr add " + ip + "/24 dev " + net_->camera_if())));
  }
  // Starts the emulator with these options in the camera namespace and waits until it listens; the
  // fixture keeps it until TearDown. nullptr (and a failure) when it does not start.
  ChildProcess* StartEmulator(const std::vector<std::string>& options) {
    using namespace std::chrono_literals;
    std::vector<std::string> argv{"ip", "netns", "exec", net_->camera_ns(), "python3", CAMERA_EMULATOR, "--netns-ok"};
    argv.insert(argv.end(), options.begin(), options.end());
    emulators_.push_back(std::make_unique<ChildProcess>(argv));
    if (emulators_.back()->WaitForText("READY", 30s)) return emulators_.back().get();
    ADD_FAILURE() << "the emulator did not start: " << emulators_.back()->AllText();
    return nullptr;
  }

  std::unique_ptr<TestNetwork> net_;
  std::vector<std::unique_ptr<ChildProcess>> emulators_;
};

}  // namespace testutil
