// The serial-port link: opens a port by its device path, sets its line, reads what arrives and writes
// with a time-out of 500 ms a byte plus 1000 ms.
#pragma once

#include <string>

#include "link_base.h"

namespace QzProtocol {

class RawCOM : public RawLinkOf<RawCOM> {
 public:
  using RawLinkOf::RawLinkOf;
  ~RawCOM() override;
  void Send(std::string tag, const char* data, size_t length) override;
  // Opens the port for exclusive use; `port` is not used.
  bool Open(std::string name, int port) override;
  void Close() override;
  void Run() override;
  // Opens and configures the port and starts reading. parity 0 none, 1 odd, 2 even, 3 mark, 4 space;
  // stop bits 0 one, 1 one and a half, 2 two.
  bool OpenSerial(std::string name, unsigned baud, int parity, int data_bits, int stop_bits);

  // The open port's descriptor, -1 while closed. Set by Open, released by Close after the thread ended.
  int handle = -1;

 protected:
  // Stops the receive thread and releases the port, reporting nothing.
  void Shutdown();

 private:
  void FailOpen(const char* chinese, const char* english);
};

}  // namespace QzProtocol

class COM : public QzProtocol::RawCOM {
  Q_OBJECT

 public:
  explicit COM(QObject* parent = nullptr);
  ~COM() override;

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};
