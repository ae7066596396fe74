#include "protocol.h"

#include <utility>

#include "ui_protocol.h"

Protocol::Protocol(std::string ip, int port, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_ProtocolClass>()), ip_(std::move(ip)), port_(port) {
  ui->setupUi(this);
  qRegisterMetaType<QzProtocol::DataStu>("QzProtocol::DataStu");
  qRegisterMetaType<QzProtocol::Cb_type>("QzProtocol::Cb_type");
  UpdateLanguage();
}

Protocol::~Protocol() = default;

void Protocol::on_tabWidget_currentChanged(int) {}
void Protocol::on_pushButton_tcp_sev_ok_clicked() {}
void Protocol::on_pushButton_tcp_cli_ok_clicked() {}
void Protocol::on_checkBox_tcp_sev_auto_clicked() {}
void Protocol::on_checkBox_tcp_cli_auto_clicked() {}
void Protocol::on_pushButton_tcp_sev_send_clicked() {}
void Protocol::on_pushButton_tcp_cli_send_clicked() {}
void Protocol::on_radioButton_tcp_sev_hex_toggled(bool) {}
void Protocol::on_radioButton_tcp_cli_hex_toggled(bool) {}
void Protocol::on_comboBox_tcp_cli_currentIndexChanged(QString) {}
void Protocol::TcpSevCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::TcpCliCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::on_pushButton_tcp_sev_clr_clicked() {}
void Protocol::on_pushButton_tcp_cli_clr_clicked() {}
void Protocol::on_radioButton_tcp_sev_hex_2_toggled(bool) {}
void Protocol::on_radioButton_tcp_cli_hex_2_toggled(bool) {}
void Protocol::on_pushButton_udp_ok_clicked() {}
void Protocol::on_checkBox_udp_auto_clicked() {}
void Protocol::on_pushButton_udp_send_clicked() {}
void Protocol::on_radioButton_udp_hex_toggled(bool) {}
void Protocol::UdpCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::on_pushButton_udp_clr_clicked() {}
void Protocol::on_radioButton_udp_hex_2_toggled(bool) {}
void Protocol::DownloadOrUploadFiles() {}
void Protocol::RefreshFtpTable(int) {}
void Protocol::ShowFtpMenu(QPoint) {}
void Protocol::on_pushButton_ftp_ok_clicked() {}
void Protocol::on_pushButton_ftp_refresh_2_clicked() {}
void Protocol::on_comboBox_ftp_path_currentIndexChanged() {}
void Protocol::on_tableWidget_itemChanged(QTableWidgetItem*) {}
void Protocol::on_tableWidget_2_itemChanged(QTableWidgetItem*) {}
void Protocol::on_tableWidget_itemDoubleClicked(QTableWidgetItem*) {}
void Protocol::on_tableWidget_2_itemDoubleClicked(QTableWidgetItem*) {}
void Protocol::FtpCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::on_pushButton_mptcp_ok_clicked() {}
void Protocol::on_pushButton_mstcp_ok_clicked() {}
void Protocol::on_spinBox_mptcp_valueChanged(int) {}
void Protocol::on_spinBox_mstcp_id_valueChanged(int) {}
void Protocol::on_spinBox_mptcp_id_valueChanged(int) {}
void Protocol::on_pushButton_mstcp_set_clicked(bool) {}
void Protocol::on_pushButton_mptcp_set_clicked(bool) {}
void Protocol::on_tableWidget_mstcp_itemChanged(QTableWidgetItem*) {}
void Protocol::on_tableWidget_mptcp_itemDoubleClicked(QTableWidgetItem*) {}
void Protocol::MtsCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::MtpCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::on_pushButton_mprtu_ok_clicked() {}
void Protocol::on_pushButton_msrtu_ok_clicked() {}
void Protocol::on_spinBox_mprtu_valueChanged(int) {}
void Protocol::on_spinBox_msrtu_id_valueChanged(int) {}
void Protocol::on_spinBox_mprtu_id_valueChanged(int) {}
void Protocol::on_pushButton_msrtu_set_clicked(bool) {}
void Protocol::on_pushButton_mprtu_set_clicked(bool) {}
void Protocol::on_tableWidget_msrtu_itemChanged(QTableWidgetItem*) {}
void Protocol::on_tableWidget_mprtu_itemDoubleClicked(QTableWidgetItem*) {}
void Protocol::MrsCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::MrpCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
void Protocol::on_pushButton_can_ok_clicked() {}
void Protocol::on_pushButton_can_send_clicked() {}
void Protocol::CanCallBack(QzProtocol::Cb_type, QzProtocol::DataStu) {}
