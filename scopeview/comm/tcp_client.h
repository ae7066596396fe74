// The TCP client link: connects to a server, reads what it sends and sends on the connection. When the
// server leaves, the link closes itself.
#pragma once

#include <mutex>
#include <string>

#include "link_base.h"

namespace QzProtocol {

class RawTcpClient : public RawLinkOf<RawTcpClient> {
 public:
  using RawLinkOf::RawLinkOf;
  ~RawTcpClient() override;
  void Send(std::string peer, const char* data, size_t length) override;
  bool Open(std::string ip, int port) override;
  void Close() override;
  void Run() override;

 protected:
  // Stops the receive thread and releases the socket, reporting nothing.
  void Shutdown();

 private:
  // Takes the socket from the link (socket becomes -1) and wakes a read on it; -1 when none.
  int ReleaseSocket();
  // Guards `socket` where the receive thread and the GUI thread meet: sends, and taking it to close.
  std::mutex socket_mutex;
};

}  // namespace QzProtocol

class TcpClient : public QzProtocol::RawTcpClient {
  Q_OBJECT

 public:
  explicit TcpClient(QObject* parent = nullptr);
  ~TcpClient() override;

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};
