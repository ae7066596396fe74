// Named registers and memory blocks of a main-family camera that carry no feature id, and the
// feature-id to register map. Register values travel as big-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace SQAPI {

// Feature id -> register address (146 ids, 144 addresses), built while the library loads and never
// changed afterwards: read it from any thread without a lock.
extern const std::unordered_map<int, uint32_t> feature_register_map;

// The register of a feature id; false when the id has none.
bool FindFeatureRegister(int feature_id, uint32_t& address);

// Entries of the register name table behind DeviceGige::get_regname.
size_t RegisterNameCount();

namespace reg {

// Values written to the stream-start and privilege registers; the name table keys them as the
// registers 0 to 2 too.
constexpr uint32_t STOP_STREAM_VALUE = 0x00000000;
constexpr uint32_t START_STREAM_VALUE = 0x00000001;
constexpr uint32_t CTRL_CHANNEL_PRI = 0x00000002;

// Bootstrap registers.
constexpr uint32_t HIGH_MAC_REG = 0x00000008;
constexpr uint32_t LOW_MAC_REG = 0x0000000C;
constexpr uint32_t FIREWARE_VER_REQ = 0x00000088;
constexpr uint32_t MANUFACTURER_INFO_REG = 0x000000A8;
constexpr uint32_t SN_REG = 0x000000D8;
constexpr uint32_t FIRST_URL_REG = 0x00000200;
constexpr uint32_t SECOND_URL_REG = 0x00000400;
constexpr uint32_t IP_REG = 0x0000064C;
constexpr uint32_t IP_MASK_REG = 0x0000065C;
constexpr uint32_t IP_GETWAY_REG = 0x0000066C;
constexpr uint32_t NUM_OF_STREAM_CHANNELS = 0x00000904;
constexpr uint32_t STREAM_CHANN_CAPABILITY = 0x0000092C;
constexpr uint32_t MESS_CHANNEL_CAPABILITY = 0x00000930;
constexpr uint32_t GVCP_CAPABILITY_ADDR = 0x00000934;
constexpr uint32_t HEART_TIME_REG = 0x00000938;
constexpr uint32_t H264_TIMESTAMPH_REG = 0x0000093C;
constexpr uint32_t H264_TIMESTAMPL_REG = 0x00000940;
constexpr uint32_t CTRL_REG_ADDR = 0x00000A00;
constexpr uint32_t PRI_APP_PORT = 0x00000A04;
constexpr uint32_t GVSP_RECV_PORT_REG = 0x00000D00;
constexpr uint32_t GVSP_RECV_SIZE_REG = 0x00000D04;
constexpr uint32_t GVSP_RECV_IP_REG = 0x00000D18;

// Device registers without a feature.
constexpr uint32_t START_STREAM_REG = 0x10000000;
constexpr uint32_t QZ_BOOL_ENABLE_DHCP = 0x10000018;
constexpr uint32_t SENSOR_TYPE_REG = 0x10000048;
constexpr uint32_t USER_SENSOR_ADDR_REG = 0x1000004C;
constexpr uint32_t USER_SENSOR_REG_VAL_REG = 0x10000050;
constexpr uint32_t AVOID_SET_RET = 0x10000060;
constexpr uint32_t HARDWARE_STATUS_REG = 0x10000064;
constexpr uint32_t z7_obstacle_mode_reg = 0x10000070;
constexpr uint32_t TOF_SENSOR_TEMPERATURE_REG = 0x10002034;
constexpr uint32_t TEMPERATURE_REG = 0x10002038;
constexpr uint32_t CAMERA_TYPE_REG = 0x10007000;
constexpr uint32_t AVOID_IO_RESULT_REG = 0x1000701C;
constexpr uint32_t privilege_reg = 0x10007048;

// Registers that the register-name table leaves unnamed: the alternative control register and the
// IMU and MSOP stream registers.
constexpr uint32_t ALT_CTRL_REG_ADDR = 0x10007084;
constexpr uint32_t IMU_CONFIG_REG = 0x10003100;
constexpr uint32_t IMU_HOST_IP_REG = 0x10003230;
constexpr uint32_t IMU_PORT_REG = 0x10003234;
constexpr uint32_t IMU_ENABLE_REG = 0x10003238;
constexpr uint32_t MSOP_ENABLE_REG = 0x10007074;
constexpr uint32_t MSOP_PORT_REG = 0x10007078;

// Device memory blocks (start addresses).
constexpr uint32_t ALGO_VER_REG = 0x10008000;
constexpr uint32_t RGB_INTR_PARAM_REG = 0x10008020;
constexpr uint32_t TOF_INTR_PARAM_REG = 0x10008068;
constexpr uint32_t TOF_EXTR_REG = 0x100080C8;
constexpr uint32_t FILTER_MEM_ADDR = 0x10008128;
constexpr uint32_t CAPABILITY_ADDR = 0x10008D28;
constexpr uint32_t ALGOR_PARAM_ADDR = 0x10009928;
constexpr uint32_t ALGOR_VER_ADDR = 0x1000A528;
constexpr uint32_t MODIFY_MAC_ADDR = 0x1000B128;
constexpr uint32_t MODIFY_SN_ADDR = 0x1000B138;
constexpr uint32_t MODIFY_VENID_ADDR = 0x1000B148;
constexpr uint32_t SET_TIME_ADDR = 0x1000B158;
constexpr uint32_t SDK_DATA_ADDR = 0x1000B178;
constexpr uint32_t DEV_OS_IMG_VER_ADDR = 0x1002B178;
constexpr uint32_t reloc_pose_addr = 0x1002B1D0;
constexpr uint32_t odom_addr = 0x1002B1F0;
constexpr uint32_t reloc_map_name_addr = 0x1002BDF0;
constexpr uint32_t raw_size_info_addr = 0x1002BFF0;
constexpr uint32_t app_set_cmd_addr = 0x1002D5F0;
constexpr uint32_t tof_rgb_intr_json_mem_addr = 0x1002E1F0;
constexpr uint32_t tof_rgb_intr_json_mem_addr2 = 0x1002EDF0;
constexpr uint32_t DEBUG_SYNC_TIME_ADDR = 0x10030000;
constexpr uint32_t USER_DATA_ADDR = 0x1005C000;
constexpr uint32_t QZ_STRING_CUSTOM_ID = 0x1007C000;
constexpr uint32_t CAMERA_CALIB_ORI_PARAM_REG = 0x1007D800;

// The function-capability text, a memory block without a name of its own.
constexpr uint32_t FUNC_CAPABILITY_ADDR = 0x1002B1B8;

}  // namespace reg
}  // namespace SQAPI
