// The communication dialog's form on an Xvfb screen: a picture of each page, the colours of the message
// areas and encoding rows, and which message areas grow with the window.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QImage>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui_protocol.h"

namespace {

// HasColour grabs the widget as it is currently drawn and scans every pixel, comparing only the
// low 24 bits so alpha never decides a match. It returns at the first hit, and returns false when
// the grab gives an empty image.
bool HasColour(QWidget* widget, QRgb colour) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

TEST(CommFormScreen, PagesColoursAndGrowth) {
  QDialog dialog;
  Ui_ProtocolClass ui;
  ui.setupUi(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The dialog must open at the form's size of 1384×899, because the screenshots and the growth
  // check below start from that size.
  EXPECT_EQ(dialog.size(), QSize(1384, 899));
  // mkpath creates QZ_SCREENSHOT_DIR and any missing parents, and succeeds if they already exist,
  // so the saves below can write into a fresh tree.
  QDir().mkpath(QZ_SCREENSHOT_DIR);
  // The names follow the tab order, index 0 to 5, and form the file names; for example, index 3
  // gives comm_modbus_tcp.png.
  const char* pages[] = {"tcp", "udp", "ftp", "modbus_tcp", "modbus_rtu", "can"};
  for (int i = 0; i < 6; ++i) {
    ui.tabWidget->setCurrentIndex(i);
    // Processing events after each tab switch lets the new page lay out and paint before it is
    // grabbed.
    QApplication::processEvents();
    const QString path = QString(QZ_SCREENSHOT_DIR) + "/comm_" + pages[i] + ".png";
    EXPECT_TRUE(dialog.grab().save(path)) << path.toStdString();
  }
  // These exact colours must appear somewhere in the grab: grey in the message areas, and yellow
  // and cyan in the paired encoding rows of each page.
  const QRgb grey = qRgb(237, 237, 237), yellow = qRgb(255, 250, 184), cyan = qRgb(208, 255, 250);
  ui.tabWidget->setCurrentIndex(0);
  QApplication::processEvents();
  for (QWidget* area : {ui.scrollArea, ui.scrollArea_2}) EXPECT_TRUE(HasColour(area, grey)) << area->objectName().toStdString();
  for (QWidget* row : {ui.widget, ui.widget_3}) EXPECT_TRUE(HasColour(row, yellow)) << row->objectName().toStdString();
  for (QWidget* row : {ui.widget_2, ui.widget_4}) EXPECT_TRUE(HasColour(row, cyan)) << row->objectName().toStdString();
  ui.tabWidget->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_TRUE(HasColour(ui.scrollArea_3, grey));
  EXPECT_TRUE(HasColour(ui.widget_11, yellow));
  EXPECT_TRUE(HasColour(ui.widget_12, cyan));
  ui.tabWidget->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_TRUE(HasColour(ui.scrollArea_4, grey));
  // The FTP page's message area starts at a height of 150.
  EXPECT_EQ(ui.scrollArea_4->height(), 150);
  ui.tabWidget->setCurrentIndex(5);
  QApplication::processEvents();
  EXPECT_TRUE(HasColour(ui.scrollArea_5, grey));

  // The status labels' "Arial" resolves through fontconfig to its metric twin.
  const QString family = QFontInfo(ui.label_mstcp_msg->font()).family();
  EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();

  ui.tabWidget->setCurrentIndex(0);
  QApplication::processEvents();
  // The server message area's height on the first page is recorded at the starting size, before
  // the window is enlarged.
  const int server_height = ui.scrollArea->height();
  dialog.resize(1600, 1000);
  ui.tabWidget->setCurrentIndex(2);
  // QTRY_COMPARE polls until the resize to 1600×1000 has taken effect, then the FTP area must
  // still be 150 while the first page's area must have grown.
  QTRY_COMPARE(dialog.size(), QSize(1600, 1000));
  QApplication::processEvents();
  EXPECT_EQ(ui.scrollArea_4->height(), 150);
  ui.tabWidget->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_GT(ui.scrollArea->height(), server_height);
}

}  // namespace
