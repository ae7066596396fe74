// Helpers of the shell tests: a temporary working folder, a language setting for one case, a bounded
// wait on GUI events, and a listed camera with the seam into a Camera's caches.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "camera_wrapper.h"
#include "ui_language.h"

// Sets the language for the life of the object and restores it.
class LanguageGuard {
 public:
  explicit LanguageGuard(unsigned char language) : saved_(UiLanguage) { UiLanguage = language; }
  ~LanguageGuard() { UiLanguage = saved_; }

 private:
  unsigned char saved_;
};

// A fresh temporary folder that is the working directory for the life of the object.

class WorkingFolder {
 public:
  WorkingFolder() : saved_(QDir::currentPath()), folder_(QDir::tempPath() + "/scopeview-case-XXXXXX") {
    EXPECT_TRUE(folder_.isValid());
    EXPECT_TRUE(QDir::setCurrent(folder_.path()));
  }
  ~WorkingFolder() { QDir::setCurrent(saved_); }

  QString path() const { return folder_.path(); }
  QString file(const QString& name) const { return folder_.filePath(name); }

  void Write(const QString& name, const QByteArray& bytes) const {
    QDir(path()).mkpath(QFileInfo(file(name)).path());
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
  }
  QByteArray Read(const QString& name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

 private:
  QString saved_;
  QTemporaryDir folder_;
};

// Answers every modal message box with OK and records what it showed.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      titles << box->windowTitle();
      texts << box->text();
      icons << box->icon();
      box->accept();
    });
    timer_.start(20);
  }
  QStringList titles, texts;
  QList<QMessageBox::Icon> icons;

 private:
  QTimer timer_;
};

// Processes GUI events until done holds or the limit passes.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The texts after "USERLOG:" of the lines of Camlink's log in the folder ("log/qz_camera.log").
inline QStringList UserLogLines(const WorkingFolder& folder) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(folder.Read("log/qz_camera.log")).split('\n')) {
    const int at = line.indexOf("USERLOG:");
    if (at >= 0) lines << line.mid(at + 8).trimmed();
  }
  return lines;
}

// The list entry of a camera at 198.51.100.10, as the search gives it.
inline QzDeviceInfo ListedCamera(SqHandle handle, const char* camera_id) {
  QzDeviceInfo info{};
  info.handle = handle;
  std::snprintf(info.cameraid, sizeof(info.cameraid), "%s", camera_id);
  std::strcpy(info.ip, "198.51.100.10:3956");
  return info;
}

// Sets what a Camera has read from the camera, and holds its mode lock.
struct CameraProbe {
  static void SetMode(Camera& camera, int mode) {
    QzIntValueInfo entry{};
    entry.cur_value = mode;
    camera.int_cache[1065] = entry;
  }
  static void SetBool(Camera& camera, int id, int value) { camera.bool_cache[id] = value; }
  static void HoldMode(Camera& camera) { camera.LockModeBlocking(); }
  static void ReleaseMode(Camera& camera) { camera.UnlockMode(); }
};
