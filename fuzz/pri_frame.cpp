// Datagrams of the private single-frame protocol, a sequence per input, through the frame parser.
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "protocol_pri.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog();
  priprotocal::ImageFrameParser parser;
  std::vector<unsigned char> frame;
  for (const std::string& d : fuzz::Datagrams(data, size)) {
    const int result = parser.take_datagram(reinterpret_cast<const uint8_t*>(d.data()), d.size(), 0, frame);
    if (result == 0 && frame.size() > priprotocal::ImageFrameParser::kMaxFrameBytes) std::abort();
  }
  return 0;
}
