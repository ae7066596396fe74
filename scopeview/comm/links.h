// The Qt classes of the communication tool's links: each reports through its CallBack signal. In
// this build they open nothing; the link code comes with the communication tool.
#pragma once

#include <string>

#include "link_base.h"

class TcpSever : public QzProtocol::RawTcpSever {
  Q_OBJECT

 public:
  explicit TcpSever(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};

class TcpClient : public QzProtocol::RawTcpClient {
  Q_OBJECT

 public:
  explicit TcpClient(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};

class Udp : public QzProtocol::RawUdp {
  Q_OBJECT

 public:
  explicit Udp(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};

class COM : public QzProtocol::RawCOM {
  Q_OBJECT

 public:
  explicit COM(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) override;
};

class CAN : public QzProtocol::Link {
  Q_OBJECT

 public:
  explicit CAN(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

class Ftp : public QzProtocol::Link {
  Q_OBJECT

 public:
  explicit Ftp(QObject* parent = nullptr);
  QZ_LINK_OPERATIONS

 signals:
  void CallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);

 private slots:
  void CmdCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void DataCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
};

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
