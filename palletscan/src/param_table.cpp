/*
 * Builds the per-object parameter table. A static list pairs each name and level with a pointer to
 * an int or string member. Each call resolves those member pointers against this object, so the
 * value addresses in the returned table belong to the locator that built it.
 */
#include "palletscan/pallet_locator.h"

#include <iterator>

// The parameter table, in table order: rows sorted by level, rows of one level in the order
// the locator has always appended them.
std::vector<ParamEntry> PalletLocator::makeParamTable()
{
    // Each row sets exactly one of intMember and textMember, and intMember is checked first.
    struct Row {
        const char* name;
        int level;
        int PalletLocator::*intMember;
        std::string PalletLocator::*textMember;
    };
    // Static, so the list of member pointers is built once and shared; only the addresses resolved
    // from it differ per object.
    static const Row kRows[] = {
        {"two_leg", 0, &PalletLocator::two_leg_, nullptr},
        {"locate_hole", 0, &PalletLocator::locate_hole_, nullptr},
        {"ground_y", 1, &PalletLocator::ground_y_, nullptr},
        {"min_leg", 1, &PalletLocator::min_leg_, nullptr},
        {"max_leg", 1, &PalletLocator::max_leg_, nullptr},
        {"thickness", 1, &PalletLocator::thickness_, nullptr},
        {"x-client", 1, nullptr, &PalletLocator::x_client_},
        {"orientation", 1, &PalletLocator::orientation_, nullptr},
        {"min_z", 2, &PalletLocator::min_z_, nullptr},
        {"max_z", 2, &PalletLocator::max_z_, nullptr},
        {"min_x", 2, &PalletLocator::min_x_, nullptr},
        {"max_x", 2, &PalletLocator::max_x_, nullptr},
        {"scan_step", 2, &PalletLocator::scan_step_, nullptr},
        {"quad", 2, &PalletLocator::quad_, nullptr},
        {"scan_range", 2, &PalletLocator::scan_range_, nullptr},
        {"log_level", 2, &PalletLocator::log_level_, nullptr},
        {"cutting_height", 2, &PalletLocator::cutting_height_, nullptr},
        {"space_dist", 2, &PalletLocator::space_dist_, nullptr},
        {"max_legwidth_diff", 2, &PalletLocator::max_legwidth_diff_, nullptr},
        {"min_hole", 2, &PalletLocator::min_hole_, nullptr},
        {"max_hole", 2, &PalletLocator::max_hole_, nullptr},
        {"leg_dist_min", 2, &PalletLocator::leg_dist_min_, nullptr},
        {"leg_dist_max", 2, &PalletLocator::leg_dist_max_, nullptr},
        {"denoise_search_radius", 2, &PalletLocator::denoise_search_radius_, nullptr},
        {"denoise_min_pts", 2, &PalletLocator::denoise_min_pts_, nullptr},
        {"bar_check_dist", 2, &PalletLocator::bar_check_dist_, nullptr},
        {"bar_search_y", 2, &PalletLocator::bar_search_y_, nullptr},
        {"max_hole_diff", 2, &PalletLocator::max_hole_diff_, nullptr},
        {"search_height", 2, &PalletLocator::search_height_, nullptr},
        {"bar_percent", 2, &PalletLocator::bar_percent_, nullptr},
    };

    std::vector<ParamEntry> table;
    // Reserved to the row count, so pushing every row never reallocates.
    table.reserve(std::size(kRows));
    for (const Row& row : kRows) {
        // Int rows get type 0 and string rows type 2; no row here uses type 1, the float reading.
        if (row.intMember)
            table.push_back({row.name, &(this->*row.intMember), 0, row.level});
        else
            table.push_back({row.name, &(this->*row.textMember), 2, row.level});
    }
    // The addresses inside refer to this object, so a table copied to another locator would still
    // point here.
    return table;
}
