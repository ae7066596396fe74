// The keys of the function-capability text, in the order they are tried on each entry.
#include "capability_keys.h"

namespace SQAPI {
namespace varrik {

// The order matters: init_func_capility stops at the first key an entry holds. The id of the
// image-info row is not used, because that key is stored under kImageInfoIds.
const FuncCapKey kVarrikFuncCapKeys[] = {
    {"enable_3d_depth", 3002},
    {"enable_3d_amp", 3003},
    {"enable_3d_hflip", 3004},
    {"enable_3d_vflip", 3005},
    {"enable_3d_auto_exposure", 3006},
    {"enable_3d_undistort", 3007},
    {"enable_3d_flicker", 3008},
    {"enable_3d_hdr", 3019},
    {"enable_3d_temp", 3102},
    {"enable_3d_depth_calib", 3106},
    {"enable_2d_stream", 3011},
    {"enable_2d_auto_exposure", 3012},
    {"enable_2d_hflip", 3013},
    {"enable_2d_vflip", 3014},
    {"enable_2d_undistort", 3015},
    {"enable_2d_todepth", 3016},
    {"enable_raw_stream", 3105},
    {"enable_background_amp", 3017},
    {"cmd_back_version", 5002},
    {"cmd_restart", 5003},
    {"cmd_white_balance", 5004},
    {"cmd_reset_param", 5007},
    {"cmd_save_param", 5101},
    {"cmd_save_default_param", 5102},
    {kImageInfoKey, 6107},
};
// Counted from the array itself, so adding a row needs no other change.
const size_t kVarrikFuncCapKeyCount = sizeof kVarrikFuncCapKeys / sizeof kVarrikFuncCapKeys[0];

}  // namespace varrik
}  // namespace SQAPI
