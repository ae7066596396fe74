/*
 * Decodes a JPEG into a QzMat that the caller has already allocated, using one of three decoders
 * chosen by the process-wide g_jpeg_decode_method: MPP, Datafuse's JpegToImage or TurboJPEG.
 * JpegDecode dispatches the call; when MPP or Datafuse fails, it switches the shared method to
 * TurboJPEG for all later calls and retries with TurboJPEG at once. TurboJPEG refuses a
 * destination whose byte count differs from the image, while MPP copies at most the smaller of the
 * destination and its aligned frame. Each step reports failures through its own FailureReport.
 */
#include "jpeg_decode.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "common.h"
#include "datafuse_api.h"
#include "mpp_api.h"
#include "qz_log.h"

namespace SQAPI {

// Starts at 0. JpegDecode itself only ever stores JPEG_DECODE_TURBOJPEG here, and only after the
// MPP or Datafuse path fails.
std::atomic<int> g_jpeg_decode_method{0};

namespace {

// Rate-limited report of one failure kind: a debug line at every failure, an error line at the first
// one; when the step next succeeds after several failures, the last message once more with the count.
// Every success sets the count back to 0, so a later single failure is reported again.
class FailureReport {
 public:
  // Concurrent decodes each count their failure exactly once, and only the thread whose fetch_add
  // saw 0 writes the error line. last_ is a std::string, so it is written under the mutex.
  void Failed(const std::string& message) {
    QZLOG(DEBUG) << message;
    if (count_.fetch_add(1, std::memory_order_relaxed) == 0) QZLOG(ERROR) << message;
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = message;
  }
  // exchange reads the count and resets it in one step. For example, three failures and then a
  // success log the last message followed by " 3". A single failure and then a success add
  // nothing, because its error line was already written.
  void Passed() {
    const int count = count_.exchange(0, std::memory_order_relaxed);
    if (count > 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      QZLOG(ERROR) << last_ << " " << count;
    }
  }

 private:
  std::atomic<int> count_{0};
  std::mutex mutex_;  // guards last_
  std::string last_;
};

// One report per failure kind.
FailureReport g_tj_init, g_tj_header, g_tj_size, g_tj_decompress;
// One report for each MPP step, so a step that keeps failing does not silence the first-failure
// line of another step.
FailureReport g_mpp_group, g_mpp_frame, g_mpp_create, g_mpp_init, g_mpp_format, g_mpp_packet, g_mpp_task,
    g_mpp_frame_buffer, g_mpp_base;

// kTj ends with a space before the step text. kMpp has none and is also passed as the tag or
// caller to the MPP calls; the space is added in name.
constexpr const char* kTj = "tj_JpegToRgb ";
constexpr const char* kMpp = "rkmpp_JpegToRgb";

std::string TjText(tjhandle handle) { return tjGetErrorStr2(handle); }

// Bytes per element of a destination: any non-zero element type counts as 2.
int64_t ElementBytes(const QzMat& m) { return m.type != 0 ? 2 : 1; }

}  // namespace

int tj_JpegToRgb(unsigned char* jpeg, int size, QzMat* out) {
  QZLOG(DEBUG) << "tj_JpegToRgb";
  const int64_t start = SteadyNowNs();
  // Refused before any handle exists, and no line is logged for this case.
  if (out == nullptr || out->data == nullptr) return -1;
  const bool bgr = out->channels == 3;
  const int format = bgr ? TJPF_BGR : TJPF_GRAY;

  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) {
    g_tj_init.Failed(std::string(kTj) + "tjInitDecompress failed. error:" + TjText(nullptr));
    return -1;
  }
  g_tj_init.Passed();

  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // A negative size is clamped to 0 so that the cast to unsigned long cannot wrap to a huge
  // length.
  if (tjDecompressHeader3(handle, jpeg, static_cast<unsigned long>(size < 0 ? 0 : size), &width, &height,
                          &subsampling, &colorspace) != 0) {
    // The text is copied before tjDestroy because it is read from the handle.
    const std::string text = TjText(handle);
    tjDestroy(handle);
    g_tj_header.Failed(std::string(kTj) + "tjDecompressHeader3 failed. error:" + text);
    return -1;
  }
  g_tj_header.Passed();

  // Only byte counts are compared (a JPEG with rows and cols swapped passes). Destinations other than
  // 1 or 3 channels never pass: the decoder writes 1 or 3 bytes per pixel only.
  const int64_t decoded = static_cast<int64_t>(width) * height * tjPixelSize[format];
  const int64_t expected = ElementBytes(*out) * out->channels * out->rows * out->cols;
  if (decoded != expected || (out->channels != 1 && out->channels != 3)) {
    tjDestroy(handle);
    g_tj_size.Failed(std::string(kTj) + " input size not match." + std::to_string(decoded) + "!=" +
                     std::to_string(expected));
    return -1;
  }
  g_tj_size.Passed();

  // A pitch of 0 means packed rows of width times the pixel size, and passing the header's own
  // width and height means no scaling.
  const int rc = tjDecompress2(handle, jpeg, static_cast<unsigned long>(size), static_cast<unsigned char*>(out->data),
                               width, 0, height, format, 0);
  // The handle is destroyed before rc is checked, so success and failure both release it.
  tjDestroy(handle);
  if (rc < 0) {
    g_tj_decompress.Failed(std::string(kTj) + "tjDecompress2 from jpeg failed");
    return -1;
  }
  g_tj_decompress.Passed();
  QZLOG(INFO) << "turbojpeg " << ElapsedMsSince(start) << "ms";
  return 0;
}

int rkmpp_JpegToRgb(unsigned char* jpeg, int size, QzMat* out) {
  // Returns -1 with no log line and no failure report when any decoder entry point is unbound,
  // which lets JpegDecode fall back.
  if (!mpp::DecoderNamesBound()) return -1;
  QZLOG(DEBUG) << "rkmpp_JpegToRgb";
  const int64_t start = SteadyNowNs();
  if (jpeg == nullptr || size <= 0 || out == nullptr || out->data == nullptr || out->rows <= 0 || out->cols <= 0) {
    return -1;
  }
  const std::string name = std::string(kMpp) + " ";
  // Rounds up to a multiple of 16. For 1920x1080 the aligned frame is 1920*1088*3 = 6266880 bytes,
  // while copy_size is 1920*1080*3 = 6220800 bytes.
  const auto align16 = [](int v) { return static_cast<uint64_t>((v + 15) / 16 * 16); };
  const uint64_t cells = align16(out->cols) * align16(out->rows);
  // The output is always RGB888: the frame buffer holds 3 bytes per aligned pixel whatever the
  // destination's channels, and only a 3-channel destination receives them.
  const uint32_t frame_size = static_cast<uint32_t>(cells * 3);
  const size_t copy_size = static_cast<size_t>(out->rows) * static_cast<size_t>(out->cols) * 3;

  // Every handle starts null, so the release block after the lambda frees exactly what was
  // obtained, whichever step stopped early.
  void* group = nullptr;
  void* frame_buffer = nullptr;
  void* packet_buffer = nullptr;
  void* frame = nullptr;
  void* packet = nullptr;
  void* context = nullptr;
  mpp::MppApi_t* api = nullptr;
  bool success = false;

  // The lambda runs at once, and each failing step simply returns out of it. Failed returns void,
  // so `return report.Failed(...)` is valid.
  [&] {
    if (out->channels != 3) return;  // no grey output exists
    // The three results are OR-ed so that one test covers the group, its limit and the frame
    // buffer; the logged number is that OR.
    mpp::MPP_RET r = mpp::mpp_buffer_group_get(&group, 3, 0, nullptr, kMpp);
    r |= mpp::mpp_buffer_group_limit_config(group, frame_size, 1);
    r |= mpp::mpp_buffer_get_with_tag(group, &frame_buffer, frame_size, nullptr, kMpp);
    if (r != 0) return g_mpp_group.Failed(name + "MPP_DEC_BUF_HALF_INT group error " + std::to_string(r));
    g_mpp_group.Passed();
    r = mpp::mpp_frame_init(&frame);
    if (r != 0) return g_mpp_frame.Failed(name + "mpp_frame_init_ failed " + std::to_string(r));
    g_mpp_frame.Passed();
    // The frame is tied to frame_buffer before decoding, so the decoded pixels land in the buffer
    // taken above.
    mpp::mpp_frame_set_buffer(frame, frame_buffer);
    r = mpp::mpp_create(&context, &api);
    // A null context or api also counts as a failure, because api is dereferenced below.
    if (r != 0 || context == nullptr || api == nullptr) {
      return g_mpp_create.Failed(name + "mpp_create_ failed " + std::to_string(r));
    }
    g_mpp_create.Passed();
    r = mpp::mpp_init(context, 0, 8);
    if (r != 0) return g_mpp_init.Failed(name + "mpp_init_ failed " + std::to_string(r));
    g_mpp_init.Passed();
    int output_format = 0x10006;
    r = api->control(context, 0x31000A, &output_format);
    if (r != 0) return g_mpp_format.Failed(name + "MPP_DEC_SET_OUTPUT_FORMAT failed " + std::to_string(r));
    g_mpp_format.Passed();
    // The result is not checked. A failed allocation shows up as a null packet_base and is then
    // reported as a packet failure with r = -1.
    mpp::mpp_buffer_get_with_tag(nullptr, &packet_buffer, static_cast<size_t>(size), nullptr, kMpp);
    void* packet_base = packet_buffer != nullptr ? mpp::mpp_buffer_get_ptr_with_caller(packet_buffer, kMpp) : nullptr;
    if (packet_base != nullptr) std::memcpy(packet_base, jpeg, static_cast<size_t>(size));
    r = packet_base != nullptr ? mpp::mpp_packet_init_with_buffer(&packet, packet_buffer) : -1;
    if (r != 0) return g_mpp_packet.Failed(name + "mpp_packet_init_ failed " + std::to_string(r));
    g_mpp_packet.Passed();
    QZLOG(DEBUG) << " input";
    void* task = nullptr;
    // Port 0 is the input side: wait, take a task, attach the packet and frame, and hand it back.
    // A missing task forces r to be non-zero.
    r = api->poll(context, 0, -1);
    r |= api->dequeue(context, 0, &task);
    if (task != nullptr) {
      r |= mpp::mpp_task_meta_set_packet(task, 0x69706B74, packet);
      r |= mpp::mpp_task_meta_set_frame(task, 0x6F66726D, frame);
      r |= api->enqueue(context, 0, task);
    } else {
      r |= -1;
    }
    // Cleared so that the output-side dequeue on port 1 cannot leave the input task in place.
    task = nullptr;
    r |= api->poll(context, 1, -1);
    r |= api->dequeue(context, 1, &task);
    if (r != 0) return g_mpp_task.Failed(name + "dequeue failed " + std::to_string(r));
    g_mpp_task.Passed();
    QZLOG(DEBUG) << " decode";
    // A zero result with no output task ends without a failure report, and the call still returns
    // -1.
    if (task == nullptr) return;
    void* buffer = mpp::mpp_frame_get_buffer(frame);
    if (buffer == nullptr) return g_mpp_frame_buffer.Failed(name + "buffer empty");
    g_mpp_frame_buffer.Passed();
    void* base = mpp::mpp_buffer_get_ptr_with_caller(buffer, kMpp);
    if (base == nullptr) return g_mpp_base.Failed(name + "base empty");
    g_mpp_base.Passed();
    // Clamped to frame_size, so a destination larger than the aligned frame gets only the frame's
    // bytes.
    std::memcpy(out->data, base, copy_size <= frame_size ? copy_size : frame_size);
    QZLOG(DEBUG) << " out";
    success = true;
    // success is already set, so the result of returning the output task does not change the
    // outcome.
    api->enqueue(context, 1, task);
  }();

  // Runs on every path after the lambda, releasing only the non-null handles; the timing line is
  // also written for early failures.
  if (group != nullptr) mpp::mpp_buffer_group_put(group);
  if (packet_buffer != nullptr) mpp::mpp_buffer_put_with_caller(packet_buffer, kMpp);
  if (frame_buffer != nullptr) mpp::mpp_buffer_put_with_caller(frame_buffer, kMpp);
  if (frame != nullptr) mpp::mpp_frame_deinit(&frame);
  if (packet != nullptr) mpp::mpp_packet_deinit(&packet);
  if (context != nullptr) mpp::mpp_destroy(context);
  QZLOG(INFO) << "rk mpp " << ElapsedMsSince(start) << "ms";
  return success ? 0 : -1;
}

// An unknown method returns -1 without trying any decoder.
int JpegDecode(unsigned char* jpeg, int size, QzMat* out) {
  if (out == nullptr || out->data == nullptr) return -1;
  const int method = g_jpeg_decode_method.load();
  if (method == JPEG_DECODE_RKMPP) {
    if (rkmpp_JpegToRgb(jpeg, size, out) == 0) return 0;
    QZLOG(WARNING) << "JPEG_DECODE_RKMPP failed, use JPEG_DECODE_TURBOJPEG";
    // The store is process-wide, so later calls on any thread go straight to TurboJPEG.
    g_jpeg_decode_method = JPEG_DECODE_TURBOJPEG;
  } else if (method == JPEG_DECODE_DF) {
    // An unbound JpegToImage counts as a failure and triggers the same fallback.
    if (datafuse::JpegToImage && datafuse::JpegToImage(reinterpret_cast<char*>(jpeg), size, out) == 0) return 0;
    QZLOG(WARNING) << "JPEG_DECODE_DF failed, use JPEG_DECODE_TURBOJPEG";
    g_jpeg_decode_method = JPEG_DECODE_TURBOJPEG;
  } else if (method != JPEG_DECODE_TURBOJPEG) {
    return -1;
  }
  // The fallback runs within the same call, so the caller still gets an image whenever TurboJPEG
  // succeeds.
  return tj_JpegToRgb(jpeg, size, out) == 0 ? 0 : -1;
}

}  // namespace SQAPI
