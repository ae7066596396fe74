// Open and close of a second-family camera against the emulator: the greeting forms, the refused
// opens, the status reports, the device record and the state gate.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "varrik_fixture.h"

namespace {

using namespace std::chrono_literals;
using testutil::kVarrikIp;
using testutil::kVarrikName;
using testutil::StatusRecorder;
using testutil::VarrikEmulator;

// Wall-clock milliseconds since the epoch, for comparison with the time stamps the status callback
// records.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Elapsed milliseconds on the steady clock, which wall-clock changes cannot move, for the timing
// bounds of the timeout tests.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

class VarrikOpenTest : public testutil::VarrikTest {};

TEST_F(VarrikOpenTest, OpensReportsAndAnswersItsState) {
  VarrikEmulator camera;
  ASSERT_TRUE(camera.ready());
  StatusRecorder statuses;  // outlives the interface, which reports to it until it is gone
  SQAPI::InterfaceVarrik iface;
  // Before any open the interface already answers with its initial message, which differs in case
  // from the one after a successful open.
  EXPECT_EQ(iface.GetLastError(), "success, no error.");
  // Registering reports the current state at once, so 0 arrives before any open.
  iface.RegisterStatusCallback(&StatusRecorder::Callback, &statuses);
  EXPECT_EQ(statuses.codes(), std::vector<int>{0});

  ASSERT_EQ(Open(iface), QZ_SUCCESS);
  // The fixture's Open sets last_port_; 8088 is also the port the device record reports later.
  EXPECT_EQ(last_port_, 8088);
  ASSERT_EQ(statuses.codes(), (std::vector<int>{0, 1}));
  // The second status must carry wall-clock milliseconds within one second of now.
  EXPECT_NEAR(static_cast<double>(statuses.times()[1]), static_cast<double>(NowMs()), 1000.0);
  EXPECT_TRUE(log_.Has('W', std::string(kVarrikName) + " Device Connected "));
  EXPECT_TRUE(log_.Has('W', std::string(kVarrikName) + " Init Done "));
  EXPECT_TRUE(iface.IsOpened());
  EXPECT_TRUE(iface.IsStarted());
  EXPECT_EQ(iface.GetLastError(), "Success, No Error Information");
  EXPECT_EQ(iface.device_name(), kVarrikName);
  EXPECT_EQ(iface.GetDeviceType(), 5001);
}

TEST_F(VarrikOpenTest, MalformedAddressesAreRefusedWithoutAConnection) {
  VarrikEmulator camera;
  ASSERT_TRUE(camera.ready());
  // Each address fails the format check in its own way: an octet over 255, only three octets, an
  // empty octet, a leading space, a letter.
  for (const char* ip : {"192.168.1.256", "192.168.1", "1..2.3", " 1.2.3.4", "1.2.3.a"}) {
    SCOPED_TRACE(ip);
    SQAPI::InterfaceVarrik iface;
    // Mark limits log_.Has to lines written from here, so each address must log its own format
    // error.
    log_.Mark();
    EXPECT_EQ(Open(iface, ip), QZ_E_INPUT_ILLEGAL);
    EXPECT_TRUE(log_.Has('E', "Device: Open error, IP Format Error"));
    EXPECT_FALSE(iface.IsOpened());
  }
  // All refusals happen before any connect, so the emulator never saw a channel.
  EXPECT_EQ(camera.Count("channel_connected"), 0u);
}

TEST_F(VarrikOpenTest, AHeldCameraRefusesWithoutAStatus) {
  // A greeting of "1" is a camera held by another client: the open ends with a permission error
  // and no status beyond the initial 0.
  VarrikEmulator camera(R"({"varrik": {"greeting": "1"}})");
  ASSERT_TRUE(camera.ready());
  StatusRecorder statuses;
  SQAPI::InterfaceVarrik iface;
  iface.RegisterStatusCallback(&StatusRecorder::Callback, &statuses);
  EXPECT_EQ(Open(iface), QZ_E_CTRL_PERMISS_ERROR);
  EXPECT_EQ(iface.GetLastError(), "Device Has Been Connected by Other Client");
  EXPECT_EQ(statuses.codes(), std::vector<int>{0});
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_FALSE(iface.IsStarted());
}

TEST_F(VarrikOpenTest, ACameraThatSaysNothingTimesOutAndGetsTheGoodbye) {
  VarrikEmulator camera(R"({"varrik": {"greeting": null}})");
  ASSERT_TRUE(camera.ready());
  SQAPI::InterfaceVarrik iface;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(iface), QZ_E_NETWORK_ERROR);
  const int64_t took = MsSince(start);
  // The window of 1400 to 2200 ms brackets the greeting timeout, and the error text ends with the
  // measured time in ms.
  EXPECT_GE(took, 1400);
  EXPECT_LE(took, 2200);
  EXPECT_TRUE(std::regex_match(iface.GetLastError(), std::regex(R"(^Recv State:  errno\[10060\] TIME OUT \d+ms$)")))
      << iface.GetLastError();
  ASSERT_TRUE(camera.Wait("channel_closed"));
  // Even after the timeout the host sends "3a" before closing, and it is the only chunk the camera
  // got.
  EXPECT_EQ(camera.Received(), std::vector<std::string>{"3a"});
  EXPECT_FALSE(iface.IsOpened());
}

TEST_F(VarrikOpenTest, AnotherGreetingFailsTheOpenWithIt) {
  VarrikEmulator camera(R"({"varrik": {"greeting": "hello"}})");
  ASSERT_TRUE(camera.ready());
  StatusRecorder statuses;
  SQAPI::InterfaceVarrik iface;
  iface.RegisterStatusCallback(&StatusRecorder::Callback, &statuses);
  EXPECT_EQ(Open(iface), QZ_E_DEVICE_INIT_FAILED);
  EXPECT_EQ(iface.GetLastError(), "hello");
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_EQ(statuses.codes(), std::vector<int>{0});
  ASSERT_TRUE(camera.Wait("channel_closed"));
  // The set-up runs before the greeting is judged; the goodbye ends the connection.
  ASSERT_TRUE(camera.Wait("clock_set"));
  // The host's chunks are joined because the last one may also carry the clock block, so only the
  // final two hex digits are checked.
  std::string received;
  for (const std::string& chunk : camera.Received()) received += chunk;  // the clock block may carry it
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received.substr(received.size() - 2), "3a");
  // The emulator records whether the channel ended with the goodbye.
  EXPECT_NE(camera.camera().Events("channel_closed")[0].find("\"goodbye\": true"), std::string::npos);
}

TEST_F(VarrikOpenTest, ACloseInsteadOfAGreetingIsANetworkError) {
  VarrikEmulator camera(R"({"varrik": {"greeting_close": true}})");
  ASSERT_TRUE(camera.ready());
  SQAPI::InterfaceVarrik iface;
  EXPECT_EQ(Open(iface), QZ_E_NETWORK_ERROR);
  // A close from the camera in place of a greeting becomes a network error with the text "Server
  // Closed. ".
  EXPECT_EQ(iface.GetLastError(), "Server Closed. ");
}

TEST_F(VarrikOpenTest, UnansweredConnectTimesOut) {
  // SYNs to 127.0.0.9 are dropped in this namespace only.
  ASSERT_TRUE(testutil::Shell("nft add table ip varrik_test && nft add chain ip varrik_test out "
                              "'{ type filter hook output priority 0; }' && nft add rule ip varrik_test out "
                              "ip daddr 127.0.0.9 tcp flags syn drop"));
  SQAPI::InterfaceVarrik iface;
  const auto start = std::chrono::steady_clock::now();
  // With SYNs dropped the connect gets no answer and ends within 900 to 1600 ms as QZ_E_TIME_OUT,
  // not as a network error.
  EXPECT_EQ(Open(iface, "127.0.0.9"), QZ_E_TIME_OUT);
  const int64_t took = MsSince(start);
  EXPECT_GE(took, 900);
  EXPECT_LE(took, 1600);
  EXPECT_EQ(iface.GetLastError(), "Connect Time Out");
  EXPECT_FALSE(iface.IsOpened());
}

TEST_F(VarrikOpenTest, RefusedConnectIsANetworkError) {
  SQAPI::InterfaceVarrik iface;
  EXPECT_EQ(Open(iface, "127.0.0.9"), QZ_E_NETWORK_ERROR);
  EXPECT_EQ(iface.GetLastError().rfind("Connect: ", 0), 0u) << iface.GetLastError();
  EXPECT_NE(iface.GetLastError().find("errno[111]"), std::string::npos) << iface.GetLastError();
}

TEST_F(VarrikOpenTest, GateRecordAndClose) {
  VarrikEmulator camera;
  ASSERT_TRUE(camera.ready());
  StatusRecorder statuses;
  SQAPI::InterfaceVarrik iface;
  // check on an interface that was never opened returns QZ_E_DEVICE_NOT_FOUND and sets "Not
  // Connected.".
  EXPECT_EQ(iface.check(0, true), QZ_E_DEVICE_NOT_FOUND);
  EXPECT_EQ(iface.GetLastError(), "Not Connected.");

  ASSERT_EQ(Open(iface), QZ_SUCCESS);
  // After MarkSetup, Received and Sent hold only what the close exchanges, as the checks below
  // show.
  ASSERT_TRUE(camera.MarkSetup());
  iface.RegisterStatusCallback(&StatusRecorder::Callback, &statuses);
  // Registered after the set-up, the callback's first report is state 2.
  EXPECT_EQ(statuses.codes(), std::vector<int>{2});
  EXPECT_EQ(iface.check(0, true), QZ_SUCCESS);
  const uint64_t handle = 0xA0B1C2D3E4F5u;
  // The camera id, MAC and handle come from this call; the addresses, port and type come from the
  // open connection.
  iface.SetDiscoveryInfo("VR000000123", "a0:b1:c2:d3:e4:f5", &handle);
  SQAPI::DeviceInfo info;
  ASSERT_TRUE(iface.GetDeviceInfo(info));
  EXPECT_EQ(info.cameraid, "VR000000123");
  EXPECT_EQ(info.mac, "a0:b1:c2:d3:e4:f5");
  EXPECT_EQ(info.handle, handle);
  EXPECT_EQ(info.remoteip, kVarrikIp);
  EXPECT_EQ(info.port, 8088);
  EXPECT_EQ(info.device_type, 5001);
  EXPECT_EQ(info.localip, "127.0.0.1");

  iface.Close();
  // Close steps the state down through 1 to 0.
  EXPECT_EQ(statuses.codes(), (std::vector<int>{2, 1, 0}));
  ASSERT_TRUE(camera.Wait("channel_closed"));
  // The close sends "39" and then the goodbye "3a", and the camera answers only the first.
  EXPECT_EQ(camera.Received(), (std::vector<std::string>{"39", "3a"}));
  EXPECT_EQ(camera.Sent(), (std::vector<std::string>{"30"}));  // the stop's ack
  EXPECT_FALSE(iface.IsOpened());
  EXPECT_FALSE(iface.IsStarted());
  // A second Close reports nothing more, so the status list stays at three.
  iface.Close();
  EXPECT_EQ(statuses.codes().size(), 3u);
  EXPECT_FALSE(iface.GetDeviceInfo(info));
  // After the close the record is refused, and the error names the method and the device.
  EXPECT_EQ(iface.GetLastError(), std::string("GetDeviceInfo") + kVarrikName + " dev not open!!");
  // No chunk in the whole sequence was malformed for the emulator.
  EXPECT_EQ(camera.Count("channel_bad_chunk"), 0u);
}

TEST_F(VarrikOpenTest, OpensAgainAfterAClose) {
  VarrikEmulator camera;
  ASSERT_TRUE(camera.ready());
  SQAPI::InterfaceVarrik iface;
  // Three rounds on one interface object show that Close leaves it ready to open again.
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Open(iface), QZ_SUCCESS) << i;
    iface.Close();
    // The camera serves the next client once it has seen this one go.
    ASSERT_TRUE(camera.Wait("channel_closed", i + 1));
  }
  // Each round made a new connection.
  EXPECT_EQ(camera.Count("channel_connected"), 3u);
}

}  // namespace
