/*
 * Implements the communication dialog. The constructor fills the pages, registers the event types
 * and connects every link's CallBack signal and every repeat timer to the dialog's handlers. These
 * are Qt's automatic connections, so an event emitted on a receive thread is queued to the GUI
 * thread, and each handler updates its link's page. The CAN page drives the CAN link, while the
 * FTP and Modbus handlers are empty. Closing the window only hides it; the destructor stops the
 * timers and closes every link.
 */
#include "protocol.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <utility>

#include "comm_settings.h"
#include "ui_language.h"
#include "ui_protocol.h"

namespace {

// The serial ports of the Modbus RTU page: what the system lists (device paths, since the serial link
// opens the name as given), then the colon-separated paths of QZ_COMM_SERIAL_PORTS.
QStringList SerialPortNames() {
  QStringList names;
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) names << port.systemLocation();
  // The extra paths come after the listed ports, and empty pieces (from "::" or a leading colon)
  // are skipped. Nothing removes duplicates, so a path the system already lists appears twice.
  const QString extra = qEnvironmentVariable("QZ_COMM_SERIAL_PORTS");
  for (const QString& path : extra.split(':', Qt::SkipEmptyParts)) names << path;
  return names;
}

}  // namespace

Protocol::Protocol(std::string ip, int port, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_ProtocolClass>()) {
  ui->setupUi(this);
  ui->lineEdit_tcp_cli_ip->setText(QString::fromStdString(ip));
  ui->lineEdit_ftp_ip->setText(QString::fromStdString(ip));
  ui->lineEdit_mptcp_ip->setText(QString::fromStdString(ip));
  ui->lineEdit_tcp_cli_port->setText(QString::number(port));
  ui->lineEdit_ftp_pw->setText(DefaultFtpPassword());
  logAreas = {{ui->label_tcp_sev_msg, ui->scrollArea},
              {ui->label_tcp_cli_msg, ui->scrollArea_2},
              {ui->label_udp_msg, ui->scrollArea_3},
              {ui->label_ftp_msg, ui->scrollArea_4},
              {ui->label_can_msg, ui->scrollArea_5}};
  setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // Registration lets queued connections copy DataStu and Cb_type values from a receive thread to
  // the GUI thread.
  qRegisterMetaType<QzProtocol::DataStu>("QzProtocol::DataStu");
  qRegisterMetaType<QzProtocol::Cb_type>("QzProtocol::Cb_type");

  connect(&udp, &Udp::CallBack, this, &Protocol::UdpCallBack);
  connect(&ftp, &Ftp::CallBack, this, &Protocol::FtpCallBack);
  connect(&can, &CAN::CallBack, this, &Protocol::CanCallBack);
  connect(&tcpSever, &TcpSever::CallBack, this, &Protocol::TcpSevCallBack);
  connect(&tcpClient, &TcpClient::CallBack, this, &Protocol::TcpCliCallBack);
  connect(&modbusTcpPoll, &ModbusTcpPoll::CallBack, this, &Protocol::MtpCallBack);
  connect(&modbusTcpSlave, &ModbusTcpSlave::CallBack, this, &Protocol::MtsCallBack);
  connect(&modbusRtuPoll, &ModbusRtuPoll::CallBack, this, &Protocol::MrpCallBack);
  connect(&modbusRtuSlave, &ModbusRtuSlave::CallBack, this, &Protocol::MrsCallBack);

  connect(&ftpTimer, &QTimer::timeout, this, &Protocol::DownloadOrUploadFiles);
  // The repeat timers call the send handlers, so each tick sends the page's current content again.
  connect(&udpTimer, &QTimer::timeout, this, &Protocol::on_pushButton_udp_send_clicked);
  connect(&tcpSevTimer, &QTimer::timeout, this, &Protocol::on_pushButton_tcp_sev_send_clicked);
  connect(&tcpCliTimer, &QTimer::timeout, this, &Protocol::on_pushButton_tcp_cli_send_clicked);

  SetupFtpTable(ui->tableWidget, false);
  SetupFtpTable(ui->tableWidget_2, true);
  for (QTableWidget* grid : {ui->tableWidget_mstcp, ui->tableWidget_mptcp, ui->tableWidget_msrtu, ui->tableWidget_mprtu}) {
    grid->setRowCount(10);
    grid->verticalHeader()->setDefaultSectionSize(28);
    grid->horizontalHeader()->setDefaultSectionSize(60);
  }
  // One folder for each of the five combo entries; the desktop fills both entry 0 and entry 1.
  const QStandardPaths::StandardLocation folders[] = {QStandardPaths::DesktopLocation, QStandardPaths::DesktopLocation,
                                                      QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                                                      QStandardPaths::PicturesLocation};
  for (int i = 0; i < 5; ++i) ui->comboBox_ftp_path->setItemText(i, QStandardPaths::writableLocation(folders[i]));
  ui->tabWidget->removeTab(5);
  UpdateLanguage();
}

Protocol::~Protocol() {
  // No thread may outlive the dialog: the timers stop and every link closes (joining its threads)
  // while the pages still exist; their closing events are no longer shown.
  for (QTimer* timer : {&tcpSevTimer, &tcpCliTimer, &udpTimer, &ftpTimer}) timer->stop();
  // The list names each member as Link*, because the link members have different types.
  for (QzProtocol::Link* link : std::initializer_list<QzProtocol::Link*>{
           &tcpSever, &tcpClient, &udp, &ftp, &com, &can, &modbusTcpSlave, &modbusTcpPoll, &modbusRtuSlave,
           &modbusRtuPoll}) {
    disconnect(link, nullptr, this, nullptr);
    link->Close();
  }
}

void Protocol::closeEvent(QCloseEvent* event) {
  // The close button only hides the dialog and ignores the event, so the links stay open and the
  // window can be shown again.
  hide();
  event->ignore();
}

void Protocol::SetupFtpTable(QTableWidget* table, bool server) {
  table->setShowGrid(false);
  // Server tables set seven column widths, with 170 for the second column; client tables set only
  // the first five, with 230 for the second.
  const int widths[] = {15, server ? 170 : 230, 90, 60, 150, 60, 80};
  for (int column = 0; column < (server ? 7 : 5); ++column) table->setColumnWidth(column, widths[column]);
  table->verticalHeader()->setDefaultSectionSize(20);
  connect(table, &QTableWidget::customContextMenuRequested, this, &Protocol::ShowFtpMenu);
}

// Chooses connect or disconnect by comparing the button's text with the Connect label of the
// current language. A widget that is not a button, or any other text, counts as disconnect.
bool Protocol::ReadsConnect(const QWidget* button) const {
  const auto* push = qobject_cast<const QAbstractButton*>(button);
  return push != nullptr && push->text() == LanguageText("连接", "Connect");
}

void Protocol::on_tabWidget_currentChanged(int index) {
  // Each time tab 4 becomes current, both RTU port boxes are cleared and refilled, which drops the
  // earlier choice.
  if (index == 4) {
    const QStringList ports = SerialPortNames();
    for (QComboBox* box : {ui->comboBox_msrtu_com, ui->comboBox_mprtu_com}) {
      box->clear();
      box->addItems(ports);
    }
  }
}

void Protocol::on_pushButton_can_ok_clicked() {
  // The button stays disabled while Open or Close runs on the GUI thread and is enabled again when
  // the call returns.
  ui->pushButton_can_ok->setEnabled(false);
  if (ReadsConnect(ui->pushButton_can_ok)) {
    can.Open("", 0);
  } else {
    can.Close();
  }
  ui->pushButton_can_ok->setEnabled(true);
}

void Protocol::on_pushButton_can_send_clicked() {
  const std::string text = ui->lineEdit_can->text().toUtf8().toStdString();
  if (text.empty()) {
    AppendLog(ui->label_can_msg, LanguageText("发送内容为空!", "The sent content is empty!"));
    return;
  }
  const std::string bytes = HexToBytes(text);
  can.Send("", bytes.data(), bytes.size());
}

void Protocol::CanCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) {
  if (type == QzProtocol::CB_MESSAGE || type == QzProtocol::CB_RECEIVED) {
    // Messages and received bytes replace the label text rather than adding to it; c_str makes the
    // text stop at the first zero byte.
    ui->label_can_msg->setText(QString::fromUtf8(data.second.c_str()));
  } else if (type == QzProtocol::CB_OPENED || type == QzProtocol::CB_CLOSED) {
    ui->pushButton_can_ok->setText(type == QzProtocol::CB_OPENED ? LanguageText("断开", "Disconnect")
                                                                 : LanguageText("连接", "Connect"));
  }
}

// The FTP and Modbus pages do nothing in this build.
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
// Events of the idle FTP link are dropped here.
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
// Events of the idle Modbus links are dropped here and in the handlers that follow.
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
