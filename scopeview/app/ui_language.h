// The process-wide language flag: non-zero Chinese, zero English. Every text is chosen by it when
// it is written.
#pragma once

#include <QString>

extern unsigned char UiLanguage;

// The text of the current language, from its two UTF-8 literals.
inline QString LanguageText(const char* chinese, const char* english) {
  return QString::fromUtf8(UiLanguage != 0 ? chinese : english);
}

// The language flag of the settings' language byte: any non-zero byte gives Chinese.
inline unsigned char LanguageFlag(unsigned char settings_byte) { return settings_byte != 0 ? 1 : 0; }

#include <vector>

// One fixed text of the main window: the text of a label, button or check box, of item `index` of
// a combo box, of tab `index` of a tab widget, or a line edit's placeholder.
struct LanguageRow {
  enum Kind { kText, kItem, kTab, kPlaceholder };
  const char* widget;  // object name in the main-window form
  Kind kind;
  int index;
  const char* chinese;
  const char* english;
};

// Every fixed text of the main window that a language switch rewrites, panel by panel.
const std::vector<LanguageRow>& MainWindowTexts();
