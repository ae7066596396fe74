// The communication dialog: construction, log lines and hex conversions, and the TCP server, TCP
// client and UDP pages against python socket peers in the test run's network namespace.
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm_support.h"
#include "main_window.h"
#include "protocol.h"
#include "shell_support.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "ui_protocol.h"

using commtest::Hex;
using commtest::Peer;
using commtest::WaitUntil;

namespace {

// The log's lines without their time stamps.
std::vector<std::string> LogLines(const QLabel* label) {
  std::vector<std::string> lines;
  // Example: "[t] RECV 2 BYTE FROM k >\r\nhi\r\n" splits into "[t] RECV 2 BYTE FROM k >" and "hi",
  // and these are joined back into "RECV 2 BYTE FROM k >\r\nhi".
  const QStringList parts = label->text().split("\r\n", Qt::SkipEmptyParts);
  // A null pending means no line has been started yet, so an empty but started line is still
  // pushed.
  QString pending;
  for (const QString& part : parts) {
    // A line begins with its time stamp; a RECV line carries its bytes after an inner "\r\n".
    if (part.startsWith('[') && part.indexOf("] ") > 0) {
      if (!pending.isNull()) lines.push_back(pending.toStdString());
      pending = part.mid(part.indexOf("] ") + 2);
    } else {
      pending += "\r\n" + part;
    }
  }
  if (!pending.isNull()) lines.push_back(pending.toStdString());
  return lines;
}

// True only when a whole unstamped line matches exactly; part of a line does not count.
bool Logged(const QLabel* label, const std::string& line) {
  for (const auto& logged : LogLines(label))
    if (logged == line) return true;
  return false;
}

// English is pinned before the dialog is made and, being declared first, outlives it, so every
// text compared is in language 0; the event types are registered before each dialog is built.
class CommDialog : public testing::Test {
 protected:
  void SetUp() override {
    commtest::RegisterEventTypes();
    // The address and port passed here are the ones the construction test expects in the client,
    // FTP and Modbus TCP fields.
    dialog = std::make_unique<Protocol>("192.168.1.50", 8088);
    ui = dialog->form();
  }
  void TearDown() override { dialog.reset(); }
  LanguageGuard english{0};
  std::unique_ptr<Protocol> dialog;
  Ui_ProtocolClass* ui = nullptr;
};

TEST_F(CommDialog, ConstructionFillsThePages) {
  EXPECT_EQ(ui->lineEdit_tcp_cli_ip->text(), "192.168.1.50");
  EXPECT_EQ(ui->lineEdit_ftp_ip->text(), "192.168.1.50");
  EXPECT_EQ(ui->lineEdit_mptcp_ip->text(), "192.168.1.50");
  EXPECT_EQ(ui->lineEdit_tcp_cli_port->text(), "8088");
  EXPECT_EQ(ui->lineEdit_tcp_sev_ip->text(), "127.0.0.6");
  EXPECT_EQ(ui->lineEdit_ftp_pw->text(), "kolb");
  QStringList tabs;
  for (int i = 0; i < ui->tabWidget->count(); ++i) tabs << ui->tabWidget->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"TCP", "UDP", "FTP", "Modbus TCP", "Modbus RTU"}));
  for (QTableWidget* grid : {ui->tableWidget_mstcp, ui->tableWidget_mptcp, ui->tableWidget_msrtu, ui->tableWidget_mprtu}) {
    EXPECT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_EQ(grid->horizontalHeader()->defaultSectionSize(), 60);
  }
  // The FTP path box is expected to list the desktop twice, then documents, downloads and
  // pictures, with nothing usable at index 5.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  EXPECT_EQ(ui->comboBox_ftp_path->itemText(0), desktop);
  EXPECT_EQ(ui->comboBox_ftp_path->itemText(1), desktop);
  EXPECT_EQ(ui->comboBox_ftp_path->itemText(2), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  EXPECT_EQ(ui->comboBox_ftp_path->itemText(3), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  EXPECT_EQ(ui->comboBox_ftp_path->itemText(4), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  EXPECT_TRUE(ui->comboBox_ftp_path->itemText(5).isEmpty());
  EXPECT_FALSE(ui->tableWidget->showGrid());
  EXPECT_EQ(ui->tableWidget->columnWidth(1), 230);
  EXPECT_EQ(ui->tableWidget_2->columnWidth(1), 170);
  EXPECT_EQ(ui->tableWidget_2->columnWidth(6), 80);
  EXPECT_EQ(ui->tableWidget_2->verticalHeader()->defaultSectionSize(), 20);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  // No socket of this process.
  const std::string sockets = commtest::RunTool("ss", {"-tuanpH"});
  EXPECT_EQ(sockets.find("pid=" + std::to_string(::getpid()) + ","), std::string::npos) << sockets;
}

TEST(CommDialogShell, MainWindowMakesOneDialogWithoutACamera) {
  WorkingFolder folder;
  MainWindow window;
  window.form()->pushButton_protocol->click();
  window.form()->pushButton_protocol->click();
  const auto dialogs = QApplication::topLevelWidgets();
  int count = 0;
  Protocol* made = nullptr;
  for (QWidget* widget : dialogs) {
    if (auto* protocol = qobject_cast<Protocol*>(widget)) {
      ++count;
      made = protocol;
    }
  }
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(made->isVisible());
  EXPECT_EQ(made->form()->lineEdit_tcp_cli_ip->text(), "0.0.0.0");
  EXPECT_EQ(made->form()->lineEdit_mptcp_ip->text(), "0.0.0.0");
  EXPECT_EQ(made->form()->lineEdit_tcp_cli_port->text(), "0");
}

TEST(CommDialogText, HexConversionsAndTimestamps) {
  EXPECT_EQ(BytesToHex(std::string("\x00\xAB\x7F", 3), true), "00 AB 7F ");
  EXPECT_EQ(BytesToHex(std::string("\x00\xAB\x7F", 3), false), "00AB7F");
  struct Case {
    const char* text;
    std::string bytes;
  };
  // A trailing odd digit is dropped ("a" gives nothing, "AB7" gives 0xAB), spaces are skipped, and
  // letters that are not hex digits still yield a byte rather than an error.
  for (const Case& c : {Case{"ab ED 0f", "\xAB\xED\x0F"}, Case{"a", ""}, Case{"AB7", "\xAB"}, Case{"A B", "\xAB"},
                        Case{"zz", "\x53"}, Case{"GG", "\x10"}, Case{"", ""}})
    EXPECT_EQ(Hex(HexToBytes(c.text)), Hex(c.bytes)) << c.text;
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 3;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  // A negative tm_isdst lets mktime decide daylight saving, so the local time set here is the one
  // printed back.
  when.tm_isdst = -1;
  const auto time = std::chrono::system_clock::from_time_t(std::mktime(&when)) + std::chrono::microseconds(4512);
  // The stamp prints tm_mon 11 as month 12, the day without padding and the 4512 microseconds as
  // six digits.
  EXPECT_EQ(MakeLogTimestamp(time), "[2026-12-3 09:05:07 004512] ");
  EXPECT_TRUE(MakeLogTimestamp().startsWith('['));
}

TEST_F(CommDialog, LogLinesAndHexToggles) {
  dialog->show();
  QLabel* log = ui->label_tcp_sev_msg;
  // An empty text adds nothing, not even a line ending.
  dialog->AppendLog(log, "");
  EXPECT_TRUE(log->text().isEmpty());
  for (int i = 0; i < 60; ++i) dialog->AppendLog(log, QString("line %1").arg(i));
  EXPECT_TRUE(log->text().endsWith("line 59\r\n"));
  EXPECT_EQ(LogLines(log).size(), 60u);
  QScrollBar* bar = ui->scrollArea->verticalScrollBar();
  // The scroll area is expected to follow the newest line; this is waited for rather than checked
  // at once.
  EXPECT_TRUE(WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
  ui->pushButton_tcp_sev_clr->click();
  EXPECT_TRUE(log->text().isEmpty());

  ui->textEdit_tcp_cli->setPlainText(QString::fromUtf8("héllo 1"));
  ui->radioButton_tcp_cli_hex->setChecked(true);
  // The text is converted as UTF-8, so é becomes the two bytes C3 A9, and switching back to ASCII
  // restores the original text.
  EXPECT_EQ(ui->textEdit_tcp_cli->toPlainText(), "68 C3 A9 6C 6C 6F 20 31 ");
  ui->radioButton_tcp_cli_ascii->setChecked(true);
  EXPECT_EQ(ui->textEdit_tcp_cli->toPlainText(), QString::fromUtf8("héllo 1"));
}

TEST_F(CommDialog, ServerPageOpensReportsClientsAndCloses) {
  ui->lineEdit_tcp_sev_port->setText("8081");
  ui->pushButton_tcp_sev_ok->click();
  EXPECT_EQ(ui->pushButton_tcp_sev_ok->text(), "Disconnect");
  EXPECT_FALSE(ui->lineEdit_tcp_sev_ip->isEnabled());
  EXPECT_TRUE(ui->pushButton_tcp_sev_send->isEnabled());
  EXPECT_TRUE(ui->checkBox_tcp_sev_auto->isEnabled());
  Peer peer;
  const std::string port = peer.Ok("tcp c 127.0.0.6 8081");
  const std::string key = "127.0.0.1:" + port;
  // A count of 2 means the "ALL CLIENT" entry plus the newly connected client.
  ASSERT_TRUE(WaitUntil([&] { return ui->comboBox_tcp_sev->count() == 2; }));
  peer.Ok("send c " + Hex("hi"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_sev_msg, "RECV 2 BYTE FROM " + key + " >\r\nhi"); }));
  // This receive-side hex option changes only how later bytes are shown: the same "hi" is logged
  // as 68 69.
  ui->radioButton_tcp_sev_hex_2->setChecked(true);
  peer.Ok("send c " + Hex("hi"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_sev_msg, "RECV 2 BYTE FROM " + key + " >\r\n68 69 "); }));
  peer.Ok("close c");
  ASSERT_TRUE(WaitUntil([&] { return ui->comboBox_tcp_sev->count() == 1; }));
  ui->pushButton_tcp_sev_ok->click();
  EXPECT_EQ(ui->pushButton_tcp_sev_ok->text(), "Connect");
  EXPECT_TRUE(ui->lineEdit_tcp_sev_port->isEnabled());
  EXPECT_FALSE(ui->pushButton_tcp_sev_send->isEnabled());
  EXPECT_EQ(ui->comboBox_tcp_sev->count(), 1);
  EXPECT_EQ(ui->comboBox_tcp_sev->itemText(0), "ALL CLIENT");
  // The whole log is compared in order, from binding to offline, so any extra or missing line
  // fails the test.
  const std::vector<std::string> expected = {"Binding socket completed",
                                             "Listening socket completion, maximum number of connections: 256",
                                             "TCP Server Status: Online.",
                                             "new client connect ip: " + key,
                                             "RECV 2 BYTE FROM " + key + " >\r\nhi",
                                             "RECV 2 BYTE FROM " + key + " >\r\n68 69 ",
                                             "client close connect ip: " + key,
                                             "TCP Server Status: Offline."};
  EXPECT_EQ(LogLines(ui->label_tcp_sev_msg), expected);
}

TEST_F(CommDialog, ServerSendsToEveryClientAndHexBytes) {
  ui->lineEdit_tcp_sev_port->setText("8083");
  ui->pushButton_tcp_sev_ok->click();
  Peer peer;
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back("127.0.0.1:" + peer.Ok("tcp c" + std::to_string(i) + " 127.0.0.6 8083"));
    ASSERT_TRUE(WaitUntil([&] { return ui->comboBox_tcp_sev->count() == i + 2; }));
  }
  ui->textEdit_tcp_sev->setPlainText("hello");
  ui->pushButton_tcp_sev_send->click();
  // With "ALL CLIENT" selected, each of the three clients gets the text, and the SEND lines name
  // them in the order they connected.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(peer.Ok("recv c" + std::to_string(i) + " 10 1"), Hex("hello")) << i;
  std::vector<std::string> sends;
  for (const auto& line : LogLines(ui->label_tcp_sev_msg))
    if (line.rfind("SEND 5 BETY TO ", 0) == 0) sends.push_back(line.substr(15));
  EXPECT_EQ(sends, keys);

  ui->textEdit_tcp_sev->clear();
  ui->pushButton_tcp_sev_send->click();
  EXPECT_EQ(LogLines(ui->label_tcp_sev_msg).back(), "The sent content is empty!");
  // Index 1 is the first client, since index 0 is "ALL CLIENT".
  ui->comboBox_tcp_sev->setCurrentIndex(1);
  ui->radioButton_tcp_sev_hex->setChecked(true);
  ui->textEdit_tcp_sev->setPlainText("41 42");
  ui->pushButton_tcp_sev_send->click();
  EXPECT_EQ(peer.Ok("recv c0 10 1"), Hex("AB"));
  // A lone hex digit converts to no bytes at all, so zero bytes are logged and the peer receives
  // nothing within 0.3 seconds.
  ui->textEdit_tcp_sev->setPlainText("4");
  ui->pushButton_tcp_sev_send->click();
  EXPECT_EQ(LogLines(ui->label_tcp_sev_msg).back(), "SEND 0 BETY TO " + keys[0]);
  EXPECT_EQ(peer.Ok("recv c0 10 0.3"), "");
  ui->pushButton_tcp_sev_ok->click();
}

TEST_F(CommDialog, ClientPageConnectsKeepsHistoryAndFollowsTheServer) {
  Peer peer;
  // Port 0 lets the peer pick a free port, which it returns for the client fields.
  const std::string port = peer.Ok("listen s 127.0.0.1 0");
  ui->lineEdit_tcp_cli_ip->setText("127.0.0.1");
  ui->lineEdit_tcp_cli_port->setText(QString::fromStdString(port));
  // In round 0 the dialog disconnects itself; in round 1 the server closes and the button must
  // fall back to "Connect" by itself.
  for (int round = 0; round < 2; ++round) {
    ui->pushButton_tcp_cli_ok->click();
    EXPECT_EQ(ui->pushButton_tcp_cli_ok->text(), "Disconnect");
    EXPECT_FALSE(ui->comboBox_tcp_cli->isEnabled());
    EXPECT_TRUE(ui->pushButton_tcp_cli_send->isEnabled());
    peer.Ok("accept a s 5");
    if (round == 0) {
      peer.Ok("send a " + Hex("abc"));
      ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_cli_msg, "RECV 3 BYTE >\r\nabc"); }));
      ui->pushButton_tcp_cli_ok->click();
      peer.Ok("close a");
    } else {
      peer.Ok("close a");
      ASSERT_TRUE(WaitUntil([&] { return ui->pushButton_tcp_cli_ok->text() == "Connect"; }));
    }
  }
  EXPECT_EQ(LogLines(ui->label_tcp_cli_msg).back(), "Connection status: Offline.");
  EXPECT_TRUE(Logged(ui->label_tcp_cli_msg, "Connection status: Online."));
  // Connecting twice to the same address adds it to the history only once, at index 1.
  EXPECT_EQ(ui->comboBox_tcp_cli->findText(QString::fromStdString("127.0.0.1:" + port)), 1);
  EXPECT_EQ(ui->comboBox_tcp_cli->count(), 2);
  EXPECT_TRUE(ui->comboBox_tcp_cli->isEnabled());

  peer.Ok("close s");
  ui->pushButton_tcp_cli_ok->click();
  // With the listener gone the connect is refused, and the log shows the errno, 111.
  EXPECT_EQ(LogLines(ui->label_tcp_cli_msg).back(), "Connection to server failed with error code: 111");
  EXPECT_EQ(ui->pushButton_tcp_cli_ok->text(), "Connect");

  ui->comboBox_tcp_cli->setCurrentIndex(1);
  ui->comboBox_tcp_cli->setCurrentIndex(0);
  EXPECT_EQ(ui->lineEdit_tcp_cli_ip->text(), "127.0.0.1");
  EXPECT_EQ(ui->lineEdit_tcp_cli_port->text(), "8080");
}

TEST_F(CommDialog, UdpPageSendsCyclicallyAndResumesAfterReopening) {
  Peer peer;
  peer.Ok("udp u 127.0.0.1 9002");
  ui->lineEdit_udp_port->setText("8082");
  ui->pushButton_udp_ok->click();
  EXPECT_EQ(ui->pushButton_udp_ok->text(), "Disconnect");
  EXPECT_TRUE(ui->comboBox_udp->isEnabled());
  ui->comboBox_udp->setEditText("127.0.0.1:9002");
  ui->textEdit_udp->setPlainText("abc");
  ui->spinBox_udp_auto->setValue(100);
  // Cyclic sending every 100 ms starts from the GUI thread's timer, which is why the peer is
  // started without waiting for its answer.
  ui->checkBox_udp_auto->click();
  // The peer waits for 20 datagrams while the GUI thread sends them.
  std::string reply;
  peer.Start("recvtimes u 20 10");
  ASSERT_TRUE(WaitUntil([&] { return peer.Answered(&reply); }, 15000));
  std::istringstream fields(reply);
  std::string ok, gaps, last;
  int count = 0;
  // The reply reads "ok", the count, the gaps between datagrams joined by commas, then the last
  // datagram in hex.
  fields >> ok >> count >> gaps >> last;
  ASSERT_EQ(count, 20) << reply;
  EXPECT_EQ(last, Hex("abc"));
  double total = 0;
  std::istringstream list(gaps);
  for (std::string gap; std::getline(list, gap, ',');) total += std::stod(gap);
  // Twenty datagrams leave 19 gaps, whose mean must lie within 100 ± 40 ms.
  EXPECT_NEAR(total / 19, 100, 40) << gaps;
  EXPECT_TRUE(Logged(ui->label_udp_msg, "SEND 3 BETY TO 127.0.0.1:9002"));
  EXPECT_EQ(ui->comboBox_udp->findText("127.0.0.1:9002"), 1);
  EXPECT_EQ(ui->comboBox_udp->count(), 2);

  ui->pushButton_udp_ok->click();
  EXPECT_EQ(ui->pushButton_udp_ok->text(), "Connect");
  EXPECT_FALSE(ui->checkBox_udp_auto->isEnabled());
  ui->label_udp_msg->clear();
  ASSERT_TRUE(WaitUntil([&] { return LogLines(ui->label_udp_msg).size() >= 2; }));
  // After disconnecting, the timer keeps firing and each attempt logs a failure; two lines in a
  // cleared log prove that it is still running.
  for (const auto& line : LogLines(ui->label_udp_msg)) EXPECT_EQ(line, "Message sending failed");
  // Drains datagrams already on their way so the next read sees only what comes after reopening.
  peer.Do("recvtimes u 1000 0.2");  // what was still on its way
  ui->pushButton_udp_ok->click();
  // Reopening resumes the cyclic sends without clicking the checkbox again; the GUI thread has to
  // keep running its events for the timer to fire.
  peer.Start("recvfrom u 5");  // the timer sends while the GUI thread waits here
  ASSERT_TRUE(WaitUntil([&] { return peer.Answered(&reply); }, 10000));
  EXPECT_EQ(reply, "ok " + Hex("abc"));
  ui->checkBox_udp_auto->click();
  ui->pushButton_udp_ok->click();
}

TEST_F(CommDialog, SerialPortsHiddenWindowLanguageSwitchAndDestruction) {
  commtest::SocatPair first, second;
  const QString links = QString::fromStdString(first.a + ":" + second.a);
  // The variable is set only while the Modbus RTU tab is shown, so both port boxes are expected to
  // be filled at that moment: system ports first, then the two links.
  qputenv("QZ_COMM_SERIAL_PORTS", links.toUtf8());
  ui->tabWidget->setCurrentIndex(4);
  qunsetenv("QZ_COMM_SERIAL_PORTS");
  QStringList expected;
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) expected << port.systemLocation();
  expected << QString::fromStdString(first.a) << QString::fromStdString(second.a);
  for (QComboBox* box : {ui->comboBox_msrtu_com, ui->comboBox_mprtu_com}) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, expected);
  }
  ui->tabWidget->setCurrentIndex(0);

  const int threads_before = commtest::ThreadCount();
  Peer peer;
  const std::string port = peer.Ok("listen s 127.0.0.1 0");
  const int threads_with_peer = commtest::ThreadCount();
  dialog->show();
  ui->lineEdit_tcp_cli_ip->setText("127.0.0.1");
  ui->lineEdit_tcp_cli_port->setText(QString::fromStdString(port));
  ui->pushButton_tcp_cli_ok->click();
  peer.Ok("accept a s 5");
  // Closing only hides the dialog; the client connection stays open and still logs what arrives.
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  peer.Ok("send a " + Hex("still"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_cli_msg, "RECV 5 BYTE >\r\nstill"); }));

  ui->lineEdit_tcp_sev_port->setText("8085");
  ui->pushButton_tcp_sev_ok->click();
  // Switching to language 1 retranslates the server button to match its state, and the server's
  // later log lines appear in that language.
  UiLanguage = 1;
  dialog->UpdateLanguage();
  EXPECT_EQ(ui->pushButton_tcp_sev_ok->text(), QString::fromUtf8("断开"));
  ui->pushButton_tcp_sev_ok->click();
  EXPECT_EQ(ui->pushButton_tcp_sev_ok->text(), QString::fromUtf8("连接"));
  // No address-in-use failure (98) may appear while the server is reopened in language 1.
  EXPECT_FALSE(Logged(ui->label_tcp_sev_msg, "绑定套接字失败，错误码: 98"));
  EXPECT_EQ(LogLines(ui->label_tcp_sev_msg).back(), "TCP 服务器状态: 离线.");
  UiLanguage = 0;
  dialog->UpdateLanguage();

  ui->pushButton_tcp_sev_ok->click();
  ui->lineEdit_udp_port->setText("8086");
  ui->pushButton_udp_ok->click();
  // With the client, server and UDP pages open, three more threads are expected, and destroying
  // the dialog must end all of them.
  EXPECT_EQ(commtest::ThreadCount(), threads_with_peer + 3);
  dialog.reset();
  EXPECT_EQ(commtest::ThreadCount(), threads_with_peer);
  EXPECT_GE(threads_with_peer, threads_before);
}

// On an Xvfb screen (the second registration of this program): the server page's log after a client
// came, sent and left, kept as a picture, with dark text on the log's grey.
TEST_F(CommDialog, ScreenServerPageLogIsLegible) {
  // Runs only on an X screen; on any other platform the test is skipped.
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X screen";
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  ui->lineEdit_tcp_sev_port->setText("8087");
  ui->pushButton_tcp_sev_ok->click();
  Peer peer;
  const std::string key = "127.0.0.1:" + peer.Ok("tcp c 127.0.0.6 8087");
  peer.Ok("send c " + Hex("hi"));
  ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_sev_msg, "RECV 2 BYTE FROM " + key + " >\r\nhi"); }));
  peer.Ok("close c");
  ASSERT_TRUE(WaitUntil([&] { return Logged(ui->label_tcp_sev_msg, "client close connect ip: " + key); }));
  ui->pushButton_tcp_sev_ok->click();
  QApplication::processEvents();
  QDir().mkpath(QZ_SCREENSHOT_DIR);
  const QString path = QString(QZ_SCREENSHOT_DIR) + "/comm_dialog_tcp.png";
  EXPECT_TRUE(dialog->grab().save(path)) << path.toStdString();
  const QImage log = ui->scrollArea->grab().toImage();
  int grey = 0, dark = 0;
  for (int y = 0; y < log.height(); ++y) {
    for (int x = 0; x < log.width(); ++x) {
      const QRgb pixel = log.pixel(x, y);
      // Alpha is masked off so that only the RGB 237,237,237 background counts as grey.
      if ((pixel & 0xFFFFFF) == (qRgb(237, 237, 237) & 0xFFFFFF)) ++grey;
      if (qGray(pixel) < 90) ++dark;
    }
  }
  // The grey background must cover over half the log's area.
  EXPECT_GT(grey, log.width() * log.height() / 2);
  // Eight lines of text leave far more dark pixels than a frame does.
  EXPECT_GT(dark, 8 * 100);
}

}  // namespace
