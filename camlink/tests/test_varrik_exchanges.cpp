// The command-channel primitives of the second family on the wire (the emulator's event log and
// tshark), and their answers to every form of acknowledgement, refusal, silence and close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "varrik_fixture.h"

namespace {

using namespace std::chrono_literals;
using testutil::VarrikEmulator;

// Measured on the steady clock, so the timing bounds do not move with wall-clock changes.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Same lower-case two-digit form as the emulator's chunk records, so results compare directly with
// strings such as "39".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The rules are pasted in raw, so each must be a valid JSON object and several must be separated
// by commas.
std::string Faults(const std::string& rules) { return R"({"varrik": {"channel_faults": [)" + rules + "]}}"; }

class VarrikExchangeTest : public testutil::VarrikTest {
 protected:
  // The emulator with a scenario, and the interface open on it.
  void Start(const std::string& scenario = "") {
    // The order matters: the emulator must be ready before Open connects, and MarkSetup and the
    // log mark come after Open so that later checks see only the test's own traffic and messages.
    camera_ = std::make_unique<VarrikEmulator>(scenario);
    ASSERT_TRUE(camera_->ready());
    ASSERT_EQ(Open(iface_), QZ_SUCCESS) << iface_.GetLastError();
    ASSERT_TRUE(camera_->MarkSetup());
    log_.Mark();
  }
  // Stop's own exchange with 9 is the test's first command when it uses it.
  QZ_STATE Bare(int code) {
    // The acknowledgement is read only when the send succeeded; otherwise the send's own failure
    // is returned unchanged.
    const QZ_STATE sent = iface_.SendCmd(code);
    return sent != QZ_SUCCESS ? sent : iface_.RevCmd();
  }

  std::unique_ptr<VarrikEmulator> camera_;
  SQAPI::InterfaceVarrik iface_;
};

// The capture starts before Start, so it also holds the set-up's segments, and these are counted
// and skipped below.
TEST_F(VarrikExchangeTest, CommandAndValueBytesOnTheWire) {
  testutil::ChannelCapture capture;
  ASSERT_TRUE(capture.started());
  Start(R"({"varrik": {"values": {"1017": 8, "1001": 10000}}})");
  char buf[1024] = {0};
  EXPECT_EQ(iface_.SendCmd(0), QZ_SUCCESS);
  // Unanswered: the camera must have read it before the next command, or both arrive as one chunk.
  ASSERT_EQ(camera_->WaitReceived(1).size(), 1u);
  EXPECT_EQ(Bare(9), QZ_SUCCESS);
  // Codes 0 and 65 leave last_cmd_code at the 9 of the previous Bare.
  EXPECT_EQ(iface_.SendCmd(65), QZ_SUCCESS);
  EXPECT_EQ(iface_.channel().last_cmd_code(), 9);
  // A size of 0 takes whatever one receive brings, not a fixed count.
  EXPECT_EQ(iface_.RevData(buf, 0, 4500), QZ_SUCCESS);  // whatever the camera says to 65
  EXPECT_EQ(iface_.SendCmd(4001), QZ_SUCCESS);
  EXPECT_EQ(iface_.RevData(buf, 0, 4500), QZ_SUCCESS);
  // A get is a command, its acknowledgement, then a 0 that makes the camera send the four value
  // bytes.
  EXPECT_EQ(Bare(11001), QZ_SUCCESS);
  EXPECT_EQ(iface_.SendCmd(0), QZ_SUCCESS);
  int32_t value = 0;
  EXPECT_EQ(iface_.RevData(reinterpret_cast<char*>(&value), 4, 4500), QZ_SUCCESS);
  EXPECT_EQ(value, 10000);
  EXPECT_EQ(Bare(1024), QZ_SUCCESS);  // both bytes of a code whose low byte is zero
  const int32_t offset = 12;
  // The offset is sent in host byte order; the expected chunk "0c000000" is 12 written low byte
  // first.
  EXPECT_EQ(iface_.SendData(reinterpret_cast<const char*>(&offset), 4), QZ_SUCCESS);
  EXPECT_EQ(iface_.RevCmd(), QZ_SUCCESS);
  // Rejected before sending: neither code has an entry in the host list below.
  EXPECT_EQ(iface_.SendCmd(208), QZ_E_INPUT_ILLEGAL);
  EXPECT_EQ(iface_.SendCmd(-1), QZ_E_INPUT_ILLEGAL);
  // Get of 1017, then its set to 8.
  EXPECT_EQ(Bare(11017), QZ_SUCCESS);
  EXPECT_EQ(iface_.SendCmd(0), QZ_SUCCESS);
  EXPECT_EQ(iface_.RevData(reinterpret_cast<char*>(&value), 4, 4500), QZ_SUCCESS);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(Bare(1017), QZ_SUCCESS);
  const int32_t eight = 8;
  EXPECT_EQ(iface_.SendData(reinterpret_cast<const char*>(&eight), 4), QZ_SUCCESS);
  EXPECT_EQ(iface_.RevCmd(), QZ_SUCCESS);

  // One entry per chunk, in order: 0, 9, 65, 4001, 11001, the value request, 1024 with its offset,
  // then 11017, its value request, and 1017 with the 8.
  const std::vector<std::string> host = {"30", "39", "71", "a10f", "f92a", "30", "0004", "0c000000",
                                         "092b", "30", "f903", "08000000"};
  const std::vector<std::string> received = camera_->WaitReceived(host.size());
  EXPECT_EQ(received, host);
  const std::vector<std::string> sent = camera_->Sent();
  ASSERT_GE(sent.size(), 6u);
  // The last four camera chunks are the acknowledgement of 11017, the value 8, and the
  // acknowledgements of 1017 and of its data.
  const std::vector<std::string> tail(sent.end() - 4, sent.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"30", "08000000", "30", "30"}));

  // tshark sees the same segments in each direction.
  // tshark sees the set-up's segments first: the test's own are the last ones.
  std::vector<std::string> wire_host, wire_camera;
  // Set-up segments in both directions are the emulator's event totals minus the test's own
  // counts; Stop waits for that many plus the test's segments.
  const size_t setup = camera_->camera().Events("channel_received").size() - received.size() +
                       camera_->camera().Events("channel_sent").size() - sent.size();
  for (const auto& segment : capture.Stop(setup + host.size() + sent.size())) {
    (segment.from == "127.0.0.1" ? wire_host : wire_camera).push_back(segment.hex);
  }
  ASSERT_GE(wire_host.size(), received.size());
  ASSERT_GE(wire_camera.size(), sent.size());
  EXPECT_EQ(std::vector<std::string>(wire_host.end() - static_cast<long>(received.size()), wire_host.end()), received);
  EXPECT_EQ(std::vector<std::string>(wire_camera.end() - static_cast<long>(sent.size()), wire_camera.end()), sent);
  // The emulator split every chunk it received into a known form.
  EXPECT_EQ(camera_->Count("channel_bad_chunk"), 0u);
}

TEST_F(VarrikExchangeTest, ContinueAndQuitNeitherDrainNorChangeTheLastCode) {
  // After acknowledging 9, the emulator sends an extra "0" 100 ms later.
  Start(Faults(R"({"code": 9, "action": "stale", "text": "0", "delay_ms": 100})"));
  EXPECT_EQ(Bare(9), QZ_SUCCESS);
  ASSERT_TRUE(camera_->WaitSent(2));  // the ack, the stale byte
  // The sleep lets the stale byte arrive before the next sends, so a drain would find it.
  std::this_thread::sleep_for(100ms);              // the stale byte reaches the host's socket
  log_.Mark();
  EXPECT_EQ(iface_.SendCmd(65), QZ_SUCCESS);
  EXPECT_EQ(iface_.SendCmd(0), QZ_SUCCESS);
  EXPECT_FALSE(log_.Has('I', "clean buffer"));
  EXPECT_EQ(iface_.channel().last_cmd_code(), 9);
  char buf[1024] = {0};
  EXPECT_EQ(iface_.RevData(buf, 0, 4500), QZ_SUCCESS);
  // Neither send drained the socket, so the first byte read is the stale "0" and not an answer to
  // 65.
  EXPECT_EQ(buf[0], '0');  // still there
}

TEST_F(VarrikExchangeTest, AcknowledgementForms) {
  struct Case {
    const char* name;
    std::string scenario;
    QZ_STATE result;
    std::string error;
  };
  // Only "0", with or without a trailing NUL, is an acknowledgement; any other text is a refusal,
  // kept as the last error and logged after "Device: ".
  const Case cases[] = {
      {"zero", "", QZ_SUCCESS, ""},
      {"zero and terminator", R"({"varrik": {"ack": "0\u0000"}})", QZ_SUCCESS, ""},
      {"two zeros", Faults(R"({"code": 9, "action": "refuse", "text": "00"})"), QZ_E_DEVICE_ERROR, "00"},
      {"one", Faults(R"({"code": 9, "action": "refuse", "text": "1"})"), QZ_E_DEVICE_ERROR, "1"},
      {"busy", Faults(R"({"code": 9, "action": "refuse", "text": "busy"})"), QZ_E_DEVICE_ERROR, "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own interface and emulator, so one case's scenario never leaks into the
    // next.
    SQAPI::InterfaceVarrik iface;
    VarrikEmulator camera(c.scenario);
    ASSERT_TRUE(camera.ready());
    ASSERT_EQ(Open(iface), QZ_SUCCESS);
    log_.Mark();
    iface.SendCmd(9);
    EXPECT_EQ(iface.RevCmd(), c.result);
    if (!c.error.empty()) {
      EXPECT_EQ(iface.GetLastError(), c.error);
      EXPECT_TRUE(log_.Has('E', "Device: " + c.error));
    }
    // A refusal is a device answer, so, unlike a close or a timeout, it does not set
    // liveness_request.
    EXPECT_FALSE(iface.channel().liveness_request);
    iface.Close();
    // The case ends only after the emulator has seen the close.
    ASSERT_TRUE(camera.Wait("channel_closed"));
  }
}

TEST_F(VarrikExchangeTest, AnAnswerOfAThousandBytesOrMoreIsCutAndTheRestDrained) {
  Start(Faults(R"({"code": 9, "action": "long_answer", "bytes": 1500, "times": 1})"));
  // The acknowledgement buffer holds 1024 bytes: the other 476 of the 1500 are drained, and the
  // error text keeps 1023 of the received bytes.
  EXPECT_EQ(Bare(9), QZ_E_DEVICE_ERROR);
  EXPECT_TRUE(log_.Has('E', "receive size 1024"));
  EXPECT_TRUE(log_.Has('I', "clean buffer recv num 476"));
  EXPECT_EQ(iface_.GetLastError(), std::string(1023, 'x'));
  // With "times": 1 the fault fires once, and the drain left nothing behind, so the next exchange
  // succeeds.
  EXPECT_EQ(Bare(9), QZ_SUCCESS);
}

TEST_F(VarrikExchangeTest, AStaleAcknowledgementIsDrainedBeforeTheNextCommand) {
  // "skip": 1 lets the first 9 through, so the refusal applies to the second 9.
  Start(Faults(R"({"code": 9, "action": "stale", "text": "0", "delay_ms": 100, "times": 1},
               {"code": 9, "action": "refuse", "text": "busy", "skip": 1})"));
  EXPECT_EQ(Bare(9), QZ_SUCCESS);
  ASSERT_TRUE(camera_->WaitSent(2));
  std::this_thread::sleep_for(100ms);
  // The stale "0" is drained before sending, so the refusal "busy" is read rather than being taken
  // for a success.
  EXPECT_EQ(Bare(9), QZ_E_DEVICE_ERROR);
  EXPECT_EQ(iface_.GetLastError(), "busy");
  EXPECT_TRUE(log_.Has('W', "clean buffer done 1"));
}

TEST_F(VarrikExchangeTest, ACloseDuringTheAcknowledgement) {
  Start(Faults(R"({"code": 9, "action": "close"})"));
  // A close is a network failure and asks for a liveness check, unlike a refusal.
  EXPECT_EQ(Bare(9), QZ_E_NETWORK_ERROR);
  EXPECT_EQ(iface_.GetLastError(), "Server Closed. ");
  EXPECT_TRUE(iface_.channel().liveness_request);
}

TEST_F(VarrikExchangeTest, SilenceEndsTheAcknowledgementAfterOneReceivePeriod) {
  Start(Faults(R"({"code": 11017, "action": "silence"})"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Bare(11017), QZ_E_NETWORK_ERROR);
  const int64_t took = MsSince(start);
  // One receive period must pass before failing, hence the 1400 to 2000 ms bounds.
  EXPECT_GE(took, 1400);
  EXPECT_LE(took, 2000);
  // The timeout form uses errno 10060 and the suffix with no space before ms.
  EXPECT_TRUE(std::regex_match(iface_.GetLastError(),
                               std::regex(R"(^Receive State QZ_INT_BIT_DEPTH errno\[10060\] TIME OUT \d+ms$)")))
      << iface_.GetLastError();
  EXPECT_TRUE(iface_.channel().liveness_request);
}

TEST_F(VarrikExchangeTest, TheLongAcknowledgementWaitsThroughReceivePeriods) {
  Start(Faults(R"({"code": 11017, "action": "silence"})"));
  EXPECT_EQ(iface_.SendCmd(11017), QZ_SUCCESS);
  const auto start = std::chrono::steady_clock::now();
  // The bounds show the wait runs past the 4000 ms asked for, to 4400 to 5000 ms, and the long
  // form's text ends with " ms".
  EXPECT_EQ(iface_.RevCmdLongTime(4000), QZ_E_NETWORK_ERROR);
  const int64_t took = MsSince(start);
  EXPECT_GE(took, 4400);
  EXPECT_LE(took, 5000);
  const std::string error = iface_.GetLastError();
  EXPECT_EQ(error.rfind("Receive State Long QZ_INT_BIT_DEPTH errno[10060] TIME OUT ", 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - 3), " ms") << error;
}

TEST_F(VarrikExchangeTest, AShortBlockFailsAfterTheDataTimeOutAndKeepsItsBytes) {
  Start(Faults(R"({"code": 6003, "action": "send", "bytes": 1000})"));
  std::vector<char> buf(4096, 0);
  EXPECT_EQ(iface_.SendCmd(6003), QZ_SUCCESS);
  const auto start = std::chrono::steady_clock::now();
  // Only 1000 of the 4096 bytes come, so the read fails after about the 4500 ms data time-out.
  EXPECT_EQ(iface_.RevData(buf.data(), 4096, 4500), QZ_E_NETWORK_ERROR);
  const int64_t took = MsSince(start);
  EXPECT_GE(took, 4400);
  EXPECT_LE(took, 5000);
  EXPECT_TRUE(log_.Has('E', "receve data 1000/4096 "));
  // The bytes that did arrive stay in the buffer in order; the emulator sends byte i as i & 0xFF.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(static_cast<unsigned char>(buf[static_cast<size_t>(i)]), i & 0xFF) << i;
  // Nothing is written past the received bytes.
  EXPECT_EQ(buf[1000], 0);
  EXPECT_TRUE(iface_.channel().liveness_request);
}

TEST_F(VarrikExchangeTest, OneReceiveFormAndEmptySend) {
  Start(Faults(R"({"code": 6003, "action": "send", "bytes": 10})"));
  char buf[1024] = {0};
  EXPECT_EQ(iface_.SendCmd(6003), QZ_SUCCESS);
  // Waiting until the emulator has sent lets all ten bytes reach the host before the single
  // receive.
  ASSERT_TRUE(camera_->WaitSent(1));
  EXPECT_EQ(iface_.RevData(buf, 0, 4500), QZ_SUCCESS);
  EXPECT_EQ(Hex(std::string(buf, 10)), "00010203040506070809");
  const size_t before = camera_->Received().size();
  // An empty send puts nothing on the wire, so exactly one new chunk, the 9, follows.
  EXPECT_EQ(iface_.SendData(buf, 0), QZ_SUCCESS);
  EXPECT_EQ(Bare(9), QZ_SUCCESS);  // the next chunk the camera sees is the command
  EXPECT_EQ(camera_->Received().size(), before + 1);
  EXPECT_EQ(camera_->Received().back(), "39");
}

}  // namespace
