// The UDP link: bound to a local address, it reads datagrams and sends one datagram per Send to the
// target "address:port".
#pragma once

#include <mutex>
#include <string>

#include "link_base.h"

namespace QzProtocol {

class RawUdp : public RawLinkOf<RawUdp> {
 public:
  using RawLinkOf::RawLinkOf;
  ~RawUdp() override;
  void Send(std::string target, const char* data, size_t length) override;
  bool Open(std::string ip, int port) override;
  void Close() override;
  void Run() override;

 protected:
  // Stops the receive thread and releases the socket, reporting nothing.
  void Shutdown();

 private:
  // Guards `socket` between sends on the GUI thread and the release.
  std::mutex socket_mutex;
};

// Splits a target "address:port" (the whole text for both when there is no ':'). The port is read
// like atoi (blanks, a sign, the leading digits) and taken modulo 65536; false when the text holds no
// number or one beyond an int.
bool ParseUdpTarget(const std::string& target, std::string* address, int* port);

}  // namespace QzProtocol

class Udp : public QzProtocol::RawUdp {
  Q_OBJECT

 public:
  explicit Udp(QObject* parent = nullptr);
  ~Udp() override;

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};
