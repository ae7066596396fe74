"""Model code of a main-family camera (camera-type register, DISCOVERY acknowledge) to device type."""

MODEL_CODE_TO_DEVICE_TYPE = (
    (4, 1005),
    (5, 1003),
    (6, 1004),
    (20, 2001),
    (21, 2002),
    (22, 2003),
    (23, 2004),
    (30, 4002),
    (40, 6001),
)


def device_type_of(model_code):
    """Device type that a model code stands for; codes outside the table stand for themselves."""
    for code, device_type in MODEL_CODE_TO_DEVICE_TYPE:
        if code == model_code:
            return device_type
    return model_code
