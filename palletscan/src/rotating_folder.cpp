/*
 * Rotates an archive folder through numbered generations and then makes sure a fresh folder exists
 * at the path. Generations move from the oldest down: path_{keep-1} replaces path_keep, and so on
 * until path becomes path_1. With keep = 1, path_1 is deleted, path is renamed to path_1 and a new
 * empty path is created. Failures are logged and never stop the rotation.
 */
#include "palletscan/rotating_folder.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRenameAttempts = 3;
constexpr std::chrono::milliseconds kRenameRetryDelay{100};

bool existsAsAnything(const fs::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink also counts as existing.
    return fs::exists(fs::symlink_status(path, ec));
}

std::string generation(const std::string& path, int i)
{
    return path + "_" + std::to_string(i);
}

void shiftGeneration(const std::string& path, int i)
{
    const std::string source = i == 1 ? path : generation(path, i - 1);
    if (!existsAsAnything(source))
        return;
    const std::string target = generation(path, i);
    std::error_code ec;
    // The target is removed first because rename onto a non-empty directory fails.
    fs::remove_all(target, ec);
    if (ec)
        qzpl::log(qzpl::kWarning, "failed deleting ", target, ": ", ec.message());
    // Up to three attempts, 100 ms apart; the sleep is skipped after the last attempt.
    for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
        fs::rename(source, target, ec);
        if (!ec) {
            qzpl::log(qzpl::kInfo, "rename ", source, " -> ", target);
            return;
        }
        if (attempt < kRenameAttempts)
            std::this_thread::sleep_for(kRenameRetryDelay);
    }
    qzpl::log(qzpl::kWarning, "failed renaming ", source, " -> ", target);
}

}  // namespace

void create_rotating_folder(std::string path, int keep)
{
    try {
        for (int i = keep; i >= 1; --i)
            shiftGeneration(path, i);
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        // A file or a symlink at the path is removed so that a directory can be created there.
        if (fs::exists(status) && !fs::is_directory(status))
            fs::remove(path, ec);
        if (!existsAsAnything(path)) {
            fs::create_directories(path, ec);
            if (ec)
                qzpl::log(qzpl::kWarning, "failed creating ", path, ": ", ec.message());
        } else {
            // Reached when the path could not be moved away; the old folder is then used as it is.
            qzpl::log(qzpl::kInfo, path, " existed!");
        }
    } catch (const std::exception& e) {
        // Out of memory for a path: the archive goes on with whatever folder there is.
        qzpl::log(qzpl::kWarning, "create_rotating_folder ", path, ": ", e.what());
    }
}
