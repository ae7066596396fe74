/*
 * Rejects JSON texts nested too deeply before any recursive parsing. findTooDeepNesting counts
 * bracket depth in one pass, skipping string contents and escapes. checkJsonDepth turns the first
 * offending offset into the JSON library's parse error, so callers treat the text like any broken
 * one.
 */
#include "json_depth.h"

#include <string>

#include <nlohmann/json.hpp>

namespace qzpl {

std::size_t findTooDeepNesting(std::string_view text, std::size_t max_depth)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, a quote included
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With max_depth 64, the 65th unclosed '[' or '{' returns its offset.
            if (++depth > max_depth)
                return i;
            break;
        case ']':
        case '}':
            // Unmatched closers never push depth below zero: "]]{" ends at depth 1.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::string_view::npos;
}

void checkJsonDepth(std::string_view text)
{
    const std::size_t at = findTooDeepNesting(text);
    if (at != std::string_view::npos)
        throw nlohmann::json::parse_error::create(
            101, at + 1, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
}

}  // namespace qzpl
