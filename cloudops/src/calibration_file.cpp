/*
 * Names calibration result files from the current local time and writes a transform's matrix into
 * them.
 */
#include "calibration_file.h"

#include <cstdio>
#include <ctime>
#include <fstream>

namespace brevane {
namespace detail {

std::string timeStampString(bool withSeparator)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX thread-safe form and fills local in place.
    localtime_r(&now, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, withSeparator ? "%Y-%m-%d/%H-%M-%S" : "%Y-%m-%d-%H-%M-%S", &local);
    return stamp;
}

std::string calibrationFileName()
{
    return timeStampString(false) + "_H.txt";
}

bool writeCalibrationFile(const std::string& name, const Eigen::Affine3f& result)
{
    std::ofstream file(name, std::ios::out | std::ios::trunc);
    file << "# Calibrated At " << name << '\n' << result.matrix();
    file.close();
    // close() flushes the stream, so a failure on opening or on writing both leave the stream
    // failed at this check.
    if (file)
        return true;
    // The caller has already announced the file; say that it is not there.
    std::printf("Could not write %s.\n", name.c_str());
    return false;
}

}  // namespace detail
}  // namespace brevane
