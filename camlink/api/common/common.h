// Small helpers shared by every layer of Camlink.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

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

}  // namespace SQAPI
