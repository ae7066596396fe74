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
