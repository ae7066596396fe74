/*
 * Sorts each frame into an archive kind from the previous and current outcome, and maps a failure
 * streak's length to the frame-index divisor that thins its archiving.
 */
#include "archive_rules.h"

#include <cmath>

namespace qzpl {

namespace {

// Longest failure streak (inclusive) for each archive interval, shortest streaks first.
struct StreakInterval {
    int up_to;
    unsigned int interval;
};

// Scanned in order: a streak of 30 passes 6 and 24, stops at 240, giving interval 24.
const StreakInterval kFailureIntervals[] = {
    {6, 1},
    {24, 4},
    {240, 24},
    {1200, 240},
    {12000, 1200},
};

// Streaks longer than 12000 get this interval.
constexpr unsigned int kLongestStreakInterval = 12000;

// A move of the pallet that is worth a new archived frame.
constexpr float kMaxSameOffsetMm = 50.f;
constexpr float kMaxSameYawDeg = 1.5f;

// Only x, height and yaw count; a change of z or roll alone leaves the pose unchanged.
bool poseChanged(const PalletLocator::Pallet_Pose& a, const PalletLocator::Pallet_Pose& b)
{
    return std::fabs(a.x - b.x) > kMaxSameOffsetMm || std::fabs(a.height - b.height) > kMaxSameOffsetMm ||
           std::fabs(a.yaw - b.yaw) > kMaxSameYawDeg;
}

}  // namespace

ArchiveKind archiveKind(unsigned int frameIndex, int lastStatus, const PalletLocator::Pallet_Pose& lastPose,
                        int status, const PalletLocator::Pallet_Pose& pose)
{
    if (frameIndex == kFirstFrameIndex)
        return ArchiveKind::FirstFrame;
    const bool lastFound = lastStatus == 0, found = status == 0;
    if (lastFound && found)
        return poseChanged(lastPose, pose) ? ArchiveKind::PoseChanged : ArchiveKind::Unchanged;
    if (lastFound)
        return ArchiveKind::Lost;
    return found ? ArchiveKind::Regained : ArchiveKind::StillFailing;
}

unsigned int failureInterval(int failCount)
{
    for (const StreakInterval& row : kFailureIntervals)
        if (failCount <= row.up_to)
            return row.interval;
    return kLongestStreakInterval;
}

}  // namespace qzpl
