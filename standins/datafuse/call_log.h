// Test hooks of the stand-in, set by environment variables read at each call:
//   DATAFUSE_STANDIN_CALL_LOG  file to which every call appends one line "Name(arguments)";
//   DATAFUSE_STANDIN_ANSWER    "Name=code[,Name=code...]": those entry points answer code without working;
//   DATAFUSE_STANDIN_VERSION   the version text GetLibVersion answers.
#pragma once

#include <sstream>
#include <string>

#include "datafuse_types.h"

namespace standin {

void Put(std::ostream& os, int v);
void Put(std::ostream& os, bool v);
void Put(std::ostream& os, float v);
void Put(std::ostream& os, const char* v);
void Put(std::ostream& os, const void* v);
void Put(std::ostream& os, const QzMat& m);
void Put(std::ostream& os, const QzMat* m);
void Put(std::ostream& os, IMAGE_SELECT v);
void Put(std::ostream& os, INIT_W5ALGO_PARAMS v);
void Put(std::ostream& os, REALTIME_W5ALGO_PARAMS v);
void Put(std::ostream& os, DatafuseLogCallback v);

// Appends "name(arguments)" to the call log when one is named.
void Append(const std::string& line);
bool CallLogOn();

// The forced answer of name, when DATAFUSE_STANDIN_ANSWER names one.
bool ForcedAnswer(const char* name, int* code);

template <typename... Args>
void LogCall(const char* name, const Args&... args) {
  if (!CallLogOn()) return;
  std::ostringstream os;
  os << name << "(";
  const char* separator = "";
  ((os << separator, Put(os, args), separator = ", "), ...);
  (void)separator;
  os << ")";
  Append(os.str());
}

}  // namespace standin

// Logs the call and answers a forced code when one is set; first statement of an int entry point.
#define DATAFUSE_ENTER(name, ...)                                  \
  do {                                                             \
    standin::LogCall(name, ##__VA_ARGS__);                         \
    int forced_answer = 0;                                         \
    if (standin::ForcedAnswer(name, &forced_answer)) return forced_answer; \
  } while (0)
