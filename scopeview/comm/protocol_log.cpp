// The dialog's log lines and the hex conversions of its pages.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <ctime>

#include "protocol.h"

// Turns a time into its log prefix. to_time_t drops the fraction of the second, and the
// microseconds come from the count since the epoch instead. For example, 9:05:03 and 42
// microseconds gives "09:05:03 000042", while the year, month and day are not padded.
QString MakeLogTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  // For a time before the epoch the count is negative, and so is the remainder. The last arg adds
  // 1000000 to bring it back into 0..999999.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() % 1000000;
  return QString("[%1-%2-%3 %4:%5:%6 %7] ")
      .arg(local.tm_year + 1900)
      .arg(local.tm_mon + 1)
      .arg(local.tm_mday)
      .arg(local.tm_hour, 2, 10, QChar('0'))
      .arg(local.tm_min, 2, 10, QChar('0'))
      .arg(local.tm_sec, 2, 10, QChar('0'))
      .arg(static_cast<qlonglong>(micros < 0 ? micros + 1000000 : micros), 6, 10, QChar('0'));
}

QString MakeLogTimestamp() { return MakeLogTimestamp(std::chrono::system_clock::now()); }

// Each byte goes through its two nibbles, high nibble first. For example, bytes 0x0A 0xFF with
// blanks give "0A FF ", with a blank after the last pair too, and without blanks they give "0AFF".
// An empty input gives an empty text.
std::string BytesToHex(const std::string& bytes, bool blanks) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
    if (blanks) text += ' ';
  }
  return text;
}

// Takes characters in pairs after dropping blanks: the first is held in `first`, and the second
// completes the byte. For example, "1f 2" gives 1*16+15 = 0x1F, and the lone '2' is never written.
std::string HexToBytes(const std::string& text) {
  // Characters count as signed bytes; nothing is refused.
  const auto value = [](signed char c) -> int {
    if (c >= 'a') return c - 'a' + 10;
    if (c >= 'A') return c - 'A' + 10;
    return c - '0';
  };
  std::string bytes;
  int first = 0;
  bool have_first = false;
  for (const char c : text) {
    if (c == ' ') continue;
    if (!have_first) {
      first = value(static_cast<signed char>(c));
      have_first = true;
      continue;
    }
    // The & 0xFF keeps the sum within a byte for characters outside the hex digits.
    bytes += static_cast<char>(static_cast<unsigned char>((first * 16 + value(static_cast<signed char>(c))) & 0xFF));
    have_first = false;
  }
  return bytes;
}

// Rewrites the label's whole text each time, so a long log makes each call longer. A label with no
// entry in logAreas still gets the line but is not scrolled.
void Protocol::AppendLog(QLabel* label, const QString& text) {
  if (text.isEmpty()) return;
  label->setText(label->text() + MakeLogTimestamp() + text + "\r\n");
  const auto area = logAreas.find(label);
  if (area == logAreas.end()) return;
  QScrollBar* bar = area->second->verticalScrollBar();
  // Scrolls now against the range from before the new line; the zero-delay shot repeats it after
  // layout.
  bar->setValue(bar->maximum());
  // The new line changes the range once the area has laid out its contents.
  QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
}
