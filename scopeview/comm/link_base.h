// The communication tool's link family without Qt meta objects: the event record and kinds, the
// link base and the raw bases whose events go through a virtual CallBack.
#pragma once

#include <QMetaType>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>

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

class Link : public QObject {
 public:
  using QObject::QObject;
  virtual void Send(std::string peer, const char* data, size_t length) = 0;
  virtual bool Open(std::string address, int port) = 0;
  virtual void Close() = 0;
  virtual void Run() {}

  int socket = 0;
  int state = 0;  // 0 idle, 1 up, 2 receive thread runs, 3 stop requested
};

// The raw bases report every event by calling CallBack on callbackTarget, a raw base of their own kind.
template <typename Raw>
class RawLinkOf : public Link {
 public:
  using Link::Link;
  virtual void CallBack(Cb_type type, DataStu data) = 0;
  Raw* callbackTarget = nullptr;
};

class RawTcpSever : public RawLinkOf<RawTcpSever> {
 public:
  using RawLinkOf::RawLinkOf;
};
class RawTcpClient : public RawLinkOf<RawTcpClient> {
 public:
  using RawLinkOf::RawLinkOf;
};
class RawUdp : public RawLinkOf<RawUdp> {
 public:
  using RawLinkOf::RawLinkOf;
};
class RawCOM : public RawLinkOf<RawCOM> {
 public:
  using RawLinkOf::RawLinkOf;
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
