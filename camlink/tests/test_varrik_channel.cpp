// The second family's command encoding and the socket error forms of its channel.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "channel/command_bytes.h"
#include "channel/varrik_channel.h"
#include "net_tcp.h"

namespace {

// Hex-encodes the bytes EncodeCommand gives, two lower-case digits each, up to c.size, so a code
// with no wire form yields an empty string.
std::string Wire(int code) {
  const SQAPI::varrik::CommandBytes c = SQAPI::varrik::EncodeCommand(code);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < c.size; ++i) {
    out.push_back(digits[c.bytes[i] >> 4]);
    out.push_back(digits[c.bytes[i] & 15]);
  }
  return out;
}

// The pairs show codes up to 207 as one byte, the code plus 48 (23 gives 0x47), and larger codes
// as two bytes, low byte first (4001 is 0x0fa1, sent as a1 0f).
TEST(VarrikCommandBytes, TheTableOfTheWireFormat) {
  const struct {
    int code;
    const char* wire;
  } table[] = {{0, "30"},       {7, "37"},       {9, "39"},       {23, "47"},       {30, "4e"},
               {34, "52"},      {38, "56"},      {65, "71"},      {207, "ff"},      {256, "0001"},
               {1024, "0004"},  {4001, "a10f"},  {4003, "a30f"},  {5001, "8913"},   {6001, "7117"},
               {11001, "f92a"}, {11017, "092b"}, {11520, "002d"}, {1017, "f903"}};
  for (const auto& row : table) EXPECT_EQ(Wire(row.code), row.wire) << row.code;
  // 208 to 255 would overflow the one byte; negative codes have no form.
  for (int code : {208, 230, 255, -1}) EXPECT_EQ(Wire(code), "") << code;
}

TEST(VarrikChannelErrors, WindowsNumbersAndTexts) {
  using SQAPI::platform::WinsockErrorCode;
  // With the flag, EAGAIN maps to 10060; without it, EWOULDBLOCK maps to 10035. An errno with no
  // mapping, such as ECONNREFUSED, comes back unchanged.
  EXPECT_EQ(WinsockErrorCode(EINTR, true), 10004);
  EXPECT_EQ(WinsockErrorCode(EWOULDBLOCK, false), 10035);
  EXPECT_EQ(WinsockErrorCode(EAGAIN, true), 10060);
  EXPECT_EQ(WinsockErrorCode(EINPROGRESS, false), 10036);
  EXPECT_EQ(WinsockErrorCode(ECONNREFUSED, true), ECONNREFUSED);
  EXPECT_EQ(SQAPI::varrik::SocketFailureText("Recv State: ", 10060), "Recv State:  errno[10060]");
  // A 200-character prefix is cut so that the whole text is 126 characters.
  EXPECT_EQ(SQAPI::varrik::SocketFailureText(std::string(200, 'a'), 1).size(), 126u);
  EXPECT_EQ(SQAPI::varrik::TimeOutSuffix(1500), " TIME OUT 1500ms");
  // The second argument only adds a space before ms.
  EXPECT_EQ(SQAPI::varrik::TimeOutSuffix(4500, true), " TIME OUT 4500 ms");
}

}  // namespace
