/*
 * Builds the host's adapter list from getifaddrs, which yields one entry per adapter and address
 * family. Entries are merged by adapter name: the AF_PACKET entry supplies the hardware address,
 * and each AF_INET entry adds an IPv4 address and mask in host byte order. AdapterNameOf scans a
 * freshly built list for an exact address match.
 */
#include "net_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace SQAPI {
namespace platform {

bool ListNetAdapters(std::vector<NetAdapter>& adapters) {
  adapters.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  // Finds the adapter already collected under this name, or appends a new one. The returned
  // reference is used before the next append could move the vector.
  auto adapter_named = [&adapters](const char* name) -> NetAdapter& {
    auto it = std::find_if(adapters.begin(), adapters.end(), [name](const NetAdapter& a) { return a.name == name; });
    if (it != adapters.end()) return *it;
    adapters.push_back(NetAdapter{name, {}, {}});
    return adapters.back();
  };
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_name == nullptr || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    NetAdapter& adapter = adapter_named(it->ifa_name);
    // The adapter is recorded before this check, so an adapter with no address still appears in
    // the list.
    if (it->ifa_addr == nullptr) continue;
    if (it->ifa_addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
      // sll_halen is clamped to the 8-byte sll_addr array; an Ethernet adapter gives 6 bytes.
      const size_t len = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
      adapter.hardware_address.assign(ll->sll_addr, ll->sll_addr + len);
    } else if (it->ifa_addr->sa_family == AF_INET) {
      NetAdapterAddress a;
      a.ip = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
      if (it->ifa_netmask != nullptr && it->ifa_netmask->sa_family == AF_INET) {
        // Without an IPv4 netmask, the mask stays 0.
        a.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
      }
      adapter.ipv4.push_back(a);
    }
  }
  freeifaddrs(list);
  return true;
}

// Lists the adapters again on every call; the first adapter in the system's order that carries the
// address wins.
std::string AdapterNameOf(uint32_t ip) {
  std::vector<NetAdapter> adapters;
  if (!ListNetAdapters(adapters)) return {};
  for (const NetAdapter& adapter : adapters) {
    for (const NetAdapterAddress& a : adapter.ipv4) {
      if (a.ip == ip) return adapter.name;
    }
  }
  return {};
}

}  // namespace platform
}  // namespace SQAPI
