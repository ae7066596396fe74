"""Named camera profiles: what kind of camera the emulator is (device type, firmware and algorithm
versions, the parameter-capability, function-capability and filter texts, hardware status).

A scenario names one with "profile"; its own sections are laid over the profile's, key by key, so a
scenario can start from a profile and change one value.
"""

import copy

# The hardware status register: bit 0 the 3-D sensor fails, bit 1 the 2-D sensor.
HARDWARE_STATUS = "0x10000064"

_DEPTH_ONLY_PARAMETERS = [
    {"first_exposure": {"min": 0, "max": 4095, "support": 1}},
    {"tof_depth": {"min": 0, "max": 65535, "support": 1}},
    {"tof_width": {"min": 0, "max": 640, "support": 2}},
    {"tof_height": {"min": 0, "max": 480, "support": 2}},
    {"tof_fps": {"min": 1, "max": 25, "support": 1}},
]

PROFILES = {
    # The emulator's own defaults: a type-2003 camera of current firmware.
    "default": {},
    # Firmware dated before the capability texts described every feature.
    "old_firmware": {"identity": {"firmware": "1.3.0.0_230601"}},
    # A firmware text without a date tag.
    "untagged_firmware": {"identity": {"firmware": "1.3.0.0"}},
    # Type 2002 of old firmware, which gets its functions whatever its text says.
    "type_2002_old_firmware": {"identity": {"model_code": 21, "firmware": "1.3.0.0_230601"}},
    # Filter model by the algorithm version, with a filter text that holds nothing.
    "new_filter_model": {"identity": {"algor_version": "1.2.12"}, "memory": {"FILTER_MEM_ADDR": {"json": {}}}},
    "old_filter_model": {"identity": {"algor_version": "1.2.9"}, "memory": {"FILTER_MEM_ADDR": {"json": {}}}},
    # Sensor faults reported by the hardware status.
    "tof_sensor_fault": {"registers": {HARDWARE_STATUS: 1}},
    "rgb_sensor_fault": {"registers": {HARDWARE_STATUS: 2}},
    # A depth camera without a 2-D sensor: its texts describe no 2-D feature.
    "depth_only": {
        "registers": {HARDWARE_STATUS: 2},
        "memory": {
            "CAPABILITY_ADDR": {"json": {"capability_list": _DEPTH_ONLY_PARAMETERS}},
            "FUNC_CAPABILITY_ADDR": {"json": {"capability_list": [{"enable_3d_depth": 1}, {"enable_3d_amp": 1},
                                                                   {"imu": 0}]}},
        },
    },
    # The on-board pallet application runs.
    "pallet_application": {"features": {"1065": 2}},
    # The camera of the SDK quick start: Mono12 depth and amplitude at 30 fps, no 2-D stream, the
    # depth calibrated on board (frames need no host processing), the default calibration texts.
    "quick_start": {
        "features": {"1510": 30, "3002": 1, "3003": 1, "3011": 0, "3106": 1},
        "stream": {"formats": {"depth": "0x01100005", "amp": "0x01100005"}},
    },
}


def names():
    return sorted(PROFILES)


def apply(entry, profile_error):
    """The scenario entry laid over its named profile (the entry without "profile" when none)."""
    entry = dict(entry)
    name = entry.pop("profile", None)
    if name is None:
        return entry
    if name not in PROFILES:
        raise profile_error("profile must be one of %s" % ", ".join(names()))
    merged = copy.deepcopy(PROFILES[name])
    for section, value in entry.items():
        if isinstance(value, dict) and isinstance(merged.get(section), dict):
            merged[section].update(value)
        else:
            merged[section] = value
    return merged
