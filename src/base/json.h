// JSON as the user's files require it: the escaping and number rules of the
// files other tools read (settings.json, projects.json, config.json, ...).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::json {

using Value = nlohmann::json;            // objects sorted by key bytes
using Ordered = nlohmann::ordered_json;  // objects in insertion order

// indent < 0: compact. Otherwise nested levels are indented by `indent`
// blanks. Strings escape "<", ">", "&", U+2028 and U+2029 as \uXXXX; invalid
// UTF-8 becomes U+FFFD; numbers are written in their shortest form (1, 0.5,
// 1e+21, 1e-7), integers exactly.
std::string encode(const Value& v, int indent = -1);
std::string encode(const Ordered& v, int indent = -1);

// Parses one JSON document. Errors are returned, never thrown. Invalid UTF-8
// in strings is replaced by U+FFFD instead of failing; `allowTrailing` lets
// text after the first value pass (a network answer may carry more).
Result<Value> parse(std::string_view text, bool allowTrailing = false);
Result<Ordered> parseOrdered(std::string_view text, bool allowTrailing = false);

// Number formatting shared with the encoder: the shortest text that reads back
// as the same double.
std::string formatNumber(double d);

}  // namespace qorin::json
