// The frameless main window under real X input: xdotool presses, moves and releases the pointer
// through the X server, so the events land on whatever child widget lies under it, and xwininfo
// reads the window's geometry back from the server.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "main_window.h"
#include "shell_support.h"
#include "ui_mainwindow.h"
#include "x_window.h"

namespace {

// Runs a program to its end while the window keeps handling its events.
bool RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(10000)) {
    ADD_FAILURE() << program.toStdString() << " is not on the PATH";
    return false;
  }
  const bool done = PumpUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
  if (!done) {
    process.kill();
    process.waitForFinished();
  }
  if (output != nullptr) *output = QString::fromLocal8Bit(process.readAll());
  EXPECT_TRUE(done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
      << program.toStdString() << " " << arguments.join(' ').toStdString();
  return done;
}

// The window's rectangle on the root window, as the X server has it.
QRect ServerGeometry(const QWidget& window) {
  QString out;
  RunTool("xwininfo", {"-id", QString::number(window.winId())}, &out);
  auto value = [&](const char* key) {
    const QRegularExpressionMatch match = QRegularExpression(QString(key) + R"(:\s+(-?\d+))").match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// A left-button drag from a root position by an offset.
void Drag(const QPoint& from, const QPoint& by) {
  const QPoint to = from + by;
  RunTool("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                      "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
}

class WindowInput : public testing::Test, public XWindowCase {
 protected:
  void SetUp() override {
    ShowWindow();
    if (HasFatalFailure()) return;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window->move(screen.left() + 100, screen.top() + 50);
    ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(*window).topLeft() == screen.topLeft() + QPoint(100, 50); },
                          std::chrono::seconds(10)));
  }
  // A point of the top dock, in root coordinates, over a child that is no control (a plain widget or
  // a label), well away from the window's edges.
  QPoint FreeDockPoint() {
    QDockWidget* dock = ui->dockWidget_top;
    for (int x = dock->width() / 2; x > 20; x -= 4) {
      const QPoint local(x, dock->height() / 2);
      QWidget* under = dock->childAt(local);
      if (under != nullptr && (QString(under->metaObject()->className()) == "QWidget" ||
                               QString(under->metaObject()->className()) == "QLabel"))
        return dock->mapToGlobal(local);
    }
    ADD_FAILURE() << "no free point on the top dock";
    return dock->mapToGlobal(QPoint(dock->width() / 2, dock->height() / 2));
  }

};

TEST_F(WindowInput, DragOnTheTopDockMovesTheWindow) {
  const QRect before = ServerGeometry(*window);
  const QPoint from = FreeDockPoint();
  ASSERT_NE(window->childAt(window->mapFromGlobal(from)), nullptr) << "the press lands on a child";
  Drag(from, {120, 80});
  const QRect expected = before.translated(120, 80);
  EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(*window) == expected; }, std::chrono::seconds(10)))
      << "before " << before.x() << "," << before.y() << " now " << ServerGeometry(*window).x() << ","
      << ServerGeometry(*window).y();
}

TEST_F(WindowInput, DragAtTheBottomRightCornerResizesTheWindow) {
  const QRect before = ServerGeometry(*window);
  ASSERT_GT(before.width() - 100, window->minimumWidth());
  ASSERT_GT(before.height() - 60, window->minimumHeight());
  Drag(before.bottomRight() - QPoint(1, 1), {-100, -60});
  const QSize expected = before.size() - QSize(100, 60);
  EXPECT_TRUE(PumpUntil([&] { return ServerGeometry(*window).size() == expected; }, std::chrono::seconds(10)))
      << "now " << ServerGeometry(*window).width() << " x " << ServerGeometry(*window).height();
  EXPECT_EQ(ServerGeometry(*window).topLeft(), before.topLeft());
}

TEST_F(WindowInput, DoubleClickOnTheTitleAreaMaximisesAndRestores) {
  for (const bool maximised : {true, false}) {
    const QPoint at = FreeDockPoint();
    RunTool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                        "--delay", "50", "1"});
    EXPECT_TRUE(PumpUntil([&] { return window->isMaximized() == maximised; }, std::chrono::seconds(10)))
        << (maximised ? "maximise" : "restore");
  }
}

// A press on a control of the dock stays the control's: the window does not move.
TEST_F(WindowInput, DragOnADockButtonLeavesTheWindow) {
  const QRect before = ServerGeometry(*window);
  QAbstractButton* button = ui->pushButton_language;
  ASSERT_TRUE(button->isVisible());
  QSignalSpy released(button, &QAbstractButton::released);
  Drag(button->mapToGlobal(button->rect().center()), {120, 80});
  ASSERT_TRUE(PumpUntil([&] { return released.count() == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(ServerGeometry(*window), before);
}

}  // namespace
