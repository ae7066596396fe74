// The message panel on screen (Xvfb): each level's colour in the left dock, the panel following
// its end unless scrolled up, and the warning tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>

#include "main_window.h"
#include "qz_camera_api.h"
#include "shell_support.h"
#include "ui_mainwindow.h"

namespace {

// The panel as the screen shows it.
QImage PanelOnScreen(Ui::MainWindow* form) {
  // Grabs screen pixels over the viewport's global rectangle. RGB32 lets the scan lines be read as
  // QRgb below.
  QWidget* viewport = form->scrollArea_2->viewport();
  const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Compares only the low 24 bits, so the alpha byte is ignored. Returns at the first pixel that
// matches.
bool HasColour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
  }
  return false;
}

class ShellLogScreen : public testing::Test {
 protected:
  ShellLogScreen() {
    // The log goes to this case's folder. The window must be exposed before grabbing, or the
    // screen holds no panel pixels.
    SqSetInfoOutput(0, false, (folder.path() + "/log/").toUtf8().constData(), 0);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~ShellLogScreen() override { SqSetInfoOutput(3, false, nullptr, 0); }
  // Adds a message and waits for the panel to show it.
  void AddAndWait(const QString& text, int level) {
    window.AddMessageToLabel(text, level);
    // The panel redraws on its timer, so this polls for up to 5 s. It matches the escaped text
    // because the panel holds HTML.
    QTRY_VERIFY_WITH_TIMEOUT(window.form()->info_listWidget->text().contains(text.toHtmlEscaped()), 5000);
  }

  WorkingFolder folder;
  MainWindow window;
};

TEST_F(ShellLogScreen, LevelsShowInTheirColours) {
  Ui::MainWindow* form = window.form();
  ASSERT_TRUE(form->dockWidget_left->isAncestorOf(form->info_listWidget));
  // Full blocks give pixels of the exact colour whatever the font's smoothing.
  AddAndWait(QString::fromUtf8("████ information"), 0);
  AddAndWait(QString::fromUtf8("████ error"), 2);
  AddAndWait(QString::fromUtf8("████ success"), -1);
  QTest::qWait(50);  // the panel repaints after its text changed
  const QImage panel = PanelOnScreen(form);
  QDir().mkpath(QZ_SCREENSHOT_DIR);
  EXPECT_TRUE(panel.save(QZ_SCREENSHOT_DIR "/message_panel.png"));
  // White, red and green are the colours of levels 0, 2 and -1.
  EXPECT_TRUE(HasColour(panel, 0xFFFFFF));
  EXPECT_TRUE(HasColour(panel, 0xFF0000));
  EXPECT_TRUE(HasColour(panel, 0x12FF12));
}

TEST_F(ShellLogScreen, PanelFollowsItsEndUnlessScrolledUp) {
  QScrollBar* bar = window.form()->scrollArea_2->verticalScrollBar();
  // 81 lines overflow the viewport, so the bar gets a maximum above 0.
  for (int i = 0; i < 80; ++i) window.AddMessageToLabel(QString("line %1").arg(i), 0);
  AddAndWait("line 80", 0);
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() == bar->maximum(), 5000);
  // Scrolling away from the end clears logFollowEnd, and later ticks leave the bar where it is.
  bar->setValue(0);
  EXPECT_FALSE(window.logFollowEnd);
  AddAndWait("after scrolling up", 0);
  QTest::qWait(450);  // two more panel ticks
  EXPECT_EQ(bar->value(), 0);
  // Returning to the maximum sets logFollowEnd again. New lines then raise the maximum and the bar
  // follows it.
  bar->setValue(bar->maximum());
  EXPECT_TRUE(window.logFollowEnd);
  const int maximum = bar->maximum();
  for (int i = 0; i < 10; ++i) window.AddMessageToLabel(QString("more %1").arg(i), 0);
  AddAndWait("more at the end", 0);
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > maximum && bar->value() == bar->maximum(), 5000);
}

TEST_F(ShellLogScreen, WarningTipInEnglish) {
  LanguageGuard english(0);
  QString title;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      box->accept();
    }
  });
  // The tip is modal, so this timer is what accepts it. The log line appears only on a later panel
  // tick, hence the wait below.
  answer.start(50);
  ShowWarningTip(&window, "Check the cable");
  EXPECT_EQ(title.toStdString(), "Tips");
  QTRY_VERIFY_WITH_TIMEOUT(window.form()->info_listWidget->text().contains("<font color = #FF0000 >Check the cable</font>"), 5000);
}

}  // namespace
