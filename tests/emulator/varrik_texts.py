"""The texts an emulated second-family camera serves: its version, the parameter- and function-
capability JSON texts (every key the host knows, by default), the filter JSON and the calibration.

The scenario's "varrik" section may replace them:
  "version": "FW1.0#ALG2.0"                      the answer to command 4001 (sent as it stands;
                                                 default: the firmware, "#" and the algorithm version)
  "texts": {"parameter": JSON or text, "function": JSON or text, "filter": JSON or text}
  "text_forms": {"parameter": "cut_off" | "not_json" | "empty", ...}
  "intrinsics": {"3d": [fx, fy, cx, cy, k1..k5], "2d": [...], "extrinsics": [12 numbers]}
A JSON value is served compact; a text as it stands. Capability texts go out as 3072-byte blocks.
"""

import json
import struct

BLOCK_BYTES = 3072
TEXT_FORMS = ("cut_off", "not_json", "empty")

# Parameter-capability keys with the camera's ranges: (key, min, max).
PARAMETER_RANGES = (
    ("first_exposure", 0, 500000), ("second_exposure", 0, 500000), ("tof_gain", 0, 100),
    ("tof_depth", 0, 10000), ("tof_amp", 0, 1024), ("tof_width", 0, 1280), ("tof_height", 0, 1024),
    ("tof_binning_mode", 0, 2), ("3d_offset_x", 0, 1280), ("3d_offset_y", 0, 1024), ("depth_data_type", 0, 5),
    ("amp_data_type", 0, 5), ("tof_amp_channel", 1, 3), ("rgb_width", 0, 1920), ("rgb_height", 0, 1080),
    ("rgb_binning_mode", 0, 2), ("rgb_data_type", 0, 5), ("rgb_channel", 1, 3), ("rgb_matrixscale", 0, 100),
    ("tof_amp_get_type", 0, 0), ("tof_amp_exposure", 0, 0), ("tof_amp_intensity", 0, 0), ("code_mode", 0, 3),
    ("bit_depth", 0, 10), ("link_speed", 0, 1000), ("pattern_index", -1, 1000), ("rgbd_align", 0, 2),
    ("trigger_mode", 0, 2), ("raw_width", 0, 1280), ("raw_height", 0, 1024), ("raw_data_type", 0, 5),
    ("algor_mode", 0, 5),
    ("confidence", 0.0, 1.0), ("est_out_exposure", 0.0, 1.0), ("light_intensity", 0.0, 1.0),
    ("cam_temperature", 0.0, 60.0), ("sensor_temperature", 0.0, 60.0),
)

FUNCTION_KEYS = (
    "enable_3d_depth", "enable_3d_amp", "enable_3d_hflip", "enable_3d_vflip", "enable_3d_auto_exposure",
    "enable_3d_undistort", "enable_3d_flicker", "enable_3d_hdr", "enable_3d_temp", "enable_3d_depth_calib",
    "enable_2d_stream", "enable_2d_auto_exposure", "enable_2d_hflip", "enable_2d_vflip", "enable_2d_undistort",
    "enable_2d_todepth", "enable_raw_stream", "enable_background_amp", "cmd_back_version", "cmd_restart",
    "cmd_white_balance", "cmd_reset_param", "cmd_save_param", "cmd_save_default_param", "image_info",
)

DEFAULT_FILTER = {"filter_mode": 2, "filter_module": {"fill_level": 1, "noise_level": 1, "smooth_level": 1},
                  "filter_simple": {"filter_level": 0.5}}

DEFAULT_INTRINSICS_3D = (500.0, 500.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 0.0)
DEFAULT_INTRINSICS_2D = (600.0, 600.0, 320.0, 240.0, 0.0, 0.0, 0.0, 0.0, 0.0)
DEFAULT_EXTRINSICS = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 25.0, 0.0, 0.0)


class TextScenarioError(ValueError):
    pass


def default_parameter_text():
    entries = [{key: {"min": low, "max": high, "support": 1}} for key, low, high in PARAMETER_RANGES]
    return json.dumps({"capability_list": entries}, separators=(",", ":"))


def default_function_text():
    return json.dumps({"capability_list": [{key: 1} for key in FUNCTION_KEYS]}, separators=(",", ":"))


def _text_of(value):
    return value if isinstance(value, str) else json.dumps(value, separators=(",", ":"))


def _apply_form(text, form):
    if form is None:
        return text
    if form == "cut_off":
        return text[:len(text) // 2]
    if form == "not_json":
        return "this is not JSON: " + text[:40]
    return ""


def block(text):
    """A text as a zero-filled 3072-byte block (a longer text is cut)."""
    data = text.encode("utf-8")[:BLOCK_BYTES]
    return data.ljust(BLOCK_BYTES, b"\0")


def doubles(values, count, where):
    values = [float(v) for v in values]
    if len(values) != count:
        raise TextScenarioError("%s needs %d numbers" % (where, count))
    return struct.pack("<%dd" % count, *values)


class VarrikTexts:
    def __init__(self, section, default_version):
        section = dict(section or {})
        texts = dict(section.get("texts", {}))
        forms = dict(section.get("text_forms", {}))
        for name in list(texts) + list(forms):
            if name not in ("parameter", "function", "filter"):
                raise TextScenarioError("varrik.texts: unknown text %r" % name)
        for name, form in forms.items():
            if form not in TEXT_FORMS:
                raise TextScenarioError("varrik.text_forms[%s] must be one of %s" % (name, ", ".join(TEXT_FORMS)))
        self.version = section.get("version", default_version)
        self.parameter = _apply_form(_text_of(texts.get("parameter", default_parameter_text())),
                                     forms.get("parameter"))
        self.function = _apply_form(_text_of(texts.get("function", default_function_text())),
                                    forms.get("function"))
        self.filter = _apply_form(_text_of(texts.get("filter", DEFAULT_FILTER)), forms.get("filter"))
        intrinsics = dict(section.get("intrinsics", {}))
        self.intrinsics_3d = doubles(intrinsics.get("3d", DEFAULT_INTRINSICS_3D), 9, "varrik.intrinsics.3d")
        self.intrinsics_2d = doubles(intrinsics.get("2d", DEFAULT_INTRINSICS_2D), 9, "varrik.intrinsics.2d")
        self.extrinsics = doubles(intrinsics.get("extrinsics", DEFAULT_EXTRINSICS), 12,
                                  "varrik.intrinsics.extrinsics")
