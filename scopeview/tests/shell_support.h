// Helpers of the shell tests: a temporary working folder, a language setting for one case and a
// bounded wait on GUI events.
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
#include <functional>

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
