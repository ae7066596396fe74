// The host's network adapters as the system lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SQAPI {
namespace platform {

struct NetAdapterAddress {
  uint32_t ip = 0;       // host byte order
  uint32_t netmask = 0;  // host byte order
};

struct NetAdapter {
  std::string name;                        // the system's name of the adapter (eth0, enp3s0, ...)
  std::vector<uint8_t> hardware_address;   // empty when the adapter has none
  std::vector<NetAdapterAddress> ipv4;     // in the system's order; empty when it has none
};

// Every adapter except loopback ones, in the system's order. False when the system gives no list.
bool ListNetAdapters(std::vector<NetAdapter>& adapters);
// Name of the adapter that carries the IPv4 address; empty when none does.
std::string AdapterNameOf(uint32_t ip);

}  // namespace platform
}  // namespace SQAPI
