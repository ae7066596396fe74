// The Qt classes of the communication tool's links: each reports through its CallBack signal. The
// FTP and Modbus links open nothing in this build.
#pragma once

#include <string>

#include "can.h"
#include "com.h"
#include "link_base.h"
#include "tcp_client.h"
#include "tcp_sever.h"
#include "udp.h"

// FTP link with two private slots, CmdCallBack and DataCallBack. Its CallBack is a plain signal,
// not an override, because Link declares no CallBack.
class Ftp : public QzProtocol::Link {
  Q_OBJECT

 public:
  explicit Ftp(QObject* parent = nullptr);
  // Declares the Send, Open and Close overrides of Link.
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);

 private slots:
  void CmdCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void DataCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

// Modbus TCP master: its CallBack signal overrides the pure virtual of the ModbusPoll mix-in, so
// the signal can also be reached through a ModbusPoll pointer.
class ModbusTcpPoll : public QzProtocol::Link, public QzProtocol::ModbusPoll {
  Q_OBJECT

 public:
  explicit ModbusTcpPoll(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;

 private slots:
  void CliCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

// Modbus RTU master, built like ModbusTcpPoll on Link and ModbusPoll, with the private slot
// ComCallBack.
class ModbusRtuPoll : public QzProtocol::Link, public QzProtocol::ModbusPoll {
  Q_OBJECT

 public:
  explicit ModbusRtuPoll(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;

 private slots:
  void ComCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

// Modbus TCP slave: here CallBack overrides the pure virtual of the ModbusSlave mix-in.
class ModbusTcpSlave : public QzProtocol::Link, public QzProtocol::ModbusSlave {
  Q_OBJECT

 public:
  explicit ModbusTcpSlave(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;

 private slots:
  void SevCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

// Modbus RTU slave, built like ModbusTcpSlave, with the private slot ComCallBack.
class ModbusRtuSlave : public QzProtocol::Link, public QzProtocol::ModbusSlave {
  Q_OBJECT

 public:
  explicit ModbusRtuSlave(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;

 private slots:
  void ComCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};
