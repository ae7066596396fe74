// Debug traces of the calibration and obstacle code, each call one write to the error stream.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

// Sends the text in one write.
void DebugOutput(const std::string& text);

// A 3x3 matrix stored column by column (row r, column c at r + 3c): three lines, row by row.
void DebugPrintMatrix3x3(const float m[9]);

// One item as a narrow stream writes it; the callers pass std::endl for a line feed.
template <typename T>
void DebugPrint(const T& item) {
  std::ostringstream out;
  out << item;
  DebugOutput(out.str());
}
inline void DebugPrint(std::ostream& (*manipulator)(std::ostream&)) {
  std::ostringstream out;
  out << manipulator;
  DebugOutput(out.str());
}
