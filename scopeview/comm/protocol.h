// The communication tool dialog. In this build it has its form and texts; its pages and links come
// with the communication tool.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>
#include <string>

#include "link_base.h"

class QTableWidgetItem;
class Ui_ProtocolClass;

class Protocol : public QDialog {
  Q_OBJECT

 public:
  Protocol(std::string ip, int port, QWidget* parent = nullptr);
  ~Protocol() override;

  // Writes the dialog's texts in the language of UiLanguage.
  void UpdateLanguage();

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
  std::unique_ptr<Ui_ProtocolClass> ui;
  std::string ip_;
  int port_;
};
