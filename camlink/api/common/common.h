// Small helpers shared by every layer of Camlink.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace SQAPI {

// Names a running worker thread (empty name: "worker"); the system keeps the first 15 bytes.
void SetThreadName(std::thread& t, const std::string& name);

// Steady-clock reading in nanoseconds, the base of ElapsedMsSince.
int64_t SteadyNowNs();
// Whole milliseconds from start (a SteadyNowNs reading) to now, truncated toward zero.
int64_t ElapsedMsSince(const int64_t& start);

// The first count characters read as hexadecimal digits; other characters count as 0.
// -1 for a null text or a negative count.
int64_t HexTextToInt(const char* text, int count);

// Four dotted numbers 0..255 whose 32 bits are ones followed by zeros.
bool IsValidNetmask(const std::string& mask);

// Bytes [first, end) as "%02x" (hex) or "%d" numbers, with an optional separator between them.
std::string BytesToText(const uint8_t* bytes, int first, int end, bool hex, char separator);

// The host's IPv4 addresses in the system's adapter order, loopback left out (no host-name resolution).
void getLocalIpList(std::vector<std::string>& ips);

// MAC text ("%02x:%02x:%02x:%02x:%02x:%02x", empty for an adapter without a six-byte hardware address)
// -> the adapter's IPv4 address texts; and IPv4 address text -> "<netmask>*<adapter name>". An adapter
// without an IPv4 address stands as "0.0.0.0" in both. Entries of the same key are overwritten, others kept.
void getLocalAdapterList(std::map<std::string, std::vector<std::string>>& mac_ips,
                         std::map<std::string, std::string>& ip_adapters);

// Four dot-separated groups of decimal digits, each below 256 (leading zeros allowed).
bool IsValidIpv4(const char* text);

// The address of dotted text, or else the first IPv4 address of the host name, in host byte order.
bool ResolveIpv4(const std::string& text, uint32_t& ip);

}  // namespace SQAPI
