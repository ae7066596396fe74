// Start options of the program, for scripted runs (the set-up job's screenshot):
//   --open-first        open the first device the device list shows, once
//   --screenshot FILE   once the current camera has streamed 30 frames (or after 60 s), save a PNG
//                       picture of the window to FILE and close the program (exit code 0 when the
//                       camera streamed, 1 otherwise)
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class MainWindow;

class StartOptions : public QObject {
  Q_OBJECT

 public:
  // Reads the options from the program's arguments; unknown arguments are left alone.
  StartOptions(MainWindow* window, const QStringList& arguments);
  bool any() const { return openFirst_ || !screenshot_.isEmpty(); }

 private:
  void Tick();

  MainWindow* window_;
  bool openFirst_ = false;
  bool opened_ = false;
  QString screenshot_;
  int ticks_ = 0;
  QTimer timer_;
};
