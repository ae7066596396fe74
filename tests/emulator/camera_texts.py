"""The camera's three JSON texts as it serves them: faults of their form by scenario ("texts"), and
the write ranges of the feature registers taken from the parameter-capability text.
"""

import json

# Which block holds which text.
TEXT_BLOCKS = {
    "parameter": "CAPABILITY_ADDR",
    "function": "FUNC_CAPABILITY_ADDR",
    "filter": "FILTER_MEM_ADDR",
}
TEXT_FORMS = ("empty", "cut_off", "not_json")

# Parameter-capability keys of integer features and the feature each describes (when the same
# feature stands behind two keys, both are listed).
PARAMETER_FEATURES = {
    "first_exposure": 1001, "second_exposure": 1002, "third_exposure": 1003, "tof_gain": 1005,
    "tof_depth": 1011, "tof_amp": 1013, "tof_binning_mode": 1025, "rgb_binning_mode": 1045,
    "tof_amp_intensity": 1034, "tof_width": 1021, "tof_height": 1022, "rgb_encode_type": 1053,
    "rgb_auto_exposure_level": 1054, "rgb_width": 1041, "rgb_height": 1042, "rgb_exposure": 1051,
    "rgb_gain": 1052, "work_mode": 1018, "algor_mode": 1065, "modbus_addr": 1066, "link_speed": 1019,
    "tof_globaloffset": 1061, "tof_matrixscale": 1062, "rgb_matrixscale": 1520, "trigger_mode": 1069,
    "tof_firstfreq": 1501, "tof_secondfreq": 1502, "tof_thirdfreq": 1701, "3d_exposure_level": 1036,
    "max_3d_auto_exposure": 1037, "min_3d_auto_exposure": 1038, "heart_time": 1067,
    "gvsp_packet_size": 1068, "tof_fps": 1510, "rgb_fps": 1511, "power_mode": 1755,
    "software_trigger_period": 1086, "hard_trigger_min_period": 1086,
    "software_trigger_time": 1087, "hard_trigger_time": 1087,
    "software_trigger_frame_num": 1088, "hard_trigger_frame_num": 1088,
}


def text_of(data):
    """The text a block holds: its bytes up to the first zero."""
    end = data.find(b"\0")
    return bytes(data if end < 0 else data[:end]).decode("utf-8", "replace")


def faulty_form(text, form):
    """The bytes served for a text in one of TEXT_FORMS."""
    if form == "empty":
        return b"\0"
    if form == "cut_off":
        return text[:max(1, len(text) // 2)].encode("utf-8") + b"\0"
    return b"this is not json {\0"


def apply_forms(model, forms):
    """Serve each named text ({"parameter"|"function"|"filter": form}) in its faulty form."""
    for which, form in forms.items():
        block = model.block_named(TEXT_BLOCKS[which])
        model.set_block_contents(block.name, faulty_form(text_of(block.data), form))


def merge_capabilities(model, capabilities):
    """Entries laid over the parameter- and function-capability texts ({"parameter"|"function":
    {key: entry}}): an entry replaces the element of its key in place, or is appended. A text that
    is not a JSON object with a list is left alone."""
    for which, entries in capabilities.items():
        block = model.block_named(TEXT_BLOCKS[which])
        try:
            doc = json.loads(text_of(block.data))
        except ValueError:
            continue
        elements = doc.get("capability_list") if isinstance(doc, dict) else None
        if not isinstance(elements, list):
            continue
        for key, entry in entries.items():
            at = next((i for i, e in enumerate(elements) if isinstance(e, dict) and key in e), None)
            if at is None:
                elements.append({key: entry})
            else:
                elements[at] = {key: entry}
        text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False)
        model.set_block_contents(block.name, text.encode("utf-8") + b"\0")


def parameter_ranges(text):
    """Feature id -> (min, max) of the writable integer entries of a parameter-capability text; empty
    when the text is not a JSON object with a list."""
    try:
        doc = json.loads(text)
    except ValueError:
        return {}
    elements = doc.get("capability_list") if isinstance(doc, dict) else None
    ranges = {}
    for element in elements if isinstance(elements, list) else []:
        if not isinstance(element, dict):
            continue
        for key, value in element.items():
            feature = PARAMETER_FEATURES.get(key)
            if feature is None or not isinstance(value, dict) or value.get("support") not in (1, 3):
                continue
            low, high = value.get("min"), value.get("max")
            if isinstance(low, int) and isinstance(high, int) and low <= high:
                ranges[feature] = (low, high)
    return ranges
