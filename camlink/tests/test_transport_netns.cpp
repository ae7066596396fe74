// Broadcast, multicast and the PTP master between a host namespace and a camera namespace joined by a
// veth pair; the PTP messages are checked with tshark's dissector and, as a slave, with ptp4l.
#include <gtest/gtest.h>


#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "log_capture.h"
#include "log_test_util.h"
#include "mutlicast_udp.h"
#include "ptp.h"
#include "socket_udp.h"
#include "test_network.h"
#include "thread_names.h"
#include "udp_peer.h"

namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;
using testutil::ThreadsNamed;
using testutil::WaitThreadsNamed;
using testutil::Datagram;
using testutil::UdpPeer;

constexpr const char* kHostIp = "192.0.2.1";
constexpr const char* kCameraIp = "192.0.2.2";
constexpr const char* kHostMac = "00:1a:2b:3c:4d:5e";
constexpr const char* kGroup = "224.0.1.129";

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

class CameraLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
    net_ = std::make_unique<testutil::TestNetwork>(testutil::NetworkSide{kHostIp, 24, kHostMac},
                                                   testutil::NetworkSide{kCameraIp, 24, ""});
    ASSERT_TRUE(net_->ok()) << net_->error();
  }
  // A plain socket that lives in the camera namespace.
  std::unique_ptr<UdpPeer> CameraPeer(const std::string& ip, uint16_t port, bool broadcast = false) {
    return CameraPeerOn(*net_, ip, port, broadcast);
  }
  static std::unique_ptr<UdpPeer> CameraPeerOn(const testutil::TestNetwork& net, const std::string& ip, uint16_t port,
                                              bool broadcast = false) {
    std::unique_ptr<UdpPeer> peer;
    net.RunInCamera([&] { peer = std::make_unique<UdpPeer>(ip, port, broadcast); });
    return peer;
  }
  bool HostHasGroup() const {
    return CommandOutput("ip maddr show dev " + net_->host_if()).find(kGroup) != std::string::npos;
  }

  std::unique_ptr<testutil::TestNetwork> net_;
};

TEST_F(CameraLink, BroadcastSocketTakesFirstReplyAndFollowsIt) {
  auto camera = CameraPeer("0.0.0.0", 3956);
  ASSERT_TRUE(camera && camera->bound());
  SocketUdp s;
  int port = 3956, local_port = 9800;
  ASSERT_TRUE(s.InitSock("", port, 0));
  ASSERT_TRUE(s.BindSock(kHostIp, local_port));
  std::thread answer([&] {
    Datagram d;
    if (camera->Receive(d, 2000)) camera->SendTo(d.from_ip, d.from_port, "here:" + d.bytes);
  });
  EXPECT_EQ(s.DoRequestStr("who", 2000), "here:who");
  answer.join();
  EXPECT_EQ(SockAddrToString(s.remote_address(), true), std::string(kCameraIp) + ":3956");
  ASSERT_TRUE(s.Send("next", 4));
  Datagram d;
  ASSERT_TRUE(camera->Receive(d, 2000));
  EXPECT_EQ(d.bytes, "next");
  EXPECT_EQ(d.from_ip, kHostIp);
  EXPECT_EQ(d.from_port, 9800);
}

// A camera may answer by broadcast; the socket bound to the host's address on port 9800 still hears it.
TEST_F(CameraLink, BoundBroadcastSocketHearsBroadcastReplies) {
  auto camera = CameraPeer("0.0.0.0", 3956, true);
  ASSERT_TRUE(camera && camera->bound());
  // A camera outside the host's subnet answers to 255.255.255.255 through its only link.
  ASSERT_TRUE(testutil::Shell(net_->InCamera("ip route add default dev " + net_->camera_if())));
  SocketUdp s;
  int port = 3956, local_port = 9800;
  ASSERT_TRUE(s.InitSock("", port, 0));
  ASSERT_TRUE(s.BindSock(kHostIp, local_port));
  ASSERT_TRUE(s.Send("discover", 8));
  Datagram d;
  ASSERT_TRUE(camera->Receive(d, 2000));
  ASSERT_TRUE(camera->SendTo("255.255.255.255", 9800, "broadcast-ack"));
  std::vector<std::string> got;
  s.StartRecvBlock(
      500,
      [&](const char* ip, const char* data, int& len, SocketUdp*, void*) {
        if (data == nullptr) return false;
        got.push_back(std::string(ip) + "|" + std::string(data, static_cast<size_t>(len)));
        return true;
      },
      nullptr);
  EXPECT_EQ(got, std::vector<std::string>{std::string(kCameraIp) + "|broadcast-ack"});
}

TEST_F(CameraLink, MulticastSocketLifecycle) {
  testutil::LogCapture log;
  MutlicastUdp mc(kGroup, kHostIp, 32000);
  auto ignore = [](const char*, const char*, int&, void*) { return true; };
  EXPECT_FALSE(mc.start(nullptr, nullptr, 500));
  EXPECT_TRUE(log.Has('E', " start failed, msgcb is NULL"));
  EXPECT_FALSE(mc.sendmsg("x", 1));
  EXPECT_TRUE(log.Has('E', " socket has close..."));
  log.Mark();
  mc.stop();
  mc.stop();
  EXPECT_EQ(log.Records(), 0);

  ASSERT_TRUE(mc.start(ignore, nullptr, 500));
  EXPECT_TRUE(HostHasGroup());
  ASSERT_TRUE(mc.start(ignore, nullptr, 500));  // a second start replaces socket and thread
  EXPECT_EQ(WaitThreadsNamed("api_ptp_mc_recv", 1), 1);
  EXPECT_FALSE(mc.sendmsg("x", 0));
  EXPECT_TRUE(log.Has('E', " send msg fail, input param illegal"));
  mc.stop();
  EXPECT_FALSE(HostHasGroup());
  EXPECT_EQ(ThreadsNamed("api_ptp_mc_recv"), 0);
  EXPECT_TRUE(log.Has('I', " leave work_recv, udp port:32000"));

  // An interface address the host does not have fails at the join and leaves the object stopped.
  MutlicastUdp foreign(kGroup, "203.0.113.9", 32000);
  log.Mark();
  EXPECT_FALSE(foreign.start(ignore, nullptr, 500));
  EXPECT_TRUE(log.Has('E', "add multicast group error, mutlicast_addr_:224.0.1.129 local_addr_:203.0.113.9 errno = "))
      << log.Since();
  EXPECT_FALSE(foreign.sendmsg("x", 1));
  EXPECT_EQ(ThreadsNamed("api_ptp_mc_recv"), 0);
}

struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> datagrams;
  MulticastMsgCallback Callback() {
    return [this](const char* from, const char* data, int& len, void*) {
      std::lock_guard<std::mutex> lock(m);
      datagrams.push_back(std::string(from) + "|" + std::string(data, static_cast<size_t>(len)));
      cv.notify_all();
      return true;
    };
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, 2s, [&] { return datagrams.size() >= n; });
  }
};

TEST_F(CameraLink, MulticastBothWays) {
  auto camera = CameraPeer("0.0.0.0", 32000);
  ASSERT_TRUE(camera && camera->JoinGroup(kGroup, kCameraIp));
  MutlicastUdp mc(kGroup, kHostIp, 32000);
  Received got;
  ASSERT_TRUE(mc.start(got.Callback(), nullptr, 500));
  // Longer than the 1472-byte buffer: no callback; the next one arrives.
  ASSERT_TRUE(camera->SendTo(kGroup, 32000, std::string(2000, 'L')));
  ASSERT_TRUE(camera->SendTo(kGroup, 32000, "from camera"));
  ASSERT_TRUE(got.WaitFor(1));
  EXPECT_EQ(got.datagrams.front(), "|from camera");
  ASSERT_TRUE(mc.sendmsg("from host", 9));
  Datagram d;
  do {
    ASSERT_TRUE(camera->Receive(d, 2000));
  } while (d.from_ip != kHostIp);  // the camera's own datagrams come back to it too
  EXPECT_EQ(d.bytes, "from host");
  // The host hears its own datagram as well: the group delivers it back.
  ASSERT_TRUE(got.WaitFor(2));
  mc.stop();
  std::lock_guard<std::mutex> lock(got.m);
  EXPECT_EQ(got.datagrams, (std::vector<std::string>{"|from camera", "|from host"}));
}

// Two sockets on one port, one per interface: each hears only its own interface's group traffic.
TEST_F(CameraLink, TwoInterfacesDoNotShareTraffic) {
  testutil::TestNetwork second(testutil::NetworkSide{"198.51.100.1", 24, ""}, testutil::NetworkSide{"198.51.100.2", 24, ""});
  ASSERT_TRUE(second.ok()) << second.error();
  auto cam_a = CameraPeer("0.0.0.0", 0);
  auto cam_b = CameraPeerOn(second, "0.0.0.0", 0);
  ASSERT_TRUE(cam_a && cam_a->JoinGroup(kGroup, kCameraIp));
  ASSERT_TRUE(cam_b && cam_b->JoinGroup(kGroup, "198.51.100.2"));
  MutlicastUdp a(kGroup, kHostIp, 31900), b(kGroup, "198.51.100.1", 31900);
  Received got_a, got_b;
  ASSERT_TRUE(a.start(got_a.Callback(), nullptr, 500));
  ASSERT_TRUE(b.start(got_b.Callback(), nullptr, 500));
  ASSERT_TRUE(cam_a->SendTo(kGroup, 31900, "A"));
  ASSERT_TRUE(cam_b->SendTo(kGroup, 31900, "B"));
  ASSERT_TRUE(got_a.WaitFor(1));
  ASSERT_TRUE(got_b.WaitFor(1));
  // A marker after the two proves that nothing else is still on its way.
  ASSERT_TRUE(cam_a->SendTo(kGroup, 31900, "A2"));
  ASSERT_TRUE(got_a.WaitFor(2));
  a.stop();
  b.stop();
  EXPECT_EQ(got_a.datagrams, (std::vector<std::string>{"|A", "|A2"}));
  EXPECT_EQ(got_b.datagrams, (std::vector<std::string>{"|B"}));
}

// One PTP message as tshark decodes it.
struct PtpSeen {
  double time = 0;
  int dst_port = 0;
  int type = -1;
  int domain = -1;
  std::string clock_identity;
  int port_id = -1;
  int sequence = -1;
  int log_period = 0;
  std::string requesting_identity;
  int requesting_port = -1;
};

// tshark fields: time, udp dst port, type, domain, clock identity, source port id, sequence, log period,
// requesting identity, requesting port.
bool ParsePtpLine(const std::string& line, PtpSeen& m) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
  f.resize(10);
  auto number = [](const std::string& t) { return t.empty() ? -1 : static_cast<int>(std::strtol(t.c_str(), nullptr, 0)); };
  if (f[0].empty() || f[2].empty()) return false;
  m.time = std::strtod(f[0].c_str(), nullptr);
  m.dst_port = number(f[1]);
  m.type = number(f[2]);
  m.domain = number(f[3]);
  m.clock_identity = f[4];
  m.port_id = number(f[5]);
  m.sequence = number(f[6]);
  m.log_period = number(f[7]);
  m.requesting_identity = f[8];
  m.requesting_port = number(f[9]);
  return true;
}

// tshark in the camera namespace, decoding ports 31900 and 32000 as PTP.
class PtpWatch {
 public:
  explicit PtpWatch(const testutil::TestNetwork& net)
      : tshark_({"ip", "netns", "exec", net.camera_ns(), "tshark", "-i", net.camera_if(), "-l", "-n", "-f", "udp",
                 "-d", "udp.port==31900,ptp", "-d", "udp.port==32000,ptp", "-Y", "ptp", "-T", "fields", "-E",
                 "separator=/t", "-e", "frame.time_epoch", "-e", "udp.dstport", "-e", "ptp.v2.messagetype", "-e",
                 "ptp.v2.domainnumber", "-e", "ptp.v2.clockidentity", "-e", "ptp.v2.sourceportid", "-e",
                 "ptp.v2.sequenceid", "-e", "ptp.v2.logmessageperiod", "-e", "ptp.v2.dr.requestingsourceportidentity",
                 "-e", "ptp.v2.dr.requestingsourceportid"}) {}
  // Ready once tshark has decoded a probe: a PTP signaling message of domain 99 sent to the camera.
  bool Ready() {
    if (!tshark_.started() || !tshark_.WaitForText("Capturing on", 20s)) return false;
    UdpPeer probe(kHostIp);
    std::string m(44, '\0');
    m[0] = 0x0C;
    m[1] = 2;
    m[3] = 44;
    m[4] = 99;
    for (int i = 0; i < 100; ++i) {
      probe.SendTo(kCameraIp, 32000, m);
      if (tshark_.WaitForLine([](const std::string& l) {
            PtpSeen p;
            return ParsePtpLine(l, p) && p.domain == 99;
          }, 100ms)) {
        return true;
      }
    }
    return false;
  }
  // Waits for the next message that matches.
  bool Next(PtpSeen& out, const std::function<bool(const PtpSeen&)>& match, std::chrono::milliseconds limit) {
    return tshark_.WaitForLine(
        [&](const std::string& l) {
          PtpSeen m;
          if (!ParsePtpLine(l, m) || !match(m)) return false;
          seen_.push_back(m);
          out = m;
          return true;
        },
        limit);
  }
  std::string Output() const { return tshark_.AllText(); }

 private:
  ChildProcess tshark_;
  std::vector<PtpSeen> seen_;
};

std::string DelayReq(uint8_t byte0, uint8_t domain, uint16_t seq, size_t length = 44) {
  std::string m(length, '\0');
  const uint8_t fixed[] = {byte0, 0x02, 0x00, 44, domain};
  std::memcpy(m.data(), fixed, std::min(length, sizeof fixed));
  const uint8_t identity[] = {0xAA, 0xBB, 0xCC, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x00, 0x07};
  for (size_t i = 0; i < sizeof identity && 20 + i < length; ++i) m[20 + i] = static_cast<char>(identity[i]);
  if (length >= 32) {
    m[30] = static_cast<char>(seq >> 8);
    m[31] = static_cast<char>(seq);
  }
  return m;
}

TEST_F(CameraLink, PtpMasterOnTheWire) {
  PtpWatch watch(*net_);
  ASSERT_TRUE(watch.Ready()) << watch.Output();
  auto camera = CameraPeer("0.0.0.0", 0);
  ASSERT_TRUE(camera && camera->JoinGroup(kGroup, kCameraIp));

  auto ptp = std::make_shared<Ptp>(kHostIp, 2);
  ASSERT_TRUE(ptp->start());
  const std::string identity = "0x001a2bfffe3c4d5e";
  auto is = [](int type) { return [type](const PtpSeen& m) { return m.type == type; }; };
  PtpSeen m;
  // The ANNOUNCE of start, at once.
  ASSERT_TRUE(watch.Next(m, is(PTP_ANNOUNCE), 2s)) << watch.Output();
  EXPECT_EQ(m.dst_port, 32000);
  EXPECT_EQ(m.sequence, 0);
  double last = m.time;
  // Then ANNOUNCE + SYNC + FOLLOW_UP groups after 500, 1000, 1500, 2000, 2000 ms (interval 2 s).
  const int gaps[] = {500, 1000, 1500, 2000, 2000};
  int cycle = 0;
  for (const int gap : gaps) {
    ASSERT_TRUE(watch.Next(m, is(PTP_ANNOUNCE), 4s)) << watch.Output();
    EXPECT_NEAR((m.time - last) * 1000, gap, 150) << "cycle " << cycle;
    EXPECT_EQ(m.sequence, cycle + 1);
    last = m.time;
    for (const int type : {PTP_SYNC, PTP_FOLLOW_UP}) {
      PtpSeen p;
      ASSERT_TRUE(watch.Next(p, is(type), 1s)) << watch.Output();
      EXPECT_EQ(p.sequence, cycle) << type;
      EXPECT_EQ(p.dst_port, type == PTP_SYNC ? 31900 : 32000);
      EXPECT_EQ(p.domain, 10);
      EXPECT_EQ(p.clock_identity, identity);
      EXPECT_EQ(p.port_id, 1);
      EXPECT_EQ(p.log_period, 2);
    }
    EXPECT_EQ(m.domain, 10);
    EXPECT_EQ(m.clock_identity, identity);
    if (cycle == 1) {
      // Requests between two cycles are answered in order at the end of the next one; another
      // domain's request gets no answer, a 24-byte one is answered with what it holds.
      for (const std::string& req : {DelayReq(0x01, 10, 100), DelayReq(0x01, 11, 200), DelayReq(0x11, 10, 101),
                                     DelayReq(0x01, 10, 102), DelayReq(0x01, 10, 0, 24)}) {
        ASSERT_TRUE(camera->SendTo(kGroup, 31900, req));
      }
    }
    if (cycle == 2) {
      const struct {
        int seq;
        const char* identity;
        int port;
      } answers[] = {{100, "0xaabbccfffe000001", 7}, {101, "0xaabbccfffe000001", 7},
                     {102, "0xaabbccfffe000001", 7}, {0, "0xaabbccff00000000", 0}};
      for (const auto& a : answers) {
        PtpSeen r;
        ASSERT_TRUE(watch.Next(r, is(PTP_DELAY_RESP), 1s)) << watch.Output();
        EXPECT_EQ(r.dst_port, 31900);
        EXPECT_EQ(r.sequence, a.seq);
        EXPECT_EQ(r.requesting_identity, a.identity);
        EXPECT_EQ(r.requesting_port, a.port);
        EXPECT_EQ(r.clock_identity, identity);
      }
    }
    ++cycle;
  }
  for (int i = 0; i < 2; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    ptp->stop();
    EXPECT_LT(MsSince(t0), 1000);
  }
  EXPECT_FALSE(HostHasGroup());
  EXPECT_EQ(ThreadsNamed("api_ptp_"), 0);
  // Exactly four answers went out: none for the other domain.
  const std::string out = watch.Output();
  int responses = 0;
  std::stringstream ss(out);
  for (std::string l; std::getline(ss, l);) {
    PtpSeen r;
    if (ParsePtpLine(l, r) && r.type == PTP_DELAY_RESP) ++responses;
  }
  EXPECT_EQ(responses, 4) << out;
}

TEST_F(CameraLink, PtpResyncRunsACycleAtOnce) {
  auto camera = CameraPeer("0.0.0.0", 32000);
  ASSERT_TRUE(camera && camera->JoinGroup(kGroup, kCameraIp));
  Ptp ptp(kHostIp, 5);
  ASSERT_TRUE(ptp.start());
  // ANNOUNCEs of start and of the cycles at 500 and 1500 ms.
  auto next_announce = [&](std::chrono::steady_clock::time_point& at) {
    Datagram d;
    while (camera->Receive(d, 6000)) {
      if (d.bytes.size() == 64 && (d.bytes[0] & 0x0F) == PTP_ANNOUNCE) {
        at = std::chrono::steady_clock::now();
        return true;
      }
    }
    return false;
  };
  std::chrono::steady_clock::time_point t;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(next_announce(t));
  // The next cycle is 1500 ms away; a resync runs one at once, and the gap after it is 1000 ms.
  const auto asked = std::chrono::steady_clock::now();
  ptp.resync_request_ = true;
  ASSERT_TRUE(next_announce(t));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count(), 150);
  const auto after_resync = t;
  ASSERT_TRUE(next_announce(t));
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::milliseconds>(t - after_resync).count(), 1000, 150);
  EXPECT_FALSE(ptp.resync_request_);
  ptp.stop();
}

// ptp4l, the Linux PTP daemon, as a slave in the camera namespace. It speaks on the standard ports 319 and
// 320, so nftables there maps our 31900 and 32000 onto them both ways. free_running keeps it from ever
// adjusting the clock (the host's and the camera namespace's clock are one).
TEST_F(CameraLink, Ptp4lSlaveFollowsTheMaster) {
  testutil::TempDir dir;
  const std::string nft = dir.path() + "/ptp-ports.nft";
  std::ofstream(nft) << "table ip ptpports {\n"
                        "  chain pre {\n"
                        "    type nat hook prerouting priority -100;\n"
                        "    udp dport 31900 redirect to :319\n"
                        "    udp dport 32000 redirect to :320\n"
                        "  }\n"
                        "  chain out {\n"
                        "    type nat hook output priority -100;\n"
                        "    ip daddr 224.0.1.129 udp dport 319 dnat to 224.0.1.129:31900\n"
                        "    ip daddr 224.0.1.129 udp dport 320 dnat to 224.0.1.129:32000\n"
                        "  }\n"
                        "}\n";
  ASSERT_TRUE(testutil::Shell(net_->InCamera("nft -f " + nft)));
  const std::string conf = dir.path() + "/ptp4l.conf";
  std::ofstream(conf) << "[global]\n"
                         "domainNumber 10\n"
                         "slaveOnly 1\n"
                         "free_running 1\n"
                         "time_stamping software\n"
                         "network_transport UDPv4\n"
                         "logAnnounceInterval 3\n"
                         "announceReceiptTimeout 10\n"
                         "utc_offset 0\n";
  ChildProcess ptp4l({"ip", "netns", "exec", net_->camera_ns(), "ptp4l", "-i", net_->camera_if(), "-f", conf, "-m"});
  ASSERT_TRUE(ptp4l.started());
  Ptp ptp(kHostIp, 2);
  ASSERT_TRUE(ptp.start());
  constexpr long long kPtpTolerance = 50'000'000;  // ns
  // It takes our master (its grandmaster identity is the host id) and measures offset and path delay from
  // the SYNC, FOLLOW_UP and DELAY_RESP messages. Its servo stays unlocked (s0) because it may not adjust
  // the clock, so the check is that three offsets in a row lie close to the shared clock. Our time stamps
  // are taken in user space, so a loaded machine delays them by milliseconds; a wrong epoch, field or
  // byte order in a time stamp is off by far more than the 50 ms allowed.
  ASSERT_TRUE(ptp4l.WaitForText("port 1: new foreign master 001a2b.fffe.3c4d5e-1", 20s)) << ptp4l.AllText();
  ASSERT_TRUE(ptp4l.WaitForText("selected best master clock 000000.0000.000001", 20s)) << ptp4l.AllText();
  ASSERT_TRUE(ptp4l.WaitForText("LISTENING to UNCALIBRATED on RS_SLAVE", 20s)) << ptp4l.AllText();
  // Samples taken before the first DELAY_RESP carry no path delay yet; they are skipped.
  for (int i = 0; i < 3; ++i) {
    long long offset = 0, delay = -1;
    ASSERT_TRUE(ptp4l.WaitForLine(
        [&](const std::string& l) {
          const size_t at = l.find("master offset");
          const size_t pd = l.find("path delay");
          if (at == std::string::npos || pd == std::string::npos) return false;
          offset = std::atoll(l.c_str() + at + 13);
          delay = std::atoll(l.c_str() + pd + 10);
          return delay != 0 || i > 0;
        },
        20s))
        << ptp4l.AllText();
    EXPECT_LT(std::llabs(offset), kPtpTolerance) << ptp4l.AllText();
    // Software time stamps on a loaded machine can also put a sample's path delay slightly below zero;
    // what matters is that it is measured and small.
    EXPECT_LT(std::llabs(delay), kPtpTolerance) << ptp4l.AllText();
  }
  ptp.stop();
  ptp4l.Stop();
}

}  // namespace
