#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log.h"
#include "palletscan/pallet_locator.h"
#include "scratch_dir.h"

namespace qzpl_test {

constexpr float kPi = 3.14159265358979f;

// One line handed to the logger.
struct LogEntry {
    int level;
    std::string text;
};

// The lines logged since the last clearLog().
const std::vector<LogEntry>& loggedLines();
void clearLog();
// Number of logged lines at the level whose text starts with the prefix.
int countLogged(int level, const std::string& prefix);
// All logged lines, for failure messages.
std::string logDump();

// A PalletLocator with its members in reach; its run does nothing.
class TestLocator final : public PalletLocator {
public:
    void run() override {}
    using PalletLocator::candidates_;
    using PalletLocator::default_params_;
    using PalletLocator::front_image_;
    using PalletLocator::ground_y_;
    using PalletLocator::locate_hole_;
    using PalletLocator::log_level_;
    using PalletLocator::max_z_;
    using PalletLocator::min_leg_;
    using PalletLocator::orientation_;
    using PalletLocator::param_str_;
    using PalletLocator::param_table_;
    using PalletLocator::pose_;
    using PalletLocator::result_2d_;
    using PalletLocator::result_local_;
    using PalletLocator::scan_step_;
    using PalletLocator::search_height_;
    using PalletLocator::status_;
    using PalletLocator::trans_;
    using PalletLocator::two_leg_;
    using PalletLocator::x_client_;
    using PalletLocator::xyz_;
    using PalletLocator::xyz_trans_;
};

}  // namespace qzpl_test
