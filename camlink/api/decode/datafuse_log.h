// The processing library's side of the SDK log: it follows SqSetInfoOutput's settings.
#pragma once

namespace SQAPI {

// Hands the log folder, level and console switch to the processing library, routes its lines into
// the SDK log and logs its version; with the library missing, one line says so. The SDK log's
// output hook (sdk_log.h).
void ConnectDatafuseLog(const char* folder, int level, bool console);

}  // namespace SQAPI
