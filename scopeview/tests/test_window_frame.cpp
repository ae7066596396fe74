// The main window's frame on a 1024 x 768 X screen: the window fitted to the small screen, the image
// grid filled column by column, the refresh-rate and save-mode settings with their blob bytes, a
// missing outside tool, and the frameless window moved by its title bar. No camera, no network.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest/QTest>

#include <memory>
#include <utility>
#include <vector>

#include "cloud_viewer.h"
#include "img_label.h"
#include "main_window.h"
#include "shell_support.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

namespace {

class WindowFrame : public testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>();
    ui = window->form();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // The grid cell (row, column) of each widget in the image grid.
  std::vector<std::pair<QWidget*, QPoint>> Cells() const {
    auto* grid = qobject_cast<QGridLayout*>(ui->scrollAreaWidgetContents->layout());
    std::vector<std::pair<QWidget*, QPoint>> cells;
    for (int i = 0; grid != nullptr && i < grid->count(); ++i) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      cells.emplace_back(grid->itemAt(i)->widget(), QPoint(row, column));
    }
    return cells;
  }

  // The settings blob in the program's working folder (the settings live for the whole process).
  static QByteArray Blob() {
    QFile file("conf/QzViewerParam.qvp");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  LanguageGuard english{0};
  std::unique_ptr<MainWindow> window;
  Ui::MainWindow* ui = nullptr;
};

// A screen smaller than the form: the window takes it whole, at (0, 0), with the narrower docks.
TEST_F(WindowFrame, FitsTheSmallScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1024, 768)) << "run on a 1024 x 768 screen";
  EXPECT_EQ(window->size(), QSize(1024, 768));
  EXPECT_EQ(window->minimumSize(), QSize(1024, 768));
  EXPECT_EQ(window->maximumSize(), QSize(1024, 768));
  EXPECT_EQ(window->pos(), QPoint(0, 0));
  EXPECT_EQ(ui->dockWidget->minimumWidth(), 190);
  EXPECT_EQ(ui->dockWidget->maximumWidth(), 190);
  EXPECT_EQ(ui->scrollArea_2->height(), 120);
  EXPECT_EQ(ui->label_param_info->minimumWidth(), 160);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->paramLabelMap.size(), 64u);
  EXPECT_EQ(window->searchTimer.interval(), 1000);
  EXPECT_TRUE(window->saverThread.isRunning());
}

// Views shown and hidden in turn; the 3-D view keeps the third place once three views are shown.
TEST_F(WindowFrame, ViewsFillTheGridColumnByColumn) {
  QWidget* depth = window->depthView;
  QWidget* amp = window->ampView;
  QWidget* rgb = window->rgbView;
  QWidget* cloud = window->cloudViewer;
  struct Step {
    QWidget* view;
    bool show;
    std::vector<std::pair<QWidget*, QPoint>> cells;
  };
  const Step steps[] = {
      {depth, true, {{depth, {0, 0}}}},
      {amp, true, {{depth, {0, 0}}, {amp, {1, 0}}}},
      {rgb, true, {{depth, {0, 0}}, {amp, {1, 0}}, {rgb, {0, 1}}}},
      {cloud, true, {{depth, {0, 0}}, {amp, {1, 0}}, {cloud, {0, 1}}, {rgb, {1, 1}}}},
      {amp, false, {{depth, {0, 0}}, {rgb, {1, 0}}, {cloud, {0, 1}}}},
      {amp, false, {{depth, {0, 0}}, {rgb, {1, 0}}, {cloud, {0, 1}}}},  // hidden already: nothing
  };
  for (const Step& step : steps) {
    window->ArrangeViews(step.view, step.show);
    EXPECT_EQ(Cells(), step.cells) << step.view->toolTip().toStdString() << " " << step.show;
    EXPECT_EQ(step.view->isVisible(), step.show);
  }
}

// The image refresh rate is clamped to 1..60 and stored as byte 1; the display timer follows.
TEST_F(WindowFrame, RefreshRateIsClampedStoredAndTimesTheDisplay) {
  struct Case {
    int entered, kept, interval;
  };
  for (const Case& c : {Case{0, 1, 1000}, Case{100, 60, 16}, Case{25, 25, 40}}) {
    ui->spinBox_2d_fps->valueChanged(c.entered);
    EXPECT_EQ(window->imageFps, c.kept) << c.entered;
    EXPECT_EQ(ui->spinBox_2d_fps->value(), c.kept);
    EXPECT_EQ(window->displayTimer.interval(), c.interval);
    EXPECT_TRUE(window->displayTimer.isActive());
    EXPECT_EQ(static_cast<uint8_t>(Blob().at(1)), c.kept);
  }
}

// Save mode and type: an index stores its byte, -1 writes nothing.
TEST_F(WindowFrame, SaveModeAndTypeStoreTheirIndexButNotMinusOne) {
  ui->comboBox_save_mode->currentIndexChanged(1);
  ui->comboBox_save_type->currentIndexChanged(1);
  const QByteArray stored = Blob();
  EXPECT_EQ(stored.at(6), 1);
  EXPECT_EQ(stored.at(7), 1);
  ui->comboBox_save_mode->currentIndexChanged(-1);
  ui->comboBox_save_type->currentIndexChanged(-1);
  EXPECT_EQ(Blob(), stored);
}

// The network configuration tool is not beside the program: its message, and the click returns.
TEST_F(WindowFrame, MissingOutsideToolGivesItsMessage) {
  BoxAnswerer answerer;
  ui->pushButton_netcfg->click();
  ASSERT_EQ(answerer.texts.size(), 1);
  EXPECT_EQ(answerer.texts.front(), "Configuration tool not detected, please install!");
  EXPECT_EQ(answerer.icons.front(), QMessageBox::Warning);
}

// A drag in the title bar moves the window; a press at the top-left corner picks that corner.
TEST_F(WindowFrame, TitleBarDragMovesTheWindow) {
  const QPoint start = window->pos();
  const QPoint title = ui->dockWidget_top->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, title, window->mapToGlobal(title), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &press);
  const QPoint to = title + QPoint(30, 20);
  QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(title) + QPoint(30, 20), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, window->mapToGlobal(title) + QPoint(30, 20), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &release);
  EXPECT_EQ(window->pos(), start + QPoint(30, 20));

  // A press at the top-left corner picks the corner: the cursor turns diagonal.
  const QPoint corner = window->pos() + QPoint(2, 2);
  QMouseEvent corner_press(QEvent::MouseButtonPress, QPoint(2, 2), corner, Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &corner_press);
  EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
  QMouseEvent hover(QEvent::MouseMove, QPoint(2, 2), corner, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &hover);
  EXPECT_EQ(window->cursor().shape(), Qt::SizeFDiagCursor);
}

}  // namespace
