/*
 * Tests the search-reply parsers without a network: deal_dev_search_result_gige for the 256-byte
 * discovery acknowledge, ParseVarrikReply for the second family's text reply,
 * DeviceInfo::FromRegisterImage for the word-swapped register image, and
 * DeviceManager::onRecvMessage, which checks size and context before a reply reaches a parser. The
 * helpers build each reply byte by byte at fixed offsets, and the expectations trace those bytes
 * into the record's fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_manager.h"
#include "log_test_util.h"
#include "wire_bytes.h"

namespace {

using SQAPI::DeviceInfo;
using SQAPI::DeviceManager;

void PutBe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  // wire::PutBe32 refuses a write that would not fit; asserting on it stops a helper from silently
  // building a short reply.
  ASSERT_TRUE(wire::PutBe32({d.data(), d.size()}, at, v));
}

// A DISCOVERY acknowledge as a camera sends it.
std::vector<uint8_t> DiscoveryAck(uint32_t model, const std::string& serial = "ab12",
                                  const std::string& id = "qz-cam-1", const std::string& version = "v1.2") {
  // Layout used below: MAC at 18, model code at 32, the value 7 at 36, address at 44, mask at 60,
  // gateway at 76, then version (32 bytes) at 144, id (48) at 176 and serial (16) at 224.
  std::vector<uint8_t> d(256, 0);
  d[3] = 0x03;
  const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(&d[18], mac, 6);
  PutBe32(d, 32, model);
  PutBe32(d, 36, 7);
  PutBe32(d, 44, 0xC0000202);  // 192.0.2.2
  PutBe32(d, 60, 0xFFFFFF00);
  PutBe32(d, 76, 0xC0000201);
  std::memcpy(&d[144], version.data(), std::min<size_t>(version.size(), 32));
  std::memcpy(&d[176], id.data(), std::min<size_t>(id.size(), 48));
  std::memcpy(&d[224], serial.data(), std::min<size_t>(serial.size(), 16));
  return d;
}

TEST(DiscoveryAck, FillsTheRecord) {
  DeviceInfo info;
  auto d = DiscoveryAck(4);
  // The arguments after the length are the record, the local address and the device-type hint.
  ASSERT_TRUE(DeviceManager::deal_dev_search_result_gige(d.data(), 256, info, "192.0.2.1", 5001));
  EXPECT_EQ(info.handle, 112394521950u);
  EXPECT_EQ(info.mac, "00:1a:2b:3c:4d:5e");
  // Model code 4 gives 1005 although the hint is 5001.
  EXPECT_EQ(info.device_type, 1005);  // the model code wins over the hint
  // Serial and id are upper-cased; the firmware version is kept as sent.
  EXPECT_EQ(info.serial_number, "AB12");
  EXPECT_EQ(info.cameraid, "QZ-CAM-1");
  EXPECT_EQ(info.firmware_ver, "v1.2");
  EXPECT_EQ(info.remoteip, "192.0.2.2");
  EXPECT_EQ(info.netmask, "255.255.255.0");
  EXPECT_EQ(info.gateway, "192.0.2.1");
  EXPECT_EQ(info.localip, "192.0.2.1");
  // The port is 3956 although no byte of the reply carries it.
  EXPECT_EQ(info.port, 3956);
  EXPECT_EQ(info.rgb_enc_type, 7);
}

TEST(DiscoveryAck, ModelCodesAndRefusedForms) {
  const struct {
    uint32_t code;
    int type;
  } cases[] = {{5, 1003}, {6, 1004}, {20, 2001}, {23, 2004}, {30, 4002}, {40, 6001}, {1006, 1006}, {99, 99}};
  for (const auto& c : cases) {
    DeviceInfo info;
    auto d = DiscoveryAck(c.code);
    ASSERT_TRUE(DeviceManager::deal_dev_search_result_gige(d.data(), 256, info, "", 1005));
    EXPECT_EQ(info.device_type, c.type) << c.code;
  }
  DeviceInfo info;
  auto bad = DiscoveryAck(4);
  // Changing the first two bytes is enough for the parser to refuse the reply.
  bad[0] = 0x80;
  bad[1] = 0x01;
  EXPECT_FALSE(DeviceManager::deal_dev_search_result_gige(bad.data(), 256, info, "", 1005));
}

TEST(DiscoveryAck, ShortOrMissingRepliesAreRefusedByTheParser) {
  const auto d = DiscoveryAck(4);
  // Any length other than 256, including a negative one, is refused before the record is written,
  // so the field set beforehand stays.
  for (int len : {255, 8, 7, 0, -1}) {
    DeviceInfo info;
    info.cameraid = "untouched";
    EXPECT_FALSE(DeviceManager::deal_dev_search_result_gige(d.data(), len, info, "", 1005)) << len;
    EXPECT_EQ(info.cameraid, "untouched") << len;
  }
  DeviceInfo info;
  EXPECT_FALSE(DeviceManager::deal_dev_search_result_gige(nullptr, 256, info, "", 1005));
  EXPECT_FALSE(DeviceManager::ParseVarrikReply(nullptr, 64, info));
}

TEST(DiscoveryAck, TextFieldsStayWithinTheirWidths) {
  DeviceInfo info;
  // Fields filled to their full width have no NUL; each is read only up to its width, so the
  // version does not run into the id.
  auto d = DiscoveryAck(4, std::string(16, 's'), std::string(48, 'i'), std::string(32, 'v'));
  ASSERT_TRUE(DeviceManager::deal_dev_search_result_gige(d.data(), 256, info, "", 1005));
  EXPECT_EQ(info.firmware_ver, std::string(32, 'v'));
  EXPECT_EQ(info.cameraid, std::string(48, 'I'));
  EXPECT_EQ(info.serial_number, std::string(16, 'S'));
}

TEST(VarrikReply, AddressWithMacOrAlone) {
  DeviceInfo info;
  // The reply is "VR" plus nine digits as the id, then the address, then optionally '#' and the
  // MAC.
  const std::string with_mac = "VR000000123192.168.1.9#a0:b1:c2:d3:e4:f5";
  ASSERT_TRUE(DeviceManager::ParseVarrikReply(reinterpret_cast<const uint8_t*>(with_mac.data()),
                                              static_cast<int>(with_mac.size()), info));
  EXPECT_EQ(info.cameraid, "VR000000123");
  EXPECT_EQ(info.remoteip, "192.168.1.9");
  EXPECT_EQ(info.mac, "a0:b1:c2:d3:e4:f5");
  // With a MAC the handle is the MAC as a number; without one it is the nine digits, 000000123
  // giving 123.
  EXPECT_EQ(info.handle, 0xA0B1C2D3E4F5u);
  EXPECT_EQ(info.port, 8088);
  EXPECT_EQ(info.device_type, 5001);

  DeviceInfo plain;
  const std::string alone = "VR000000123192.168.1.9";
  ASSERT_TRUE(DeviceManager::ParseVarrikReply(reinterpret_cast<const uint8_t*>(alone.data()),
                                              static_cast<int>(alone.size()), plain));
  EXPECT_EQ(plain.remoteip, "192.168.1.9");
  EXPECT_EQ(plain.handle, 123u);

  // A cut-off address, a wrong prefix and a non-digit in the id are each refused.
  for (const std::string& bad : {std::string("VR000000123192.16"), std::string("XX000000123192.168.1.9"),
                                std::string("VR000000x23192.168.1.9")}) {
    DeviceInfo ignored;
    EXPECT_FALSE(DeviceManager::ParseVarrikReply(reinterpret_cast<const uint8_t*>(bad.data()),
                                                 static_cast<int>(bad.size()), ignored))
        << bad;
  }
}

// A register image with its first 64 words' halves exchanged, as on the wire.
std::vector<uint8_t> RegisterImage(const uint8_t id[8], bool extension) {
  // Fields are placed in reading order first; only afterwards are the first 256 bytes swapped into
  // their wire form.
  std::vector<uint8_t> image(600, 0);
  const uint8_t mac[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(&image[0], mac, 6);
  const uint8_t ip[4] = {192, 0, 2, 9};
  std::memcpy(&image[6], ip, 4);
  image[14] = 0x0F;
  image[15] = 0x74;  // port 3956
  std::memcpy(&image[32], "SER123", 6);
  std::memcpy(&image[254], id, 8);
  if (extension) {
    std::memcpy(&image[512], "dycb", 4);
    // Offsets 516 and 517 hold the extension's counts, 518..523 three big-endian 16-bit values,
    // 524..526 three bytes, and 527 starts the tail.
    image[516] = 1;  // one triple of 16-bit values
    image[517] = 1;  // three bytes
    const uint8_t values[6] = {0x00, 0x01, 0xFF, 0xFE, 0x12, 0x34};
    std::memcpy(&image[518], values, 6);
    image[524] = 7;
    image[527] = 0xEE;  // first tail byte
  }
  // Swapping byte w with w + 2 and w + 1 with w + 3 exchanges the two 16-bit halves of each 32-bit
  // word; doing it again restores the image, which is what the parser must do.
  for (size_t w = 0; w < 256; w += 4) {
    std::swap(image[w], image[w + 2]);
    std::swap(image[w + 1], image[w + 3]);
  }
  return image;
}

TEST(RegisterImage, RestoresWordsAndReadsIdentifier) {
  const uint8_t id[8] = {0x12, 0x34, 0x35, 0x67, 0x00, 0x0a, 0x00, 0x2a};  // digits 1234356 7000a002a
  auto image = RegisterImage(id, true);
  DeviceInfo info;
  DeviceInfo::FromRegisterImage(info, image.data(), image.size());
  EXPECT_EQ(info.mac, "11:22:33:44:55:66");
  EXPECT_EQ(info.remoteip, "192.0.2.9");
  EXPECT_EQ(info.port, 3956);
  EXPECT_EQ(info.serial_number, "SER123");
  // The id is the eight bytes written as 16 hex digits.
  EXPECT_EQ(info.cameraid, "12343567000a002a");
  EXPECT_EQ(info.device_type, 1002);  // digit 4 is '3'
  // The legacy code is hex digits 5..8, the firmware version digits 9..12, and the handle the last
  // two bytes, 0x002A.
  EXPECT_EQ(info.legacy_code, "3567");
  EXPECT_EQ(info.firmware_ver, "000a");
  EXPECT_EQ(info.handle, 0x002Au);
  EXPECT_EQ(info.forceip_req_id, 1);
  EXPECT_EQ(info.forceip_acked, 1);
  // 0xFFFE is read as signed, giving -2.
  EXPECT_EQ(info.ext_values, (std::vector<int16_t>{1, -2, 0x1234}));
  EXPECT_EQ(info.ext_bytes, (std::vector<uint8_t>{7, 0, 0}));
  EXPECT_EQ(info.ext_tail[0], 0xEE);
}

TEST(RegisterImage, ExtensionOutsideTheDatagramIsIgnored) {
  const uint8_t id[8] = {0x12, 0x34, 0x75, 0x67, 0, 0, 0, 1};
  auto image = RegisterImage(id, true);
  // At 540 bytes the counts and values still fit but the tail starting at 527 would not, and then
  // the whole extension is dropped.
  image.resize(540);  // the tail would end past the datagram
  DeviceInfo info;
  DeviceInfo::FromRegisterImage(info, image.data(), image.size());
  EXPECT_TRUE(info.ext_values.empty());
  EXPECT_EQ(info.forceip_req_id, 0);
  // With '7' as the fourth hex digit no type is mapped and the field stays 0.
  EXPECT_EQ(info.device_type, 0);  // digit 4 is '7': the search's hint decides
}

TEST(RegisterImage, EmptyImageGivesAnEmptyRecord) {
  DeviceInfo info;
  info.serial_number = "old";
  info.ext_values = {1};
  // A null image resets every field, including ones set before the call.
  DeviceInfo::FromRegisterImage(info, nullptr, 0);
  EXPECT_EQ(info.serial_number, "");
  EXPECT_TRUE(info.ext_values.empty());
  EXPECT_EQ(info.port, 0);
}

class SearchReplyTest : public ::testing::Test {
 protected:
  bool Feed(std::vector<uint8_t> d, int hint = 1005) {
    // The context text is local address, '#', mask, '*', interface name, '@', device-type hint.
    std::string ctx = "192.0.2.1#255.255.255.0*veth0@" + std::to_string(hint);
    int len = static_cast<int>(d.size());
    return mgr_.onRecvMessage("192.0.2.2", reinterpret_cast<const char*>(d.data()), len, nullptr, ctx.data());
  }
  size_t Listed() {
    std::string err;
    QzDeviceInfo* list = nullptr;
    int n = 0;
    mgr_.GetDevlist(&list, &n);
    return static_cast<size_t>(n);
  }
  // The process-wide manager, so devices listed by one test stay visible to later tests.
  DeviceManager& mgr_ = SQAPI::GetDeviceManager();
};

TEST_F(SearchReplyTest, WrongSizesAndIdleCyclesAreIgnored) {
  int len = 0;
  std::string ctx = "a#b@1005";
  // No address and no data are refused even with a usable context.
  EXPECT_FALSE(mgr_.onRecvMessage(nullptr, nullptr, len, nullptr, ctx.data()));
  auto d = DiscoveryAck(4);
  d.push_back(0);
  // 257 and 255 bytes are both refused: only exactly 256 bytes can be taken as an acknowledge.
  EXPECT_FALSE(Feed(d));
  d.resize(255);
  EXPECT_FALSE(Feed(d));
  std::vector<uint8_t> image(256, 0xFF);  // a register image of exactly 256 bytes is no acknowledge
  // A reply of the right size whose content is no acknowledge is refused as well.
  EXPECT_FALSE(Feed(image));
}

TEST_F(SearchReplyTest, ShortForceIpAcknowledgesAreRefused) {
  // Status 0, FORCEIP_ACK, and the request id cut off: no exchange is acknowledged by it.
  EXPECT_FALSE(Feed({0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, 0));
  // A three-byte reply, which ends before the acknowledge code, is refused too.
  EXPECT_FALSE(Feed({0x00, 0x00, 0x00}, 0));
}

}  // namespace
