// The file-loader targets write no log: Cloudops's file logger (which Palletscan logs through) is shut
// down before the first input.
#include "brevane/logger.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  brevane::BrevaneLogger::shutdown();
  return 0;
}
