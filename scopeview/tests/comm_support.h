// Helpers of the communication tool's tests: a recorder of link events, bounded waits that deliver
// queued events, the python socket peer, socat pseudo-terminal pairs, and looks at the process.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaType>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "link_base.h"

namespace commtest {

inline void RegisterEventTypes() {
  qRegisterMetaType<QzProtocol::DataStu>("QzProtocol::DataStu");
  qRegisterMetaType<QzProtocol::Cb_type>("QzProtocol::Cb_type");
}

// Runs the GUI event loop for up to `ms`, returning early after an event was handled.
inline void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Processes GUI events until the condition holds or the time passes; the condition's last value.
inline bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeout_ms) return condition();
    Spin(5);
  }
  return true;
}

// Delivers what is queued now and what comes within `ms`.
inline void Drain(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) Spin(5);
}

struct Event {
  int type;
  std::string first;
  std::string second;
  bool operator==(const Event& other) const {
    return type == other.type && first == other.first && second == other.second;
  }
};
inline std::ostream& operator<<(std::ostream& out, const Event& event) {
  return out << "(" << event.type << ", \"" << event.first << "\", \"" << event.second << "\")";
}

// Records every event of the links it watches, on the GUI thread.
class Recorder : public QObject {
 public:
  template <typename LinkClass>
  void Watch(LinkClass* link) {
    QObject::connect(link, &LinkClass::CallBack, this, [this](QzProtocol::Cb_type type, QzProtocol::DataStu data) {
      events.push_back({static_cast<int>(type), data.first, data.second});
    });
  }
  int Count(int type) const {
    int count = 0;
    for (const auto& event : events) count += event.type == type;
    return count;
  }
  std::vector<Event> OfType(int type) const {
    std::vector<Event> found;
    for (const auto& event : events)
      if (event.type == type) found.push_back(event);
    return found;
  }
  bool Has(const Event& wanted) const {
    for (const auto& event : events)
      if (event == wanted) return true;
    return false;
  }
  bool WaitCount(int type, int count, int timeout_ms = 5000) {
    return WaitUntil([&] { return Count(type) >= count; }, timeout_ms);
  }
  // The bytes of every event 5, joined.
  std::string Received() const {
    std::string bytes;
    for (const auto& event : OfType(QzProtocol::CB_RECEIVED)) bytes += event.second;
    return bytes;
  }
  std::vector<Event> events;
};

inline QString TestSourceDir() { return QStringLiteral(QZ_COMM_TEST_DIR); }

// The python socket peer (comm_peer.py), one process with named sockets.
class Peer {
 public:
  Peer() {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("python3", {TestSourceDir() + "/comm_peer.py"});
    EXPECT_TRUE(process_.waitForStarted(5000));
  }
  ~Peer() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  // One command and its answer line (the answer waits up to `timeout_ms`).
  std::string Do(const std::string& line, int timeout_ms = 15000) {
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(1000);
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine()) {
      if (timer.elapsed() > timeout_ms || process_.state() != QProcess::Running) return "err no answer";
      process_.waitForReadyRead(20);
    }
    return process_.readLine().trimmed().toStdString();
  }
  // A command whose answer comes later, while the GUI thread goes on (the answer is read during its
  // event processing): Start it, then wait until Answered.
  void Start(const std::string& line) {
    process_.write((line + "\n").c_str());
    process_.waitForBytesWritten(1000);
  }
  bool Answered(std::string* answer) {
    if (!process_.canReadLine()) return false;
    *answer = process_.readLine().trimmed().toStdString();
    return true;
  }
  // A command that must answer "ok ...": the rest of the answer.
  std::string Ok(const std::string& line, int timeout_ms = 15000) {
    const std::string reply = Do(line, timeout_ms);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << line << " -> " << reply;
    return reply.size() > 3 ? reply.substr(3) : std::string();
  }

 private:
  QProcess process_;
};

inline std::string Hex(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<int>(bytes.size())).toHex().toStdString();
}
inline std::string Unhex(const std::string& hex) {
  return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

// A socat pseudo-terminal pair: <dir>/ttyA and <dir>/ttyB, raw, without echo.
class SocatPair {
 public:
  SocatPair() {
    a = folder_.filePath("ttyA").toStdString();
    b = folder_.filePath("ttyB").toStdString();
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start("socat", {"pty,raw,echo=0,link=" + QString::fromStdString(a),
                             "pty,raw,echo=0,link=" + QString::fromStdString(b)});
    EXPECT_TRUE(process_.waitForStarted(5000)) << "socat (Debian package socat)";
    EXPECT_TRUE(WaitUntil([this] { return QFileInfo::exists(QString::fromStdString(a)) &&
                                          QFileInfo::exists(QString::fromStdString(b)); },
                          5000));
  }
  ~SocatPair() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  QString dir() const { return folder_.path(); }
  std::string a, b;

 private:
  QTemporaryDir folder_;
  QProcess process_;
};

// Runs a program to its end (bounded) and gives its standard output.
inline std::string RunTool(const QString& program, const QStringList& arguments, int timeout_ms = 10000) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished(1000);
  }
  return process.readAllStandardOutput().toStdString();
}

// Whether `ss` lists a TCP listener on the local address.
inline bool ListeningOn(const std::string& address) {
  const std::string table = RunTool("ss", {"-ltnH"});
  return table.find(" " + address + " ") != std::string::npos;
}

inline int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace commtest
