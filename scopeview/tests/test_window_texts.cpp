// Every text of the main window and the IP tool shows whole, in Chinese and in English, at the
// window's default size: the parameter dock on each page with every group open at the developer
// level, the information strips with live read-outs, the IP tool with a change waiting.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <cstring>
#include <iostream>
#include <memory>

#include "ip_configure_tool.h"
#include "main_window.h"
#include "shell_support.h"
#include "text_fit.h"
#include "ui_ip_configure_tool.h"
#include "ui_mainwindow.h"
#include "window_probe.h"
#include "x_window.h"

namespace {

// Formats each misfit as one indented line with object name, class, quoted text and both widths,
// for example "needs 120 px, shows 96" for a label whose text is 120 px wide in 96 px of room; no
// misfits gives an empty string.
std::string Describe(const std::vector<textfit::Misfit>& misfits) {
  std::string out;
  for (const textfit::Misfit& m : misfits) {
    out += "  " + m.widget->objectName().toStdString() + " (" + m.widget->metaObject()->className() + ") \"" +
           m.text.toStdString() + "\": needs " + std::to_string(m.needed) + " px, shows " +
           std::to_string(m.available) + "\n";
  }
  return out;
}

// The parameter is the language index: 0 runs in English, 1 in Chinese, the same mapping the
// suite's name generator uses at the instantiation. ShowWindow fills the window and ui used below.
class WindowTexts : public testing::TestWithParam<int>, public XWindowCase {
 protected:
  void SetUp() override { ShowWindow(); }
  // The window goes before the language guard restores the language.
  void TearDown() override { window.reset(); }
  // Runs five rounds of posting and processing, because handling one round (layout requests,
  // resizes) can post further events that a single round would leave pending.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  LanguageGuard language{static_cast<unsigned char>(GetParam())};
};

TEST_P(WindowTexts, EveryTextOfTheMainWindowShowsWhole) {
  // Applies the guard's language to the window's texts before anything is measured.
  window->ApplyLanguage();
  {
    // The driver lives only for the Switch call in this block; the assertion after it checks that
    // the switch ended at access level 2.
    ModalDriver driver("kmv.icwpiejxx.jqdos");
    MainWindowProbe::Switch(*window);
  }
  ASSERT_EQ(window->accessLevel, 2);
  // What an open camera shows: the dock, the acquisition row, the strips and their read-outs.
  for (QWidget* shown : {static_cast<QWidget*>(ui->dockWidget), ui->widget_param_info, ui->widget_img_ctrl, ui->widget_nop2, ui->widget_cam_avg,
                         static_cast<QWidget*>(ui->labl_d_cur_val), static_cast<QWidget*>(ui->labl_a_cur_val),
                         static_cast<QWidget*>(ui->label_xyz_cur_val), static_cast<QWidget*>(ui->label_depth_fps),
                         static_cast<QWidget*>(ui->label_amp_fps), static_cast<QWidget*>(ui->label_rgb_fps)})
    shown->show();
  // The read-outs get long sample values (five-digit values, negative four-digit coordinates) so
  // that widths are checked against wide texts; the temperature text follows the language
  // parameter.
  ui->label_temperature->setText(GetParam() != 0 ? QString::fromUtf8("温度: 42.5 ℃") : QString::fromUtf8("Temperature: 42.5 ℃"));
  ui->label_depth_fps->setText("Depth: 30");
  ui->label_amp_fps->setText("Amp: 30");
  ui->label_rgb_fps->setText("Rgb: 30");
  ui->labl_d_cur_val->setText("DEP: 65535");
  ui->labl_a_cur_val->setText("AMP: 65535");
  ui->label_xyz_cur_val->setText("x:-1234.5 y:-1234.5 z: 4321.0");
  ui->label_cam_frame_info->setText("Frame count: 123456, Error frame count: 12");
  // Remembered so the last check shows that opening every group on every page left the window's
  // size unchanged.
  const QSize size = window->size();
  for (int page : {0, 1, 2}) {
    ui->tabWidget_tool->setCurrentIndex(page);
    // Opens every group of the page's parameter dock.
    ui->toolButton_all_show->click();
    Settle();
    // The dock's rule widens it while its first page needs a horizontal scroll bar: a few of its ticks.
    PumpUntil([] { return false; }, std::chrono::milliseconds(700));
    QDir().mkpath(QZ_SCREENSHOT_DIR);
    // The file name carries language and page, for example texts_1_page2.png for Chinese on page
    // 2.
    window->grab().save(QString(QZ_SCREENSHOT_DIR "/texts_%1_page%2.png").arg(GetParam()).arg(page));
    for (QScrollArea* area : {ui->scroll_param_widget, ui->scrollArea_3, ui->scrollArea_5})
    {
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->objectName().toStdString() << " on page " << page;
      // Only when the bar shows and QZ_FIT_DEBUG is set: prints the viewport and content widths,
      // then each visible child outside Qt's own qt_ widgets whose minimum width hint exceeds 100
      // px.
      if (area->horizontalScrollBar()->isVisible() && qEnvironmentVariableIsSet("QZ_FIT_DEBUG")) {
        QWidget* content = area->widget();
        fprintf(stderr, "viewport %d content %d min %d\n", area->viewport()->width(), content->width(), content->minimumSizeHint().width());
        for (QWidget* w : content->findChildren<QWidget*>()) {
          if (!w->isVisible()) continue;
          const QRect r(w->mapTo(content, QPoint(0, 0)), w->size());
          if (w->minimumSizeHint().width() > 100 && !w->objectName().startsWith("qt_"))
            fprintf(stderr, "  %s %s x %d w %d minhint %d min %d\n", qPrintable(w->objectName()), w->metaObject()->className(), r.x(), r.width(), w->minimumSizeHint().width(), w->minimumWidth());
        }
      }
    }
    // scrollArea_2 and everything inside it are left out of the check.
    const auto misfits = textfit::Misfits(window.get(), {ui->scrollArea_2});
    EXPECT_TRUE(misfits.empty()) << "page " << page << ", window " << window->width() << " x " << window->height()
                                 << ":\n" << Describe(misfits);
  }
  EXPECT_EQ(window->size(), size);
}

// A row waiting for confirmation shows "Confirm modifications" and "Reduction" whole.
TEST_P(WindowTexts, EveryTextOfTheIpToolShowsWhole) {
  IpConfigureTool& tool = *window->ipTool;
  // Value-initialised, so the character arrays start zeroed before strcpy fills them; the device
  // is keyed by its handle, 7.
  QzDeviceInfo info{};
  info.handle = 7;
  std::strcpy(info.cameraid, "QZCAM007....0007");
  std::strcpy(info.ip, "198.51.100.10:3956");
  std::strcpy(info.mac, "02:51:5A:00:02:02");
  std::strcpy(info.netmask, "255.255.255.0");
  std::strcpy(info.gateway, "198.51.100.1");
  tool.UpdateDevices({{7, info}});
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  QTreeWidget* tree = tool.form()->treeWidget;
  tree->expandAll();
  // After expandAll, the second child of the first device row is the IP row; its column 1 is the
  // one edited.
  QTreeWidgetItem* ip_row = tree->topLevelItem(0)->child(1);
  // The slot is called by name through the meta-object system, as a double-click would call it,
  // and it opens a line editor in the cell.
  ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "on_treeWidget_itemDoubleClicked", Q_ARG(QTreeWidgetItem*, ip_row),
                                        Q_ARG(int, 1)));
  auto* editor = qobject_cast<QLineEdit*>(tree->itemWidget(ip_row, 1));
  ASSERT_NE(editor, nullptr);
  editor->setText("198.51.100.20");
  // Ending the edit puts a widget in column 2 of the device row, and the assertion below checks
  // for it.
  emit editor->editingFinished();
  ASSERT_NE(tree->itemWidget(tree->topLevelItem(0), 2), nullptr) << "the change waits for confirmation";
  Settle();
  const auto misfits = textfit::Misfits(&tool);
  EXPECT_TRUE(misfits.empty()) << "tool " << tool.width() << " x " << tool.height() << ":\n" << Describe(misfits);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(tool.frameGeometry()));
}

// Unfolding a strip wraps the strips rather than widening the window; folding it leaves the window as
// it was, on the screen.
TEST_P(WindowTexts, UnfoldedStripsKeepTheWindowOnTheScreen) {
  window->ApplyLanguage();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  window->resize(1251, 872);
  // Centred across the screen at its top; on a 1920-wide screen the left edge is (1920 - 1251) / 2
  // = 334.
  window->move(screen.left() + (screen.width() - 1251) / 2, screen.top());
  ASSERT_TRUE(PumpUntil([&] { return window->width() == 1251; }, std::chrono::seconds(5)));
  ui->label_cam_frame_info->setText("Frame count: 123456, Error frame count: 12");
  const std::pair<const char*, QWidget*> strips[] = {{"on_toolButton_ctrl_cam_avg_clicked", ui->widget_cam_avg},
                                                     {"on_toolButton_ctrl_img_data_clicked", ui->widget_img_data},
                                                     {"on_toolButton_ctrl_img_info_clicked", ui->widget_dynamic_info}};
  for (const auto& [slot, strip] : strips) {
    const bool shown = strip->isVisible();
    // Two turns toggle the strip and toggle it back, so it ends as it began; width and right edge
    // are checked after each turn.
    for (int turn = 0; turn < 2; ++turn) {
      ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), slot)) << slot;
      Settle();
      EXPECT_EQ(window->width(), 1251) << slot << " turn " << turn;
      EXPECT_LE(window->frameGeometry().right(), screen.right()) << slot << " turn " << turn;
    }
    EXPECT_EQ(strip->isVisible(), shown) << slot;
  }
}

// Test names end in Chinese for 1 and English for 0.
INSTANTIATE_TEST_SUITE_P(Languages, WindowTexts, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param != 0 ? "Chinese" : "English"; });

}  // namespace
