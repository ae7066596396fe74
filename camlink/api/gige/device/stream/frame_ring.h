// The frame rings of the GVSP streams: one received frame (Data), the ring of five per image type
// (TImgData), the wait slot of each image type, and the 2-D frame record handed to the interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SQAPI {

// Image types: choose the ring, the wait slot, the lost-frame count and the stream-error report.
enum _ImageType {
  IMAGE_TYPE_DEPTH = 1,
  IMAGE_TYPE_AMP = 2,
  IMAGE_TYPE_RAW = 3,
  IMAGE_TYPE_RGB = 4,
  IMAGE_TYPE_ALGOR = 5,
  IMAGE_TYPE_DTOF = 7,
};
constexpr int kImageTypeSlots = 16;
constexpr int kRingSlots = 5;

// One received frame.
struct Data {
  std::shared_ptr<uint8_t[]> buffer;  // replaced whenever a frame of another byte size starts in the slot
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t buf_size = 0;
  uint32_t data_len = 0;  // bytes copied plus zero-filled gaps
  uint32_t pixel_format = 0;
  uint16_t payload_type = 0;
  uint64_t block_id = 0;
  uint64_t sensor_time = 0;  // camera time, microseconds
  uint64_t recv_time = 0;    // host wall clock when completed, microseconds
  uint32_t frameid = 0;
  uint32_t interference = 0;
  uint32_t status = 0;
  // Expected packet ids 0 .. n-1 (leader, payloads, trailer) by index: 1 once the packet arrived.
  std::vector<uint8_t> packet_map;

  // Ids whose packet has not arrived, ascending.
  std::vector<uint64_t> get_lost_packets() const;
};

// What became of the frames of one stream: published complete by the receiver, handed over to the
// consumer, dropped by the hand-over (a newer frame needed the slot, or a newer one was taken first),
// and discarded by a clear (the stream stopped) before their hand-over.
struct StreamCounts {
  uint64_t published = 0;
  uint64_t handed_over = 0;
  uint64_t dropped = 0;
  uint64_t discarded = 0;
};

// The ring of one stream. The producer is the stream's receive thread; the consumer the thread that
// fetches frames (get_one_frame) and takes them (get_data_ex, get_data_ptr). Published frames wait for
// the hand-over in the order they came: the consumer takes the oldest, so that a consumer that falls
// behind for a few frames loses none; the producer drops the oldest waiting frame only when it needs
// its slot for a new one.
struct TImgData {
  Data data[kRingSlots];
  // mutex guards write_index, ready_index, published and current; a slot's fields
  // are written by the producer between its preparation and its publication, and read by the consumer
  // only while the slot is published.
  std::mutex mutex;
  int32_t write_index = -1;
  int32_t ready_index = -1;
  // A slot holds a completed frame that no preparation has reused since.
  bool published[kRingSlots] = {false, false, false, false, false};
  // Publication numbers, under mutex: seq[i] numbers the frame slot i holds once published (0: none);
  // taken_seq numbers the last frame handed over. A published slot numbered above it is waiting.
  uint64_t seq[kRingSlots] = {0, 0, 0, 0, 0};
  uint64_t last_seq = 0;
  uint64_t taken_seq = 0;
  StreamCounts counts;    // under mutex
  bool dropping = false;  // under mutex: a run of dropped frames was reported; the next hand-over ends it
  // Under mutex: the waiting slots, the oldest and the newest of them (-1 when none waits).
  bool waiting(int slot) const { return published[slot] && seq[slot] > taken_seq; }
  int waiting_count() const;
  int oldest_waiting() const;
  int newest_waiting() const;
  // Held by the producer while it writes into the slot in progress and by clear_imgdata, so that a
  // clear from another thread never frees a buffer under a copy.
  std::mutex fill_mutex;
  // Frames completed in the last closed window of at least one second; written by the producer and by
  // clear_imgdata, read by get_fps on any thread.
  std::atomic<float> fps{0.0f};
  // The frame handed over: written by the fetch and read by the hand-out, both under mutex (a frame
  // thread and an API thread may fetch from one ring).
  Data current;
  std::atomic<bool> is_new_data{false};
};

// The wait of one image type: published counts the frames published, seen is the consumer's copy.
struct WaitSlot {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t published = 0;
  uint64_t seen = 0;
};

// The 2-D frame record handed to the interface.
struct H264Data {
  bool is_new = false;
  uint32_t data_len = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t payload_type = 0;
  uint64_t recv_time = 0;
  uint64_t sensor_time = 0;
  uint32_t pixel_format = 0;
  uint32_t frameid = 0;
  std::shared_ptr<uint8_t[]> data;
};

// Zero-fills the gaps of a depth or amplitude frame (1 to 5 lost payloads of packet_bytes each); false
// for other image types, no gap or more than five. The payload type is not used.
bool fill_lost_packets(Data* slots, int slot, uint32_t img_type, uint16_t payload_type, uint32_t packet_bytes);

// Empties one ring (a null ring is left alone): no frame ready or handed over, fps 1e-6, slots new;
// frames still waiting count as discarded.
void clear_imgdata(TImgData* ring);

// Under the ring's mutex: n frames of the ring are dropped by the hand-over; the first drop of a run is
// logged (name: the device, img_type: the stream).
void count_dropped(TImgData& ring, uint64_t n, const std::string& name, int img_type);

}  // namespace SQAPI
