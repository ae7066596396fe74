// Switching every text between Chinese and English: the language dialog and the rewrite of the
// window's fixed texts, the device buttons and the secondary windows.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "cloud_widget.h"
#include "dialog_test.h"
#include "ip_configure_tool.h"
#include "live_display.h"
#include "main_window.h"
#include "protocol.h"
#include "ui_language.h"
#include "ui_mainwindow.h"
#include "viewer_settings.h"

namespace {

// Picks the text for the current language. A widget of the wrong type for its row kind is left
// unchanged.
void ApplyRow(QWidget* widget, const LanguageRow& row) {
  const QString text = QString::fromUtf8(UiLanguage != 0 ? row.chinese : row.english);
  switch (row.kind) {
    case LanguageRow::kText:
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
      }
      break;
    case LanguageRow::kItem:
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Rows whose index is past the combo's current count are skipped.
        if (row.index < combo->count()) combo->setItemText(row.index, text);
      }
      break;
    case LanguageRow::kTab:
      if (auto* tabs = qobject_cast<QTabWidget*>(widget)) tabs->setTabText(row.index, text);
      break;
    case LanguageRow::kPlaceholder:
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setPlaceholderText(text);
      break;
  }
}

// The device button texts that follow the language, Chinese and English. The restart text is
// among them so that a button waiting for a restart is still recognised after a switch.
constexpr const char* kDeviceButtonTexts[][2] = {
    {"打开", "Open"}, {"关闭", "Close"}, {"等待相机重启...", "Restart..."}};

}  // namespace

void MainWindow::on_pushButton_language_clicked() {
  // The choice starts as the current language, so Cancel or closing the box returns without
  // changes.
  unsigned char choice = UiLanguage;
  QMessageBox box;
  box.setWindowTitle(QString::fromUtf8("语言/Language"));
  box.setText(QString::fromUtf8("请选择语言: ") + "\r\n" + "Please choose language: ");
  QPushButton* chinese = box.addButton(QString::fromUtf8("中文"), QMessageBox::ActionRole);
  QPushButton* english = box.addButton("English", QMessageBox::ActionRole);
  box.addButton(QString::fromUtf8("取消/Cancel"), QMessageBox::ActionRole);
  connect(chinese, &QPushButton::clicked, &box, [&choice]() { choice = 1; });
  connect(english, &QPushButton::clicked, &box, [&choice]() { choice = 0; });
  // The current language's button is disabled, and the other language is the default.
  QPushButton* in_use = UiLanguage != 0 ? chinese : english;
  box.setDefaultButton(UiLanguage != 0 ? english : chinese);
  in_use->setEnabled(false);
  box.exec();
  if (choice == UiLanguage) return;
  UiLanguage = choice;
  ApplyLanguage();
  // Stored only after the texts have been applied.
  ViewerSettings::Instance().SetByte(0, choice);
}

void MainWindow::ApplyLanguage() {
  for (const LanguageRow& row : MainWindowTexts()) {
    if (QWidget* widget = findChild<QWidget*>(QString::fromLatin1(row.widget))) ApplyRow(widget, row);
  }
  // The property tree is cleared here and rebuilt by ShowDeviceInfo in the new language.
  ui_->tree_camera_prop->clear();
  // to is 0 for Chinese and 1 for English. Each button whose text equals the other language's
  // version switches, so going to English turns 打开 into Open; other texts are left alone.
  const int to = UiLanguage != 0 ? 0 : 1;
  for (const auto& entry : buttonMap) {
    QPushButton* button = entry.second;
    if (button == nullptr) continue;
    for (const auto& pair : kDeviceButtonTexts) {
      if (button->text() == QString::fromUtf8(pair[1 - to])) {
        button->setText(QString::fromUtf8(pair[to]));
        break;
      }
    }
  }
  ShowDeviceInfo();
  ReserveReadoutWidths(*ui_);
  // Secondary windows are updated only if they have been created.
  if (protocolDialog != nullptr) protocolDialog->UpdateLanguage();
  if (cloudWidget != nullptr) cloudWidget->ApplyLanguage();
  if (ipTool != nullptr) ipTool->UpdateLanguage();
  if (aboutDialog != nullptr) aboutDialog->UpdateLanguage();
}
