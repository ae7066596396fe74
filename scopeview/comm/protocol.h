// The communication tool's window: one page per kind of link, each link's events in a time-stamped
// log on its page. It owns one object of every link class; everything runs on the GUI thread.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "links.h"

class QAbstractButton;
class QCloseEvent;
class QComboBox;
class QLabel;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;
class Ui_ProtocolClass;

// "[year-month-day hh:mm:ss micro] " of the local time: month and day without leading zeros, the
// microseconds within the second six digits.
QString MakeLogTimestamp();
QString MakeLogTimestamp(std::chrono::system_clock::time_point time);
// Two upper-case hex digits a byte, each followed by a blank when `blanks` is set.
std::string BytesToHex(const std::string& bytes, bool blanks);
// Pairs of characters to bytes, blanks skipped, nothing refused, a last single character dropped.
std::string HexToBytes(const std::string& text);

class Protocol : public QDialog {
  Q_OBJECT

 public:
  Protocol(std::string ip, int port, QWidget* parent = nullptr);
  ~Protocol() override;

  // Writes the dialog's texts in the language of UiLanguage.
  void UpdateLanguage();
  // Appends a time-stamped line to a page's log and scrolls it to the end; an empty text adds nothing.
  void AppendLog(QLabel* label, const QString& text);
  Ui_ProtocolClass* form() const { return ui.get(); }

 protected:
  // Closing the window only hides it: the links stay open and keep logging.
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_tabWidget_currentChanged(int index);
  void on_pushButton_tcp_sev_ok_clicked();
  void on_pushButton_tcp_cli_ok_clicked();
  void on_checkBox_tcp_sev_auto_clicked();
  void on_checkBox_tcp_cli_auto_clicked();
  void on_pushButton_tcp_sev_send_clicked();
  void on_pushButton_tcp_cli_send_clicked();
  void on_radioButton_tcp_sev_hex_toggled(bool state);
  void on_radioButton_tcp_cli_hex_toggled(bool state);
  void on_comboBox_tcp_cli_currentIndexChanged(QString text);
  void TcpSevCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void TcpCliCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void on_pushButton_tcp_sev_clr_clicked();
  void on_pushButton_tcp_cli_clr_clicked();
  void on_radioButton_tcp_sev_hex_2_toggled(bool state);
  void on_radioButton_tcp_cli_hex_2_toggled(bool state);
  void on_pushButton_udp_ok_clicked();
  void on_checkBox_udp_auto_clicked();
  void on_pushButton_udp_send_clicked();
  void on_radioButton_udp_hex_toggled(bool state);
  void UdpCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void on_pushButton_udp_clr_clicked();
  void on_radioButton_udp_hex_2_toggled(bool state);
  void DownloadOrUploadFiles();
  void RefreshFtpTable(int mode);
  void ShowFtpMenu(QPoint pt);
  void on_pushButton_ftp_ok_clicked();
  void on_pushButton_ftp_refresh_2_clicked();
  void on_comboBox_ftp_path_currentIndexChanged();
  void on_tableWidget_itemChanged(QTableWidgetItem*);
  void on_tableWidget_2_itemChanged(QTableWidgetItem*);
  void on_tableWidget_itemDoubleClicked(QTableWidgetItem*);
  void on_tableWidget_2_itemDoubleClicked(QTableWidgetItem*);
  void FtpCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void on_pushButton_mptcp_ok_clicked();
  void on_pushButton_mstcp_ok_clicked();
  void on_spinBox_mptcp_valueChanged(int val);
  void on_spinBox_mstcp_id_valueChanged(int val);
  void on_spinBox_mptcp_id_valueChanged(int val);
  void on_pushButton_mstcp_set_clicked(bool type);
  void on_pushButton_mptcp_set_clicked(bool type);
  void on_tableWidget_mstcp_itemChanged(QTableWidgetItem* item);
  void on_tableWidget_mptcp_itemDoubleClicked(QTableWidgetItem* item);
  void MtsCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void MtpCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void on_pushButton_mprtu_ok_clicked();
  void on_pushButton_msrtu_ok_clicked();
  void on_spinBox_mprtu_valueChanged(int val);
  void on_spinBox_msrtu_id_valueChanged(int val);
  void on_spinBox_mprtu_id_valueChanged(int val);
  void on_pushButton_msrtu_set_clicked(bool type);
  void on_pushButton_mprtu_set_clicked(bool type);
  void on_tableWidget_msrtu_itemChanged(QTableWidgetItem* item);
  void on_tableWidget_mprtu_itemDoubleClicked(QTableWidgetItem* item);
  void MrsCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void MrpCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);
  void on_pushButton_can_ok_clicked();
  void on_pushButton_can_send_clicked();
  void CanCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data);

 private:
  // The columns and look of a file table of the FTP page.
  void SetupFtpTable(QTableWidget* table, bool server);
  // A send box's bytes (UTF-8), through HexToBytes when its hex button is checked.
  std::string SendBytes(const QString& text, bool hex) const;
  // Converts a send box between text and hex.
  void ToggleHex(QWidget* box, bool hex);
  // The text of a received block for a log line: hex or as it came, cut at a zero byte.
  QString ReceivedText(const std::string& bytes, bool hex) const;
  // "RECV n BYTE >" and the received text, for the pages whose link has one peer.
  QString ReceivedLine(const std::string& bytes, bool hex) const;
  void ApplyLinkState(bool open, QWidget* button, const std::vector<QWidget*>& closed_only,
                      const std::vector<QWidget*>& open_only);
  // The widgets of a page whose link has one peer (TCP client, UDP).
  struct PeerPage {
    QLabel* log;
    QWidget* button;
    QAbstractButton* receive_hex;
    std::vector<QWidget*> closed_only;
    std::vector<QWidget*> open_only;
    QComboBox* history;  // gets each server connected to, or null
    QComboBox* targets;  // gets each target sent to, or null
  };
  // The events of such a page: its log lines, caption, enabled widgets and address lists.
  void OnePeerPageEvent(QzProtocol::Cb_type type, const QzProtocol::DataStu& data, const PeerPage& page);
  bool ReadsConnect(const QWidget* button) const;

  QTimer tcpSevTimer;
  QTimer tcpCliTimer;
  QTimer udpTimer;
  QTimer ftpTimer;
  TcpSever tcpSever;
  TcpClient tcpClient;
  Udp udp;
  Ftp ftp;
  COM com;
  CAN can;
  ModbusTcpSlave modbusTcpSlave;
  ModbusTcpPoll modbusTcpPoll;
  ModbusRtuSlave modbusRtuSlave;
  ModbusRtuPoll modbusRtuPoll;
  std::unique_ptr<Ui_ProtocolClass> ui;
  // Each log label and the scroll area that holds it.
  std::map<QLabel*, QScrollArea*> logAreas;
};
