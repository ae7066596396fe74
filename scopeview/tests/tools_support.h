// Helpers of the tests of the window's tools: the image saver wired to a window as the window's
// construction wires it, and Camlink's user log.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "image_saver.h"
#include "main_window.h"
#include "qz_camera_api.h"
#include "shell_support.h"

// The window's saver on its running thread, as the window's construction wires it.
class SaverWiring {
 public:
  explicit SaverWiring(MainWindow& window) : window_(window) {
    EXPECT_NE(window.imageSaver, nullptr);
    EXPECT_TRUE(window.saverThread.isRunning());
  }
  ~SaverWiring() {
    if (window_.imageSaver != nullptr) window_.imageSaver->stop_flag = true;
  }
  ImageSaver* saver() const { return window_.imageSaver; }

 private:
  MainWindow& window_;
};

// Camlink's log in folder/log/ for the life of the object; Lines gives the text after "USERLOG:".
class UserLog {
 public:
  explicit UserLog(const WorkingFolder& folder) : folder_(folder) {
    EXPECT_EQ(SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0), 0);
  }
  ~UserLog() { SqSetInfoOutput(3, false, nullptr, 0); }
  QStringList Lines() const {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(folder_.Read("log/qz_camera.log")).split('\n')) {
      const int at = line.indexOf("USERLOG:");
      if (at >= 0) lines << line.mid(at + 8).trimmed();
    }
    return lines;
  }

 private:
  const WorkingFolder& folder_;
};
