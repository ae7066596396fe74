// Helpers of the fuzz targets: a quiet SDK log, and the datagram sequences cut out of one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Switches the SDK log off once (the targets run millions of inputs).
void QuietLog();

// The input as a datagram sequence: each datagram is a 16-bit big-endian length and that many bytes
// (cut short at the end of the input). At most limit datagrams.
std::vector<std::string> Datagrams(const uint8_t* data, size_t size, size_t limit = 4096);

// A file of the scratch folder of this process holding bytes; its path. The same name each time.
std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size);
// The scratch folder of this process (made on first use), ending in '/'.
std::string ScratchFolder();

}  // namespace fuzz

namespace fuzz {

// A camera stand-in on 127.0.0.1 (a port the system chooses): answers every datagram it receives
// with the reply that is current, its bytes 2-3 set to the request's command plus 1 and bytes 6-7 to
// the request's id when patch is set and the reply holds them. Runs until it is destroyed.
class LoopbackAnswerer {
 public:
  // port 0: one the system chooses.
  explicit LoopbackAnswerer(int port = 0);
  ~LoopbackAnswerer();
  LoopbackAnswerer(const LoopbackAnswerer&) = delete;
  LoopbackAnswerer& operator=(const LoopbackAnswerer&) = delete;
  int port() const { return port_; }
  void set_reply(const std::string& reply, bool patch);

 private:
  void run();
  int fd_ = -1;
  int port_ = 0;
  struct State;
  State* state_;
};

}  // namespace fuzz
