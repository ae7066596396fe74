#include <climits>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "archive_rules.h"
#include "client_name.h"
#include "log.h"
#include "palletscan/point_set_locator.h"
#include "palletscan/rotating_folder.h"

namespace {

constexpr const char* kArchiveFolder = "pngs";
constexpr int kArchiveGenerations = 1;
// Every this many archive slots (past the first few hundred) the next frame starts a new set.
constexpr unsigned int kSlotsPerSet = 500;
constexpr unsigned int kFirstSetMinSlots = 400;

void rotateArchiveFolder()
{
    try {
        std::thread rotation(create_rotating_folder, std::string(kArchiveFolder), kArchiveGenerations);
        rotation.join();
    } catch (const std::system_error&) {
        // No thread to be had: the caller waits for the rotation all the same.
        create_rotating_folder(kArchiveFolder, kArchiveGenerations);
    }
}

}  // namespace

void PointSetLocator::saveLog()
{
    fail_count_ = status_ == 0 ? 0 : (fail_count_ < INT_MAX ? fail_count_ + 1 : INT_MAX);

    const unsigned int frameIndex = total_idx_.load();
    const qzpl::ArchiveKind kind = qzpl::archiveKind(frameIndex, last_status_, last_pose_, status_, pose_);
    if (kind == qzpl::ArchiveKind::Unchanged)
        return;
    const unsigned int interval = kind == qzpl::ArchiveKind::StillFailing ? qzpl::failureInterval(fail_count_) : 1u;
    if (frameIndex % interval != 0)
        return;

    const unsigned int slots = save_idx_.load();
    qzpl::log(qzpl::kWarning, "Index: ", frameIndex, ". save_idx_=", slots, ", interval=", interval);
    if (slots == 0 || new_file_ == 1) {
        qzpl::log(qzpl::kInfo, "Create a new File!!!  save_idx_=", slots);
        rotateArchiveFolder();
        // Named after the client, which comes from outside: only a safe form goes into the path.
        const std::string header =
            std::string(kArchiveFolder) + "/CLIENT_" + qzpl::safeClientName(x_client_) + ".txt";
        std::ofstream file(header, std::ios::binary | std::ios::trunc);
        if (file)
            file << x_client_ << "\n//////\nstart index: " << frameIndex << "\n" << getParamStr() << "\n";
    }
    new_file_ = 0;

    const auto takeSlot = [this] {
        const unsigned int used = save_idx_.fetch_add(1) + 1;
        if (used > kFirstSetMinSlots && used % kSlotsPerSet == 0)
            new_file_ = 1;
    };
    // A change of outcome keeps the frame before it as well, when there was one.
    const bool withPrevious = kind == qzpl::ArchiveKind::PoseChanged || kind == qzpl::ArchiveKind::Lost ||
                              kind == qzpl::ArchiveKind::Regained;
    if (withPrevious && !last_xyz_.empty() && !last_result_.empty())
        takeSlot();
    takeSlot();
}
