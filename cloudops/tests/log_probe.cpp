// Drives the file logger in a process of its own, in the current folder, for the logger tests.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brevane/logger.h"

// Defined in a second shared library. The mixed mode calls it so that lines from that library and
// from this program land in one file.
extern "C" void cloudops_peer_log(int number, const char* text);

using brevane::BrevaneLogger;

namespace {

// Reads the whole file as raw bytes and searches it. A missing file gives empty content, so the
// result is false rather than an error.
bool fileHolds(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

// Logs each level number, including 7 beyond the named ones, and braces and percent signs that
// must pass through unchanged. It also logs one line after shutdown, which the test expects never
// to appear.
int levels()
{
    BrevaneLogger::log(1, 0, "level zero");
    BrevaneLogger::log(1, 1, "level one");
    BrevaneLogger::log(1, 2, "level two");
    BrevaneLogger::log(1, 3, "level three");
    BrevaneLogger::log(1, 4, "level four");
    BrevaneLogger::log(1, 7, "level seven");
    BrevaneLogger::log(1, 1, "braces {} {0} and 100% kept");
    BrevaneLogger::shutdown();
    BrevaneLogger::log(1, 1, "after shutdown");
    return 0;
}

// Numbered lines of about 1000 bytes until the given number of text bytes is written.
int fill(long bytes)
{
    const std::string padding(1000, 'x');
    long written = 0;
    // Only the text handed to the logger is counted, not the prefix each line gains, so the file
    // ends larger than bytes. For example, 3670016 bytes at about 1007 per line is some 3640
    // lines.
    for (int n = 0; written < bytes; ++n) {
        const std::string line = "fill " + std::to_string(n) + " " + padding;
        BrevaneLogger::log(1, 1, line);
        written += static_cast<long>(line.size());
    }
    return 0;
}

// Numbered lines, alternately from this program and from a second library.
int mixed(int count)
{
    const std::string padding(1000, 'y');
    for (int n = 0; n < count; ++n) {
        // Even numbers go directly and odd ones through the peer, so a line's number tells which
        // path must have written it.
        if (n % 2 == 0)
            BrevaneLogger::log(1, 1, "direct " + std::to_string(n) + " " + padding);
        else
            cloudops_peer_log(n, padding.c_str());
    }
    return 0;
}

int threads(int count)
{
    std::vector<std::thread> workers;
    // The threads start together so that several first calls to the logger can race.
    for (int i = 0; i < count; ++i)
        workers.emplace_back([i] { BrevaneLogger::log(1, 1, "thread " + std::to_string(i)); });
    for (std::thread& t : workers)
        t.join();
    return 0;
}

// Exit 0 when the line reached the file while the process still runs (within 10 s).
int flushWait(const std::string& file)
{
    const std::string line = "waiting for the flush";
    BrevaneLogger::log(1, 1, line);
    const auto start = std::chrono::steady_clock::now();
    // Prints immediate=0 when the line is not yet in the file right after logging, which shows it
    // is held back.
    std::cout << "immediate=" << (fileHolds(file, line) ? 1 : 0) << std::endl;
    // Polls every 20 ms for up to 10 s. Exit status 3 means the line never arrived while the
    // process ran.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (fileHolds(file, line)) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::cout << "waited_ms=" << waited.count() << std::endl;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 3;
}

int retry()
{
    // Two attempts show whether a failing first call is tried again on the second call rather than
    // staying broken or silent.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            BrevaneLogger::log(1, 1, "cannot be written");
            std::cout << "no exception" << std::endl;
        } catch (const std::exception& e) {
            std::cout << "caught" << std::endl;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const char* arg = argc > 2 ? argv[2] : "0";
    if (mode == "levels")
        return levels();
    if (mode == "fill")
        return fill(std::atol(arg));
    if (mode == "mixed")
        return mixed(std::atoi(arg));
    if (mode == "threads")
        return threads(std::atoi(arg));
    if (mode == "flushwait")
        return flushWait(arg);
    if (mode == "retry")
        return retry();
    std::cerr << "usage: cloudops_log_probe levels|fill BYTES|mixed COUNT|threads N|flushwait FILE|retry\n";
    return 2;
}
