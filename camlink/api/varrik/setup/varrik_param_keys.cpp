// The keys of the parameter-capability text, in the order they are tried on each entry.
#include "capability_keys.h"

namespace SQAPI {
namespace varrik {

// Each row holds key, id, min, max, current, settable and max_from. Order matters, because the
// first key an entry holds is the only one loaded from it. Only the two offset rows use max_from,
// which takes their default maximum from the width or height entry as stored when the offset's
// entry is reached. Their own max of 0 applies only if that lookup is skipped.
const IntCapKey kVarrikIntCapKeys[] = {
    {"first_exposure", 1001, 0, 500000, 10000, true, 0},
    {"second_exposure", 1002, 0, 500000, 0, true, 0},
    {"tof_gain", 1005, 0, 100, 10, true, 0},
    {"tof_depth", 1011, 0, 1000, 200, true, 0},
    {"tof_amp", 1013, 0, 1024, 5, true, 0},
    {"tof_width", 1021, 0, 1280, 1280, true, 0},
    {"tof_height", 1022, 0, 1024, 1024, true, 0},
    {"tof_binning_mode", 1025, 0, 2, 0, true, 0},
    {"3d_offset_x", 1023, 0, 0, 0, true, 1021},
    {"3d_offset_y", 1024, 0, 0, 0, true, 1022},
    {"depth_data_type", 1026, 0, 5, 5, false, 0},
    {"amp_data_type", 1035, 0, 5, 0, false, 0},
    {"tof_amp_channel", 1031, 1, 3, 1, false, 0},
    {"rgb_width", 1041, 0, 1920, 1920, true, 0},
    {"rgb_height", 1042, 0, 1080, 1080, true, 0},
    {"rgb_binning_mode", 1045, 0, 2, 0, true, 0},
    {"rgb_data_type", 1047, 0, 5, 0, false, 0},
    {"rgb_channel", 1046, 1, 3, 1, false, 0},
    {"rgb_matrixscale", 1520, 0, 100, 1, true, 0},
    {"tof_amp_get_type", 1032, 0, 0, 0, true, 0},
    {"tof_amp_exposure", 1033, 0, 0, 0, true, 0},
    {"tof_amp_intensity", 1034, 0, 0, 0, true, 0},
    {"code_mode", 1016, 0, 3, 0, true, 0},
    {"bit_depth", 1017, 0, 10, 8, true, 0},
    {"link_speed", 1019, 0, 1000, 1000, true, 0},
    {"pattern_index", 1603, -1, 1000, 0, true, 0},
    {"rgbd_align", 1077, 0, 2, 0, true, 0},
    {"trigger_mode", 1069, 0, 2, 0, true, 0},
    {"raw_width", 1512, 0, 1280, 1280, true, 0},
    {"raw_height", 1513, 0, 1024, 1024, true, 0},
    {"raw_data_type", 1514, 0, 5, 0, false, 0},
    {"algor_mode", 1065, 0, 5, 1, true, 0},
};
// Counted from the array, as in the other key tables.
const size_t kVarrikIntCapKeyCount = sizeof kVarrikIntCapKeys / sizeof kVarrikIntCapKeys[0];

// Float keys are tried only when no int key loaded from the entry. The sensor temperature row
// defaults to read-only, and any entry's support of 0 or 2 also makes it read-only.
const FloatCapKey kVarrikFloatCapKeys[] = {
    {"confidence", 2008, 0.0f, 1.0f, 0.5f, true},
    {"est_out_exposure", 2002, 0.0f, 1.0f, 0.3f, true},
    {"light_intensity", 2003, 0.0f, 1.0f, 0.5f, true},
    {"cam_temperature", 2007, 0.0f, 60.0f, 0.0f, true},
    {"sensor_temperature", 2102, 0.0f, 60.0f, 0.0f, false},
};
const size_t kVarrikFloatCapKeyCount = sizeof kVarrikFloatCapKeys / sizeof kVarrikFloatCapKeys[0];

}  // namespace varrik
}  // namespace SQAPI
