/*
 * Tests of the device record and its copy into the fixed 496-byte C struct QzDeviceInfo: field
 * offsets, the address and name texts, the camera-id rule per device family, cutting of long
 * texts, and copying. Each text field of the struct is 32 bytes wide, and Field reads one up to
 * its first NUL or its full width, so a field filled without a terminator still reads back whole.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "device_info.h"

namespace {

std::string Field(const char* f, size_t width = 32) { return std::string(f, strnlen(f, width)); }

TEST(QzDeviceInfo, LayoutIs496BytesWithFixedOffsets) {
  // Size and offsets are pinned as numbers, so any change in field order, size or padding fails
  // here.
  EXPECT_EQ(sizeof(QzDeviceInfo), 496u);
  EXPECT_EQ(offsetof(QzDeviceInfo, handle), 0u);
  EXPECT_EQ(offsetof(QzDeviceInfo, device_type), 8u);
  EXPECT_EQ(offsetof(QzDeviceInfo, cameraid), 12u);
  EXPECT_EQ(offsetof(QzDeviceInfo, ip), 44u);
  EXPECT_EQ(offsetof(QzDeviceInfo, serial_number), 76u);
  EXPECT_EQ(offsetof(QzDeviceInfo, mac), 108u);
  EXPECT_EQ(offsetof(QzDeviceInfo, firmware_ver), 140u);
  EXPECT_EQ(offsetof(QzDeviceInfo, algor_version), 172u);
  EXPECT_EQ(offsetof(QzDeviceInfo, device_name), 204u);
  EXPECT_EQ(offsetof(QzDeviceInfo, netmask), 236u);
  EXPECT_EQ(offsetof(QzDeviceInfo, gateway), 268u);
  EXPECT_EQ(offsetof(QzDeviceInfo, alt_ccp), 300u);
  EXPECT_EQ(offsetof(QzDeviceInfo, reserved), 304u);
}

TEST(DeviceInfo, PublishesAddressAndNameCutToField) {
  SQAPI::DeviceInfo d;
  d.remoteip = "192.168.100.82";
  d.port = 3956;
  d.device_type = 2003;
  d.handle = 0x0011223344556677ULL;
  d.mac = "00:11:22:33:44:55";
  d.alt_ccp = 1;
  QzDeviceInfo out;
  // The 0xAB fill shows any byte the copy leaves unwritten: reserved must come out all zero and
  // the unset netmask must begin with NUL.
  std::memset(&out, 0xAB, sizeof out);
  d.ToQzDeviceInfo(&out);
  // The address is published as "ip:port".
  EXPECT_EQ(Field(out.ip), "192.168.100.82:3956");
  const std::string full = "camera_R5MaxGTOF_192.168.100.82_3956";
  EXPECT_EQ(d.device_name, full);  // kept in the record
  // The 36-character name fills all 32 bytes with no terminator, while the record keeps it whole.
  EXPECT_EQ(std::string(out.device_name, 32), full.substr(0, 32));
  EXPECT_EQ(out.handle, d.handle);
  EXPECT_EQ(out.device_type, 2003);
  EXPECT_EQ(out.alt_ccp, 1);
  EXPECT_EQ(Field(out.mac), d.mac);
  for (uint8_t b : out.reserved) ASSERT_EQ(b, 0);
  EXPECT_EQ(out.netmask[0], 0);
}

TEST(DeviceInfo, UnknownTypeUsesDecimalModel) {
  SQAPI::DeviceInfo d;
  d.remoteip = "10.0.0.1";
  d.device_type = 7777;
  // The name is camera_<model>_<ip>_<port>; a type with no model text uses its decimal number, and
  // the unset port gives 3956.
  EXPECT_EQ(d.GetDeviceName(), "camera_7777_10.0.0.1_3956");
  EXPECT_EQ(SQAPI::ModelText(5001), "VR");
  EXPECT_EQ(SQAPI::ModelText(6002), "Z5Pro");
}

TEST(DeviceInfo, CameraIdRuleByFamily) {
  const struct {
    int type;
    const char* id;
    const char* published;
  } cases[] = {{2003, "0123456789ABCDEF", "01234567CDEF"},
               {5001, "0123456789ABCDEF", "0123456789ABCDEF"},
               {2003, "0123456789ABCDE", ""},
               {5001, "0123456789ABCDE", "0123456789ABCDE"},
               {5001, "0123456789abcdef0123456789abcdef", ""},
               {5001, "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde"}};
  // Type 2003 turns a 16-character id into its first 8 and last 4 characters and publishes nothing
  // for 15; type 5001 publishes the id as is up to 31 characters, and nothing for 32, which leaves
  // no room for a terminator.
  for (const auto& c : cases) {
    SQAPI::DeviceInfo d;
    d.device_type = c.type;
    d.cameraid = c.id;
    QzDeviceInfo out;
    d.ToQzDeviceInfo(&out);
    EXPECT_EQ(Field(out.cameraid), c.published) << c.type << " " << c.id;
  }
}

TEST(DeviceInfo, LongOutsideTextsStayInsideTheirFields) {
  SQAPI::DeviceInfo d;
  d.remoteip = std::string(200, '9');  // a reply's address text is not trusted to be short
  d.firmware_ver = std::string(100, 'f');
  d.serial_number = std::string(64, 's');
  d.gateway = std::string(40, 'g');
  QzDeviceInfo out;
  d.ToQzDeviceInfo(&out);
  // Each long text is cut to its 32-byte field.
  EXPECT_EQ(std::string(out.ip, 32), std::string(32, '9'));
  EXPECT_EQ(std::string(out.firmware_ver, 32), std::string(32, 'f'));
  EXPECT_EQ(std::string(out.serial_number, 32), std::string(32, 's'));
  EXPECT_EQ(std::string(out.gateway, 32), std::string(32, 'g'));
  EXPECT_EQ(out.alt_ccp, 0);  // the field after gateway is untouched
}

TEST(DeviceInfo, NameWithIdsAndCopies) {
  SQAPI::DeviceInfo d;
  d.remoteip = "1.2.3.4";
  d.device_type = 1001;
  d.handle = 5;
  d.cameraid = "X1";
  d.rgb_enc_type = 3;
  d.tof_intr[17] = 1.5f;
  d.ext_values = {1, -2};
  // With ids the name adds the handle and the camera id; type 1001 gives model Q5.
  EXPECT_EQ(d.GetDeviceName(true), "camera_Q5_1.2.3.4_3956_5_X1");
  SQAPI::DeviceInfo copy(d);
  SQAPI::DeviceInfo assigned;
  assigned = d;
  // Copy construction and assignment must both carry the scalar, the array slot, the vector and
  // the name.
  for (const SQAPI::DeviceInfo* c : {&copy, &assigned}) {
    EXPECT_EQ(c->rgb_enc_type, 3);
    EXPECT_EQ(c->tof_intr[17], 1.5f);
    EXPECT_EQ(c->ext_values, d.ext_values);
    EXPECT_EQ(c->device_name, d.device_name);
  }
  const SQAPI::DeviceInfo& same = d;
  d = same;  // self-assignment keeps the record
  EXPECT_EQ(d.cameraid, "X1");
}

}  // namespace
