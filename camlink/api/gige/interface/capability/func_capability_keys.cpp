// Keys of the function-capability text, in the order they are tried.
#include <iterator>

#include "capability_tables.h"

namespace SQAPI {

// Two ids fall outside the 3000 and 5000 ranges that the others use: the binning keys map to 1025
// and 1045. These are also ids of int capability records, so a mode and an int record share each
// of those numbers. avoid_index carries 0 because its kind sets no mode. enable_multi_machine and
// imu are the only keys whose kind does more than set a mode.
const FuncCapabilityKey kFuncCapabilityKeys[] = {
    {"enable_3d_depth", 3002, FuncKeyKind::kMode},
    {"enable_3d_amp", 3003, FuncKeyKind::kMode},
    {"enable_3d_hflip", 3004, FuncKeyKind::kMode},
    {"enable_3d_vflip", 3005, FuncKeyKind::kMode},
    {"enable_3d_auto_exposure", 3006, FuncKeyKind::kMode},
    {"enable_3d_undistort", 3007, FuncKeyKind::kMode},
    {"enable_3d_binning", 1025, FuncKeyKind::kMode},
    {"enable_3d_flicker", 3008, FuncKeyKind::kMode},
    {"enable_3d_hdr", 3009, FuncKeyKind::kMode},
    {"enable_3d_wiggling", 3101, FuncKeyKind::kMode},
    {"enable_3d_temp", 3102, FuncKeyKind::kMode},
    {"enable_3d_fppn", 3103, FuncKeyKind::kMode},
    {"enable_3d_distancetoz", 3104, FuncKeyKind::kMode},
    {"enable_3d_depth_calib", 3106, FuncKeyKind::kMode},
    {"enable_3d_dcs", 3109, FuncKeyKind::kMode},
    {"enable_2d_stream", 3011, FuncKeyKind::kMode},
    {"enable_2d_auto_exposure", 3012, FuncKeyKind::kMode},
    {"enable_2d_hflip", 3013, FuncKeyKind::kMode},
    {"enable_2d_vflip", 3014, FuncKeyKind::kMode},
    {"enable_2d_undistort", 3015, FuncKeyKind::kMode},
    {"enable_2d_todepth", 3016, FuncKeyKind::kMode},
    {"enable_2d_binning", 1045, FuncKeyKind::kMode},
    {"enable_laser_bright", 3110, FuncKeyKind::kMode},
    {"enable_raw_stream", 3105, FuncKeyKind::kMode},
    {"enable_background_amp", 3017, FuncKeyKind::kMode},
    {"enable_multi_machine", 3018, FuncKeyKind::kMultiMachine},
    {"enable_multi_freqhdr", 3019, FuncKeyKind::kMode},
    {"enable_apd_calib", 3112, FuncKeyKind::kMode},
    {"enable_build_map", 3113, FuncKeyKind::kMode},
    {"enable_location", 3114, FuncKeyKind::kMode},
    {"enable_resend", 3108, FuncKeyKind::kMode},
    {"cmd_back_version", 5002, FuncKeyKind::kMode},
    {"cmd_restart", 5003, FuncKeyKind::kMode},
    {"cmd_white_balance", 5004, FuncKeyKind::kMode},
    {"cmd_reset_param", 5007, FuncKeyKind::kMode},
    {"cmd_save_param", 5101, FuncKeyKind::kMode},
    {"cmd_save_default_param", 5102, FuncKeyKind::kMode},
    {"cmd_soft_trigger", 5008, FuncKeyKind::kMode},
    {"enable_dtof_stream", 3120, FuncKeyKind::kMode},
    {"enable_custom_id", 4010, FuncKeyKind::kMode},
    {"enable_term_resistor", 3021, FuncKeyKind::kMode},
    {"avoid_index", 0, FuncKeyKind::kAvoidIndex},
    {"imu", 3023, FuncKeyKind::kImu},
};

// std::size takes the count from the initialiser, so adding or removing an entry above keeps the
// count right with no other edit. The count is defined here because the extern declaration of the
// array has no bound.
const size_t kFuncCapabilityKeyCount = std::size(kFuncCapabilityKeys);

}  // namespace SQAPI
