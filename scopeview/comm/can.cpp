#include "can.h"

CAN::CAN(QObject* parent) : QzProtocol::Link(parent) {}

bool CAN::Open(std::string, int) { return true; }

void CAN::Send(std::string, const char*, size_t) {}

void CAN::Close() {
  // The stop handshake finds the link idle: it never starts a thread.
  if (state.load() == 2) state = 3;
  JoinRun();
  state = 0;
  emit CallBack(QzProtocol::CB_CLOSED, QzProtocol::DataStu{});
}
