/*
 * Connects the processing library's own logging to the SDK log. SetInfoOutput runs it as the
 * output hook with its folder, level and console settings, and it hands those settings on, routes
 * the library's lines through DataFuseLogCallback and logs the library's version.
 */
#include "datafuse_log.h"

#include "datafuse_api.h"
#include "qz_log.h"
#include "sdk_log.h"

namespace SQAPI {

void ConnectDatafuseLog(const char* folder, int level, bool console) {
  if (!datafuse::Loaded()) {
    QZLOG(WARNING) << "load DataFuse failed";
    return;
  }
  // Each entry point is tested on its own, so a library that lacks one still receives the other
  // calls; a missing name is skipped without any log line.
  if (datafuse::SetLogPath) datafuse::SetLogPath(folder, level, console);
  if (datafuse::SetLogCallback) datafuse::SetLogCallback(DataFuseLogCallback, nullptr);
  if (datafuse::GetLibVersion) {
    const char* version = datafuse::GetLibVersion();
    QZLOG(WARNING) << "DataFuse version:" << (version != nullptr ? version : "");
  }
}

}  // namespace SQAPI
