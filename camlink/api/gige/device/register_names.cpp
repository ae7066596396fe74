// Printable names of register addresses for the log lines of register and memory access: the
// registers of the feature map carry their feature's name, the others the names below.
#include <cstdio>
#include <string>
#include <unordered_map>

#include "device_gige.h"
#include "feature_names.h"
#include "gige_registers.h"
#include "qz_log.h"

namespace SQAPI {
namespace {

// One entry of the fixed name table: an address and the text of its constant.
struct RegisterName {
  uint32_t address;
  const char* name;
};

// Stringizes the constant's name, so the table's text always matches the identifier it was built
// from: QZ_REGISTER_NAME(SN_REG) gives {reg::SN_REG, "SN_REG"}.
#define QZ_REGISTER_NAME(reg_name) {reg::reg_name, #reg_name}

// Registers, values and memory blocks without a feature id.
constexpr RegisterName kRegisterNames[] = {
    QZ_REGISTER_NAME(STOP_STREAM_VALUE),
    QZ_REGISTER_NAME(START_STREAM_VALUE),
    QZ_REGISTER_NAME(CTRL_CHANNEL_PRI),
    QZ_REGISTER_NAME(HIGH_MAC_REG),
    QZ_REGISTER_NAME(LOW_MAC_REG),
    QZ_REGISTER_NAME(FIREWARE_VER_REQ),
    QZ_REGISTER_NAME(MANUFACTURER_INFO_REG),
    QZ_REGISTER_NAME(SN_REG),
    QZ_REGISTER_NAME(FIRST_URL_REG),
    QZ_REGISTER_NAME(SECOND_URL_REG),
    QZ_REGISTER_NAME(IP_REG),
    QZ_REGISTER_NAME(IP_MASK_REG),
    QZ_REGISTER_NAME(IP_GETWAY_REG),
    QZ_REGISTER_NAME(NUM_OF_STREAM_CHANNELS),
    QZ_REGISTER_NAME(STREAM_CHANN_CAPABILITY),
    QZ_REGISTER_NAME(MESS_CHANNEL_CAPABILITY),
    QZ_REGISTER_NAME(GVCP_CAPABILITY_ADDR),
    QZ_REGISTER_NAME(HEART_TIME_REG),
    QZ_REGISTER_NAME(H264_TIMESTAMPH_REG),
    QZ_REGISTER_NAME(H264_TIMESTAMPL_REG),
    QZ_REGISTER_NAME(CTRL_REG_ADDR),
    QZ_REGISTER_NAME(PRI_APP_PORT),
    QZ_REGISTER_NAME(GVSP_RECV_PORT_REG),
    QZ_REGISTER_NAME(GVSP_RECV_SIZE_REG),
    QZ_REGISTER_NAME(GVSP_RECV_IP_REG),
    QZ_REGISTER_NAME(START_STREAM_REG),
    QZ_REGISTER_NAME(QZ_BOOL_ENABLE_DHCP),
    QZ_REGISTER_NAME(SENSOR_TYPE_REG),
    QZ_REGISTER_NAME(USER_SENSOR_ADDR_REG),
    QZ_REGISTER_NAME(USER_SENSOR_REG_VAL_REG),
    QZ_REGISTER_NAME(AVOID_SET_RET),
    QZ_REGISTER_NAME(HARDWARE_STATUS_REG),
    QZ_REGISTER_NAME(z7_obstacle_mode_reg),
    QZ_REGISTER_NAME(TOF_SENSOR_TEMPERATURE_REG),
    QZ_REGISTER_NAME(TEMPERATURE_REG),
    QZ_REGISTER_NAME(CAMERA_TYPE_REG),
    QZ_REGISTER_NAME(AVOID_IO_RESULT_REG),
    QZ_REGISTER_NAME(privilege_reg),
    QZ_REGISTER_NAME(ALGO_VER_REG),
    QZ_REGISTER_NAME(RGB_INTR_PARAM_REG),
    QZ_REGISTER_NAME(TOF_INTR_PARAM_REG),
    QZ_REGISTER_NAME(TOF_EXTR_REG),
    QZ_REGISTER_NAME(FILTER_MEM_ADDR),
    QZ_REGISTER_NAME(CAPABILITY_ADDR),
    QZ_REGISTER_NAME(ALGOR_PARAM_ADDR),
    QZ_REGISTER_NAME(ALGOR_VER_ADDR),
    QZ_REGISTER_NAME(MODIFY_MAC_ADDR),
    QZ_REGISTER_NAME(MODIFY_SN_ADDR),
    QZ_REGISTER_NAME(MODIFY_VENID_ADDR),
    QZ_REGISTER_NAME(SET_TIME_ADDR),
    QZ_REGISTER_NAME(SDK_DATA_ADDR),
    QZ_REGISTER_NAME(DEV_OS_IMG_VER_ADDR),
    QZ_REGISTER_NAME(reloc_pose_addr),
    QZ_REGISTER_NAME(odom_addr),
    QZ_REGISTER_NAME(reloc_map_name_addr),
    QZ_REGISTER_NAME(raw_size_info_addr),
    QZ_REGISTER_NAME(app_set_cmd_addr),
    QZ_REGISTER_NAME(tof_rgb_intr_json_mem_addr),
    QZ_REGISTER_NAME(tof_rgb_intr_json_mem_addr2),
    QZ_REGISTER_NAME(DEBUG_SYNC_TIME_ADDR),
    QZ_REGISTER_NAME(USER_DATA_ADDR),
    QZ_REGISTER_NAME(QZ_STRING_CUSTOM_ID),
    QZ_REGISTER_NAME(CAMERA_CALIB_ORI_PARAM_REG),
};

#undef QZ_REGISTER_NAME

// Registers of the feature map that have no name entry.
constexpr uint32_t kUnnamedFeatureRegisters[] = {0x10000124, 0x1000011C, 0x10007068,
                                                 0x1000706C, 0x10007070, 0x100020F4};

// Feature ids from 3000 to 3999 inclusive count as bool features.
bool IsBoolFeature(int id) { return id >= 3000 && id <= 3999; }

// Produces a leading blank, the name, and the address as eight upper-case hex digits. Name SN_REG
// at 0x1C gives " SN_REG(0x0000001C) ". The 13 formatted characters plus the terminator fit the
// 16-byte buffer.
std::string NameText(const char* name, uint32_t address) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "(0x%08X) ", address);
  return std::string(" ") + name + hex;
}

using NameTable = std::unordered_map<uint32_t, std::string>;

// Feature names go in first, and emplace never overwrites. So where an address is both in the
// feature map and in kRegisterNames, the feature's name is used. Addresses in
// kUnnamedFeatureRegisters are removed from the feature side, so they take a name from
// kRegisterNames if they have one and are otherwise logged in decimal.
NameTable BuildNameTable() {
  NameTable texts;
  // A register that two features share (one read as a bool, one as an int) is named by the bool.
  std::unordered_map<uint32_t, int> feature_of;
  // Of several features on one address, the first one seen is kept unless a later one is a bool
  // feature, which replaces it. Among several bool features, the last one visited wins.
  for (const auto& entry : feature_register_map) {
    auto it = feature_of.find(entry.second);
    if (it == feature_of.end()) {
      feature_of.emplace(entry.second, entry.first);
    } else if (IsBoolFeature(entry.first)) {
      it->second = entry.first;
    }
  }
  for (uint32_t address : kUnnamedFeatureRegisters) feature_of.erase(address);
  for (const auto& entry : feature_of) texts.emplace(entry.first, NameText(FeatureText(entry.second), entry.first));
  for (const RegisterName& r : kRegisterNames) texts.emplace(r.address, NameText(r.name, r.address));
  return texts;
}

// Built once on first use. A function-local static is initialized only once even under concurrent
// first calls, and the table is never changed afterwards, so the returned strings last until the
// program ends.
const NameTable& Names() {
  static const NameTable table = BuildNameTable();
  return table;
}

}  // namespace

// A named address returns a pointer into the static table. The reference parameter is only read.
const char* DeviceGige::get_regname(unsigned int& address) {
  const NameTable& names = Names();
  const auto it = names.find(address);
  if (it != names.end()) return it->second.c_str();
  // Valid until the next unnamed address on this thread, which outlives the caller's log line.
  thread_local std::string decimal;
  // Example: address 4096 with no name gives "4096".
  decimal = std::to_string(address);
  QZLOG(WARNING) << " not found this regaddr, maybe is user custom addr, regaddr:" << decimal;
  return decimal.c_str();
}

// Counts the distinct named addresses after both sources are merged.
size_t RegisterNameCount() { return Names().size(); }

}  // namespace SQAPI
