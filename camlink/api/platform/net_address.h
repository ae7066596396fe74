// Socket addresses and address texts in our own form, so that no protocol code needs the system headers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace SQAPI {
namespace platform {

enum class AddressFamily { kNone, kIpv4, kIpv6 };

// One IPv4 or IPv6 socket address. Numbers are in host byte order; IPv6 bytes in wire order.
struct SockAddress {
  AddressFamily family = AddressFamily::kNone;
  uint16_t port = 0;
  uint32_t ipv4 = 0;
  std::array<uint8_t, 16> ipv6{};

  bool operator==(const SockAddress& o) const {
    return family == o.family && port == o.port && ipv4 == o.ipv4 && ipv6 == o.ipv6;
  }
  bool operator!=(const SockAddress& o) const { return !(*this == o); }
};

constexpr uint32_t kIpv4Any = 0;
constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFFu;
constexpr uint32_t kIpv4Loopback = 0x7F000001u;

inline SockAddress MakeIpv4Address(uint32_t ip, uint16_t port) {
  SockAddress a;
  a.family = AddressFamily::kIpv4;
  a.ipv4 = ip;
  a.port = port;
  return a;
}

// The system's strict dotted-decimal conversion (inet_pton); false leaves ip unchanged.
bool ParseIpv4Text(const std::string& text, uint32_t& ip);
// Dotted text of an address in host byte order.
std::string Ipv4ToText(uint32_t ip);
// Numeric text of an address (dotted IPv4, or IPv6); empty for any other family.
std::string AddressToText(const SockAddress& address);
// The first IPv4 address the resolver gives for a host name; false when there is none.
bool ResolveHostIpv4(const std::string& name, uint32_t& ip);

}  // namespace platform
}  // namespace SQAPI
