// The dialog's captions in the language of UiLanguage.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

#include "protocol.h"
#include "protocol_texts.h"
#include "ui_language.h"

namespace {

// An open/close button keeps its state through a switch: a button that reads a disconnect word gets
// the disconnect word of the new language, any other the connect word.
QString LinkButtonText(const QString& current) {
  const bool open = current == QString::fromUtf8(kDisconnectChinese) || current == QString::fromUtf8(kDisconnectEnglish);
  return open ? LanguageText(kDisconnectChinese, kDisconnectEnglish) : LanguageText(kConnectChinese, kConnectEnglish);
}

}  // namespace

void Protocol::UpdateLanguage() {
  setWindowTitle(LanguageText("QzProtocol - 通讯工具包", "QzProtocol - Communication tool"));
  for (const ProtocolCaption& caption : ProtocolCaptions()) {
    QWidget* widget = findChild<QWidget*>(QString::fromLatin1(caption.object));
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(LanguageText(caption.chinese, caption.english));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(LanguageText(caption.chinese, caption.english));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(caption.kind == ProtocolCaption::kLinkButton ? LinkButtonText(button->text())
                                                                    : LanguageText(caption.chinese, caption.english));
    }
  }
  for (const ProtocolHeader& header : ProtocolHeaders()) {
    auto* table = findChild<QTableWidget*>(QString::fromLatin1(header.table));
    if (table == nullptr) continue;
    QStringList labels;
    const auto& texts = UiLanguage != 0 ? header.chinese : header.english;
    for (const char* text : texts) labels << QString::fromUtf8(text);
    table->setHorizontalHeaderLabels(labels);
  }
}
