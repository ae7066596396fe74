#pragma once

#include <cstddef>
#include <string_view>

namespace qzpl {

// Deepest nesting of arrays and objects accepted in a parameter text or a settings file. Real
// settings nest two levels; the JSON library prints, copies and compares documents
// recursively, so a text of unbounded depth would exhaust the stack.
constexpr std::size_t kMaxJsonDepth = 64;

// Scans the text without parsing it: the offset of the first '[' or '{' outside a string that
// opens a level deeper than max_depth, or npos when there is none. Otherwise broken text is
// left to the parser.
std::size_t findTooDeepNesting(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Throws the JSON library's parse error when the text nests deeper than kMaxJsonDepth, so that
// every reader refuses it as a broken text before anything is built from it.
void checkJsonDepth(std::string_view text);

}  // namespace qzpl
