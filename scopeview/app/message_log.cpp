/*
 * Adds messages to the log and reads them back for the panel, styles each line by level, and shows
 * modal tip boxes. Add merges repeats, escapes the text into a coloured line and trims to
 * kMaxLines under the mutex, then writes to SqLog outside it. TryPanelText copies the lines under
 * a non-blocking lock and joins the newest after releasing it.
 */
#include "message_log.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "main_window.h"
#include "qz_camera_api.h"
#include "ui_language.h"

namespace {

struct LevelStyle {
  const char* colour;
  const char* letter;
};

// An unknown level gets an empty colour and letter, so the log prefix is just "#".
LevelStyle StyleOf(int level) {
  switch (level) {
    case 0: return {"FFFFFF", "I"};
    case 1: return {"FF6300", "W"};
    case 2: return {"FF0000", "E"};
    case -1: return {"12FF12", "G"};
    case -2: return {"FFFF00", "Y"};
    default: return {"", ""};
  }
}

void ShowTip(MainWindow* window, QMessageBox::Icon icon, const char* text, int level) {
  const QString message = QString::fromUtf8(text);
  QMessageBox box(icon, LanguageText("提示", "Tips"), message, QMessageBox::Ok, window);
  box.exec();
  if (window != nullptr) window->AddMessageToLabel(message, level);
}

}  // namespace

void MessageLog::Add(const QString& text, int level) {
  const LevelStyle style = StyleOf(level);
  QString shown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a repeat of the newest message's own text merges with it; the count stays with the line.
    if (!lines_.isEmpty() && text == lastText_) {
      lines_.removeLast();
      ++lastCount_;
    } else {
      lastText_ = text;
      lastCount_ = 1;
    }
    shown = lastCount_ > 1 ? text + "X" + QString::number(lastCount_) : text;
    // The panel is rich text: the message is shown literally.
    lines_.append(QStringLiteral("<font color = #%1 >%2</font><br>")
                      .arg(QString::fromLatin1(style.colour), shown.toHtmlEscaped()));
    // Each add appends a single line, so removing one at most keeps the size at kMaxLines.
    if (lines_.size() > kMaxLines) lines_.removeFirst();
  }
  SqLog(("#" + QString::fromLatin1(style.letter) + shown).toUtf8().constData());
}

bool MessageLog::TryPanelText(int max_shown, QString* text) {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  const QStringList lines = lines_;
  lock.unlock();
  // A negative max_shown counts as 0, which yields only "\r\n".
  const int first = std::max(0, static_cast<int>(lines.size()) - std::max(0, max_shown));
  QString panel;
  for (int i = first; i < lines.size(); ++i) panel += lines.at(i);
  *text = panel + "\r\n";
  return true;
}

QStringList MessageLog::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

void ShowInfoTip(MainWindow* window, const char* text) { ShowTip(window, QMessageBox::Information, text, 0); }

void ShowWarningTip(MainWindow* window, const char* text) { ShowTip(window, QMessageBox::Warning, text, 2); }

// One pass over pending events; it does not loop or wait.
void WaitAndPumpEvents(MainWindow*, const QString&) { QCoreApplication::processEvents(); }
