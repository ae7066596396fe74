// GvspReceiver: the GVSP side of one camera. Assembles the packets of each stream channel into frames
// in the ring of their image type, publishes completed frames to the wait slot of that type, keeps the
// frame rates and lost-frame counts, and watches for silence on the stream sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_ring.h"

namespace SQAPI {

// Assembly state of one receive thread (one stream channel); only that thread touches it.
struct GvspRecvState {
  uint64_t block_id = 0;        // block id of the last leader
  uint64_t last_packet_id = 0;  // leader's packet id plus one per accepted payload; 0xFFFFFFFF once published
  TImgData* need_resend_imgdata = nullptr;  // nothing asks the camera to resend: always null
  TImgData* cur_imgdata = nullptr;          // ring of the frame in progress
  int slot = -1;                            // its slot
  int32_t img_type = 0;
  uint16_t payload_type = 0;
  uint64_t sensor_time = 0;
  uint32_t frameid = 0;
  uint32_t interference = 0;
  uint32_t status = 0;
  struct FpsWindow {
    int64_t start_ms = 0;
    int32_t frames = 0;
  };
  FpsWindow fps[5];  // 2-D, amplitude, depth, raw, dtof
  // The trailer of the frame in progress came while some of its payloads had not: packets that were
  // only overtaken still complete it; the gap rule judges it at the next leader or empty receive wait.
  bool trailer_seen = false;
  bool incomplete_logged = false;  // a run of frames dropped for their gaps was logged; a publication ends it
  uint32_t trailer_packet_bytes = 0;  // payload bytes of one datagram, for the gap rule
  // Payloads and trailers of a block whose leader has not come yet (overtaken by them on the link):
  // replayed once the leader comes, dropped at any other leader. At most kHeldDatagrams, the oldest
  // dropped first; the buffers are reused.
  static constexpr size_t kHeldDatagrams = 8;
  struct Held {
    uint64_t block_id = 0;
    std::vector<uint8_t> bytes;
  };
  Held held[kHeldDatagrams];
  size_t held_count = 0;
  size_t held_next = 0;  // the slot the next datagram takes (the oldest when full)
};

class GvspReceiver {
 public:
  // What the receiver asks of its device; set before the first receive thread starts.
  struct Hooks {
    std::function<int()> rgb_enc_type;          // the camera's 2-D encode type (4: JPEG)
    std::function<bool()> stream_active;        // stream started and at least one stream enabled
    std::function<unsigned int(int)> cached;    // a feature from the value cache, absent 0
    std::function<int()> no_data_limit;         // empty receive waits tolerated
    std::function<void()> check_link_now;       // asks the heartbeat to probe the camera
  };

  GvspReceiver();
  ~GvspReceiver();
  GvspReceiver(const GvspReceiver&) = delete;
  GvspReceiver& operator=(const GvspReceiver&) = delete;

  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The device name of the log lines; set before the receive threads start.
  void set_name(const std::string& name) { name_ = name; }
  const std::string& name() const { return name_; }

  // One datagram of len bytes of a stream channel, or (data null) one receive wait without one.
  void deal_gvsp_data(GvspRecvState& state, const char* data, int len);

  // The ring of an image type (1, 2, 3, 4, 5, 7); null until its first leader arrived.
  TImgData* ring(int img_type) const;
  WaitSlot& wait_slot(int img_type) { return wait_slots_[img_type & (kImageTypeSlots - 1)]; }
  // Wakes every waiter (the stream stopped).
  void wake_all();
  // Empties the six rings: 2-D, depth, amplitude, raw, algorithm, dtof.
  void clear_rings();
  // Empties every ring and releases its handed-over frame too (the camera is closed).
  void release_rings();
  // The counts of a stream's frames (all 0 before its first leader), and their restart (stream start).
  StreamCounts counts(int img_type) const;
  void reset_counts();
  int frame_loss_count(int img_type) const { return frame_loss_count_[img_type & (kImageTypeSlots - 1)]; }
  // Reads and zeroes the lost-frame count of an image type.
  int take_frame_loss_count(int img_type) { return frame_loss_count_[img_type & (kImageTypeSlots - 1)].exchange(0); }

  // The largest GVSP datagram the camera sends: written by stream start, read by the receive threads.
  std::atomic<int> gvsp_real_data_size_{1472};
  std::atomic<int> no_data_count_{0};        // receive waits since the last datagram
  std::atomic<bool> is_recv_started_{false};  // a started stream delivered: the silence watch is on

 private:
  void on_silence(GvspRecvState& st);
  void on_leader(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id, uint64_t packet_id,
                 size_t h, uint16_t status);
  void on_payload(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id, uint64_t packet_id,
                  size_t h);
  void on_trailer(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id, uint64_t packet_id,
                  size_t h);
  // Payload and trailer datagrams after the header check (a replayed held datagram too).
  void on_datagram(GvspRecvState& st, const uint8_t* data, size_t len);
  // Keeps a copy of a datagram whose block is not known yet.
  void hold(GvspRecvState& st, const uint8_t* data, size_t len, uint64_t block_id);
  // Replays the held datagrams of block_id (the leader that just came) and forgets the others.
  void replay_held(GvspRecvState& st, uint64_t block_id);
  // A frame whose trailer came with packets missing: published when none is missing any more.
  void complete_if_whole(GvspRecvState& st, TImgData* ring, int slot);
  // Ends the wait of such a frame: published with its gaps zero-filled when the gap rule allows, else
  // dropped.
  void finish_pending(GvspRecvState& st);
  // Frame rate, receive time and publication of a completed frame.
  void complete(GvspRecvState& st, TImgData* ring, int slot);
  // Finds the slot a payload or trailer of block_id belongs to: the frame in progress, else the slot
  // being filled in another ring with that block id. False when there is none.
  bool find_slot(GvspRecvState& st, uint64_t block_id, TImgData*& ring, int& slot);
  // Makes the ring of img_type when needed and prepares its next slot for a new frame; the slot index.
  int prepare_frame_slot(int img_type, uint32_t height, uint32_t width, uint64_t size, uint64_t block_id,
                         uint16_t payload_type, uint32_t pixel_format, int packet_limit);
  void publish(GvspRecvState& st, TImgData* ring, int slot, int img_type);

  Hooks hooks_;
  std::string name_;
  // Rings by image type, made once by a receive thread and kept until the receiver goes.
  std::atomic<TImgData*> rings_[kImageTypeSlots] = {};
  std::mutex make_mutex_;  // guards the making of a ring
  WaitSlot wait_slots_[kImageTypeSlots];
  // Frames whose trailer did not match their leader: receive threads add, the heartbeat reads.
  std::atomic<int> frame_loss_count_[kImageTypeSlots] = {};
};

}  // namespace SQAPI
