// The TCP server link: listens on a local address, accepts any number of clients, reads their bytes and
// sends to one of them by its peer key ("a.b.c.d:port").
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "link_base.h"

namespace QzProtocol {

class RawTcpSever : public RawLinkOf<RawTcpSever> {
 public:
  using RawLinkOf::RawLinkOf;
  ~RawTcpSever() override;
  void Send(std::string peer, const char* data, size_t length) override;
  bool Open(std::string ip, int port) override;
  void Close() override;
  void Run() override;

  // Connected clients: peer key -> socket. Written by the receive thread, read by Send on the GUI
  // thread; a client's socket is closed and its entry erased, looked up and sent to under peers_mutex.
  std::map<std::string, int> peers;

 protected:
  // Stops the receive thread (which closes the clients) and releases the listener, reporting nothing.
  void Shutdown();

 private:
  std::string PeerKeyOf(int fd);
  std::mutex peers_mutex;
};

}  // namespace QzProtocol

class TcpSever : public QzProtocol::RawTcpSever {
  Q_OBJECT

 public:
  explicit TcpSever(QObject* parent = nullptr);
  ~TcpSever() override;

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};
