"""Power-on contents of the emulated camera's byte blocks: identity texts, calibration blocks and
the JSON texts that describe the camera (parameter and function capabilities, filter settings).

Texts are stored with a terminating zero; every JSON text fits its 3072-byte block.
"""

import json
import struct

# Parameter-capability text: feature key -> (min, max, support).
PARAMETER_CAPABILITIES = (
    ("first_exposure", 0, 4095, 1),
    ("second_exposure", 0, 4095, 1),
    ("third_exposure", 0, 4095, 1),
    ("tof_gain", 0, 16, 1),
    ("tof_depth", 0, 65535, 1),
    ("tof_amp", 0, 4095, 1),
    ("tof_width", 0, 640, 2),
    ("tof_height", 0, 480, 2),
    ("rgb_width", 0, 1280, 2),
    ("rgb_height", 0, 960, 2),
    ("rgb_encode_type", 0, 4, 2),
    ("rgb_exposure", 0, 100000, 1),
    ("rgb_gain", 0, 16, 1),
    ("rgb_auto_exposure_level", 0, 100, 1),
    ("work_mode", 0, 1, 1),
    ("algor_mode", 0, 3, 1),
    ("trigger_mode", 0, 2, 1),
    ("tof_fps", 1, 30, 1),
    ("rgb_fps", 1, 30, 1),
    ("heart_time", 500, 1000000, 1),
    ("gvsp_packet_size", 400, 1500, 1),
    ("link_speed", 0, 10000, 2),
    ("tof_globaloffset", -100, 1000, 1),
    ("3d_exposure_level", 0, 100, 1),
    ("max_3d_auto_exposure", 0, 4095, 1),
    ("min_3d_auto_exposure", 0, 4095, 1),
    ("cam_temperature", -40, 125, 2),
    ("sensor_temperature", -40, 125, 2),
    ("confidence", 0, 100, 1),
)

# Function-capability text: key -> mode.
FUNCTION_CAPABILITIES = (
    ("enable_3d_depth", 1),
    ("enable_3d_amp", 1),
    ("enable_3d_hflip", 1),
    ("enable_3d_vflip", 1),
    ("enable_3d_auto_exposure", 1),
    ("enable_3d_undistort", 1),
    ("enable_3d_distancetoz", 1),
    ("enable_2d_stream", 1),
    ("enable_2d_auto_exposure", 1),
    ("enable_2d_hflip", 1),
    ("enable_2d_vflip", 1),
    ("enable_resend", 1),
    ("cmd_restart", 1),
    ("cmd_reset_param", 1),
    ("cmd_save_param", 1),
    ("cmd_soft_trigger", 1),
    ("enable_custom_id", 1),
    ("imu", 0),
)

FILTER_SETTINGS = {
    "filter_mode": 1,
    "filter_simple": {"filter_level": 0.5},
    "filter_module": {"smooth_level": 1, "noise_level": 1, "time_level": 0, "fill_level": 0},
    "filter_func": [
        {"func_name": "median", "func_param": {"r": 2}, "is_enable": True},
        {"func_name": "rmFlyPix", "func_param": {"k0": 20, "k1": 0.04, "r": 2}, "is_enable": True},
    ],
}

# Intrinsics: fx, fy, cx, cy, then 14 distortion coefficients; extrinsics: rotation row by row, translation.
TOF_INTRINSICS = (520.0, 521.0, 320.5, 240.5, -0.12, 0.03, 0.001, -0.002, 0.0) + (0.0,) * 9
RGB_INTRINSICS = (1050.0, 1051.0, 640.5, 480.5, 0.05, -0.01, 0.0005, 0.0004, 0.0) + (0.0,) * 9
TOF_TO_RGB_EXTRINSICS = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 25.0, 0.0, 0.0)


def text_bytes(text):
    return text.encode("utf-8") + b"\0"


def json_text(value):
    return text_bytes(json.dumps(value, separators=(",", ":"), ensure_ascii=False))


def doubles(values):
    return struct.pack("<%dd" % len(values), *values)


def parameter_capability_text():
    elements = [{key: {"min": lo, "max": hi, "support": support}}
                for key, lo, hi, support in PARAMETER_CAPABILITIES]
    return json_text({"capability_list": elements})


def function_capability_text():
    return json_text({"capability_list": [{key: mode} for key, mode in FUNCTION_CAPABILITIES]})


def calibration_text(index):
    """Calibration JSON of TOF camera index (0 or 1) of the two-TOF model."""
    shift = 0.5 * index
    return json_text({
        "Intr_TOF": [v + shift if i < 4 else v for i, v in enumerate(TOF_INTRINSICS)],
        "Intr_RGB": list(RGB_INTRINSICS),
        "RDtoRGB": list(TOF_TO_RGB_EXTRINSICS),
        "RDtoVirtualTOF": list(TOF_TO_RGB_EXTRINSICS),
        "distCoeffs_TOF": list(TOF_INTRINSICS[4:9]),
        "distCoeffs_RGB": list(RGB_INTRINSICS[4:9]),
        "unified_depth": True,
    })


# Sizes of the raw sensor images.
RAW_TOF_SIZE = (640, 480)
RAW_RGB_SIZE = (1280, 960)
IMU_EXTRINSICS = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 5.0, -3.0, 12.0)


def raw_size_info():
    """The raw image information: 52 little-endian doubles describing the raw sensor images."""
    values = (list(RAW_TOF_SIZE) + list(TOF_INTRINSICS[:9]) + list(RAW_RGB_SIZE) + list(RGB_INTRINSICS[:9]) +
              list(TOF_TO_RGB_EXTRINSICS) + list(TOF_INTRINSICS[9:]) + list(RGB_INTRINSICS[9:]))
    assert len(values) == 52
    return doubles(values)


def camera_matrix(intrinsics):
    fx, fy, cx, cy = intrinsics[:4]
    return [fx, 0.0, cx, 0.0, fy, cy, 0.0, 0.0, 1.0]


def original_calibration_text():
    """The camera's calibration text of its raw images, with the IMU extrinsics."""
    return json_text({"Intrs": {
        "Intr_imu": list(IMU_EXTRINSICS),
        "Intr_TOF": camera_matrix(TOF_INTRINSICS),
        "distCoeffs_TOF": list(TOF_INTRINSICS[4:9]),
        "Intr_RGB": camera_matrix(RGB_INTRINSICS),
        "distCoeffs_RGB": list(RGB_INTRINSICS[4:9]),
    }})


# The on-board applications' parameters: obstacle zone sets with the one in use, and the location map.
APPLICATION_PARAMS = {
    "ZoneIndex": 0,
    "Zones": {"0": {"shape": 0, "points": [[0, 0], [1000, 0], [1000, 1000]]},
              "1": {"shape": 1, "points": [[0, 0], [2000, 2000]]}},
    "map_name": "map_a",
}
# The maps the camera holds, "#"-separated.
MAP_NAMES = "map_a#map_b#office2"


def genicam_url(xml_address, xml_length):
    return text_bytes("Local:qz-emulator.xml;%x;%x" % (xml_address, xml_length))


def default_contents(identity, genicam_xml_address, genicam_xml_length):
    """Block name -> initial bytes (the rest of each block is zero)."""
    return {
        "MANUFACTURER_NAME": text_bytes(identity.manufacturer),
        "MODEL_NAME": text_bytes(identity.model_name),
        "FIREWARE_VER_REQ": text_bytes(identity.firmware),
        "MANUFACTURER_INFO_REG": text_bytes(identity.camera_id),
        "SN_REG": text_bytes(identity.serial),
        "USER_DEFINED_NAME": text_bytes(identity.user_name),
        "FIRST_URL_REG": genicam_url(genicam_xml_address, genicam_xml_length),
        "ALGO_VER_REG": text_bytes(identity.algor_version),
        "RGB_INTR_PARAM_REG": doubles(RGB_INTRINSICS),
        "TOF_INTR_PARAM_REG": doubles(TOF_INTRINSICS),
        "TOF_EXTR_REG": doubles(TOF_TO_RGB_EXTRINSICS),
        "FILTER_MEM_ADDR": json_text(FILTER_SETTINGS),
        "CAPABILITY_ADDR": parameter_capability_text(),
        "ALGOR_PARAM_ADDR": json_text(APPLICATION_PARAMS),
        "ALGOR_VER_ADDR": text_bytes(identity.algor_version),
        "SDK_DATA_ADDR": bytes((1, 1)),  # quality test passed, APD check passed
        "DEV_OS_IMG_VER_ADDR": text_bytes("os-" + identity.firmware),
        "FUNC_CAPABILITY_ADDR": function_capability_text(),
        "reloc_map_name_addr": text_bytes(MAP_NAMES),
        "tof_rgb_intr_json_mem_addr": calibration_text(0),
        "tof_rgb_intr_json_mem_addr2": calibration_text(1),
        "raw_size_info_addr": raw_size_info(),
        "CAMERA_CALIB_ORI_PARAM_REG": original_calibration_text(),
    }
