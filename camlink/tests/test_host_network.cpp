// Host network utilities and the PTP master's choice of address and clock identity, on adapters the test
// builds in a network namespace of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common.h"
#include "log_capture.h"
#include "ptp.h"
#include "test_network.h"

namespace {

using testutil::Shell;

// SetUp moves the test into a private network namespace. Adapters built here never reach the host,
// and each test starts with loopback only.
class HostNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testutil::EnterPrivateNetwork(error)) << error;
  }
  // A veth pair: first end with mac and the given addresses ("ip/prefix"), second end without IPv4.
  static void AddVethPair(const std::string& a, const std::string& b, const std::string& mac_a,
                          const std::string& mac_b, const std::vector<std::string>& addresses) {
    ASSERT_TRUE(Shell("ip link add " + a + " type veth peer name " + b));
    ASSERT_TRUE(Shell("ip link set " + a + " address " + mac_a));
    ASSERT_TRUE(Shell("ip link set " + b + " address " + mac_b));
    for (const std::string& address : addresses) ASSERT_TRUE(Shell("ip addr add " + address + " dev " + a));
    ASSERT_TRUE(Shell("ip link set " + a + " up && ip link set " + b + " up"));
  }
  // A tun device: an adapter without hardware address.
  static void AddTun(const std::string& name, const std::string& address) {
    // A tun device has no hardware address, so getLocalAdapterList files it under the empty MAC
    // key.
    ASSERT_TRUE(Shell("ip tuntap add dev " + name + " mode tun"));
    ASSERT_TRUE(Shell("ip addr add " + address + " dev " + name));
  }
};

using MacMap = std::map<std::string, std::vector<std::string>>;
using AddressMap = std::map<std::string, std::string>;

TEST_F(HostNetwork, OnlyLoopbackGivesEmptyLists) {
  // The stale entry shows that getLocalIpList empties the vector before filling it. Loopback gives
  // no entries.
  std::vector<std::string> ips{"stale"};
  SQAPI::getLocalIpList(ips);
  EXPECT_TRUE(ips.empty());
  MacMap macs;
  AddressMap addresses;
  SQAPI::getLocalAdapterList(macs, addresses);
  EXPECT_TRUE(macs.empty());
  EXPECT_TRUE(addresses.empty());
}

TEST_F(HostNetwork, AdapterListsFromTheSystem) {
  testutil::LogCapture log;
  AddVethPair("cla0", "cla1", "00:1a:2b:3c:4d:5e", "02:00:00:00:00:09", {"10.0.0.5/24", "10.1.0.6/16"});
  AddTun("cltun0", "198.51.100.1/24");
  AddTun("cltun1", "198.51.100.2/25");
  // A second loopback address checks that loopback stays excluded from the lists.
  ASSERT_TRUE(Shell("ip addr add 127.0.0.2/8 dev lo"));

  std::vector<std::string> ips;
  SQAPI::getLocalIpList(ips);
  // Neither loopback addresses nor cla1 (no IPv4) appear in the list. Each listed address also
  // gets one info log line.
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.5", "10.1.0.6", "198.51.100.1", "198.51.100.2"}));
  EXPECT_EQ(log.Count('I', "SOCKET: local ip "), 4);
  EXPECT_TRUE(log.Has('I', "SOCKET: local ip 10.1.0.6"));

  // Entries of other keys already present are kept.
  MacMap macs{{"kept", {"1.1.1.1"}}};
  AddressMap addresses{{"9.9.9.9", "kept"}};
  SQAPI::getLocalAdapterList(macs, addresses);
  const MacMap expected_macs{{"", {"198.51.100.2"}},  // two adapters without hardware address: the later wins
                             {"00:1a:2b:3c:4d:5e", {"10.0.0.5", "10.1.0.6"}},
                             {"02:00:00:00:00:09", {"0.0.0.0"}},
                             {"kept", {"1.1.1.1"}}};
  EXPECT_EQ(macs, expected_macs);
  const AddressMap expected_addresses{{"0.0.0.0", "0.0.0.0*cla1"},
                                      {"10.0.0.5", "255.255.255.0*cla0"},
                                      {"10.1.0.6", "255.255.0.0*cla0"},
                                      {"198.51.100.1", "255.255.255.0*cltun0"},
                                      {"198.51.100.2", "255.255.255.128*cltun1"},
                                      {"9.9.9.9", "kept"}};
  EXPECT_EQ(addresses, expected_addresses);
}

// Bytes 20 to 29 of a PTP header hold the source port identity: an 8-byte clock identity followed
// by a big-endian 16-bit port number. Bytes 28 and 29 are therefore combined high byte first.
uint16_t PortNumberOf(const Ptp& ptp) {
  uint8_t buf[64];
  ptp.pack_announce(buf, ptp.port_number(), 0);
  return static_cast<uint16_t>((buf[28] << 8) | buf[29]);
}

TEST_F(HostNetwork, PtpTakesItsAddressFromTheLocalList) {
  const struct {
    std::vector<std::string> addresses;
    const char* chosen;
    uint16_t host_id;
  } cases[] = {{{"10.0.0.5/24", "192.168.100.7/24"}, "192.168.100.7", 7},
               {{"10.0.0.5/24", "172.16.0.9/24"}, "172.16.0.9", 9}};
  int n = 0;
  for (const auto& c : cases) {
    // n is incremented between the two names, giving the pairs clp0/clq1 and clp1/clq2. Deleting
    // the first end removes the pair, so the next case does not see this case's addresses.
    const std::string a = "clp" + std::to_string(n++), b = "clq" + std::to_string(n);
    AddVethPair(a, b, "02:00:00:00:01:0" + std::to_string(n), "02:00:00:00:02:0" + std::to_string(n), c.addresses);
    // An empty address makes Ptp choose one from the local list.
    Ptp ptp("", 5);
    EXPECT_EQ(ptp.local_ip(), c.chosen);
    EXPECT_EQ(PortNumberOf(ptp), c.host_id);
    ASSERT_TRUE(Shell("ip link del " + a));
  }
}

TEST_F(HostNetwork, PtpWithoutLocalAddressDoesNotStart) {
  testutil::LogCapture log;
  Ptp ptp("", 5);
  EXPECT_EQ(ptp.local_ip(), "");
  // With no local address the port number is 28, and start refuses and logs a warning naming the
  // empty address.
  EXPECT_EQ(PortNumberOf(ptp), 28);
  EXPECT_FALSE(ptp.start());
  EXPECT_TRUE(log.Has('W', " local_ip_.empty()"));
}

TEST_F(HostNetwork, PtpClockIdentityFromTheAdapterOfItsAddress) {
  AddVethPair("clm0", "clm1", "00:1a:2b:3c:4d:5e", "02:00:00:00:00:07", {"192.0.2.1/24"});
  AddTun("clmtun", "198.51.100.1/24");
  // The clock identity is the MAC with FF FE inserted after its third byte, for example
  // 00:1a:2b:3c:4d:5e gives 00 1A 2B FF FE 3C 4D 5E. An address with no hardware MAC or no adapter
  // gives zeros around FF FE.
  const struct {
    const char* ip;
    std::vector<uint8_t> identity;
  } cases[] = {{"192.0.2.1", {0x00, 0x1A, 0x2B, 0xFF, 0xFE, 0x3C, 0x4D, 0x5E}},
               {"198.51.100.1", {0, 0, 0, 0xFF, 0xFE, 0, 0, 0}},  // no hardware address: the fallback MAC
               {"203.0.113.1", {0, 0, 0, 0xFF, 0xFE, 0, 0, 0}}};  // no adapter carries it
  for (const auto& c : cases) {
    Ptp ptp(c.ip, 5);
    uint8_t buf[44];
    // The sync packet holds the clock identity at bytes 20 to 27.
    ptp.pack_sync(buf, ptp.port_number(), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf + 20, buf + 28), c.identity) << c.ip;
  }
  // The text form keeps the MAC bytes in lower-case hex and writes FFFE in upper case.
  EXPECT_EQ(Ptp("192.0.2.1", 5).clock_identity(), "001a2bFFFE3c4d5e");
}

}  // namespace
