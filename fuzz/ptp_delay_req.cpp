// DELAY_REQ messages (and whatever else arrives) on the PTP master's event and general ports. The
// master is never started: nothing is sent. Its queue of DELAY_REQs stays bounded.
#include <cstdlib>

#include "fuzz_support.h"
#include "ptp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  static Ptp master("127.0.0.1", 2);
  if (size < 1) return 0;
  const char* d = reinterpret_cast<const char*>(data + 1);
  const int len = static_cast<int>(size - 1);
  if (data[0] & 1) {
    master.parse_general_buffer(d, len, "192.0.2.7");
  } else {
    for (int i = 0; i <= (data[0] >> 1); ++i) master.parse_event_buffer(d, len, "192.0.2.7");
  }
  if (master.pending_delay_reqs() > Ptp::kMaxDelayReqsPerCycle) std::abort();
  return 0;
}
