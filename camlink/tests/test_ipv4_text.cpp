// Address texts: the dotted-IPv4 check and the conversion of an address text or host name.
#include <gtest/gtest.h>

#include "common.h"

namespace {

TEST(IsValidIpv4, Cases) {
  for (const char* ok : {"192.168.1.10", "010.0.0.1", "0.0.0.0", "255.255.255.255", "1.2.3.0004"}) {
    EXPECT_TRUE(SQAPI::IsValidIpv4(ok)) << ok;
  }
  for (const char* bad : {"192.168.1", "192.168.1.256", "192.168.1.1.", "192..168.1", ".192.168.1.1", "a.b.c.d", "",
                          "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4", "1.2.3.-4", "99999999999.1.1.1", "1.2.3.x"}) {
    EXPECT_FALSE(SQAPI::IsValidIpv4(bad)) << bad;
  }
  EXPECT_FALSE(SQAPI::IsValidIpv4(nullptr));
}

TEST(ResolveIpv4, DottedTextAndHostNames) {
  uint32_t ip = 0;
  ASSERT_TRUE(SQAPI::ResolveIpv4("192.168.1.10", ip));
  EXPECT_EQ(ip, 0xC0A8010Au);
  ASSERT_TRUE(SQAPI::ResolveIpv4("010.0.0.1", ip));
  EXPECT_EQ(ip, 0x0A000001u);
  uint32_t untouched = 7;
  EXPECT_FALSE(SQAPI::ResolveIpv4("", untouched));
  EXPECT_EQ(untouched, 7u);
  // A host name known to the resolver (the hosts file).
  ASSERT_TRUE(SQAPI::ResolveIpv4("localhost", ip));
  EXPECT_EQ(ip, 0x7F000001u);
}

}  // namespace
