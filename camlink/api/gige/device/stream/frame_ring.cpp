/*
 * Helpers of the frame rings: listing and zero-filling a frame's lost packets, finding a ring's
 * waiting slots by publication number, counting hand-over drops, and emptying a ring under both of
 * its locks.
 */
#include "frame_ring.h"

#include <algorithm>
#include <cstring>

#include "qz_log.h"

namespace SQAPI {
namespace {

constexpr size_t kMaxFilledGaps = 5;

}  // namespace

// Index 0 is the leader, so a lost leader shows up as id 0.
std::vector<uint64_t> Data::get_lost_packets() const {
  std::vector<uint64_t> lost;
  for (size_t id = 0; id < packet_map.size(); ++id) {
    if (packet_map[id] == 0) lost.push_back(id);
  }
  return lost;
}

bool fill_lost_packets(Data* slots, int slot, uint32_t img_type, uint16_t /*payload_type*/, uint32_t packet_bytes) {
  if (img_type != IMAGE_TYPE_DEPTH && img_type != IMAGE_TYPE_AMP) return false;
  Data& d = slots[slot];
  const std::vector<uint64_t> lost = d.get_lost_packets();
  if (lost.empty() || lost.size() > kMaxFilledGaps) return false;
  const uint64_t p = packet_bytes;
  for (const uint64_t k : lost) {
    if (k == 0 || !d.buffer) continue;
    // Payload k follows k-1 payloads, because id 0 is the leader. With packet_bytes 1472, lost id
    // 3 fills bytes 2944 onward. The leader and any id past the buffer, such as the trailer, are
    // skipped. The result is true even when nothing was filled.
    const uint64_t offset = p * (k - 1);
    if (offset >= d.buf_size) continue;
    // The last payload of a frame is shorter: its gap ends at the end of the buffer, so that no bytes
    // of the slot's previous frame remain in it.
    const uint64_t n = std::min<uint64_t>(p, d.buf_size - offset);
    std::memset(d.buffer.get() + offset, 0, n);
    // Capped at buf_size, so repeated fills never report more bytes than the buffer holds.
    d.data_len = static_cast<uint32_t>(std::min<uint64_t>(d.buf_size, d.data_len + n));
  }
  return true;
}

int TImgData::waiting_count() const {
  int n = 0;
  for (int i = 0; i < kRingSlots; ++i) n += waiting(i) ? 1 : 0;
  return n;
}

int TImgData::oldest_waiting() const {
  int found = -1;
  for (int i = 0; i < kRingSlots; ++i) {
    if (waiting(i) && (found < 0 || seq[i] < seq[found])) found = i;
  }
  return found;
}

int TImgData::newest_waiting() const {
  int found = -1;
  for (int i = 0; i < kRingSlots; ++i) {
    if (waiting(i) && (found < 0 || seq[i] > seq[found])) found = i;
  }
  return found;
}

void count_dropped(TImgData& ring, uint64_t n, const std::string& name, int img_type) {
  if (n == 0) return;
  ring.counts.dropped += n;
  // Drops are always counted, but only the first of a run is logged, until a hand-over clears
  // dropping.
  if (ring.dropping) return;
  ring.dropping = true;
  QZLOG(WARNING) << name << " frame dropped before its hand-over, img_type:" << img_type
                 << " dropped frames:" << ring.counts.dropped << " of " << ring.counts.published;
}

void clear_imgdata(TImgData* ring) {
  if (ring == nullptr) return;
  std::lock_guard<std::mutex> lock(ring->mutex);
  // Taken after mutex: this is the lock order clear_imgdata keeps.
  std::lock_guard<std::mutex> fill(ring->fill_mutex);
  ring->counts.discarded += static_cast<uint64_t>(ring->waiting_count());
  ring->ready_index = -1;
  ring->is_new_data = false;
  ring->fps = 1e-6f;
  for (int i = 0; i < kRingSlots; ++i) {
    ring->data[i] = Data();
    ring->published[i] = false;
    ring->seq[i] = 0;
  }
  // last_seq is kept, so numbering continues after a clear; setting taken_seq to it means no later
  // slot with an older number counts as waiting.
  ring->taken_seq = ring->last_seq;
}

}  // namespace SQAPI
