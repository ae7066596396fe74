// The camera emulator as a subprocess on a loopback address of its own, and tshark decoding the GVCP
// traffic to and from it: the fixtures of the tests that drive SQAPI::DeviceGige against a camera.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "log_test_util.h"
#include "net_address.h"
#include "net_socket.h"

namespace testutil {

using namespace std::chrono_literals;

constexpr int kGvcpPort = 3956;

// A loopback address whose GVCP port is free (nothing of this test binds it afterwards).
inline std::string FreeLoopbackAddress() {
  std::random_device rd;
  for (int attempt = 0; attempt < 200; ++attempt) {
    const uint32_t ip = (127u << 24) | ((100u + rd() % 100u) << 16) | ((rd() % 256u) << 8) | (1u + rd() % 254u);
    const SQAPI::platform::SocketHandle s = SQAPI::platform::OpenUdpSocket();
    const bool free = s >= 0 && SQAPI::platform::BindSocket(s, SQAPI::platform::MakeIpv4Address(ip, kGvcpPort));
    if (s >= 0) SQAPI::platform::CloseSocket(s);
    if (free) return SQAPI::platform::Ipv4ToText(ip);
  }
  return {};
}

// The emulator as a subprocess on an address of its own; its events go to a file of the test.
class EmulatedCamera {
 public:
  // ip: the address to listen on (empty: a free one); extra: further options (identity, ...).
  explicit EmulatedCamera(const std::string& scenario = "", const std::string& ip = "",
                          const std::vector<std::string>& extra = {})
      : ip_(ip.empty() ? FreeLoopbackAddress() : ip) {
    events_ = dir_.path() + "/events.jsonl";
    std::vector<std::string> argv = {"python3", CAMERA_EMULATOR, "--ip", ip_, "--lifetime", "120", "--ignore-stdin",
                                     "--event-log", events_};
    if (!scenario.empty()) {
      argv.push_back("--scenario");
      argv.push_back(scenario);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<ChildProcess>(argv);
    ready_ = process_->WaitForText("READY ", 20s);
  }
  ~EmulatedCamera() { process_->Stop(SIGTERM); }

  // Ends the camera at once, as a power cut does (SIGKILL), or freezes and resumes it.
  void Kill() { process_->Stop(SIGKILL); }
  void Signal(int sig) { process_->Signal(sig); }

  bool ready() const { return ready_; }
  const std::string& ip() const { return ip_; }
  std::string output() const { return process_->AllText(); }

  // Events of one kind written so far (that keep accepts), one JSON text each.
  std::vector<std::string> Events(const std::string& name,
                                  const std::function<bool(const std::string&)>& keep = nullptr) const {
    std::vector<std::string> found;
    std::ifstream in(events_);
    for (std::string line; std::getline(in, line);) {
      if (line.find("\"event\": \"" + name + "\"") == std::string::npos) continue;
      if (!keep || keep(line)) found.push_back(line);
    }
    return found;
  }
  // Waits until n events of a kind are written; the emulator logs a datagram as soon as it takes it.
  std::vector<std::string> WaitEvents(const std::string& name, size_t n,
                                      const std::function<bool(const std::string&)>& keep = nullptr) const {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    std::vector<std::string> found = Events(name, keep);
    while (found.size() < n && std::chrono::steady_clock::now() < deadline) {
      process_->WaitForText("\n", 20ms);  // a bounded pause that also drains the emulator's output
      found = Events(name, keep);
    }
    return found;
  }

 private:
  TempDir dir_;
  std::string ip_;
  std::string events_;
  std::unique_ptr<ChildProcess> process_;
  bool ready_ = false;
};

// One decoded datagram of the capture.
struct Packet {
  bool from_camera = false;
  int udp_length = 0;
  std::string command;  // empty for an acknowledge
  std::string req_id;
  std::string ack;
  std::string status;
  bool malformed = false;
  std::string expert_severity;
  std::string payload;  // the whole GVCP datagram in hexadecimal
  double time = 0;      // capture time, seconds since 1970

  // A READREG request of one register: its address.
  bool ReadReg(uint32_t& address) const {
    if (from_camera || command != "0x0080" || payload.size() != 24) return false;
    address = static_cast<uint32_t>(std::strtoul(payload.substr(16, 8).c_str(), nullptr, 16));
    return true;
  }

  // A WRITEREG request of one register: its address and value.
  bool WriteReg(uint32_t& address, uint32_t& value) const {
    if (from_camera || command != "0x0082" || payload.size() != 32) return false;
    address = static_cast<uint32_t>(std::strtoul(payload.substr(16, 8).c_str(), nullptr, 16));
    value = static_cast<uint32_t>(std::strtoul(payload.substr(24, 8).c_str(), nullptr, 16));
    return true;
  }
};

// tshark on loopback, limited to the camera's address, decoding port 3956 as GVCP.
class GvcpCapture {
 public:
  explicit GvcpCapture(const std::string& camera_ip) : camera_ip_(camera_ip) {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "tshark", "-l", "-n", "-i", "lo", "-f", "udp port 3956 and host " + camera_ip, "-d", "udp.port==3956,gvcp",
        "-T", "fields", "-E", "separator=|", "-e", "ip.src", "-e", "udp.length", "-e", "gvcp.cmd.command", "-e",
        "gvcp.cmd.req_id", "-e", "gvcp.ack", "-e", "gvcp.cmd.status", "-e", "_ws.malformed", "-e",
        "_ws.expert.severity", "-e", "udp.payload", "-e", "frame.time_epoch"});
    started_ = process_->WaitForText("Capture started", 20s);
  }
  bool started() const { return started_; }

  // Waits until the datagrams decoded so far satisfy done (or the limit passes); the capture goes on.
  std::vector<Packet> WaitFor(const std::function<bool(const std::vector<Packet>&)>& done,
                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<Packet> packets = Parse();
    while (!done(packets) && std::chrono::steady_clock::now() < deadline) {
      process_->WaitForText("|", 50ms);
      packets = Parse();
    }
    return packets;
  }

  // Stops the capture after the expected number of datagrams came (or a time limit) and decodes them.
  std::vector<Packet> Stop(size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Parse().size() < expected && std::chrono::steady_clock::now() < deadline) {
      process_->WaitForText("|", 50ms);
    }
    process_->Stop(SIGINT);
    return Parse();
  }

 private:
  std::vector<Packet> Parse() const {
    std::vector<Packet> packets;
    for (const std::string& line : process_->lines()) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      for (std::string item; std::getline(ss, item, '|');) f.push_back(item);
      if (line.find('|') == std::string::npos || f.empty() || f[0].rfind("127.", 0) != 0) continue;
      f.resize(10);
      Packet p;
      p.from_camera = f[0] == camera_ip_;
      p.udp_length = std::atoi(f[1].c_str());
      p.command = f[2];
      p.req_id = f[3];
      p.ack = f[4];
      p.status = f[5];
      p.malformed = !f[6].empty();
      p.expert_severity = f[7];
      p.payload = f[8];
      p.time = std::atof(f[9].c_str());
      packets.push_back(p);
    }
    return packets;
  }

  std::string camera_ip_;
  std::unique_ptr<ChildProcess> process_;
  bool started_ = false;
};

}  // namespace testutil
