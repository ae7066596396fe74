#pragma once

#include <string>

#include "brevane/export.h"

namespace brevane {

// The process-wide rotating file logger "qzfile_logger", configured by "logconfig.json"
// in the working directory. Every library of the process that logs goes through this one
// object, so there is one log file, one size count and one rotation.
class BrevaneLogger {
public:
    // Writes one line. Levels: 0 debug, 1 info, 2 warning, 3 error, 4 critical; any other
    // value writes an info line "..text..". The first argument is ignored (callers pass 1).
    // The first call creates the logger; after shutdown() nothing is written.
    BREVANE_EXPORT static void log(int unused, int level, const std::string& text);

    // Writes its debug line and closes the log. Runs by itself once at process exit or
    // library unload; later calls do nothing.
    BREVANE_EXPORT static void shutdown();

    BrevaneLogger(const BrevaneLogger&) = delete;
    BrevaneLogger& operator=(const BrevaneLogger&) = delete;
    ~BrevaneLogger();

private:
    BrevaneLogger();
    void init();
    static BrevaneLogger& instance();

    bool initialised_ = false;
};

}  // namespace brevane
