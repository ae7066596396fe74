// The camera network of the window tests against the emulator: host 198.51.100.1, camera
// 198.51.100.10 in a namespace of its own, the emulator there with a scenario and an event log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_network.h"

// Makes the network and starts the emulator on it; a fatal failure when either does not come up.
inline void StartCameraNetwork(std::unique_ptr<testutil::TestNetwork>& net,
                               std::unique_ptr<testutil::ChildProcess>& emulator, const std::string& camera_id,
                               const std::string& event_log, const std::string& scenario) {
  using namespace std::chrono_literals;
  net = std::make_unique<testutil::TestNetwork>(testutil::NetworkSide{"198.51.100.1", 24, ""},
                                                testutil::NetworkSide{"198.51.100.10", 24, ""});
  ASSERT_TRUE(net->ok()) << net->error();
  std::vector<std::string> argv{"ip", "netns", "exec", net->camera_ns(), "python3", CAMERA_EMULATOR,
                                "--netns-ok", "--broadcast", "--lifetime", "60", "--ip", "198.51.100.10",
                                "--camera-id", camera_id, "--event-log", event_log, "--scenario", scenario};
  emulator = std::make_unique<testutil::ChildProcess>(argv);
  ASSERT_TRUE(emulator->WaitForText("READY", 30s)) << "emulator did not start";
}
