"""Registers of the emulated camera that carry no feature id: the bootstrap block and the device
registers for streaming, status, privilege, sensor access, IMU and MSOP.

Each row: (address, name, default, access). A default that is a text names a value that comes from
the camera's identity or profile (see device_model.py); "RO" registers refuse writes.
Stream channels 0 to 5 have the same layout, 0x40 bytes apart, listed apart below.
"""

REGISTERS = (
    (0x00000000, "VERSION", 0x00020000, "RO"),
    (0x00000004, "DEVICE_MODE", 0x80000001, "RO"),
    (0x00000008, "HIGH_MAC_REG", "mac_high", "RO"),
    (0x0000000C, "LOW_MAC_REG", "mac_low", "RO"),
    (0x00000010, "SUPPORTED_IP_CONFIG", 0x00000007, "RO"),
    (0x00000014, "CURRENT_IP_CONFIG", 0x00000005, "RW"),
    (0x00000024, "CURRENT_IP", "ip", "RO"),
    (0x00000034, "CURRENT_SUBNET_MASK", "netmask", "RO"),
    (0x00000044, "CURRENT_GATEWAY", "gateway", "RO"),
    (0x00000600, "NUMBER_OF_INTERFACES", 1, "RO"),
    (0x0000064C, "IP_REG", "ip", "RW"),
    (0x0000065C, "IP_MASK_REG", "netmask", "RW"),
    (0x0000066C, "IP_GETWAY_REG", "gateway", "RW"),
    (0x00000900, "NUM_OF_MESSAGE_CHANNELS", 0, "RO"),
    (0x00000904, "NUM_OF_STREAM_CHANNELS", 6, "RO"),
    (0x0000092C, "STREAM_CHANN_CAPABILITY", 0, "RO"),
    (0x00000930, "MESS_CHANNEL_CAPABILITY", 0, "RO"),
    (0x00000934, "GVCP_CAPABILITY_ADDR", 0xD8000002, "RO"),
    (0x00000938, "HEART_TIME_REG", 3000, "RW"),
    (0x0000093C, "H264_TIMESTAMPH_REG", 0, "RO"),
    (0x00000940, "H264_TIMESTAMPL_REG", 1000000000, "RO"),
    (0x00000944, "TIMESTAMP_CONTROL", 0, "RW"),
    (0x00000948, "TIMESTAMP_VALUE_HIGH", 0, "RO"),
    (0x0000094C, "TIMESTAMP_VALUE_LOW", 0, "RO"),
    (0x00000954, "GVCP_CONFIGURATION", 0, "RW"),
    (0x00000A00, "CTRL_REG_ADDR", 0, "RW"),
    (0x00000A04, "PRI_APP_PORT", 0, "RO"),
    (0x00000A14, "PRI_APP_IP", 0, "RO"),
    (0x00000B00, "MESSAGE_CHANNEL_PORT", 0, "RW"),
    (0x00000B10, "MESSAGE_CHANNEL_ADDRESS", 0, "RW"),
    (0x00000B14, "MESSAGE_CHANNEL_TIMEOUT", 300, "RW"),
    (0x00000B18, "MESSAGE_CHANNEL_RETRIES", 2, "RW"),
    (0x10000000, "START_STREAM_REG", 0, "RW"),
    (0x10000018, "QZ_BOOL_ENABLE_DHCP", 0, "RW"),
    (0x10000048, "SENSOR_TYPE_REG", 0, "RW"),
    (0x1000004C, "USER_SENSOR_ADDR_REG", 0, "RW"),
    (0x10000050, "USER_SENSOR_REG_VAL_REG", 0, "RW"),
    (0x10000060, "AVOID_SET_RET", 0, "RO"),
    (0x10000064, "HARDWARE_STATUS_REG", 0, "RO"),
    (0x10000070, "z7_obstacle_mode_reg", 0, "RW"),
    (0x10000120, "RGB_ROTATION_REG", 0, "RW"),
    (0x10002034, "TOF_SENSOR_TEMPERATURE_REG", "sensor_temperature", "RO"),
    (0x10002038, "TEMPERATURE_REG", "device_temperature", "RO"),
    (0x10002104, "CONFIDENCE_REG", "confidence", "RW"),
    (0x10003100, "IMU_CONFIG_REG", 0, "RW"),
    (0x10003230, "IMU_HOST_IP_REG", 0, "RW"),
    (0x10003234, "IMU_PORT_REG", 0, "RW"),
    (0x10003238, "IMU_ENABLE_REG", 0, "RW"),
    (0x10007000, "CAMERA_TYPE_REG", "model_code", "RO"),
    (0x1000701C, "AVOID_IO_RESULT_REG", 0, "RO"),
    (0x10007048, "privilege_reg", 0, "RW"),
    (0x10007074, "MSOP_ENABLE_REG", 0, "RW"),
    (0x10007078, "MSOP_PORT_REG", 0, "RW"),
    (0x10007084, "ALT_CTRL_REG", 0, "RW"),
    (0x1000708C, "PRI_FRAME_CTRL_REG", 0, "RW"),
    (0x40002508, "IMU_TYPE_REG", 0, "RO"),
)

# Per stream channel: (offset from 0x0D00 + 0x40 x channel, name, default, access).
STREAM_CHANNEL_REGISTERS = (
    (0x00, "GVSP_RECV_PORT_REG", 0, "RW"),
    (0x04, "GVSP_RECV_SIZE_REG", 1500, "RW"),
    (0x08, "GVSP_PACKET_DELAY_REG", 0, "RW"),
    (0x18, "GVSP_RECV_IP_REG", 0, "RW"),
    (0x1C, "GVSP_SOURCE_PORT_REG", 0, "RO"),
)

STREAM_CHANNEL_BASE = 0x00000D00
STREAM_CHANNEL_STRIDE = 0x40
STREAM_CHANNEL_COUNT = 6
