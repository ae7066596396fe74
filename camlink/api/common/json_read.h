// The two ways Camlink reads a JSON text: the first value of the text, or the whole text as one value.
#pragma once

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace SQAPI {

// Reads the first complete JSON value at the start of the text; what follows it is ignored.
// Throws the JSON library's parse error when there is none.
inline nlohmann::json ParseFirstJsonValue(const std::string& text) {
  std::istringstream in(text);
  nlohmann::json doc;
  in >> doc;
  return doc;
}

// Reads the text as exactly one JSON value with nothing but white space around it.
inline nlohmann::json ParseWholeJsonText(const std::string& text) { return nlohmann::json::parse(text); }

}  // namespace SQAPI
