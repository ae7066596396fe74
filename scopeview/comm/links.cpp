/*
 * Defines the FTP and Modbus links as idle. Each constructor only passes the parent to Link, Open
 * returns false, Send and Close do nothing, and the private slots ignore what they receive.
 * Nothing here sets state or starts a thread, so their state stays 0 and there is no receive
 * thread to join.
 */
#include "links.h"

// Until their code exists the FTP and Modbus links open nothing and send nothing.
#define QZ_IDLE_LINK(Class)                                                  \
  void Class::Send(std::string, const char*, size_t) {}                  \
  bool Class::Open(std::string, int) { return false; }                   \
  void Class::Close() {}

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
