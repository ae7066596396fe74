#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace cloudops_test {

// Environment variable naming the folder a death test's child process works in.
constexpr const char* kChildFolder = "CLOUDOPS_TEST_FOLDER";

// Output of a shell command, read to its end.
inline std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace cloudops_test
