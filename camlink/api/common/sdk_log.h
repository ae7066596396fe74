// Set-up of the SDK log: default configuration, SqSetInfoOutput, user lines, Datafuse lines, roll-out copies.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace SQAPI {

// Set once SqSetInfoOutput has run; the first open configures the log while it is false.
extern std::atomic<bool> InfoOutputConfigured;

// Installed in place of the library's default configuration while Camlink loads.
void SetDefaultLogConfiguration();

// Bodies of SqSetInfoOutput, SqLog and SqLogEx; always 0.
int SetInfoOutput(int level, bool console, const char* folder);
int WriteUserLog(const char* text, int level);

// Run by SetInfoOutput after its own lines, with the folder text as given, the level (a negative
// level raised to 0) and the console switch; not run when the level switches the log off. The
// processing library's log set-up registers itself here from above while Camlink loads.
using LogOutputHook = void (*)(const char* folder, int level, bool console);
void SetLogOutputHook(LogOutputHook hook);

// Datafuse's log lines (level 0 info, 1 warning, 2 error).
void DataFuseLogCallback(const char* text, int level, void* user);

// Copies a full log file "<name>.log" to "<name><n>.log", n cycling 1..20.
void LogPreRollOutCallback(const char* path, size_t size);

// The log file that SqSetInfoOutput chooses for a folder text (NULL or empty: "./log/").
std::string LogFileForFolder(const char* folder);

}  // namespace SQAPI
