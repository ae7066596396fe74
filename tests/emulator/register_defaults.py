"""Power-on values of the feature registers of the emulated camera (feature id, value).

Feature registers not listed here start at 0. A value ("temperature", x) is a reading in degrees
or volts: the camera reports it as an IEEE single, except device type 4002, which reports signed
units of 1/128.
"""

FEATURE_DEFAULTS = (
    (100, 639),
    (101, 479),
    (105, 2),
    (106, 2),
    (107, 4),
    (108, 20),
    (1001, 1000),
    (1002, 200),
    (1003, 50),
    (1005, 1),
    (1011, 100),
    (1012, 10000),
    (1014, 4095),
    (1019, 1000),
    (1021, 640),
    (1022, 480),
    (1036, 50),
    (1037, 4000),
    (1038, 100),
    (1041, 1280),
    (1042, 960),
    (1049, 80),
    (1051, 10000),
    (1052, 1),
    (1054, 50),
    (1066, 1),
    (1072, 500),
    (1073, 1),
    (1088, 1),
    (1501, 100),
    (1502, 80),
    (1510, 15),
    (1511, 15),
    (1512, 640),
    (1513, 480),
    (1755, 1),
    (2103, ("temperature", 35.0)),
    (2104, ("temperature", 30.5)),
    (2105, ("temperature", 36.0)),
    (3002, 1),
    (3003, 1),
    (3007, 1),
    (3011, 1),
    (3012, 1),
    (3101, 1),
    (3102, 1),
    (3103, 1),
    (3104, 1),
    (3106, 1),
)

# Readings of registers that carry no feature id, by the name their register row uses.
PROFILE_READINGS = (
    ("device_temperature", ("temperature", 42.5)),
    ("sensor_temperature", ("temperature", 40.0)),
    ("confidence", ("float", 0.0)),
)
