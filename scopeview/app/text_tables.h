// The constant text tables of the camera messages: feature names (English) and descriptions
// (Chinese) by feature id, result texts by QZ_STATE code and command texts by command word, each of
// the last two once per language. They are built before main and never change, so every lookup is
// a pure read that any thread may make; the language is chosen by UiLanguage at each lookup.
#pragma once

#include <QString>

#include <map>

extern const std::map<int, QString> ParamNameTable;
extern const std::map<int, QString> ParamDescTable;
extern const std::map<int, QString> StateTextTableEnglish;
extern const std::map<int, QString> StateTextTableChinese;
extern const std::map<QString, QString> CommandTextTableEnglish;
extern const std::map<QString, QString> CommandTextTableChinese;

// The feature's description (Chinese) or name (English); the decimal id when the table has none.
QString ParamLabel(int id);
// The result code's message; empty for a code that is not in the table.
QString StateText(int code);
// The command word's display text; empty for a word that is not in the table.
QString CommandLabel(const QString& word);
