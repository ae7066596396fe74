// The communication tool's link family: the event record and kinds, the link base with its receive
// thread, and the raw bases whose events go through a virtual CallBack.
#pragma once

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace QzProtocol {

// One link event: a peer key, target or tag, and bytes or a message text, by event kind.
struct DataStu {
  std::string first;
  std::string second;
};

enum Cb_type : int32_t {
  CB_MESSAGE = 0,
  CB_OPENED = 1,
  CB_CLIENT_CONNECTED = 2,
  CB_CLIENT_LEFT = 3,
  CB_CLOSED = 4,
  CB_RECEIVED = 5,
  CB_SENT = 6,
  CB_FTP = 7,
};

// Reads at most this much at a time; a read that fills it is followed by more reads into one event.
constexpr size_t kReceiveBlock = 2 * 1024 * 1024;
// The longest a receive thread waits before it looks at `state` again.
constexpr int kReceivePollMs = 10;

// The base of every link. A link lives on the GUI thread; `Open` may start one receive thread (Run),
// which the link owns: `Close` and the destructor stop and join it before the descriptors go.
class Link : public QObject {
 public:
  using QObject::QObject;
  ~Link() override;
  virtual void Send(std::string peer, const char* data, size_t length) = 0;
  virtual bool Open(std::string address, int port) = 0;
  virtual void Close() = 0;
  virtual void Run() {}

  // The socket of a network link, -1 when none (descriptor 0 is valid). Written by the GUI thread
  // while no receive thread runs, or under the link's own lock where the thread reads it.
  int socket = -1;
  // 0 idle, 1 up (Modbus links), 2 the receive thread runs, 3 a stop is requested. Shared by the GUI
  // thread and the receive thread.
  std::atomic<int> state{0};

 protected:
  // Starts Run on the link's thread, joining an earlier thread that has ended first. The caller sets
  // `state` before, so that a Close right after the start stops the thread.
  void StartRun();
  // Waits for the link's thread to end; on the thread itself it returns at once.
  void JoinRun();
  // Whether the caller runs on this link's thread.
  bool OnRunThread() const;

 private:
  std::thread run_thread_;
};

// The text of the current language (UiLanguage) as UTF-8 bytes.
std::string LinkText(const char* chinese, const char* english);

// Reads a block from a readable socket: up to kReceiveBlock bytes, and while a read fills the whole
// block, more (waiting for them while `state` stays `running`). Returns the bytes, empty when the
// peer closed or the read failed.
std::string ReadSocketBlock(int fd, char* buffer, const std::atomic<int>& state, int running);

// The raw bases report every event by calling CallBack on callbackTarget, a raw base of their own kind.
template <typename Raw>
class RawLinkOf : public Link {
 public:
  using Link::Link;
  virtual void CallBack(Cb_type type, DataStu data) = 0;
  Raw* callbackTarget = nullptr;

 protected:
  void Report(Cb_type type, std::string first = {}, std::string second = {}) {
    callbackTarget->CallBack(type, DataStu{std::move(first), std::move(second)});
  }
};

// The Modbus mix-ins: second bases of the Modbus links, reporting through their CallBack.
class ModbusPoll {
 public:
  virtual ~ModbusPoll() = default;
  virtual void CallBack(Cb_type type, DataStu data) = 0;
};
class ModbusSlave {
 public:
  virtual ~ModbusSlave() = default;
  virtual void CallBack(Cb_type type, DataStu data) = 0;
};

}  // namespace QzProtocol

// The operations every link class overrides.
#define QZ_LINK_OPERATIONS                                                 \
  void Send(std::string peer, const char* data, size_t length) override; \
  bool Open(std::string address, int port) override;                    \
  void Close() override;

Q_DECLARE_METATYPE(QzProtocol::DataStu)
Q_DECLARE_METATYPE(QzProtocol::Cb_type)
