// Device search: one thread per local address probes both families and collects replies for 500 ms.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "common.h"
#include "device_manager.h"
#include "gvcp_codec.h"
#include "net_address.h"
#include "qz_log.h"
#include "socket_udp.h"
#include "wire_bytes.h"

namespace SQAPI {
namespace {

namespace plat = SQAPI::platform;

constexpr int kGvcpPort = 3956;
constexpr int kVarrikPort = 8088;
constexpr int kSearchWaitMs = 500;
constexpr int kSecondDiscoveryDelayMs = 30;
constexpr unsigned kReceiveMs = 500;
constexpr size_t kReceiveBuffer = 1472;
// Bytes of the receive buffer turned into the check text.
constexpr size_t kCheckTextBytes = 500;
constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kDiscoveryAck = 0x0003;
constexpr uint16_t kForceIpAck = 0x0005;
constexpr int kHintMain = 1005;
constexpr int kHintVarrik = 5001;

constexpr size_t kDiscoveryAckSize = 256;

// The acknowledge header of a reply (status, code, id); false for fewer than 8 bytes.
bool ReplyHeader(const uint8_t* data, int len, gvcp::AckHeader& header) {
  // Null or empty data gives false before any parsing.
  return data != nullptr && len > 0 && gvcp::ParseAckHeader(wire::Bytes(data, static_cast<size_t>(len)), header);
}

// A text field that lies wholly inside the reply.
bool GetText(wire::Bytes in, size_t offset, size_t width, std::string& text) {
  if (!wire::Fits(in.size(), offset, width)) return false;
  text = TextField(in.data() + offset, width);
  return true;
}

// Dotted (or colon-separated hexadecimal) address bytes that lie wholly inside the reply.
bool GetAddressText(wire::Bytes in, size_t first, size_t end, bool hex, char separator, std::string& text) {
  // A reversed range is refused before the size check.
  if (end < first || !wire::Fits(in.size(), first, end - first)) return false;
  text = BytesToText(in.data(), static_cast<int>(first), static_cast<int>(end), hex, separator);
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Maps a reply's model code to a device type; unknown codes come back unchanged with known false.
// Example: 20 gives 2001.
int MapModelCode(uint32_t code, bool& known) {
  known = true;
  switch (code) {
    case 4: return 1005;
    case 5: return 1003;
    case 6: return 1004;
    case 20: return 2001;
    case 21: return 2002;
    case 22: return 2003;
    case 23: return 2004;
    case 30: return 4002;
    case 40: return 6001;
    default:
      known = false;
      return static_cast<int>(code);
  }
}

// True when the handle sets differ or any compared field of a shared handle differs; localip is
// not compared, so a change of that alone does not count.
bool ListChanged(const std::map<uint64_t, DeviceInfo>& results, const std::map<uint64_t, DeviceInfo>& list) {
  if (results.size() != list.size()) return true;
  for (const auto& [handle, r] : results) {
    auto it = list.find(handle);
    if (it == list.end()) return true;
    const DeviceInfo& d = it->second;
    if (r.handle != d.handle || r.device_type != d.device_type || r.port != d.port || r.mac != d.mac ||
        r.remoteip != d.remoteip || r.cameraid != d.cameraid || r.serial_number != d.serial_number ||
        r.firmware_ver != d.firmware_ver || r.legacy_code != d.legacy_code || r.algor_version != d.algor_version ||
        r.netmask != d.netmask || r.gateway != d.gateway) {
      return true;
    }
  }
  return false;
}

void SendDiscovery(SocketUdp& sock, uint8_t flags) {
  const uint64_t header = make_gvcp_header(kDiscoveryCmd, 0, flags);
  sock.Send(&header, sizeof header);
}

}  // namespace

void DeviceManager::MultiThreadSearch(const std::string& target_ip, int kind, std::string& err, bool clear) {
  // Overlapping searches would share the thread table and the base port of each address.
  std::lock_guard<std::mutex> search_lock(search_mutex_);
  err = "success, no error.";
  // Without clear, results of earlier searches stay and merge with the new replies.
  if (clear) {
    std::unique_lock<std::shared_mutex> lock(registry_lock_);
    search_results_.clear();
  }
  search_kind_ = kind;

  std::map<std::string, std::vector<std::string>> mac_ips;
  std::map<std::string, std::string> ip_adapters;
  getLocalAdapterList(mac_ips, ip_adapters);
  for (const auto& [local_ip, adapter] : ip_adapters) {
    // Loopback and the any-address are not searched.
    if (local_ip == "127.0.0.1" || local_ip == "0.0.0.0") continue;
    auto it = search_threads_.find(local_ip);
    // An earlier thread for the same address is joined before its slot is replaced, since
    // assigning over a joinable std::thread terminates the program.
    if (it != search_threads_.end() && it->second.joinable()) it->second.join();
    // The strings are captured by value because the thread outlives this loop iteration.
    std::thread t([this, local_ip = local_ip, adapter = adapter, kind, target_ip] {
      SearchThreadBody(local_ip, adapter, kind, target_ip);
    });
    SetThreadName(t, "api_mgr_search_" + local_ip);
    search_threads_[local_ip] = std::move(t);
  }

  // A fixed 500 ms wait; replies that arrive later still reach search_results_, but only the next
  // search copies them into the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(kSearchWaitMs));
  // During a force-IP exchange the device list is left untouched, since acknowledges are looked up
  // in it by handle.
  if (forceip_running_) {
    QZLOG(WARNING) << " is force ip now";
    return;
  }

  std::unique_lock<std::shared_mutex> lock(registry_lock_);
  // Compared before the copy, so the device text is logged only when something differs.
  const bool changed = ListChanged(search_results_, device_list_);
  // The list becomes the results whether or not they changed.
  device_list_ = search_results_;
  if (changed) {
    std::string text = "Find device count " + std::to_string(device_list_.size());
    for (auto& [handle, d] : device_list_) {
      text += "\n handle: " + std::to_string(d.handle) + "\n cameraid: " + d.cameraid +
              "\n serial_number: " + d.serial_number + "\n firmware_ver: " + d.firmware_ver + "\n mac: " + d.mac +
              "\n netmask: " + d.netmask + "\n gateway: " + d.gateway + "\n localip: " + d.localip +
              "\n info: " + d.GetDeviceName(false) + "\n";
    }
    QZLOG(WARNING) << text;
  }
}

bool DeviceManager::SearchThreadBody(const std::string& local_ip, const std::string& adapter, int kind,
                                     const std::string& target_ip) {
  auto sock = std::make_shared<SocketUdp>();
  bool main_ok = true;
  bool second_ok = true;
  bool have_socket = false;
  int hint = kHintMain;
  int local_port = base_udp_port_;

  // A targeted search keeps its socket unconnected, so that the target's replies from both
  // families' ports arrive; datagrams from other senders are skipped below.
  if (kind == 0 || kind == kGvcpPort) {
    int port = kGvcpPort;
    // Port 3956 of target_ip, or broadcast when target_ip is empty, from base_udp_port_ on this
    // address.
    main_ok = sock->InitSock(target_ip, port, 1000) && sock->BindSock(local_ip, local_port);
    have_socket = main_ok;
    if (main_ok) {
      const uint64_t header = make_gvcp_header(kDiscoveryCmd, 0, 0x01);
      main_ok = sock->Send(&header, sizeof header);
    }
    // The 30 ms pause comes before the second discovery, which has flags 0x11 and is sent only in
    // a broadcast search.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSecondDiscoveryDelayMs));
    if (target_ip.empty() && have_socket) SendDiscovery(*sock, 0x11);
  }
  // With kind 0 the second family is probed after GVCP, reusing its socket; the hint becomes 5001
  // from here on.
  if (kind == 0 || kind == kVarrikPort) {
    hint = kHintVarrik;
    bool setup_ok = true;
    if (!have_socket) {
      int port = kVarrikPort;
      setup_ok = sock->InitSock(target_ip, port, 1000) && sock->BindSock(local_ip, local_port);
      have_socket = setup_ok;
    }
    uint32_t to = plat::kIpv4Broadcast;
    if (!target_ip.empty()) plat::ParseIpv4Text(target_ip, to);
    // "VRGET" goes to port 8088 of target_ip, or broadcast when target_ip is empty.
    second_ok = setup_ok && sock->SendTo("VRGET", 5, plat::MakeIpv4Address(to, kVarrikPort));
  }
  // Any other kind sends nothing and returns false.
  if (kind != 0 && kind != kGvcpPort && kind != kVarrikPort) return false;

  // Receiving goes ahead when either probe was sent.
  if (!(main_ok || second_ok)) {
    QZLOG(ERROR) << "udp_client Send param_cmdmsg error, localip:" << local_ip;
    return false;
  }
  // A "local#adapter@hint" text that onRecvMessage parses back; the hint is 5001 whenever the
  // second family was probed.
  std::string context = local_ip + "#" + adapter + "@" + std::to_string(hint);
  sock->StartRecvBlock(
      kReceiveMs,
      [this, target_ip](const char* ip, const char* data, int& len, SocketUdp* s, void* user) {
        // In a targeted search, replies from other senders are dropped.
        if (ip != nullptr && !target_ip.empty() && target_ip != ip) return false;
        return onRecvMessage(ip, data, len, s, user);
      },
      context.data());
  return true;
}

bool DeviceManager::onRecvMessage(const char* sender_ip, const char* data, int& len, SocketUdp* /*socket*/,
                                  void* context) {
  // Every path returns false except a credited force-IP acknowledge.
  if (sender_ip == nullptr || data == nullptr || context == nullptr || len <= 0) return false;
  const std::string ctx = static_cast<const char*>(context);
  const size_t hash = ctx.find('#');
  const size_t at = ctx.find('@');
  if (hash == std::string::npos || at == std::string::npos) return false;
  const std::string local_ip = ctx.substr(0, hash);
  // The number after '@' is the hint; 0 means a force-IP receive.
  const int hint = std::atoi(ctx.c_str() + at + 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);

  if (hint == 0) {
    // Force-IP receive: only the acknowledge of the exchange under way counts, for its own device.
    gvcp::AckHeader header;
    if (ReplyHeader(bytes, len, header) && header.status == 0 && header.acknowledge == kForceIpAck) {
      const uint16_t ack_id = header.ack_id;
      std::unique_lock<std::shared_mutex> lock(registry_lock_);
      auto it = device_list_.find(forceip_handle_);
      if (it != device_list_.end() && ack_id != 0 && ack_id == forceip_req_id_ &&
          static_cast<uint32_t>(it->second.forceip_req_id) == ack_id) {
        it->second.forceip_acked = 1;
        return true;
      }
    }
    return false;
  }

  // Exactly 256 bytes is taken as a GVCP discovery acknowledge; one that fails to parse is dropped
  // and not tried as another format.
  if (len == static_cast<int>(kDiscoveryAckSize)) {
    DeviceInfo info;
    if (deal_dev_search_result_gige(bytes, len, info, local_ip, hint)) {
      std::unique_lock<std::shared_mutex> lock(registry_lock_);
      search_results_[info.handle] = info;
    }
    return false;
  }

  // A reply led by eight 0xFF bytes carries a register image after them; the sender is first
  // answered with a fixed four-byte acknowledge to base_udp_port_.
  if (len > 8 && std::all_of(bytes, bytes + 8, [](uint8_t b) { return b == 0xFF; })) {
    static const uint8_t kAck[4] = {0xA5, 0xA5, 0xA5, 0xFF};
    uint32_t sender = 0;
    if (plat::ParseIpv4Text(sender_ip, sender)) {
      SocketUdp::SendOnce(kAck, sizeof kAck, plat::MakeIpv4Address(sender, static_cast<uint16_t>(base_udp_port_)));
    }
    // Copied into a zero-filled buffer of at least 1472 bytes, so the 500-byte check text can be
    // read even from a short reply.
    std::vector<uint8_t> buf(std::max<size_t>(kReceiveBuffer, static_cast<size_t>(len)), 0);
    std::memcpy(buf.data(), bytes, static_cast<size_t>(len));
    DeviceInfo info;
    DeviceInfo::FromRegisterImage(info, buf.data() + 8, static_cast<size_t>(len) - 8);
    static const char kHex[] = "0123456789abcdef";
    std::string check;
    for (size_t i = 0; i < kCheckTextBytes; ++i) check.push_back(kHex[buf[i] >> 4]);
    check.push_back(kHex[buf[kCheckTextBytes - 1] & 0xF]);
    check.push_back(' ');
    // A reply with a fixed camera id, or whose check text holds a fixed pattern, is logged and not
    // recorded.
    if (info.cameraid == "35013501000a3501" || check.find("00300030") != std::string::npos) {
      QZLOG(WARNING) << "recv info.cameraid: " << info.cameraid << ", recv broadcast response msg:" << check;
      return false;
    }
    // The local address is cleared for these replies; the remote address falls back to the sender
    // and the type to the hint.
    info.localip.clear();
    if (info.remoteip.empty()) info.remoteip = sender_ip;
    if (info.device_type == 0) info.device_type = hint;
    std::unique_lock<std::shared_mutex> lock(registry_lock_);
    search_results_[info.handle] = info;
    return false;
  }

  DeviceInfo info;
  // Anything else is tried as a second-family text reply.
  if (ParseVarrikReply(bytes, len, info)) {
    info.localip = local_ip;
    std::unique_lock<std::shared_mutex> lock(registry_lock_);
    search_results_[info.handle] = info;
  }
  return false;
}

bool DeviceManager::deal_dev_search_result_gige(const uint8_t* data, int len, DeviceInfo& info,
                                                const std::string& local_ip, int hint) {
  gvcp::AckHeader header;
  // The reply needs at least 256 bytes, status 0 and the discovery-acknowledge code.
  if (len < static_cast<int>(kDiscoveryAckSize) || !ReplyHeader(data, len, header) || header.status != 0 ||
      header.acknowledge != kDiscoveryAck) {
    return false;
  }
  const wire::Bytes in(data, static_cast<size_t>(len));
  uint32_t enc_type = 0;
  uint32_t code = 0;
  // Fields are parsed into a copy, so a failed field leaves info unchanged.
  DeviceInfo out = info;
  if (!wire::GetBe16(in, 18, out.mac_high) || !wire::GetBe32(in, 20, out.mac_low) ||
      !GetAddressText(in, 44, 48, false, '.', out.remoteip) || !GetAddressText(in, 60, 64, false, '.', out.netmask) ||
      !GetAddressText(in, 76, 80, false, '.', out.gateway) || !GetAddressText(in, 18, 24, true, ':', out.mac) ||
      !GetText(in, 144, 32, out.firmware_ver) || !GetText(in, 176, 48, out.cameraid) ||
      !GetText(in, 224, 16, out.serial_number) || !wire::GetBe32(in, 36, enc_type) || !wire::GetBe32(in, 32, code)) {
    return false;
  }
  // The handle is the 48-bit MAC. Example: mac_high 0x0011 and mac_low 0x22334455 give
  // 0x001122334455.
  out.handle = (static_cast<uint64_t>(out.mac_high) << 32) | out.mac_low;
  out.cameraid = Upper(out.cameraid);
  out.serial_number = Upper(out.serial_number);
  out.localip = local_ip;
  out.port = kGvcpPort;
  out.rgb_enc_type = static_cast<int>(enc_type);
  out.device_type = hint;
  bool known = false;
  // The mapped model code overwrites the hint; unknown codes become the type as they are.
  out.device_type = MapModelCode(code, known);
  // Codes 1006, 1007 and 2005 pass unmapped without a log; other unknown codes are logged once in
  // every 50.
  if (!known && code != 1006 && code != 1007 && code != 2005) {
    QZLOG_EVERY_N(50, INFO) << " maybe found an new type device, type:" << code;
  }
  info = out;
  return true;
}

bool DeviceManager::ParseVarrikReply(const uint8_t* data, int len, DeviceInfo& info) {
  if (data == nullptr || len < 18) return false;
  bool has_vr = false;
  // "VR" must appear somewhere in the reply.
  for (int i = 0; i + 1 < len && !has_vr; ++i) has_vr = data[i] == 'V' && data[i + 1] == 'R';
  if (!has_vr) return false;
  const std::string m(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  // The first 11 bytes are the camera id; the rest is an address followed either by '#' and a MAC
  // or by nothing more.
  info.cameraid = m.substr(0, 11);
  const std::string rest = m.substr(11);
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    const std::string address = rest.substr(0, hash);
    info.remoteip = address.substr(0, address.find('\0'));
    std::string mac = rest.substr(hash + 1, 17);
    info.mac = mac.substr(0, mac.find('\0'));
    uint64_t handle = 0;
    // The handle is built from the MAC's hex digits, skipping separators, and keeps the low 48
    // bits. Example: AA:BB:CC:DD:EE:FF gives 0xAABBCCDDEEFF.
    for (char c : info.mac) {
      if (std::isxdigit(static_cast<unsigned char>(c))) {
        handle = (handle << 4) | static_cast<uint64_t>(std::stoi(std::string(1, c), nullptr, 16));
      }
    }
    info.handle = handle & 0xFFFFFFFFFFFFULL;
  } else {
    info.remoteip = rest.substr(0, rest.find('\0'));
    // Without '#', bytes 8 to 10 of the id are the handle in decimal, and any non-digit rejects
    // the reply. Example: "042" gives 42.
    const std::string digits = m.substr(8, 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    info.handle = static_cast<uint64_t>(std::stoi(digits));
  }
  info.device_type = kHintVarrik;
  info.port = kVarrikPort;
  return true;
}

}  // namespace SQAPI
