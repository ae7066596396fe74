// The message log: finished rich-text lines, oldest first, at most 255, that any thread may add
// to; the GUI thread draws the newest of them into the message panel. Every message also goes to
// Camlink's log with a one-letter level prefix. A message equal to the newest one replaces it with
// a repeat count.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>

class MessageLog {
 public:
  static constexpr int kMaxLines = 255;

  // Levels: 0 information, 1 warning, 2 error, -1 success, -2 note; any other has no colour.
  void Add(const QString& text, int level);
  // The newest `max_shown` lines, oldest first, then "\r\n"; false while a writer holds the lines.
  bool TryPanelText(int max_shown, QString* text);
  QStringList Lines() const;

 private:
  mutable std::mutex mutex_;  // guards the three fields below
  QStringList lines_;
  QString lastText_;        // plain text of the newest line, before its repeat suffix
  int64_t lastCount_ = 0;   // how often the newest line's text came in a row
};

class MainWindow;

// Modal boxes titled "提示" / "Tips" with the UTF-8 text and one OK button; afterwards the text goes
// to the log at level 0 (information) or 2 (warning).
void ShowInfoTip(MainWindow* window, const char* text);
void ShowWarningTip(MainWindow* window, const char* text);
// Processes the pending GUI events once; the label names the waiting place.
void WaitAndPumpEvents(MainWindow* window, const QString& label);
