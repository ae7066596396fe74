// The TCP server, TCP client and UDP pages of the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <cctype>

#include "protocol.h"
#include "ui_language.h"
#include "ui_protocol.h"

namespace {

// A cyclic-send period below this is raised to it before the timer starts.
constexpr int kMinimumPeriodMs = 100;
// Index 0 of the TCP server's target box; choosing it sends to every listed client.
const char* const kAllClients = "ALL CLIENT";

// A port box as a number, 0 when it holds none.
int PortOf(const QLineEdit* box) {
  // toInt fails on any non-number such as "80a", and the port becomes 0.
  bool ok = false;
  const int port = box->text().toInt(&ok);
  return ok ? port : 0;
}

// The leading decimal number of a text, read like atoi (blanks and a sign allowed), 0 when none.
long long LeadingNumber(const std::string& text) {
  // For example, "  -12x" gives -12. The loop stops taking digits once the value reaches 1e11, so
  // the value can't overflow.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000000000LL; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Text up to the first zero byte, as UTF-8.
QString TextUpToZero(const std::string& bytes) { return QString::fromUtf8(bytes.c_str()); }

QString StatusWord(bool open) { return open ? LanguageText("上线.", "Online.") : LanguageText("离线.", "Offline."); }

// A message event's text, decoded as UTF-8.
QString MessageText(const QzProtocol::DataStu& data) {
  // Uses the explicit size, so zero bytes inside the message are kept, unlike in TextUpToZero.
  return QString::fromUtf8(data.second.data(), static_cast<int>(data.second.size()));
}

QString ConnectionStatus(bool open) { return LanguageText("连接状态: ", "Connection status: ") + StatusWord(open); }

// Adds a text to a combo box unless an item reads exactly so.
void AddOnce(QComboBox* box, const std::string& text) {
  // The match is exact and case-sensitive, so "A:1" and "a:1" both stay in the box.
  const QString item = QString::fromStdString(text);
  if (box->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) box->addItem(item);
}

// Unchecking stops the timer. Checking raises a period such as 20 to 100 in the spin box itself,
// then starts the timer, which restarts it if it is already running.
void StartCyclicSend(QCheckBox* box, QSpinBox* period, QTimer* timer) {
  if (!box->isChecked()) {
    timer->stop();
    return;
  }
  if (period->value() < kMinimumPeriodMs) period->setValue(kMinimumPeriodMs);
  timer->start(period->value());
}

}  // namespace

// In hex mode, "41 42" sends the two bytes "AB". Text that decodes to nothing, such as "5", sends
// zero bytes.
std::string Protocol::SendBytes(const QString& text, bool hex) const {
  const std::string bytes = text.toUtf8().toStdString();
  return hex ? HexToBytes(bytes) : bytes;
}

// Rewrites the box in place. Text to hex turns "AB" into "41 42 ". Hex to text turns "41 00 42"
// into the bytes A, 0 and B, which show only as "A" because of the cut at the zero.
void Protocol::ToggleHex(QWidget* box, bool hex) {
  auto* edit = qobject_cast<QTextEdit*>(box);
  const std::string bytes = edit->toPlainText().toUtf8().toStdString();
  edit->setPlainText(TextUpToZero(hex ? BytesToHex(bytes, true) : HexToBytes(bytes)));
}

// Hex text has no zero bytes, so in hex mode the whole block shows. As it came, the text ends at
// its first zero.
QString Protocol::ReceivedText(const std::string& bytes, bool hex) const {
  return TextUpToZero(hex ? BytesToHex(bytes, true) : bytes);
}

QString Protocol::ReceivedLine(const std::string& bytes, bool hex) const {
  // The count is the whole block, even the bytes after a zero that ReceivedText leaves out.
  return "RECV " + QString::number(bytes.size()) + " BYTE >\r\n" + ReceivedText(bytes, hex);
}

// The caption set here is also what UpdateLanguage's LinkButtonText reads to keep the link's state
// through a language switch.
void Protocol::ApplyLinkState(bool open, QWidget* button, const std::vector<QWidget*>& closed_only,
                              const std::vector<QWidget*>& open_only) {
  qobject_cast<QAbstractButton*>(button)->setText(open ? LanguageText("断开", "Disconnect") : LanguageText("连接", "Connect"));
  for (QWidget* widget : closed_only) widget->setEnabled(!open);
  for (QWidget* widget : open_only) widget->setEnabled(open);
}

// The button chooses between opening and closing by its caption. The caption changes only in
// ApplyLinkState, on the link's opened or closed event.
void Protocol::on_pushButton_tcp_sev_ok_clicked() {
  if (ReadsConnect(ui->pushButton_tcp_sev_ok)) {
    tcpSever.Open(ui->lineEdit_tcp_sev_ip->text().toStdString(), PortOf(ui->lineEdit_tcp_sev_port));
  } else {
    tcpSever.Close();
  }
}

void Protocol::on_pushButton_tcp_cli_ok_clicked() {
  if (ReadsConnect(ui->pushButton_tcp_cli_ok)) {
    tcpClient.Open(ui->lineEdit_tcp_cli_ip->text().toStdString(), PortOf(ui->lineEdit_tcp_cli_port));
  } else {
    tcpClient.Close();
  }
}

void Protocol::on_pushButton_udp_ok_clicked() {
  if (ReadsConnect(ui->pushButton_udp_ok)) {
    udp.Open(ui->lineEdit_udp_ip->text().toStdString(), PortOf(ui->lineEdit_udp_port));
  } else {
    udp.Close();
  }
}

void Protocol::on_checkBox_tcp_sev_auto_clicked() {
  StartCyclicSend(ui->checkBox_tcp_sev_auto, ui->spinBox_tcp_sev_auto, &tcpSevTimer);
}
void Protocol::on_checkBox_tcp_cli_auto_clicked() {
  StartCyclicSend(ui->checkBox_tcp_cli_auto, ui->spinBox_tcp_cli_auto, &tcpCliTimer);
}
void Protocol::on_checkBox_udp_auto_clicked() { StartCyclicSend(ui->checkBox_udp_auto, ui->spinBox_udp_auto, &udpTimer); }

// An empty box only logs a warning; nothing is sent.
void Protocol::on_pushButton_tcp_sev_send_clicked() {
  const QString text = ui->textEdit_tcp_sev->toPlainText();
  if (text.isEmpty()) {
    AppendLog(ui->label_tcp_sev_msg, LanguageText("发送内容为空!", "The sent content is empty!"));
    return;
  }
  const std::string bytes = SendBytes(text, ui->radioButton_tcp_sev_hex->isChecked());
  const QString target = ui->comboBox_tcp_sev->currentText();
  if (target != kAllClients) {
    tcpSever.Send(target.toStdString(), bytes.data(), bytes.size());
    return;
  }
  // Every client in the order they came; the list is read first, as a send may close the server.
  QStringList peers;
  // Starts at 1 to skip the kAllClients item, which TcpSevCallBack puts first after clearing the
  // box on close.
  for (int i = 1; i < ui->comboBox_tcp_sev->count(); ++i) peers << ui->comboBox_tcp_sev->itemText(i);
  for (const QString& peer : peers) tcpSever.Send(peer.toStdString(), bytes.data(), bytes.size());
}

void Protocol::on_pushButton_tcp_cli_send_clicked() {
  const QString text = ui->textEdit_tcp_cli->toPlainText();
  if (text.isEmpty()) {
    AppendLog(ui->label_tcp_cli_msg, LanguageText("发送内容为空!", "The sent content is empty!"));
    return;
  }
  const std::string bytes = SendBytes(text, ui->radioButton_tcp_cli_hex->isChecked());
  tcpClient.Send(ui->lineEdit_tcp_cli_ip->text().toStdString(), bytes.data(), bytes.size());
}

void Protocol::on_pushButton_udp_send_clicked() {
  const QString text = ui->textEdit_udp->toPlainText();
  if (text.isEmpty()) {
    AppendLog(ui->label_udp_msg, LanguageText("发送内容为空!", "The sent content is empty!"));
    return;
  }
  const std::string bytes = SendBytes(text, ui->radioButton_udp_hex->isChecked());
  // The target is the box's current text. UdpCallBack adds each target sent to into this box
  // through AddOnce.
  udp.Send(ui->comboBox_udp->currentText().toStdString(), bytes.data(), bytes.size());
}

void Protocol::on_radioButton_tcp_sev_hex_toggled(bool state) { ToggleHex(ui->textEdit_tcp_sev, state); }
void Protocol::on_radioButton_tcp_cli_hex_toggled(bool state) { ToggleHex(ui->textEdit_tcp_cli, state); }
void Protocol::on_radioButton_udp_hex_toggled(bool state) { ToggleHex(ui->textEdit_udp, state); }
// The receive format is read when data arrives.
void Protocol::on_radioButton_tcp_sev_hex_2_toggled(bool) {}
void Protocol::on_radioButton_tcp_cli_hex_2_toggled(bool) {}
void Protocol::on_radioButton_udp_hex_2_toggled(bool) {}

// Text before the first colon goes to the IP box, and the rest goes through LeadingNumber. For
// example, "abc:12x" gives IP "abc" and port 12. With no colon, the whole entry fills the IP box
// and the port is read from it too, so "7" gives 7 in both.
void Protocol::on_comboBox_tcp_cli_currentIndexChanged(QString text) {
  const std::string entry = text.toStdString();
  const size_t colon = entry.find(':');
  ui->lineEdit_tcp_cli_ip->setText(QString::fromStdString(entry.substr(0, colon)));
  const std::string port = colon == std::string::npos ? entry : entry.substr(colon + 1);
  ui->lineEdit_tcp_cli_port->setText(QString::number(LeadingNumber(port)));
}

void Protocol::on_pushButton_tcp_sev_clr_clicked() { ui->label_tcp_sev_msg->clear(); }
void Protocol::on_pushButton_tcp_cli_clr_clicked() { ui->label_tcp_cli_msg->clear(); }
void Protocol::on_pushButton_udp_clr_clicked() { ui->label_udp_msg->clear(); }

// Keeps the target box in step with the server. Each connecting client is appended, a leaving one
// is removed by exact text, and a close resets the box to kAllClients alone.
void Protocol::TcpSevCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) {
  QLabel* log = ui->label_tcp_sev_msg;
  switch (type) {
    case QzProtocol::CB_MESSAGE:
      AppendLog(log, MessageText(data));
      break;
    case QzProtocol::CB_OPENED:
    case QzProtocol::CB_CLOSED: {
      const bool open = type == QzProtocol::CB_OPENED;
      ApplyLinkState(open, ui->pushButton_tcp_sev_ok, {ui->lineEdit_tcp_sev_ip, ui->lineEdit_tcp_sev_port},
                     {ui->pushButton_tcp_sev_send, ui->checkBox_tcp_sev_auto});
      if (!open) {
        ui->comboBox_tcp_sev->clear();
        ui->comboBox_tcp_sev->addItem(kAllClients);
      }
      AppendLog(log, LanguageText("TCP 服务器状态: ", "TCP Server Status: ") + StatusWord(open));
      break;
    }
    case QzProtocol::CB_CLIENT_CONNECTED:
      ui->comboBox_tcp_sev->addItem(QString::fromStdString(data.first));
      AppendLog(log, "new client connect ip: " + QString::fromStdString(data.first));
      break;
    case QzProtocol::CB_CLIENT_LEFT: {
      const int index = ui->comboBox_tcp_sev->findText(QString::fromStdString(data.first), Qt::MatchExactly | Qt::MatchCaseSensitive);
      // findText returns the first match only, so a client listed twice loses one entry per leave
      // event.
      if (index >= 0) ui->comboBox_tcp_sev->removeItem(index);
      AppendLog(log, "client close connect ip: " + QString::fromStdString(data.first));
      break;
    }
    case QzProtocol::CB_RECEIVED:
      AppendLog(log, TextUpToZero("RECV " + std::to_string(data.second.size()) + " BYTE FROM " + data.first + " >\r\n") +
                         ReceivedText(data.second, ui->radioButton_tcp_sev_hex_2->isChecked()));
      break;
    default:
      break;
  }
}

// Serves the pages whose link has one peer. On open, history gets data.first once, and on a sent
// event, targets gets data.first once. Either box is skipped when null.
void Protocol::OnePeerPageEvent(QzProtocol::Cb_type type, const QzProtocol::DataStu& data, const PeerPage& page) {
  switch (type) {
    case QzProtocol::CB_MESSAGE:
      AppendLog(page.log, MessageText(data));
      break;
    case QzProtocol::CB_OPENED:
    case QzProtocol::CB_CLOSED: {
      const bool open = type == QzProtocol::CB_OPENED;
      if (open && page.history != nullptr) AddOnce(page.history, data.first);
      ApplyLinkState(open, page.button, page.closed_only, page.open_only);
      AppendLog(page.log, ConnectionStatus(open));
      break;
    }
    case QzProtocol::CB_RECEIVED:
      AppendLog(page.log, ReceivedLine(data.second, page.receive_hex->isChecked()));
      break;
    case QzProtocol::CB_SENT:
      AppendLog(page.log, MessageText(data));
      if (page.targets != nullptr) AddOnce(page.targets, data.first);
      break;
    default:
      break;
  }
}

// The combo box is the history of servers opened. It is disabled while connected, and picking an
// entry fills the IP and port boxes.
void Protocol::TcpCliCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) {
  OnePeerPageEvent(type, data,
                   {ui->label_tcp_cli_msg, ui->pushButton_tcp_cli_ok, ui->radioButton_tcp_cli_hex_2,
                    {ui->lineEdit_tcp_cli_ip, ui->lineEdit_tcp_cli_port, ui->comboBox_tcp_cli},
                    {ui->pushButton_tcp_cli_send, ui->checkBox_tcp_cli_auto}, ui->comboBox_tcp_cli, nullptr});
}

// UDP has no history. Its combo box is enabled only while open and gathers the targets sent to.
void Protocol::UdpCallBack(QzProtocol::Cb_type type, QzProtocol::DataStu data) {
  OnePeerPageEvent(type, data,
                   {ui->label_udp_msg, ui->pushButton_udp_ok, ui->radioButton_udp_hex_2,
                    {ui->lineEdit_udp_ip, ui->lineEdit_udp_port},
                    {ui->pushButton_udp_send, ui->checkBox_udp_auto, ui->comboBox_udp}, nullptr, ui->comboBox_udp});
}
