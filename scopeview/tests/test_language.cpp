// Switching the language: the dialog, every fixed text of the window, the device buttons, the
// settings byte, the prompt of the help label and the secondary windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "dialog_test.h"
#include "ip_configure_tool.h"
#include "main_window.h"
#include "shell_support.h"
#include "ui_dialog_test.h"
#include "ui_ip_configure_tool.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

namespace {

// What the language dialog offered, and the answer given to it.
struct DialogSeen {
  QString title, text, default_button;
  QStringList enabled, disabled;
};

// Runs the window's language dialog and answers it with the button of that text.
DialogSeen AnswerLanguageDialog(MainWindow& window, const QString& answer) {
  DialogSeen seen;
  // The slot below is called directly, so this timer fires only inside the event loop that the
  // dialog runs while it is open; polling every 10 ms finds the box once it has become the active
  // modal widget.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer can fire before the box exists; returning here keeps polling until it shows up.
    if (box == nullptr) return;
    // Stopped before anything is clicked, so a later tick cannot act on the same box, or on
    // another one, a second time.
    poll.stop();
    seen.title = box->windowTitle();
    seen.text = box->text();
    if (box->defaultButton() != nullptr) seen.default_button = box->defaultButton()->text();
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      (button->isEnabled() ? seen.enabled : seen.disabled) << button->text();
      if (button->text() == answer) chosen = button;
    }
    // A disabled or unknown answer rejects the box so the call always returns. For example,
    // answering English while English is current finds a disabled button and cancels.
    if (chosen != nullptr && chosen->isEnabled()) chosen->click();
    else box->reject();
  });
  poll.start(10);
  // Returns only after the dialog has closed, so seen is filled in unless no box appeared at all.
  EXPECT_TRUE(QMetaObject::invokeMethod(&window, "on_pushButton_language_clicked"));
  return seen;
}

// The text a row of the table stands for in the widget now; empty when the widget has no such part.
QString Shown(MainWindow& window, const LanguageRow& row) {
  // A wrong widget name yields this marker, which fails the comparison with a clear value.
  QWidget* widget = window.findChild<QWidget*>(row.widget);
  if (widget == nullptr) return "<missing>";
  switch (row.kind) {
    case LanguageRow::kText:
      if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
      return "<no text>";
    case LanguageRow::kItem: {
      auto* combo = qobject_cast<QComboBox*>(widget);
      // An index past the last item gives an empty text. The fourth comboBox_rgbd row relies on
      // this while the box has only three items.
      return combo != nullptr && row.index < combo->count() ? combo->itemText(row.index) : QString();
    }
    case LanguageRow::kTab: return qobject_cast<QTabWidget*>(widget)->tabText(row.index);
    case LanguageRow::kPlaceholder: return qobject_cast<QLineEdit*>(widget)->placeholderText();
  }
  // Reached only for a kind outside the four cases above.
  return QString();
}

class LanguageSwitch : public testing::Test {
 protected:
  void SetUp() override {
    // Gives the settings file a conf folder to be written into inside the working folder.
    ASSERT_TRUE(QDir(folder.path()).mkpath("conf"));
    // The secondary windows the window's construction makes, where it does not yet.
    if (window.ipTool == nullptr) window.ipTool = own_tool = new IpConfigureTool;
    // own_tool and own_about record which objects the fixture made, so TearDown deletes only those
    // and never one the window built.
    if (window.aboutDialog == nullptr) window.aboutDialog = own_about = new DialogTest;
    // Three texts that the switch is expected to translate, and Other, which has no translation
    // and must stay as it is.
    for (const char* text : {"Open", "Close", "Restart...", "Other"}) {
      auto* item = new QTreeWidgetItem(window.form()->tree_camera);
      auto* button = new QPushButton(text);
      window.form()->tree_camera->setItemWidget(item, 1, button);
      // Registered in buttonMap, the map through which the language switch reaches the device
      // buttons.
      window.buttonMap[item] = button;
      buttons << button;
    }
  }
  // The map is cleared and the borrowed pointers are reset before the deletes, so the window is
  // left with no pointer to a deleted object.
  void TearDown() override {
    window.buttonMap.clear();
    if (own_tool != nullptr) window.ipTool = nullptr;
    if (own_about != nullptr) window.aboutDialog = nullptr;
    delete own_tool;
    delete own_about;
  }
  QStringList ButtonTexts() const {
    QStringList texts;
    for (QPushButton* b : buttons) texts << b->text();
    return texts;
  }

  // Declared before the window, so the language and the folder are in place before the window is
  // built and outlast it when members are destroyed in reverse order.
  LanguageGuard english{0};
  WorkingFolder folder;
  MainWindow window;
  IpConfigureTool* own_tool = nullptr;
  DialogTest* own_about = nullptr;
  QList<QPushButton*> buttons;
};

TEST_F(LanguageSwitch, ChineseRewritesEveryTextAndIsStored) {
  // Seeded with a help text to show that the switch replaces it with the prompt.
  window.form()->label_param_info->setText("some help");
  // A leftover property row that the switch is expected to clear.
  window.form()->tree_camera_prop->addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
  const DialogSeen seen = AnswerLanguageDialog(window, "中文");
  EXPECT_EQ(seen.title.toStdString(), "语言/Language");
  EXPECT_EQ(seen.text.toStdString(), "请选择语言: \r\nPlease choose language: ");
  EXPECT_EQ(seen.default_button.toStdString(), "中文");
  // The current language's button is offered but disabled, so only the other language or cancel
  // can be chosen.
  EXPECT_EQ(seen.disabled, QStringList({"English"}));
  EXPECT_EQ(seen.enabled, QStringList({"中文", "取消/Cancel"}));
  ASSERT_EQ(UiLanguage, 1);
  // The first byte of the stored settings file holds the language index, and the in-memory
  // settings agree with it.
  EXPECT_EQ(folder.Read("conf/QzViewerParam.qvp").left(1).toHex().toStdString(), "01");
  EXPECT_EQ(ViewerSettings::Instance().GetByte(0), 1);

  // Every row of the table, on the widget and part it names (the fourth alignment item does not exist yet).
  ASSERT_EQ(MainWindowTexts().size(), 303u);
  for (const LanguageRow& row : MainWindowTexts()) {
    // comboBox_rgbd has only items 0 to 2 at this point, so its index 3 row is expected to read as
    // empty.
    const QString expected = QString(row.widget) == "comboBox_rgbd" && row.index == 3 ? QString() : QString::fromUtf8(row.chinese);
    EXPECT_EQ(Shown(window, row).toStdString(), expected.toStdString()) << row.widget << " " << row.index;
  }
  Ui::MainWindow* form = window.form();
  EXPECT_EQ(form->label_43->text().toStdString(), "高曝光");
  EXPECT_EQ(form->btnPalletDone->text().toStdString(), "下发参数");
  EXPECT_EQ(form->label_param_info->text().toStdString(), "点击左侧说明显示相关说明");
  EXPECT_EQ(form->label_56->text().toStdString(), "点云保存格式: ");
  EXPECT_EQ(form->label_61->text().toStdString(), "点云保存方式: ");
  EXPECT_EQ(form->tree_camera_prop->topLevelItemCount(), 0);
  EXPECT_EQ(ButtonTexts(), QStringList({"打开", "关闭", "等待相机重启...", "Other"}));
  EXPECT_EQ(window.ipTool->form()->label->text().toStdString(), "IP配置工具");
  EXPECT_EQ(window.aboutDialog->form()->pushButton_doc->text().toStdString(), "打开帮助文档");
  EXPECT_EQ(window.aboutDialog->windowTitle().toStdString(), "About DiZideri");

  // Back to English: the reverse, byte 0 = 0; a fourth alignment item now follows too.
  form->comboBox_rgbd->addItem("x");
  const DialogSeen back = AnswerLanguageDialog(window, "English");
  EXPECT_EQ(back.default_button.toStdString(), "English");
  EXPECT_EQ(back.disabled, QStringList({"中文"}));
  ASSERT_EQ(UiLanguage, 0);
  EXPECT_EQ(folder.Read("conf/QzViewerParam.qvp").left(1).toHex().toStdString(), "00");
  for (const LanguageRow& row : MainWindowTexts())
    EXPECT_EQ(Shown(window, row).toStdString(), row.english) << row.widget << " " << row.index;
  EXPECT_EQ(ButtonTexts(), QStringList({"Open", "Close", "Restart...", "Other"}));
  EXPECT_EQ(window.aboutDialog->form()->pushButton_doc->text().toStdString(), "Open Help Document");
  EXPECT_EQ(window.aboutDialog->windowTitle().toStdString(), "About DiZideri");
}

TEST_F(LanguageSwitch, CancelChangesNothing) {
  // Read before the dialog so the file can be compared byte for byte after the cancel.
  const QByteArray blob = folder.Read("conf/QzViewerParam.qvp");
  window.form()->label_param_info->setText("some help");
  AnswerLanguageDialog(window, "取消/Cancel");
  EXPECT_EQ(UiLanguage, 0);
  EXPECT_EQ(window.form()->label_param_info->text().toStdString(), "some help");
  EXPECT_EQ(folder.Read("conf/QzViewerParam.qvp"), blob);
  EXPECT_EQ(ButtonTexts(), QStringList({"Open", "Close", "Restart...", "Other"}));
}

}  // namespace
