/*
 * Implements the serial link over a port device. Open takes the device exclusively; OpenSerial
 * then reads, rewrites and flushes the line settings, reports opened, sets state to 2 and starts
 * the receive thread. Run waits on the descriptor in steps of kReceivePollMs and reports each read
 * as a received event until state leaves 2. Shutdown asks the thread to stop and joins it before
 * the descriptor is closed, and Close adds the closed event. COM points callbackTarget at itself,
 * so every event leaves through its signal.
 */
#include "com.h"

#include <chrono>
#include <vector>

#include "link_platform.h"

namespace QzProtocol {

namespace {
// The write time-out grows with the message: a 10-byte send gets 10 * 500 + 1000 = 6000 ms.
constexpr int kWriteMsPerByte = 500;
constexpr int kWriteMsConstant = 1000;
}  // namespace

RawCOM::~RawCOM() { Shutdown(); }

// Any port still open from an earlier call is shut down first. On failure handle stays -1 and only
// a message event goes out, with no closed event.
bool RawCOM::Open(std::string name, int) {
  Shutdown();  // a port opened again first lets its old descriptor and thread go
  handle = os::OpenSerialDevice(name);
  if (handle < 0) {
    Report(CB_MESSAGE, {}, LinkText("绑定串口失败", "Binding serial port failed"));
    return false;
  }
  return true;
}

// Close releases the descriptor and reports closed, so a port whose configuration failed is not
// left open; no thread has been started at this point.
void RawCOM::FailOpen(const char* chinese, const char* english) {
  Report(CB_MESSAGE, {}, LinkText(chinese, english));
  Close();
}

bool RawCOM::OpenSerial(std::string name, unsigned baud, int parity, int data_bits, int stop_bits) {
  if (!Open(name, 0)) return false;
  os::SerialSettings settings;
  if (!os::ReadSerialSettings(handle, &settings)) {
    FailOpen("获取串口信息失败", "Failed to obtain serial port information");
    return false;
  }
  if (!os::WriteSerialSettings(handle, &settings, baud, parity, data_bits, stop_bits)) {
    FailOpen("设置串口信息失败", "Failed to set serial port information");
    return false;
  }
  // Reads return at once with what is buffered (VMIN 0, VTIME 0, set with the line); writes are bounded
  // in Send.
  if (!os::FlushSerial(handle)) {
    FailOpen("清空缓冲区失败", "Empty buffer failed");
    return false;
  }
  Report(CB_OPENED);
  // state is set before StartRun so that a Close right after the start already sees 2 and asks the
  // thread to stop.
  state = 2;
  StartRun();
  return true;
}

void RawCOM::Run() {
  std::vector<char> buffer(kReceiveBlock);
  // A local copy of the descriptor: Shutdown clears handle only after this thread has been joined.
  const int fd = handle;
  while (state.load() == 2) {
    const os::Ready ready = os::WaitReadable(fd, kReceivePollMs);
    if (ready == os::Ready::kTimeout) continue;
    // A hang-up or an error counts as 0 bytes and, like an empty read, leads to the pause below.
    const long count = ready == os::Ready::kData ? os::ReadSerial(fd, buffer.data(), buffer.size()) : 0;
    if (count > 0) {
      Report(CB_RECEIVED, {}, std::string(buffer.data(), static_cast<size_t>(count)));
    } else {
      // A port whose other side is gone reports a hang-up at once: pause instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(kReceivePollMs));
    }
  }
  state = 0;
}

void RawCOM::Shutdown() {
  // Only a running thread (state 2) is asked to stop; with 3 the loop in Run ends after at most
  // about one 10 ms wait.
  if (state.load() == 2) state = 3;
  JoinRun();
  state = 0;
  os::CloseFd(handle);
  handle = -1;
}

void RawCOM::Close() {
  Shutdown();
  Report(CB_CLOSED);
}

// With no open port, written stays -1 and the failure text is reported under the tag.
void RawCOM::Send(std::string tag, const char* data, size_t length) {
  long written = -1;
  if (handle >= 0) {
    // Computed in 64 bits and capped, since the product can pass the int range: 5,000,000 bytes
    // give 2,500,001,000 ms, which becomes INT32_MAX.
    const long long timeout = static_cast<long long>(length) * kWriteMsPerByte + kWriteMsConstant;
    written = os::WriteSerial(handle, data, length, timeout > INT32_MAX ? INT32_MAX : static_cast<int>(timeout));
  }
  if (written < 0) {
    Report(CB_MESSAGE, tag, LinkText("消息发送失败", "Message sending failed"));
    return;
  }
  // A write cut short by the deadline is still reported as sent, with the count that actually went
  // out.
  Report(CB_SENT, tag, "SEND " + std::to_string(written) + " BETY");
}

}  // namespace QzProtocol

// The raw base reports through callbackTarget; pointing it at this object routes every event to
// the COM signal that overrides CallBack.
COM::COM(QObject* parent) : QzProtocol::RawCOM(parent) { callbackTarget = this; }

// Stops the thread here, while the COM part still exists, so Run cannot report through a destroyed
// object.
COM::~COM() { Shutdown(); }
