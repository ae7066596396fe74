// The bilingual help texts of the parameter labels, by tab of tabWidget_tool and section. A section
// is consulted while its guard container is visible (a section without a guard always is). Each
// label has one row; the texts are shown as they stand.
#pragma once

#include <QString>

#include <vector>

struct HelpRow {
  const char* label;  // object name of the parameter's QLabel
  QString chinese;
  QString english;
};

struct HelpSection {
  int tab;
  const char* guard;  // object name of the guard container, or nullptr
  std::vector<HelpRow> rows;
};

// Every section in the order they are consulted.
const std::vector<HelpSection>& ParamHelpTable();
// The sections of one tab in order; none for a tab other than 0, 1 or 2.
std::vector<const HelpSection*> ParamHelpSections(int tab);
