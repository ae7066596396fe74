#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Names of the dynamic symbols the library defines, demangled up to their argument list,
// without the linker's own markers and the standard library's template instantiations (the
// compiler always makes those visible).
std::set<std::string> ownExports()
{
    std::istringstream lines(cloudops_test::runCommand("nm -D --defined-only " CLOUDOPS_LIBRARY));
    const std::regex standard(R"(^_Z(TI|TS|TV|GV)?Z?N?[KVr]*St)");
    std::set<std::string> names;
    std::string line;
    while (std::getline(lines, line)) {
        const std::string symbol = line.substr(line.rfind(' ') + 1);  // "<address> <type> <symbol>"
        if (symbol.rfind("_Z", 0) != 0) {
            if (symbol != "__bss_start" && symbol != "_edata" && symbol != "_end" && symbol != "_init" &&
                symbol != "_fini")
                names.insert(symbol);
            continue;
        }
        if (std::regex_search(symbol, standard))
            continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
        const std::string name = status == 0 ? demangled : symbol;
        std::free(demangled);
        names.insert(name.substr(0, name.find('(')));
    }
    return names;
}

// Every exported name is listed in one of the files of exports/, a file per area of the library.
std::set<std::string> expectedExports()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CLOUDOPS_EXPORT_LISTS)) {
        std::istringstream lines(cloudops_test::readFile(entry.path().string()));
        std::string line;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] != '#')
                names.insert(line);
    }
    return names;
}

}  // namespace

TEST(Exports, OnlyTheInterfaceIsVisible)
{
    const std::set<std::string> expected = expectedExports();
    const std::set<std::string> exported = ownExports();
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "unexpected: " << ::testing::PrintToString(extra);
}
