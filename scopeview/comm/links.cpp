#include "links.h"

// Until the link code exists a link opens nothing and sends nothing.
#define QZ_IDLE_LINK(Class)                                                  \
  void Class::Send(std::string, const char*, size_t) {}                  \
  bool Class::Open(std::string, int) { return false; }                   \
  void Class::Close() {}

TcpSever::TcpSever(QObject* parent) : QzProtocol::RawTcpSever(parent) { callbackTarget = this; }
QZ_IDLE_LINK(TcpSever)

TcpClient::TcpClient(QObject* parent) : QzProtocol::RawTcpClient(parent) { callbackTarget = this; }
QZ_IDLE_LINK(TcpClient)

Udp::Udp(QObject* parent) : QzProtocol::RawUdp(parent) { callbackTarget = this; }
QZ_IDLE_LINK(Udp)

COM::COM(QObject* parent) : QzProtocol::RawCOM(parent) { callbackTarget = this; }
QZ_IDLE_LINK(COM)

CAN::CAN(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(CAN)

Ftp::Ftp(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(Ftp)
void Ftp::CmdCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Ftp::DataCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}

ModbusTcpPoll::ModbusTcpPoll(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(ModbusTcpPoll)
void ModbusTcpPoll::CliCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}

ModbusRtuPoll::ModbusRtuPoll(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(ModbusRtuPoll)
void ModbusRtuPoll::ComCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}

ModbusTcpSlave::ModbusTcpSlave(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(ModbusTcpSlave)
void ModbusTcpSlave::SevCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}

ModbusRtuSlave::ModbusRtuSlave(QObject* parent) : QzProtocol::Link(parent) {}
QZ_IDLE_LINK(ModbusRtuSlave)
void ModbusRtuSlave::ComCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
