"""Model text of each device type, used as the emulated camera's model name."""

DEVICE_TYPE_NAMES = (
    (1001, "Q5"),
    (1002, "Q8"),
    (1003, "Q6Pro"),
    (1004, "Q6Mega"),
    (1005, "Q6"),
    (1006, "Q6Z7_7"),
    (1007, "Q6ProZ7_7"),
    (2001, "R7"),
    (2002, "R5"),
    (2003, "R5MaxGTOF"),
    (2004, "R5Max904"),
    (2005, "R5MaxZ7_7"),
    (2101, "R8"),
    (2108, "R74"),
    (2109, "R74Pro"),
    (2110, "R74Ultra"),
    (2201, "R77"),
    (3001, "U7"),
    (3002, "U5"),
    (4001, "W7"),
    (4002, "W5"),
    (5001, "VR"),
    (5002, "Y6"),
    (6001, "Z7Pro"),
    (6002, "Z5Pro"),
)


def model_text_of(device_type):
    """Model text of a device type; unknown types read as their number."""
    for known, text in DEVICE_TYPE_NAMES:
        if known == device_type:
            return text
    return str(device_type)
