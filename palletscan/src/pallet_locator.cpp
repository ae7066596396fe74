/*
 * Constructs and copies the locator. The constructor builds the parameter table, snapshots the
 * parameters into default_params_, loads the default settings and prepares spare images. Copy and
 * move carry the members through takeMembers, then build a fresh table whose rows point into the
 * new object, not the source.
 */
#include "palletscan/pallet_locator.h"

#include <utility>

#include "reused_image.h"

// Shared by every locator in the process and atomic, so locators on different threads can update
// them.
std::atomic<unsigned int> PalletLocator::total_idx_{1000000000u};
std::atomic<unsigned int> PalletLocator::save_idx_{0u};

PalletLocator::PalletLocator()
{
    param_table_ = makeParamTable();
    // Taken after the table exists and before loadDefaultSettings, so it records the members'
    // values from before that call.
    default_params_ = getFullParamObj();
    loadDefaultSettings();
    // Set to the background colour for each frame; zeroed here so it never shows stale memory.
    result_local_ = cv::Mat::zeros(32, 256, CV_8UC3);
    spare_xyz_trans_ = qzpl::touchedImage(height_, width_, CV_32FC3);
    spare_result_2d_ = qzpl::touchedImage(height_, width_, CV_8UC3);
    spare_last_xyz_ = qzpl::touchedImage(height_, width_, CV_32FC3);
    spare_last_result_ = qzpl::touchedImage(height_, width_, CV_8UC3);
}

// The table rows point at members, so a copy or a moved-to object builds its own.
PalletLocator::PalletLocator(const PalletLocator& other)
{
    takeMembers(other);
    param_table_ = makeParamTable();
}

PalletLocator::PalletLocator(PalletLocator&& other)
{
    // Members of other are moved from; trans_ and param_str_ are copied, as the loops in
    // takeMembers read them directly.
    takeMembers(std::move(other));
    param_table_ = makeParamTable();
}

PalletLocator::~PalletLocator() = default;

template <typename Other>
void PalletLocator::takeMembers(Other&& other)
{
    // std::forward<Other>(other).m is a copy source for an lvalue and a move source otherwise.
#define QZPL_TAKE(m) m = std::forward<Other>(other).m
    QZPL_TAKE(ground_y_);
    QZPL_TAKE(euler_x_);
    QZPL_TAKE(euler_z_);
    QZPL_TAKE(euler_y_);
    QZPL_TAKE(orientation_);
    // trans_ is taken element by element, since a plain array cannot be assigned as a whole.
    for (int i = 0; i < 3; ++i)
        trans_[i] = other.trans_[i];
    QZPL_TAKE(cutting_height_);
    QZPL_TAKE(min_hole_);
    QZPL_TAKE(max_hole_);
    QZPL_TAKE(min_leg_);
    QZPL_TAKE(max_leg_);
    QZPL_TAKE(min_z_);
    QZPL_TAKE(max_z_);
    QZPL_TAKE(min_x_);
    QZPL_TAKE(max_x_);
    QZPL_TAKE(thickness_);
    QZPL_TAKE(space_dist_);
    QZPL_TAKE(bar_percent_);
    QZPL_TAKE(two_leg_);
    QZPL_TAKE(leg_dist_min_);
    QZPL_TAKE(leg_dist_max_);
    QZPL_TAKE(max_legwidth_diff_);
    QZPL_TAKE(scan_step_);
    QZPL_TAKE(denoise_search_radius_);
    QZPL_TAKE(denoise_min_pts_);
    QZPL_TAKE(bar_check_dist_);
    QZPL_TAKE(bar_search_y_);
    QZPL_TAKE(locate_hole_);
    QZPL_TAKE(max_hole_diff_);
    QZPL_TAKE(search_height_);
    QZPL_TAKE(x_client_);
    QZPL_TAKE(default_params_);
    QZPL_TAKE(xyz_);
    QZPL_TAKE(xyz_trans_);
    QZPL_TAKE(result_2d_);
    QZPL_TAKE(result_local_);
    QZPL_TAKE(last_status_);
    QZPL_TAKE(last_xyz_);
    QZPL_TAKE(last_result_);
    QZPL_TAKE(last_pose_);
    QZPL_TAKE(fail_count_);
    QZPL_TAKE(width_);
    QZPL_TAKE(height_);
    QZPL_TAKE(log_level_);
    QZPL_TAKE(status_);
    QZPL_TAKE(quad_);
    QZPL_TAKE(scan_range_);
    QZPL_TAKE(pose_);
    QZPL_TAKE(candidates_);
    QZPL_TAKE(start_time_);
    // param_str_ is copied over its full byte size, so the source's terminated text comes along.
    for (std::size_t i = 0; i < sizeof param_str_; ++i)
        param_str_[i] = other.param_str_[i];
    QZPL_TAKE(front_image_);
#undef QZPL_TAKE
}
