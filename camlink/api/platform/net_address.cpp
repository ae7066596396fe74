/*
 * Converts between address text and the host-byte-order numbers of SockAddress, and resolves host
 * names to an IPv4 address.
 */
#include "net_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace SQAPI {
namespace platform {

bool ParseIpv4Text(const std::string& text, uint32_t& ip) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  ip = ntohl(a.s_addr);
  return true;
}

std::string Ipv4ToText(uint32_t ip) {
  in_addr a{};
  a.s_addr = htonl(ip);
  char buf[INET_ADDRSTRLEN] = {0};
  // A failed conversion gives empty text.
  if (inet_ntop(AF_INET, &a, buf, sizeof buf) == nullptr) return {};
  return buf;
}

std::string AddressToText(const SockAddress& address) {
  switch (address.family) {
    case AddressFamily::kIpv4:
      return Ipv4ToText(address.ipv4);
    case AddressFamily::kIpv6: {
      char buf[INET6_ADDRSTRLEN] = {0};
      // IPv6 bytes are kept in wire order, so they go to inet_ntop unchanged.
      if (inet_ntop(AF_INET6, address.ipv6.data(), buf, sizeof buf) == nullptr) return {};
      return buf;
    }
    case AddressFamily::kNone:
      break;
  }
  return {};
}

bool ResolveHostIpv4(const std::string& name, uint32_t& ip) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  // Only IPv4 datagram results are asked for. A lookup error or an empty list gives false and
  // leaves ip untouched.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  for (addrinfo* it = list; it != nullptr; it = it->ai_next) {
    // The first entry long enough to hold a sockaddr_in wins, and the list is freed whether or not
    // one was found.
    if (it->ai_family == AF_INET && it->ai_addr != nullptr && it->ai_addrlen >= sizeof(sockaddr_in)) {
      ip = ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

}  // namespace platform
}  // namespace SQAPI
