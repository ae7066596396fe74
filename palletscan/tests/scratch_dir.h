/*
 * Test file helpers and a scratch folder. ScratchDir creates a unique folder under the temp
 * directory and removes it recursively when it goes out of scope. InScratchDir also makes that
 * folder the working directory and restores the previous one when it ends.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qzpl_test {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder, removed with everything in it at the end of its scope.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "qzpl-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the mutable buffer. If it fails, path_
        // stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes a scratch folder the working directory for its scope.
class InScratchDir {
public:
    // dir_ is declared first, so the folder exists before previous_ is read. The destructor body
    // restores the old directory before dir_ deletes the folder.
    InScratchDir() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~InScratchDir() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    std::filesystem::path previous_;
};

}  // namespace qzpl_test
