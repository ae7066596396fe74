#pragma once

#include "palletscan/pallet_locator.h"

namespace qzpl {

// What the archive does with a frame, judged from the previous and the current outcome.
enum class ArchiveKind {
    Unchanged = 0,     // found twice, same pose: never archived
    FirstFrame = 1,    // the process's first frame index
    PoseChanged = 2,   // found twice, pose moved
    Lost = 3,          // found, then failed
    Regained = 4,      // failed, then found
    StillFailing = 5,  // failed twice: thinned out by the length of the streak
};

// The frame index that the process starts counting from.
constexpr unsigned int kFirstFrameIndex = 1000000000u;

ArchiveKind archiveKind(unsigned int frameIndex, int lastStatus, const PalletLocator::Pallet_Pose& lastPose,
                        int status, const PalletLocator::Pallet_Pose& pose);

// Frames of a failure streak of the given length are archived when the frame index is a
// multiple of this.
unsigned int failureInterval(int failCount);

}  // namespace qzpl
