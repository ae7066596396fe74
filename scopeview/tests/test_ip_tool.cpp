// The IP configuration tool: rows of the device search, in-place edits with Confirm and Reduction,
// refreshes that spare rows waiting for confirmation, the language switch, the window's form,
// always-on-top and dragging.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <cstring>
#include <map>
#include <vector>

#include "ip_configure_tool.h"
#include "shell_support.h"
#include "ui_ip_configure_tool.h"

namespace {

// Builds a zero-initialised record and copies each string bounded by one less than its field, so
// the last byte stays zero and every string stays terminated even when the text is too long. The
// IP may carry a port.
QzDeviceInfo Device(SqHandle handle, const char* id, const char* ip, const char* mask = "255.255.255.0",
                    const char* gateway = "192.168.1.1") {
  QzDeviceInfo info{};
  info.handle = handle;
  std::strncpy(info.cameraid, id, sizeof info.cameraid - 1);
  std::strncpy(info.ip, ip, sizeof info.ip - 1);
  std::strncpy(info.mac, "00:11:22:33:44:55", sizeof info.mac - 1);
  std::strncpy(info.netmask, mask, sizeof info.netmask - 1);
  std::strncpy(info.gateway, gateway, sizeof info.gateway - 1);
  return info;
}

class IpTool : public testing::Test {
 protected:
  QTreeWidget* tree() const { return tool.form()->treeWidget; }
  QTreeWidgetItem* row(int i) const { return tree()->topLevelItem(i); }
  // Values reads column 1 of the property rows under device i, and Captions reads column 0; both
  // follow the row order MAC, IP, NetMask, Gateway.
  QStringList Values(int i) const {
    QStringList values;
    for (int r = 0; r < row(i)->childCount(); ++r) values << row(i)->child(r)->text(1);
    return values;
  }
  QStringList Captions(int i) const {
    QStringList captions;
    for (int r = 0; r < row(i)->childCount(); ++r) captions << row(i)->child(r)->text(0);
    return captions;
  }
  // Confirm and Reduction sit on the device's top-level row, Confirm in column 1 and Reduction in
  // column 2; where no button is present the cast gives null.
  QPushButton* Button(int i, int column) const {
    return qobject_cast<QPushButton*>(tree()->itemWidget(row(i), column));
  }
  QLineEdit* Editor(QTreeWidgetItem* item) const { return qobject_cast<QLineEdit*>(tree()->itemWidget(item, 1)); }
  // Opens the editor on property row r of device i, types text and finishes with Return.
  void Edit(int i, int r, const QString& text) {
    // The slot is called by name through the meta-object, so the assert fails if no slot with that
    // name and signature exists.
    QTreeWidgetItem* item = row(i)->child(r);
    ASSERT_TRUE(QMetaObject::invokeMethod(&tool, "on_treeWidget_itemDoubleClicked", Q_ARG(QTreeWidgetItem*, item), Q_ARG(int, 1)));
    QLineEdit* editor = Editor(item);
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    emit editor->editingFinished();
  }

  // The guard is declared before the tool, so the tool is built under language 0 and destroyed
  // before the guard.
  LanguageGuard english{0};
  IpConfigureTool tool;
};

TEST_F(IpTool, RowsFollowTheSearch) {
  // Role 257 (Qt::UserRole + 1) carries the handle, and role 258 holds a flag that stays false
  // until an edit waits for confirmation; the shown IP drops the ':3956' port.
  tool.UpdateDevices({{7, Device(7, "CAM7", "192.168.1.100:3956")}, {3, Device(3, "CAM3", "10.0.0.5")}});
  ASSERT_EQ(tree()->topLevelItemCount(), 2);
  EXPECT_EQ(row(0)->text(0).toStdString(), "CAM3");  // ascending handles
  EXPECT_EQ(row(0)->data(0, 257).toULongLong(), 3u);
  EXPECT_FALSE(row(0)->data(0, 258).toBool());
  EXPECT_EQ(Captions(0), QStringList({"MAC", "IP", "NetMask", "Gateway"}));
  EXPECT_EQ(Values(0), QStringList({"00:11:22:33:44:55", "10.0.0.5", "255.255.255.0", "192.168.1.1"}));
  EXPECT_EQ(Values(1).value(1).toStdString(), "192.168.1.100");

  // A refresh takes the new values; a camera no longer found loses its row.
  tool.UpdateDevices({{7, Device(7, "CAM7", "192.168.1.101:3956", "255.255.0.0", "192.168.0.1")}});
  ASSERT_EQ(tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Values(0), QStringList({"00:11:22:33:44:55", "192.168.1.101", "255.255.0.0", "192.168.0.1"}));
}

TEST_F(IpTool, EditorsOpenOnValuesOnly) {
  tool.UpdateDevices({{1, Device(1, "CAM1", "192.168.1.100:3956")}});
  struct Case {
    QTreeWidgetItem* item;
    int column;
    bool editor;
    bool read_only;
  };
  // Only property rows in column 1 get an editor, and the MAC editor is read-only; column 0 and
  // the device row itself get none.
  const std::vector<Case> cases = {{row(0)->child(0), 1, true, true},
                                   {row(0)->child(1), 1, true, false},
                                   {row(0)->child(2), 0, false, false},
                                   {row(0), 1, false, false}};
  for (const Case& c : cases) {
    QMetaObject::invokeMethod(&tool, "on_treeWidget_itemDoubleClicked", Q_ARG(QTreeWidgetItem*, c.item), Q_ARG(int, c.column));
    QLineEdit* editor = Editor(c.item);
    ASSERT_EQ(editor != nullptr, c.editor) << c.item->text(0).toStdString();
    if (editor != nullptr) {
      EXPECT_EQ(editor->isReadOnly(), c.read_only);
    }
    // A click elsewhere takes the editor away and keeps the value.
    QMetaObject::invokeMethod(&tool, "on_treeWidget_itemClicked", Q_ARG(QTreeWidgetItem*, row(0)), Q_ARG(int, 0));
    EXPECT_EQ(Editor(c.item), nullptr);
  }
  // Editors closed without a change leave the IP as the search reported it.
  EXPECT_EQ(Values(0).value(1).toStdString(), "192.168.1.100");
}

TEST_F(IpTool, EditConfirmAndReduction) {
  tool.UpdateDevices({{1, Device(1, "CAM1", "192.168.1.100:3956")}});
  QSignalSpy changes(&tool, &IpConfigureTool::ChangeIpConfig);
  // The old value again: no buttons.
  Edit(0, 1, "192.168.1.100");
  EXPECT_EQ(Button(0, 1), nullptr);
  EXPECT_FALSE(row(0)->data(0, 258).toBool());
  // Another value: Confirm and Reduction; refreshes leave the waiting rows alone.
  Edit(0, 1, "192.168.1.120");
  ASSERT_NE(Button(0, 1), nullptr);
  ASSERT_NE(Button(0, 2), nullptr);
  EXPECT_EQ(Button(0, 1)->text().toStdString(), "Confirm modifications");
  EXPECT_EQ(Button(0, 2)->text().toStdString(), "Reduction");
  EXPECT_TRUE(row(0)->data(0, 258).toBool());
  tool.UpdateDevices({{1, Device(1, "CAM1", "192.168.1.100:3956", "255.0.0.0")}});
  EXPECT_EQ(Values(0).value(1).toStdString(), "192.168.1.120");
  EXPECT_EQ(Values(0).value(2).toStdString(), "255.255.255.0");
  // Reduction: back to the stored record, and the next refresh shows the camera's values again.
  Button(0, 2)->click();
  EXPECT_EQ(Values(0).value(1).toStdString(), "192.168.1.100");
  EXPECT_EQ(Values(0).value(2).toStdString(), "255.0.0.0");
  EXPECT_FALSE(row(0)->data(0, 258).toBool());
  // Once the flag is cleared, refreshes write the rows again, and Reduction itself sent no change
  // signal.
  tool.UpdateDevices({{1, Device(1, "CAM1", "192.168.1.100:3956", "255.255.0.0")}});
  EXPECT_EQ(Values(0).value(2).toStdString(), "255.255.0.0");
  EXPECT_EQ(changes.size(), 0);

  // Confirm: an address typed with a port goes out without it; the rows keep the new values.
  Edit(0, 1, "192.0.2.20:3956");
  Edit(0, 3, "192.0.2.1");
  ASSERT_NE(Button(0, 1), nullptr);
  // The signal carries the handle and the current row values: the port is cut from the typed IP,
  // and the mask is the one the last refresh set, 255.255.0.0.
  Button(0, 1)->click();
  ASSERT_EQ(changes.size(), 1);
  const QList<QVariant> change = changes.takeFirst();
  EXPECT_EQ(change.value(0).value<SqHandle>(), 1u);
  EXPECT_EQ(change.value(1).toString().toStdString(), "192.0.2.20");
  EXPECT_EQ(change.value(2).toString().toStdString(), "255.255.0.0");
  EXPECT_EQ(change.value(3).toString().toStdString(), "192.0.2.1");
  EXPECT_EQ(Button(0, 1), nullptr);
  EXPECT_FALSE(row(0)->data(0, 258).toBool());
  EXPECT_EQ(Values(0).value(3).toStdString(), "192.0.2.1");
}

TEST_F(IpTool, LanguageSwitchKeepsTheReductionText) {
  tool.UpdateDevices({{1, Device(1, "CAM1", "192.168.1.100")}});
  Edit(0, 2, "255.255.0.0");
  ASSERT_NE(Button(0, 2), nullptr);
  // Language 1 renames the captions, each with a trailing space, and the Confirm button, while the
  // Reduction button keeps its English text.
  LanguageGuard chinese(1);
  tool.UpdateLanguage();
  EXPECT_EQ(tool.form()->label->text().toStdString(), "IP配置工具");
  EXPECT_EQ(Captions(0), QStringList({"MAC地址 ", "IP地址 ", "子网掩码 ", "网关 "}));
  EXPECT_EQ(Button(0, 1)->text().toStdString(), "确认修改");
  EXPECT_EQ(Button(0, 2)->text().toStdString(), "Reduction");
  // Setting UiLanguage back to 0 and calling UpdateLanguage again brings back the English title.
  UiLanguage = 0;
  tool.UpdateLanguage();
  EXPECT_EQ(tool.form()->label->text().toStdString(), "Camera iP configuration tool");
}

TEST_F(IpTool, FormTopmostDragAndClose) {
  // The window is frameless, with three tree columns of set widths, a hidden header and a title
  // bar widget at most 36 pixels high.
  EXPECT_EQ(tool.objectName().toStdString(), "IpConfigureToolClass");
  EXPECT_EQ(tool.size(), QSize(359, 369));
  EXPECT_TRUE(tool.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(tree()->columnCount(), 3);
  EXPECT_EQ(tree()->columnWidth(0), 160);
  EXPECT_EQ(tree()->columnWidth(1), 140);
  EXPECT_EQ(tree()->columnWidth(2), 50);
  EXPECT_TRUE(tree()->isHeaderHidden());
  EXPECT_EQ(tool.form()->widget->maximumHeight(), 36);

  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  // The top button flips alwaysOnTop and the window flag follows it; close hides the window
  // without touching the flag, and the button still toggles while the window is hidden.
  const bool before = tool.alwaysOnTop();
  tool.form()->toolButton_top->click();
  EXPECT_NE(tool.alwaysOnTop(), before);
  EXPECT_EQ(bool(tool.windowFlags() & Qt::WindowStaysOnTopHint), tool.alwaysOnTop());
  EXPECT_TRUE(tool.isVisible());
  tool.form()->toolButton_close->click();
  EXPECT_EQ(bool(tool.windowFlags() & Qt::WindowStaysOnTopHint), tool.alwaysOnTop());
  tool.form()->toolButton_top->click();
  EXPECT_EQ(tool.alwaysOnTop(), before);
  EXPECT_FALSE(tool.isVisible());  // closing hides; the rows stay

  // Dragged by the title bar; a press below it does not drag.
  tool.move(100, 100);
  // The window is first moved to a known place; a press, move and release at the title bar's
  // centre then shift it by the same (30, 20) the cursor moved.
  const QPoint start = tool.pos();
  const QPoint bar = tool.form()->widget->geometry().center();
  const QPoint global = tool.mapToGlobal(bar);
  QMouseEvent press(QEvent::MouseButtonPress, bar, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tool, &press);
  QMouseEvent move(QEvent::MouseMove, bar, global + QPoint(30, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tool, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, bar, global + QPoint(30, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&tool, &release);
  EXPECT_EQ(tool.pos(), start + QPoint(30, 20));
  // A press at y 300 lies below the title bar, so a following move of 50 leaves the position where
  // the drag put it.
  const QPoint below(20, 300);
  QMouseEvent press2(QEvent::MouseButtonPress, below, tool.mapToGlobal(below), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tool, &press2);
  QMouseEvent move2(QEvent::MouseMove, below, tool.mapToGlobal(below) + QPoint(50, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tool, &move2);
  EXPECT_EQ(tool.pos(), start + QPoint(30, 20));
}

}  // namespace
