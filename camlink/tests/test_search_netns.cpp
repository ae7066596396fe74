// Device search, force-IP and "VRSET" against emulated cameras on a private test network:
// the test process enters a network namespace of its own, the cameras live in a second one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "log_test_util.h"
#include "private_network_fixture.h"
#include "qz_camera_api.h"

namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";
constexpr const char* kVarrikIp = "192.0.2.3";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Resuming the search at at + 1 also counts overlapping occurrences.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Device fields are fixed char arrays that need not end in NUL; strnlen keeps the read within 32
// bytes.
std::string Field(const char* f) { return std::string(f, strnlen(f, 32)); }

class SearchNetnsTest : public testutil::PrivateNetworkTest<> {
 protected:
  void SetUp() override {
    // Host and camera addresses go to the two namespaces; logging at level 0 into the test's own
    // folder lets a test read every line the SDK wrote.
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kHostIp, kCameraIp));
    SqSetInfoOutput(0, false, dir_.path().c_str(), 0);
  }

  // A camera that answers the search, for at most 60 s.
  void StartEmulator(const std::vector<std::string>& options) {
    // Every emulator answers broadcast searches and exits by itself after 60 s.
    std::vector<std::string> all = {"--broadcast", "--lifetime", "60"};
    all.insert(all.end(), options.begin(), options.end());
    // ASSERT_NE in a void helper ends only this helper, so callers that depend on the camera see
    // the failure through gtest's fatal-failure state.
    ASSERT_NE(PrivateNetworkTest::StartEmulator(all), nullptr);
  }
  // Starts tshark on the camera side and waits until it captures.
  std::unique_ptr<ChildProcess> Capture(const std::string& filter, const std::vector<std::string>& fields) {
    // tshark runs inside the camera namespace with line-buffered output (-l), no name lookups
    // (-n), UDP port 3956 decoded as GVCP, and one '|'-separated line of the chosen fields per
    // packet.
    std::vector<std::string> argv = {"ip", "netns", "exec", net_->camera_ns(), "tshark", "-l", "-n",
                                     "-i", net_->camera_if(), "-f", filter, "-d", "udp.port==3956,gvcp",
                                     "-T", "fields", "-E", "separator=|"};
    for (const std::string& f : fields) {
      argv.push_back("-e");
      argv.push_back(f);
    }
    auto cap = std::make_unique<ChildProcess>(argv);
    // "Capturing on" comes before the capture really runs; "Capture started" after.
    EXPECT_TRUE(cap->WaitForText("Capture started", 15s));
    return cap;
  }
  std::vector<QzDeviceInfo> Search() {
    QzDeviceInfo* list = nullptr;
    int count = 0;
    EXPECT_EQ(SqGetDeviceList(&list, &count), QZ_SUCCESS);
    // The entries are copied into a vector; a count of zero gives an empty one.
    return count > 0 ? std::vector<QzDeviceInfo>(list, list + count) : std::vector<QzDeviceInfo>();
  }
  std::string Log() const { return testutil::ReadFile(dir_.path() + "/qz_camera.log"); }

  testutil::TempDir dir_;
};

TEST_F(SearchNetnsTest, FindsMainFamilyCameraAndLogsOnlyChanges) {
  StartEmulator({"--ip", kCameraIp, "--mac", "00:1a:2b:3c:4d:5e", "--model-code", "4", "--serial", "ab12"});
  auto list = Search();
  ASSERT_EQ(list.size(), 1u);
  // The handle is the MAC read as a 48-bit number: 0x001A2B3C4D5E is 112394521950.
  EXPECT_EQ(list[0].handle, 112394521950u);
  EXPECT_EQ(list[0].device_type, 1005);
  // The serial is reported upper-cased.
  EXPECT_EQ(Field(list[0].serial_number), "AB12");
  EXPECT_EQ(Field(list[0].mac), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(Field(list[0].ip), std::string(kCameraIp) + ":3956");
  EXPECT_EQ(Count(Log(), "Find device count 1\n handle: 112394521950"), 1u);
  EXPECT_EQ(Search().size(), 1u);
  // The second search finds the same list, so the log still holds a single block.
  EXPECT_EQ(Count(Log(), "Find device count "), 1u) << "an unchanged list logs no new block";
}

TEST_F(SearchNetnsTest, ProbesSeenOnTheWire) {
  StartEmulator({"--ip", kCameraIp});
  auto cap = Capture("udp and (dst port 3956 or dst port 8088)",
                     {"udp.srcport", "udp.dstport", "udp.length", "gvcp.cmd.flags", "gvcp.cmd.req_id"});
  Search();
  std::vector<std::string> lines;
  ASSERT_TRUE(cap->WaitForLine(
      [&](const std::string& l) {
        if (l.find('|') != std::string::npos) lines.push_back(l);
        // Collects only lines with a separator, skipping tshark's status text, until three probes
        // have been seen.
        return lines.size() == 3;
      },
      5s));
  std::vector<std::string> discovery;
  int vrget = 0;
  for (const std::string& l : lines) {
    // Two discovery probes (UDP length 16) and one VRGET (13) all leave from source port 9800.
    if (l.rfind("9800|3956|16|", 0) == 0) discovery.push_back(l);
    if (l.rfind("9800|8088|13|", 0) == 0) ++vrget;  // 8 bytes of UDP header and "VRGET"
  }
  ASSERT_EQ(discovery.size(), 2u) << lines[0] << "\n" << lines[1] << "\n" << lines[2];
  // The two discovery probes differ in their flags field, and their last field, the request id,
  // must differ too.
  EXPECT_NE(discovery[0].find("|0x01|"), std::string::npos) << discovery[0];
  EXPECT_NE(discovery[1].find("|0x11|"), std::string::npos) << discovery[1];
  EXPECT_NE(discovery[0].substr(discovery[0].rfind('|')), discovery[1].substr(discovery[1].rfind('|')));
  EXPECT_EQ(vrget, 1);
}

TEST_F(SearchNetnsTest, FindsSecondFamilyCameraBesideTheMainOne) {
  // Puts the second camera's address on the camera side so both emulators can answer.
  AddCameraAddress(kVarrikIp);
  StartEmulator({"--ip", kCameraIp});
  StartEmulator({"--ip", kVarrikIp, "--family", "varrik", "--mac", "a0:b1:c2:d3:e4:f5"});
  auto list = Search();
  ASSERT_EQ(list.size(), 2u);
  const QzDeviceInfo* varrik = nullptr;
  for (const auto& d : list) {
    // Device type 5001 marks the second family's entry.
    if (d.device_type == 5001) varrik = &d;
  }
  ASSERT_NE(varrik, nullptr);
  // Its handle is its MAC as a number, and its port is 8088 rather than 3956.
  EXPECT_EQ(varrik->handle, 0xA0B1C2D3E4F5u);
  EXPECT_EQ(Field(varrik->ip), std::string(kVarrikIp) + ":8088");
}

TEST_F(SearchNetnsTest, ForceIpChangesAListedClosedCamera) {
  StartEmulator({"--ip", kCameraIp, "--mac", "00:1a:2b:3c:4d:5e"});
  ASSERT_EQ(Search().size(), 1u);
  // The filter keeps only datagrams to port 3956 whose first four payload bytes, after the 8-byte
  // UDP header, equal the given value, so only the force-IP command is captured.
  auto cap = Capture("udp and dst port 3956 and udp[8:4] = 0x42010004",
                     {"udp.length", "gvcp.cmd.forceip.macaddress", "gvcp.cmd.forceip.ip",
                      "gvcp.cmd.forceip.subnetmask", "gvcp.cmd.forceip.defaultgateway"});
  EXPECT_EQ(SqSetCameraIp(112394521950u, "192.0.2.77", nullptr, nullptr), QZ_SUCCESS);
  ASSERT_TRUE(cap->WaitForText("72|00:1a:2b:3c:4d:5e|192.0.2.77|255.255.0.0|192.0.2.1", 5s));
  EXPECT_NE(Log().find("BroadCastForceIp success. "), std::string::npos);
  // The camera listens where it was sent: the next search lists it there, and it opens there.
  auto list = Search();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Field(list[0].ip), "192.0.2.77:3956");
  SqHandle handle = 0;
  QzDeviceInfo info{};
  const int result = SqOpenDevice(1, "192.0.2.77", &handle, &info);
  // Opening also counts as done when only the processing library failed to load.
  EXPECT_TRUE(result == QZ_SUCCESS || result == QZ_W_LOAD_DATAFUSELIB_ERROR) << result;
  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
}

TEST_F(SearchNetnsTest, RegisterImageCameraIsListedAndOpens) {
  StartEmulator({"--ip", kCameraIp, "--discovery-form", "register-image"});
  auto list = Search();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].device_type, 1001);
  SqHandle handle = 0;
  QzDeviceInfo info{};
  const int result = SqOpenDevice(1, kCameraIp, &handle, &info);
  EXPECT_TRUE(result == QZ_SUCCESS || result == QZ_W_LOAD_DATAFUSELIB_ERROR) << result;
  EXPECT_EQ(SqCloseDevice(handle), QZ_SUCCESS);
}

TEST_F(SearchNetnsTest, ForceIpWithoutAcknowledgeOrToOwnAddress) {
  // The scenario makes the emulator drop FORCEIP, so no acknowledge comes back on the single local
  // address.
  StartEmulator({"--ip", kCameraIp, "--mac", "00:1a:2b:3c:4d:5e", "--scenario",
                 R"({"faults":[{"command":"FORCEIP","action":"drop"}]})"});
  ASSERT_EQ(Search().size(), 1u);
  EXPECT_EQ(SqSetCameraIp(112394521950u, "192.0.2.78", "255.255.255.0", nullptr), QZ_E_NETWORK_ERROR);
  EXPECT_NE(Log().find(" send all broadcast forceip failed, local_ips size:1"), std::string::npos);
  // The host's own address is refused before anything is sent, and the search works again after it.
  EXPECT_EQ(SqSetCameraIp(112394521950u, kHostIp, nullptr, nullptr), QZ_E_INPUT_ILLEGAL);
  EXPECT_NE(Log().find(" is same as local host ip:192.0.2.1"), std::string::npos);
  EXPECT_EQ(Search().size(), 1u);
}

TEST_F(SearchNetnsTest, ConcurrentSearchesAreSerialised) {
  StartEmulator({"--ip", kCameraIp});
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      QzDeviceInfo* list = nullptr;
      int count = 0;
      // Each thread counts only a successful search that listed the one camera, so all three must
      // have seen it.
      if (SqGetDeviceList(&list, &count) == QZ_SUCCESS && count == 1) ++found;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, 3);
}

TEST_F(SearchNetnsTest, ListsAnIndependentGigEVisionCamera) {
  // The aravis fake camera runs in the camera namespace and is ended by timeout after 60 s.
  auto fake = std::make_unique<ChildProcess>(std::vector<std::string>{
      "ip", "netns", "exec", net_->camera_ns(), "timeout", "60", "arv-fake-gv-camera-0.8", "-i", net_->camera_if()});
  ASSERT_TRUE(fake->started());
  std::vector<QzDeviceInfo> list;
  // The fake camera needs a moment to bind; each search lasts 500 ms.
  for (int i = 0; i < 10 && list.empty(); ++i) list = Search();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Field(list[0].ip), std::string(kCameraIp) + ":3956");
}

}  // namespace
