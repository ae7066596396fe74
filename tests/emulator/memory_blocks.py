"""Byte blocks of the emulated camera: the bootstrap texts and the device memory blocks.

Each row: (start address, name, size in bytes, access). Several device memory blocks are read with a
length that reaches past the start of the next block (the texts are read 3072 bytes at a time), so
the camera serves every block from its own start address: a read or write that begins inside a block
is served by the block with the highest start at or below the address, as long as it ends inside it.
"""

MEMORY_BLOCKS = (
    (0x00000048, "MANUFACTURER_NAME", 32, "RO"),
    (0x00000068, "MODEL_NAME", 32, "RO"),
    (0x00000088, "FIREWARE_VER_REQ", 32, "RO"),
    (0x000000A8, "MANUFACTURER_INFO_REG", 48, "RO"),
    (0x000000D8, "SN_REG", 16, "RO"),
    (0x000000E8, "USER_DEFINED_NAME", 16, "RW"),
    (0x00000200, "FIRST_URL_REG", 512, "RO"),
    (0x00000400, "SECOND_URL_REG", 512, "RO"),
    (0x10008000, "ALGO_VER_REG", 32, "RW"),
    (0x10008020, "RGB_INTR_PARAM_REG", 144, "RW"),
    (0x10008068, "TOF_INTR_PARAM_REG", 144, "RW"),
    (0x100080C8, "TOF_EXTR_REG", 96, "RW"),
    (0x10008128, "FILTER_MEM_ADDR", 3072, "RW"),
    (0x10008D28, "CAPABILITY_ADDR", 3072, "RW"),
    (0x10009928, "ALGOR_PARAM_ADDR", 3072, "RW"),
    (0x1000A528, "ALGOR_VER_ADDR", 3072, "RW"),
    (0x1000B128, "MODIFY_MAC_ADDR", 16, "RW"),
    (0x1000B138, "MODIFY_SN_ADDR", 16, "RW"),
    (0x1000B148, "MODIFY_VENID_ADDR", 16, "RW"),
    (0x1000B158, "SET_TIME_ADDR", 32, "RW"),
    (0x1000B178, "SDK_DATA_ADDR", 0x20000, "RW"),
    (0x1002B178, "DEV_OS_IMG_VER_ADDR", 3072, "RW"),
    (0x1002B1B8, "FUNC_CAPABILITY_ADDR", 3072, "RW"),
    (0x1002B1D0, "reloc_pose_addr", 32, "RW"),
    (0x1002B1F0, "odom_addr", 32, "RW"),
    (0x1002BDF0, "reloc_map_name_addr", 3072, "RW"),
    (0x1002BFF0, "raw_size_info_addr", 416, "RW"),
    (0x1002C9F0, "laser_pose_addr", 32, "RW"),
    (0x1002D5F0, "app_set_cmd_addr", 3072, "RW"),
    (0x1002E1F0, "tof_rgb_intr_json_mem_addr", 3072, "RW"),
    (0x1002EDF0, "tof_rgb_intr_json_mem_addr2", 3072, "RW"),
    (0x10030000, "DEBUG_SYNC_TIME_ADDR", 64, "RW"),
    (0x1005C000, "USER_DATA_ADDR", 0x20000, "RW"),
    (0x1007C000, "QZ_STRING_CUSTOM_ID", 128, "RW"),
    (0x1007D800, "CAMERA_CALIB_ORI_PARAM_REG", 3072, "RW"),
)

# The GenICam description that generic GigE Vision tools load (its URL is the first URL text).
GENICAM_XML_ADDRESS = 0x10100000
