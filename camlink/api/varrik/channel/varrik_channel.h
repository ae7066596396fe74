// VarrikChannel: the command channel of a second-family camera, one TCP connection to its port 8088,
// and the primitives every exchange with the camera is built from. A primitive never judges the
// connection: a failure becomes the owner's last-error text and a log line, sets the liveness-check
// request (the heartbeat then probes the camera) and returns its code.
//
// Exchanges are driven by one thread at a time: the owner's api lock is held around every exchange of
// a caller, and the heartbeat's probe holds the owner's command lock. The socket handle, the
// last-activity time and the two flags are atomic (callers, the frame thread and the heartbeat all
// read them); last_cmd_code_ and the log prefix belong to whoever drives the exchange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "net_socket.h"
#include "qz_camera_types.h"

namespace SQAPI {
namespace varrik {

// "<context> errno[<code>]" cut to max_chars characters: the form of every socket failure text.
std::string SocketFailureText(const std::string& context, int code, size_t max_chars = 126);
// " TIME OUT <ms>ms" (or "... <ms> ms" with spaced): appended when a time limit ended an attempt.
std::string TimeOutSuffix(int64_t elapsed_ms, bool spaced = false);
// The Windows number of the last socket error of this thread, on a socket with time-outs.
int LastChannelError();
// Sleep after a failed step, so that a caller retrying at once does not flood the camera.
void PauseAfterFailure();

// Switches a socket between non-blocking (true) and blocking; a failure is only logged.
void setBlockMode(platform::SocketHandle s, bool nonblocking);
// Says goodbye (the byte ":"), closes the socket and leaves -1; nothing for -1.
void InternelClose(platform::SocketHandle& s);

class VarrikChannel {
 public:
  static constexpr int64_t kSendLimitMs = 1000;      // SendCmd retries within this
  static constexpr int64_t kAckLimitMs = 1000;       // RevCmd gives up once this has passed
  static constexpr int64_t kSendDataLimitMs = 4500;  // SendData retries within this
  static constexpr int64_t kDataTimeoutMs = 4500;    // what every exchange passes to RevData
  static constexpr int64_t kLongAckTimeoutMs = 4000;
  static constexpr size_t kAckBytes = 1024;          // one receive of an acknowledgement
  static constexpr int kFailPauseMs = 100;

  // set_error makes a text the owner's last-error text (under the owner's last-error lock).
  using ErrorSink = std::function<void(const std::string&)>;
  explicit VarrikChannel(ErrorSink set_error);
  VarrikChannel(const VarrikChannel&) = delete;
  VarrikChannel& operator=(const VarrikChannel&) = delete;

  // One command code: 0, -3 (socket failure), -4 (a code without encoding: nothing is sent).
  QZ_STATE SendCmd(int code);
  // One acknowledgement: 0 for "0", -6 for any other text (the text becomes the last error), -3.
  QZ_STATE RevCmd();
  // The same, waiting through receive time-outs until timeout_ms have passed.
  QZ_STATE RevCmdLongTime(int64_t timeout_ms);
  // Exactly length bytes into buffer; a length of 0 or less: one receive of at most once_capacity
  // bytes. 0 or -3 (bytes received so far stay in the buffer).
  QZ_STATE RevData(char* buffer, long length, int64_t timeout_ms, long once_capacity = 1024);
  // length bytes from data; 0 or -3. A length of 0 or less sends nothing.
  QZ_STATE SendData(const char* data, long length);
  // Reads and drops whatever the camera has already sent.
  void cleanSocketBuff();

  // Closes the connection with the goodbye byte; the handle becomes -1.
  void CloseSocket();

  platform::SocketHandle socket() const { return socket_; }
  void set_socket(platform::SocketHandle s) { socket_ = s; }
  void Touch();  // the last-activity time becomes now
  int64_t last_activity_ns() const { return last_activity_ns_; }
  void set_last_activity_ns(int64_t ns) { last_activity_ns_ = ns; }
  int last_cmd_code() const { return last_cmd_code_; }

  // Set by the heartbeat while it holds the connection for a probe or a reconnection.
  std::atomic<bool> heartbeat_active{false};
  // Set by every network failure of a primitive; read and cleared by the heartbeat.
  std::atomic<bool> liveness_request{false};
  // What the commands that need long pass to RevCmdLongTime.
  int64_t long_ack_timeout_ms = kLongAckTimeoutMs;
  // The device name and one blank, set at open before any thread of the object starts.
  std::string log_prefix;

 private:
  // RevCmd and RevCmdLongTime: the context text, the time limit, whether a receive time-out is
  // retried, the spaced time-out suffix and the level of the success line.
  QZ_STATE ReceiveAck(const char* context, int64_t limit_ms, bool long_wait);
  // Stores "<context><name of the last code> errno[<code>]"; returns the text.
  std::string StoreError(const std::string& context, int code);
  void Fail(const std::string& text);

  ErrorSink set_error_;
  std::atomic<platform::SocketHandle> socket_{platform::kInvalidSocket};
  std::atomic<int64_t> last_activity_ns_;
  int last_cmd_code_ = 0;
};

}  // namespace varrik
}  // namespace SQAPI
